// Notes kept as plain text: `mirda FILE` opens a text file as the edit field and F3 writes it
// back as text; a file the field cannot hold is refused with the limit and the line, and a
// huge file is refused without being read; a word keeps its meaning as a command when it
// names a program or no file; F3 on a new field offers a text name.  Run through the headless
// runner's host, which opens a FILE as the terminal host does, and once in tmux.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
std::string mirda() { return sh_quote(bin_dir() + "/mirda"); }

// The text of field dump line `n` (from 1), "" when the dump has no such line.
std::string field_text(const RunResult& r, size_t n) {
  auto field = r.section("field");
  if (n > field.size()) return "";
  std::string line = field[n - 1];
  size_t colon = line.find(':');
  return colon == std::string::npos ? line : line.substr(colon + 1);
}

// A sparse file of `size` bytes that begins with `head`.
void sparse_file(const std::string& path, const std::string& head, off_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

TEST(HostNotes, TextFilesOpenEditAndSaveAsText) {
  const struct {
    const char* what;
    std::string text;
    const char* keys;
    std::vector<std::string> field;  // the field's first lines after the keys
    std::string saved;               // the file afterwards
  } cases[] = {
      {"tabs and CR LF, a word typed", "to do\tnow\r\nmilk  \r\n", "<End> soon<F3><F4>",
       {"*to do   now soon", "*milk"}, "to do   now soon\nmilk\n"},
      {"no final line feed, saved unchanged", "one\ntwo", "<F3><F4>", {"*one", "*two"}, "one\ntwo\n"},
      {"an empty file, a line typed", "", "first<F3><F4>", {"*first"}, "first\n"},
      {"a line of exactly the line length", std::string(80, 'x') + "\n", "<F3><F4>", {"*" + std::string(80, 'x')},
       std::string(80, 'x') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test_dir();
    write_file(dir + "/notes.txt", c.text);
    RunResult r = run_mirda({"--host", "--keys", c.keys, "--dump", "field", "--dump", "screen", "notes.txt"}, dir);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    for (size_t i = 0; i < c.field.size(); i++) EXPECT_EQ(field_text(r, i + 1), c.field[i]) << r.out;
    EXPECT_EQ(read_file(dir + "/notes.txt"), c.saved);
    EXPECT_FALSE(file_exists(dir + "/notes.txt.recovered"));
  }
}

// A file the field cannot hold whole is refused before anything is shown, with the limit
// and where it is passed; the file stays as it was.
TEST(HostNotes, TextTheFieldCannotHoldIsRefused) {
  std::string many;
  for (int i = 1; i <= 900; i++) many += std::to_string(i) + "\n";
  const struct {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"a line one longer than the line length", "ok\n" + std::string(81, 'y') + "\n",
       "notes.txt: line 2 is longer than the 80 characters of an edit line"},
      {"more lines than the field holds", many, "notes.txt: line 810 is past the 809 lines"},
      {"a binary file", std::string("\x7f" "ELF\0\0\0", 7), "notes.txt: line 1 holds a zero byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test_dir();
    write_file(dir + "/notes.txt", c.text);
    RunResult r = run_mirda({"--host", "--keys", "<F3><F4>", "notes.txt"}, dir);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir + "/notes.txt"), c.text);
    // The terminal's command line says the same (run without a terminal here).
    std::string out = shell("cd " + sh_quote(dir) + " && " + mirda() + " notes.txt 2>&1 </dev/null; echo status=$?");
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_NE(out.find("status=2"), std::string::npos) << out;
  }
}

// A huge file with a saved field's header, or a huge text, is refused at once with the
// limit, not read into memory.
TEST(HostNotes, HugeFilesAreRefusedWithTheLimit) {
  std::string dir = test_dir();
  const off_t huge = 40LL * 1024 * 1024 * 1024;
  std::string header = "MIRDA27ED 80 3 0 S0";
  header.resize(80, ' ');
  ASSERT_NO_FATAL_FAILURE(sparse_file(dir + "/big.edt", header, huge));
  ASSERT_NO_FATAL_FAILURE(sparse_file(dir + "/big.txt", "notes\n", huge));
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--host", "big.edt"}, "big.edt has more than 66300 bytes, the most a saved edit field can have"},
      {{"--field", "big.edt"}, "big.edt has more than 66300 bytes, the most a saved edit field can have"},
      {{"--host", "big.txt"}, "big.txt: line 2 holds a zero byte"},
  };
  for (const auto& c : cases) {
    RunResult r = run_mirda(c.args, dir);
    EXPECT_EQ(r.status, 2) << c.args[1] << ": " << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // A --field text of edit lines is held to what the field's lines take.
  std::string lines;
  for (int i = 0; i < 2000; i++) lines += "*" + std::string(78, 'z') + "\n";
  write_file(dir + "/lines.txt", lines);
  RunResult r = run_mirda({"--field", "lines.txt"}, dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("has more than the 33200 bytes that 400 edit lines of 81 characters take"), std::string::npos)
      << r.err;
}

// What one word means: a saved field and a text file open; a word that names a program of
// the system is a command even where a file has its name; a name that is no file, or a
// directory, is a command as before.
TEST(HostNotes, AWordKeepsItsMeaning) {
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", "a note\n");
  write_file(dir + "/show", "a file named like the viewer\n");
  write_file(dir + "/README", "the default text\n");
  RunResult made = run_mirda({"--host", "--keys", "saved<F3>kept.edt<Enter><F4>"}, dir);
  ASSERT_EQ(made.status, 0) << made.err;
  shell("mkdir " + sh_quote(dir + "/folder"));
  const struct {
    const char* word;
    std::string row1;     // field line 1 after the run
    const char* message;  // a part of the screen
  } cases[] = {
      {"notes.txt", "*a note", "Opened "},
      {"kept.edt", "*saved", "Opened "},
      {"./show", "*a file named like the viewer", "Opened "},
      {"show", "*show", "the default text"},
      {"no-such-file", "*no-such-file", "There is no program no-such-file"},
      {"folder", "*folder", "There is no program folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    RunResult r = run_mirda({"--host", "--keys", "<snap><Enter><Enter><F4>", "--dump", "field", c.word}, dir);
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(field_text(r, 1), c.row1) << r.out;
    EXPECT_TRUE(screen_has(r, c.message, "snap 1")) << r.out;
  }
  EXPECT_EQ(read_file(dir + "/show"), "a file named like the viewer\n");
}

// F3 on a field without a file offers notes.txt and saves text; a name ending in .edt saves
// a saved edit field.
TEST(HostNotes, NewFieldOffersATextName) {
  std::string dir = test_dir();
  RunResult r = run_mirda({"--host", "--keys", "first<Enter>second<F3><snap><Enter><F4>", "--dump", "screen"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.row(25, "snap 1").substr(0, 48), "Save the edit field as (Esc cancels) ? notes.txt");
  EXPECT_EQ(read_file(dir + "/notes.txt"), "first\nsecond\n");
  EXPECT_TRUE(screen_has(r, "Saved 2 lines to " + dir + "/notes.txt")) << r.out;
  RunResult edt = run_mirda({"--host", "--keys", "first<F3>field.edt<Enter><F4>"}, dir);
  ASSERT_EQ(edt.status, 0) << edt.err;
  EXPECT_EQ(read_file(dir + "/field.edt").substr(0, 13), "MIRDA27ED 81 ");
}

// In a terminal: mirda notes.txt opens the text, F3 writes it back as text, F4 quits without
// a question.
TEST(HostNotes, TerminalOpensAndSavesAText) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", "milk\r\n\tbread\n");
  Tmux t("xterm-256color", "cd " + sh_quote(dir) + " && " + mirda() + " notes.txt; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(t.wait_for("Opened " + dir + "/notes.txt"));
  EXPECT_EQ(t.row(2), "     1 *milk");
  EXPECT_EQ(t.row(3), "     2 *        bread");
  t.keys("End ' and eggs' F3");
  ASSERT_TRUE(t.wait_for("Saved 2 lines to " + dir + "/notes.txt"));
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
  EXPECT_EQ(read_file(dir + "/notes.txt"), "milk and eggs\n        bread\n");
}
}  // namespace
