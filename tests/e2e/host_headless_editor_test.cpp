// The headless runner's host (--host): the host editor a person gets, its keys from the
// script; F3 saves into the field file only when that is a saved edit field; and the screen
// written as a PNG picture (--png) of the screen's size.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
// Width and height from the header of the PNG file's bytes, or -1, -1.
std::pair<long, long> png_size(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0)
    return {-1, -1};
  auto be32 = [&](size_t at) {
    long v = 0;
    for (size_t i = 0; i < 4; i++) v = v << 8 | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

TEST(HeadlessHost, RunsTheCommandAndSavesOnlyASavedField) {
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", "alpha\nbeta\n");
  write_file(dir + "/lines.txt", "*keep me\n");
  // A text of edit lines: F3 asks for a name and saves there; the text stays as it was.
  RunResult r = run_mirda({"--host", "--field", "lines.txt", "--keys", "x<F3>new.edt<Enter><F4>", "--dump", "field"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dir + "/lines.txt"), "*keep me\n");
  EXPECT_EQ(read_file(dir + "/new.edt").substr(0, 9), "MIRDA27ED");
  // A saved field: F3 saves into it at once; the command given runs first.
  RunResult again = run_mirda({"--host", "--field", "new.edt", "--keys", "<Down><Enter><F3><F4>", "--dump", "field",
                               "SHOW", "notes.txt"},
                              dir);
  ASSERT_EQ(again.status, 0) << again.err;
  auto field = again.section("field");
  ASSERT_GE(field.size(), 1u) << again.out;
  EXPECT_EQ(field[0], "1:*SHOW notes.txt") << "the command went on the current line and ran";
  EXPECT_NE(read_file(dir + "/new.edt").find("SHOW notes.txt"), std::string::npos);
}

// F3 on a field opened through a symbolic link saves into the file the link leads to (the
// link stays), and on a file of two hard links writes the file both names share.
TEST(HeadlessHost, SaveReachesTheFileALinkLeadsTo) {
  std::string dir = test_dir();
  write_file(dir + "/lines.txt", "*first\n");
  ASSERT_EQ(run_mirda({"--host", "--field", "lines.txt", "--keys", "<F3>real.edt<Enter><F4>"}, dir).status, 0);
  ASSERT_EQ(shell("cd " + dir + " && ln -s real.edt link.edt && ln real.edt hard.edt && echo made"), "made\n");
  const struct {
    const char* name;
    const char* typed;
  } cases[] = {{"link.edt", "through the link"}, {"hard.edt", "through the hard link"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run_mirda({"--host", "--field", c.name, "--keys", std::string("<Down>") + c.typed + "<F3><F4>"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(dir + "/real.edt").find(c.typed), std::string::npos) << read_file(dir + "/real.edt");
    EXPECT_EQ(shell("cd " + dir + " && test -L link.edt && stat -c %h real.edt && ls | grep -c saving-"), "2\n0\n");
  }
}

TEST(HeadlessHost, ScreenAsAPngPicture) {
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", "alpha\n");
  const struct {
    std::vector<std::string> args;
    long height;  // 16 pixels a row
  } cases[] = {
      {{"--png", "a.png", "SHOW", "notes.txt"}, 25 * 16},
      {{"--rows", "40", "--png", "a.png", "--host"}, 40 * 16},
  };
  for (const auto& c : cases) {
    RunResult r = run_mirda(c.args, dir);
    if (r.err.find("console-data") != std::string::npos) GTEST_SKIP() << r.err;
    EXPECT_NE(r.status, 2) << r.err;
    EXPECT_EQ(png_size(read_file(dir + "/a.png")), std::make_pair(640L, c.height)) << c.args[1];
  }
  RunResult bad = run_mirda({"--png", dir + "/no-such-dir/a.png", "SHOW", "notes.txt"}, dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("cannot write"), std::string::npos) << bad.err;
}

// A picture that cannot be written (beyond the file size limit) leaves the file that was there
// whole, and no file beside it; one written to a pipe (/dev/stdout) is written as it is.
TEST(HeadlessHost, APngThatCannotBeWrittenKeepsThePictureBefore) {
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", "alpha\n");
  write_file(dir + "/a.png", "the picture before");
  std::string mirda = sh_quote(bin_dir() + "/mirda");
  std::string out = shell("cd " + sh_quote(dir) + " && prlimit --fsize=1000: " + mirda +
                          " --keys '<Enter>' --png a.png SHOW notes.txt 2>&1; echo status=$?; ls");
  if (out.find("console-data") != std::string::npos) GTEST_SKIP() << out;
  EXPECT_NE(out.find("mirda: cannot write a.png: File too large\nstatus=2\na.png\nnotes.txt\n"), std::string::npos)
      << out;
  EXPECT_EQ(read_file(dir + "/a.png"), "the picture before");
  std::string piped = shell("cd " + sh_quote(dir) + " && " + mirda + " --keys '<Enter>' --png /dev/stdout SHOW notes.txt | od -An -c -N4");
  EXPECT_EQ(piped, " 211   P   N   G\n");
}
}  // namespace
