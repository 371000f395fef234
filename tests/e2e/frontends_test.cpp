// End-to-end tests of the insert and delete front-ends and of KLIN.EXE, through the headless
// runner.  The hand-off tests point the system directory at the real front-ends and a stand-in
// KLIN.EXE: a shell script that copies the edit field out of the image while it runs (so the
// exact line the front-end handed over is seen), or the test module (so the sibling can move
// the cursor and write lines).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/state.h"
#include "tests/e2e/run.h"

namespace {
// The hand-off runs use long lines, so that more than 24 words fit on one.
constexpr int LINE_LENGTH = 255;
const std::vector<std::string> LONG_LINES = {"--set", "line_length=255", "--set", "edit_lines=20",
                                             "--set", "special_line_slots=0", "--set",
                                             "special_lines_max=0"};
constexpr int CAPTURED_LINES = 12;  // edit lines the stand-in copies out of the image

// The lines a field dump shows ("N:text") for a list of edit lines without shades.
std::vector<std::string> numbered(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); i++) out.push_back(std::to_string(i + 1) + ":" + lines[i]);
  // The dump ends at the last line with text: a control character alone does not count.
  while (!out.empty() && out.back().find_first_not_of(' ', out.back().find(':') + 2) == std::string::npos)
    out.pop_back();
  return out;
}

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Writes the field file `lines` into `dir` and returns its path.
std::string field_file(const std::string& dir, const std::vector<std::string>& lines) {
  std::string path = dir + "/field";
  write_file(path, join(lines));
  return path;
}

// Runs a command with a field and the options `extra`, dumping screen, field and vars.
RunResult run_with_field(const std::vector<std::string>& lines, const std::vector<std::string>& extra,
                         const std::vector<std::string>& words) {
  std::string dir = test_dir();
  std::vector<std::string> args = {"--field", field_file(dir, lines), "--dump", "screen", "--dump",
                                   "field", "--dump", "vars"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), words.begin(), words.end());
  return run_mirda(args, dir);
}

// A system directory holding the real front-ends and, as KLIN.EXE, either `klin_target` (a
// symlink) or, when it is empty, a script that records its arguments and the edit field and
// then runs the shell lines `more`.
std::string system_dir(const std::string& dir, const std::string& klin_target,
                       const std::string& more = "") {
  std::string sys = dir + "/sys";
  mkdir(sys.c_str(), 0700);
  EXPECT_EQ(symlink((bin_dir() + "/insert").c_str(), (sys + "/insert").c_str()), 0);
  EXPECT_EQ(symlink((bin_dir() + "/delete").c_str(), (sys + "/delete").c_str()), 0);
  std::string klin = sys + "/KLIN.EXE";
  if (!klin_target.empty()) {
    EXPECT_EQ(symlink(klin_target.c_str(), klin.c_str()), 0);
    return sys;
  }
  uint32_t field = HOST_FIELD_SEGMENT * 16u;
  write_file(klin, "#!/bin/sh\n"
                   "printf '%s\\n' \"$0\" \"$#\" \"$1\" > '" + dir + "/args'\n"
                   "dd if=/proc/self/fd/$" + PC_IMAGE_ENV + " of='" + dir + "/field.bin' bs=1 skip=" +
                   std::to_string(field) + " count=" + std::to_string(LINE_LENGTH * CAPTURED_LINES) +
                   " status=none\n" + more);
  chmod(klin.c_str(), 0700);
  return sys;
}

// What the stand-in saw: the edit lines while the sibling ran, and its arguments.
struct Handoff {
  RunResult run;
  std::string line;                // the current edit line as the sibling found it
  std::vector<std::string> args;   // argument 0, the argument count, argument 1
  std::string sys;                 // the system directory, without its separator
};

Handoff run_handoff(const std::vector<std::string>& lines, int cursor_row,
                    const std::vector<std::string>& words) {
  Handoff h;
  std::string dir = test_dir();
  h.sys = system_dir(dir, "");
  std::vector<std::string> args = {"--field", field_file(dir, lines), "--system", h.sys,
                                   "--set", "cursor_row=" + std::to_string(cursor_row),
                                   "--dump", "screen", "--dump", "field", "--dump", "vars"};
  args.insert(args.end(), LONG_LINES.begin(), LONG_LINES.end());
  args.insert(args.end(), words.begin(), words.end());
  h.run = run_mirda(args, dir);
  std::string field = read_file(dir + "/field.bin");
  size_t at = static_cast<size_t>((cursor_row - 1) * LINE_LENGTH);
  if (field.size() >= at + LINE_LENGTH) h.line = field.substr(at, LINE_LENGTH);
  std::string text = read_file(dir + "/args");
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    h.args.push_back(text.substr(start, end - start));
  return h;
}

// A full edit line: control column, text, blanks to the line's end.
std::string full_line(char control, const std::string& text) {
  std::string line = control + text;
  line.resize(LINE_LENGTH, ' ');
  return line;
}

// The words w1 to w`count`.
std::vector<std::string> numbered_words(int count) {
  std::vector<std::string> w;
  for (int i = 1; i <= count; i++) w.push_back("w" + std::to_string(i));
  return w;
}

const std::vector<std::string> BASE = {"*a", "*b", "#c", "*d", "!e", "*f"};
}  // namespace

// The command the front-ends hand over: the command word, then each parameter and one blank,
// on the current line from column 1, control column kept; and the line comes back as it was.
TEST(FrontEndHandoff, LineHandedToTheSibling) {
  struct Case {
    std::vector<std::string> params;
    std::string handed;  // after the command word
  } cases[] = {
      {{"A,B,C"}, "A B C "},
      {{"A,,  B", ",C"}, "A B C "},  // runs of commas and blanks
      {{}, ""},                      // the command name alone
      {{"A", "/", "B", "C"}, "A "},  // a "/" of its own ends the command
      {{"A/B", "x/"}, "A/B x/ "},    // a "/" inside a word does not
      {{"A\tB"}, "A\tB "},           // a tab belongs to its word
      {numbered_words(30), ""},      // only 24 words: the name and 23 parameters
  };
  std::string first23;
  for (const auto& w : numbered_words(23)) first23 += w + " ";
  cases[6].handed = first23;
  for (const auto& c : cases) {
    for (const std::string name : {"INSERT", "DELETE"}) {
      std::vector<std::string> words = {name};
      words.insert(words.end(), c.params.begin(), c.params.end());
      std::string typed;
      for (const auto& w : words) typed += (typed.empty() ? "" : " ") + w;
      SCOPED_TRACE(typed);
      std::vector<std::string> lines = BASE;
      lines[2] = "#";  // the command line keeps its own control column
      Handoff h = run_handoff(lines, 3, words);
      ASSERT_EQ(h.run.status, 0) << h.run.err;
      EXPECT_EQ(h.line, full_line('#', name + " " + c.handed)) << "got [" << h.line << "]";
      ASSERT_EQ(h.args.size(), 3u);
      EXPECT_EQ(h.args[0], h.sys + "/KLIN.EXE");
      EXPECT_EQ(h.args[1], "1");
      EXPECT_FALSE(h.args[2].empty());
      EXPECT_EQ(h.args[2].find_first_not_of("0123456789"), std::string::npos) << h.args[2];
      // Restored exactly: the typed text, the control column, the other lines untouched.
      std::vector<std::string> after = lines;
      after[2] = "#" + typed;
      // The dump shows a tab as its code page character.
      for (size_t at; (at = after[2].find('\t')) != std::string::npos;) after[2].replace(at, 1, "\u25CB");
      EXPECT_EQ(h.run.section("field"), numbered(after)) << h.run.out;
    }
  }
}

// insert and delete give the same screen, field and values, but for the command word.
TEST(FrontEndHandoff, InsertAndDeleteDifferOnlyInTheCommandWord) {
  std::vector<std::string> params = {"3,", "x", "/", "y"};
  std::vector<std::string> words = {"INSERT"};
  words.insert(words.end(), params.begin(), params.end());
  Handoff i = run_handoff(BASE, 2, words);
  words[0] = "DELETE";
  Handoff d = run_handoff(BASE, 2, words);
  auto replace = [](std::string s) {
    for (size_t at; (at = s.find("DELETE")) != std::string::npos;) s.replace(at, 6, "INSERT");
    return s;
  };
  EXPECT_EQ(i.line, full_line('*', "INSERT 3 x "));
  EXPECT_EQ(replace(d.line), i.line);
  // The runner prints the data directory on the header line; each run has its own.
  EXPECT_EQ(replace(join(d.run.section("field"))), join(i.run.section("field")));
  EXPECT_EQ(d.run.section("vars"), i.run.section("vars"));
  auto d_screen = d.run.section("screen"), i_screen = i.run.section("screen");
  ASSERT_EQ(d_screen.size(), i_screen.size());
  for (size_t r = 1; r < d_screen.size(); r++) EXPECT_EQ(replace(d_screen[r]), i_screen[r]) << r;
}

// The sibling moves the cursor and the window and scribbles over the command line: the front-
// end restores the line it found at attach, control column included, and leaves the values as
// the sibling wrote them back.
TEST(FrontEndHandoff, RestoresTheLineAfterTheSiblingMovedTheCursor) {
  std::string dir = test_dir();
  std::string sys = system_dir(dir, bin_dir() + "/testmod");
  std::vector<std::string> lines = BASE;
  lines[3] = "#";
  for (const std::string name : {"INSERT", "DELETE"}) {
    // The sibling writes over the control column and past the end of the command's text.
    std::vector<std::string> words = {name,  "set", "first_line", "3", "set", "cursor_row", "9",
                                      "write", "2",  "1", "changed", "write", "4", "0", "!",
                                      "write", "4",  "200", std::string(40, 'X')};
    std::vector<std::string> args = {"--field", field_file(dir, lines), "--system", sys,
                                     "--set", "cursor_row=4", "--dump", "field", "--dump", "vars"};
    args.insert(args.end(), LONG_LINES.begin(), LONG_LINES.end());
    args.insert(args.end(), words.begin(), words.end());
    RunResult r = run_mirda(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string typed;
    for (const auto& w : words) typed += (typed.empty() ? "" : " ") + w;
    std::vector<std::string> after = lines;
    after[1] = "*changed";
    after[3] = "#" + typed;
    EXPECT_EQ(r.section("field"), numbered(after)) << r.out;
    EXPECT_EQ(r.var("first_line"), "3");
    EXPECT_EQ(r.var("cursor_row"), "9");
  }
}

// A line whose control column is a zero byte comes back with a blank text, whatever the
// sibling left on it.
TEST(FrontEndHandoff, LineWithZeroByteComesBackBlank) {
  std::string dir = test_dir();
  uint32_t line3 = HOST_FIELD_SEGMENT * 16u + 2 * LINE_LENGTH;
  std::string sys = system_dir(dir, "", "printf XXXXXXXX | dd of=/proc/self/fd/$" +
                                             std::string(PC_IMAGE_ENV) + " bs=1 seek=" +
                                             std::to_string(line3 + 1) +
                                             " conv=notrunc status=none\n");
  std::vector<std::string> args = {"--field", field_file(dir, {"*a", "*b", std::string(1, '\0')}),
                                   "--system", sys, "--set", "cursor_row=3", "--dump", "field"};
  args.insert(args.end(), LONG_LINES.begin(), LONG_LINES.end());
  args.push_back("INSERT");
  RunResult r = run_mirda(args, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(file_exists(dir + "/args"));
  EXPECT_EQ(r.section("field"), numbered({"*a", "*b"})) << r.out;
}

// The sibling's path is system_path and "KLIN.EXE": up to the system's path limit it is
// started; one character more is refused with a message (nothing is cut), and the line comes
// back either way.
TEST(FrontEndHandoff, LongSystemPath) {
  for (size_t length : {size_t{PATH_MAX} - 9, size_t{PATH_MAX} - 8}) {
    std::string dir = test_dir();
    std::string sys = system_dir(dir, "");
    // The same directory, written with "./" steps (and one "//") to the length wanted.
    std::string path = sys + "/";
    if ((length - path.size()) % 2) path += "/";
    while (path.size() < length) path += "./";
    ASSERT_EQ(path.size(), length);
    std::vector<std::string> args = {"--field", field_file(dir, BASE), "--system", path,
                                     "--set", "cursor_row=2", "--keys", "q", "--dump", "screen",
                                     "--dump", "field", "DELETE", "1"};
    RunResult r = run_mirda(args, dir);
    SCOPED_TRACE(length);
    ASSERT_EQ(r.status, 0) << r.err;
    bool fits = length + strlen("KLIN.EXE") < PATH_MAX;
    EXPECT_EQ(file_exists(dir + "/args"), fits);
    std::string message = "Cannot start KLIN.EXE: the system path is longer than " +
                          std::to_string(PATH_MAX - 9) + " characters!\nPress any key!\n";
    EXPECT_EQ(join(r.section("screen")).find(message) != std::string::npos, !fits) << r.out;
    std::vector<std::string> after = BASE;
    after[1] = "*DELETE 1";
    EXPECT_EQ(r.section("field"), numbered(after));
  }
}

// A sibling that is not there: nothing is said and the line comes back.
TEST(FrontEndHandoff, MissingSiblingLeavesTheLine) {
  std::string dir = test_dir();
  std::string sys = dir + "/sys";
  mkdir(sys.c_str(), 0700);
  ASSERT_EQ(symlink((bin_dir() + "/delete").c_str(), (sys + "/delete").c_str()), 0);
  RunResult r = run_mirda({"--field", field_file(dir, BASE), "--system", sys, "--set",
                           "cursor_row=2", "--dump", "field", "DELETE", "2"},
                          dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> after = BASE;
  after[1] = "*DELETE 2";
  EXPECT_EQ(r.section("field"), numbered(after)) << r.out;
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
}

// INSERT and DELETE performed on the field, with the real KLIN.EXE.
TEST(InsertDelete, PerformsOnTheField) {
  struct Case {
    const char* what;
    std::vector<std::string> field;
    std::vector<std::string> sets;
    std::vector<std::string> words;
    std::vector<std::string> after;
  } cases[] = {
      {"insert two", BASE, {"cursor_row=2"}, {"INSERT", "2"},
       {"*a", "*INSERT 2", "*", "*", "#c", "*d", "!e", "*f"}},
      {"insert one by default", BASE, {"cursor_row=2"}, {"INSERT"},
       {"*a", "*INSERT", "*", "#c", "*d", "!e", "*f"}},
      {"delete two", BASE, {"cursor_row=2"}, {"DELETE", "2"}, {"*a", "*DELETE 2", "!e", "*f"}},
      {"delete one by default", BASE, {"cursor_row=2"}, {"DELETE"},
       {"*a", "*DELETE", "*d", "!e", "*f"}},
      {"delete below the first line", BASE, {"cursor_row=1"}, {"DELETE", "3"},
       {"*DELETE 3", "!e", "*f"}},
      {"current line from first_line and cursor_row", BASE,
       {"first_line=3", "cursor_row=2"}, {"DELETE", "1"}, {"*a", "*b", "#c", "*DELETE 1", "*f"}},
      {"delete more than there are", BASE, {"field_lines=8", "cursor_row=2"}, {"DELETE", "99"},
       {"*a", "*DELETE 99"}},
      {"delete a huge count", BASE, {"cursor_row=5"}, {"DELETE", "99999999999999999999"},
       {"*a", "*b", "#c", "*d", "!DELETE 99999999999999999999"}},
      {"delete on the last field line", BASE, {"field_lines=6", "cursor_row=6"}, {"DELETE", "4"},
       {"*a", "*b", "#c", "*d", "!e", "*DELETE 4"}},
      {"insert on the last field line", BASE, {"field_lines=6", "cursor_row=6"}, {"INSERT", "4"},
       {"*a", "*b", "#c", "*d", "!e", "*INSERT 4"}},
      {"insert pushes empty lines out of the field", BASE, {"field_lines=8", "cursor_row=2"},
       {"INSERT", "2"}, {"*a", "*INSERT 2", "*", "*", "#c", "*d", "!e", "*f"}},
      {"lines past field_lines stay (delete)", {"*a", "*b", "*c", "*d", "*", "*", "*", "*", "*z"},
       {"field_lines=8", "cursor_row=1"}, {"DELETE", "2"},
       {"*DELETE 2", "*d", "*", "*", "*", "*", "*", "*", "*z"}},
      {"lines past field_lines stay (insert)", {"*a", "*b", "*c", "*", "*", "*", "*", "*", "*z"},
       {"field_lines=8", "cursor_row=1"}, {"INSERT", "5"},
       {"*INSERT 5", "*", "*", "*", "*", "*", "*b", "*c", "*z"}},
      {"insert at the very end of the edit lines", {"*a", "*b"},
       {"edit_lines=3", "cursor_row=3"}, {"INSERT", "1"}, {"*a", "*b", "*INSERT 1"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> extra;
    for (const auto& s : c.sets) extra.insert(extra.end(), {"--set", s});
    RunResult r = run_with_field(c.field, extra, c.words);
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(join(r.section("field")), join(numbered(c.after))) << c.what;
    EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << c.what << "\n" << r.out;
  }
}

// Commands it cannot perform change nothing, say why and wait for a key.
TEST(InsertDelete, RefusesWhatItCannotPerform) {
  struct Case {
    std::vector<std::string> field;
    std::vector<std::string> sets;
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {BASE, {}, {"INSERT", "x"}, "Cannot perform: INSERT x"},
      {BASE, {}, {"DELETE", "0"}, "Cannot perform: DELETE 0"},
      {BASE, {}, {"INSERT", "-2"}, "Cannot perform: INSERT -2"},
      {BASE, {}, {"DELETE", "2x"}, "Cannot perform: DELETE 2x"},
      {BASE, {}, {"DELETE", "2,,3"}, "Cannot perform: DELETE 2 3"},
      {BASE, {"field_lines=7"}, {"INSERT", "2"},
       "Cannot insert: line 6 would be pushed past line 7, the end of the field!"},
      {BASE, {"field_lines=9", "cursor_row=4"}, {"INSERT", "99999999999"},
       "Cannot insert: line 6 would be pushed past line 9, the end of the field!"},
      // A marked line counts as not empty, even with a blank text.
      {{"*a", "*b", "#"}, {"field_lines=3"}, {"INSERT"},
       "Cannot insert: line 3 would be pushed past line 3, the end of the field!"},
      // The current line outside the lines open to the user.
      {BASE, {"field_lines=3", "cursor_row=5"}, {"DELETE"}, "Cannot perform: DELETE"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> extra = {"--keys", "q"};
    std::string cursor = "cursor_row=2";
    for (const auto& s : c.sets) {
      extra.insert(extra.end(), {"--set", s});
      if (s.rfind("cursor_row=", 0) == 0) cursor = s;
    }
    if (cursor == "cursor_row=2") extra.insert(extra.end(), {"--set", cursor});
    RunResult r = run_with_field(c.field, extra, c.words);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string screen = join(r.section("screen"));
    EXPECT_NE(screen.find(c.message + "\nPress any key!\n"), std::string::npos) << screen;
    std::vector<std::string> after = c.field;
    int line = std::stoi(cursor.substr(cursor.find('=') + 1));
    after.resize(static_cast<size_t>(std::max<int>(line, static_cast<int>(after.size()))), "*");
    std::string typed;
    for (const auto& w : c.words) typed += (typed.empty() ? "" : " ") + w;
    after[static_cast<size_t>(line - 1)] = after[static_cast<size_t>(line - 1)].substr(0, 1) + typed;
    EXPECT_EQ(join(r.section("field")), join(numbered(after)));
    // The key was read: the run ended by itself.
    EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
  }
}
