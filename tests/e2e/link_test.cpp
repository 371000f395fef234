// End-to-end tests of the link layer and of the headless runner's key timing, through the
// headless runner and the test module.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/run.h"

namespace {
// The seconds of the time of day on the header line of `rows` (row 1), or -1.
int header_seconds(const std::vector<std::string>& rows) {
  if (rows.empty()) return -1;
  size_t at = rows[0].find("12:00:");
  if (at == std::string::npos) return -1;
  return std::stoi(rows[0].substr(at + 6, 2));
}
}  // namespace

TEST(LinkEndToEnd, AttachDetachKeepsEveryValue) {
  RunResult r = run_mirda({"--dump", "vars", "TESTMOD"});
  EXPECT_EQ(r.status, 0) << r.err;
  RunResult before = run_mirda({"--dump", "vars"});
  EXPECT_EQ(r.section("vars"), before.section("vars"));
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
}

TEST(LinkEndToEnd, PrintsAndWritesBack) {
  RunResult r = run_mirda({"--dump", "all", "TESTMOD", "cursor", "5", "1", "print", "hello_world",
                           "set", "cursor_row", "3", "write", "7", "1", "abc"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.row(5), "hello world") << r.out;
  EXPECT_EQ(r.var("cursor_row"), "3");
  auto field = r.section("field");
  ASSERT_GE(field.size(), 7u);
  EXPECT_EQ(field[6], "7:*abc");
}

TEST(LinkEndToEnd, CommandWordsReachTheModule) {
  RunResult r = run_mirda({"--dump", "screen", "--set", "cursor_row=3", "TESTMOD", "words,",
                           "a,,b", "/", "c"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The module prints its words from the cursor the host left on the command line.
  EXPECT_EQ(r.row(4).substr(0, 17), "     3 *[TESTMOD]") << r.out;
  EXPECT_EQ(r.row(5).substr(0, 7), "[words]");
  EXPECT_EQ(r.row(6).substr(0, 3), "[a]");
  EXPECT_EQ(r.row(7).substr(0, 3), "[b]");
  EXPECT_EQ(r.out.find("[c]"), std::string::npos) << r.out;
}

TEST(LinkEndToEnd, ModuleOutsideAVirtualPcOrWithABadAddress) {
  struct Case {
    std::string command;
    int status;
    std::string message;
  } cases[] = {
      {"env -u MIRDA_PC_IMAGE_FD " + bin_dir() + "/testmod 1234 2>&1", 2, "not started inside a virtual PC"},
      {"env -u MIRDA_PC_IMAGE_FD " + bin_dir() + "/testmod 2>&1", 0, ""},
  };
  for (const auto& c : cases) {
    FILE* p = popen(c.command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.command;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

TEST(LinkEndToEnd, RunnerRefusesBadInput) {
  std::string dir = test_dir();
  write_file(dir + "/keep", "unchanged");
  write_file(dir + "/three", "*one\n*two\n*three\n");
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--frobnicate", "TESTMOD"}, "unknown option --frobnicate"},
      {{"--field", dir + "/missing", "TESTMOD"}, "cannot read the field file"},
      {{"--field", dir + "/pipe", "TESTMOD"}, "pipe is not a regular file"},
      {{"--field", dir, "TESTMOD"}, " is a directory"},
      {{"NOSUCHPROGRAM"}, "there is no program nosuchprogram"},
      {{"--set", "nosuch=3"}, "unknown value entry nosuch"},
      {{"--keys", "<Bogus>", "TESTMOD"}, "unknown key <Bogus>"},
      {{"--rows", "7"}, "--rows takes a number from 24 to 50"},
      {{"--set", "cursor_row=0", "TESTMOD"}, "lies outside the edit field"},
      {{"--time", "2026-04-31 12:00:00"}, "--time takes"},
      {{"--set", "line_length=70000"}, "does not fit into line_length"},
      {{"--set", "edit_lines=2", "--field", dir + "/three"}, "more than the 2 edit lines"},
      {{"--set", "line_length=4", "--field", dir + "/three"}, "longer than the 4 characters"},
      {{"--set", "first_line=400", "--set", "cursor_row=2", "TESTMOD"}, "lies outside the edit field"},
  };
  for (const auto& c : cases) {
    FifoWatch watch(dir + "/pipe");  // an open that waits for a writer is freed, and fails
    RunResult r = run_mirda(c.args, dir);
    EXPECT_FALSE(watch.freed()) << c.message;
    EXPECT_NE(r.status, 0) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.message;
  }
  EXPECT_EQ(read_file(dir + "/keep"), "unchanged");
}

TEST(LinkEndToEnd, ScriptRunningOutWhileTheModuleWaitsStopsIt) {
  RunResult r = run_mirda({"--keys", "a", "TESTMOD", "key", "key"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("--- stopped"), std::string::npos) << r.out;
}

// <wait S> lets S seconds pass while the program waits, also before a <snap> and at the end
// of the script; a snapshot after it shows the clock S seconds on.
TEST(RunnerTiming, WaitsPassBeforeSnapshotsAndAtTheEnd) {
  struct Case {
    std::string keys;
    std::string section;  // where the clock is read
    int at_least, below;  // its seconds
  } cases[] = {
      {"<wait 5><snap>x", "snap 1", 4, 6},
      {"<wait 2><snap>x<snap>", "snap 1", 1, 3},
      {"<wait 2><snap>x<snap>", "snap 2", 2, 4},
      {"<snap>x", "snap 1", 0, 1},
      {"x<wait 10>", "screen", 10, 14},
      {"x", "screen", 1, 4},
  };
  for (const auto& c : cases) {
    RunResult r = run_mirda({"--dump", "screen", "--keys", c.keys, "TESTMOD", "header", "-",
                             "readkey", "header", "-", "readkey"});
    SCOPED_TRACE(c.keys + " " + c.section);
    ASSERT_EQ(r.status, 3) << r.err;
    int seconds = header_seconds(r.section(c.section));
    EXPECT_GE(seconds, c.at_least) << r.out;
    EXPECT_LT(seconds, c.below) << r.out;
  }
}
