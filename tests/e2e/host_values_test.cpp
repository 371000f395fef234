// End-to-end tests of the headless runner's own values: the link table's values it is given
// (--set, --rows, a field file) and the waits of its key script are held to what the
// modules can take; a value out of range is refused with one line and status 2 before any
// program starts.
#include <gtest/gtest.h>

#include <string>
#include <sys/resource.h>
#include <vector>

#include "tests/e2e/run.h"

namespace {
// Counts the lines of `text`.
size_t line_count(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// A CPU-time limit for the programs started while it lives, so that one that never ends
// fails the test instead of hanging it.
struct CpuLimit {
  struct rlimit saved;
  explicit CpuLimit(rlim_t seconds) {
    getrlimit(RLIMIT_CPU, &saved);
    struct rlimit limit = saved;
    limit.rlim_cur = seconds;
    setrlimit(RLIMIT_CPU, &limit);
  }
  ~CpuLimit() { setrlimit(RLIMIT_CPU, &saved); }
};
}  // namespace

TEST(RunnerValues, OutOfRangeValuesAreRefusedInOneLine) {
  std::string dir = test_dir();
  write_file(dir + "/f.txt", "one\ntwo\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--set", "window_columns=-8"}, "window_columns is -8: it takes 1 to 72 (window_columns + 8 at most 80)"},
      {{"--set", "window_columns=0"}, "window_columns is 0: it takes 1 to 72"},
      {{"--set", "window_columns=73"}, "window_columns is 73: it takes 1 to 72"},
      {{"--set", "window_rows=24"}, "window_rows is 24: it takes 1 to 23 (window_rows + 2 at most the screen's rows)"},
      {{"--rows", "40", "--set", "window_rows=39"}, "window_rows is 39: it takes 1 to 38"},
      {{"--set", "window_rows=0"}, "window_rows is 0: it takes 1 to 23"},
      {{"--set", "line_length=1"}, "line_length is 1: it takes 2 to 255"},
      {{"--set", "line_length=256"}, "line_length is 256: it takes 2 to 255"},
      {{"--set", "line_length=65535"}, "line_length is 65535: it takes 2 to 255"},
      {{"--set", "text_columns=81"}, "text_columns is 81: it takes 1 to 80 (line_length - 1 at most)"},
      {{"--set", "edit_lines=0"}, "lies outside the edit field"},
      {{"--set", "edit_lines=1000"}, "does not fit into one segment of 65535"},
      {{"--set", "field_lines=0"}, "field_lines is 0: it takes 1 to 400"},
      {{"--set", "field_lines=401"}, "field_lines is 401: it takes 1 to 400"},
      {{"--set", "cursor_row=24"}, "cursor_row is 24: it takes 1 to 23 (a row of the window)"},
      {{"--set", "cursor_column=73"}, "cursor_column is 73: it takes 1 to 72"},
      {{"--set", "window_columns=40", "--set", "cursor_column=41"}, "cursor_column is 41: it takes 1 to 40"},
      {{"--set", "cursor_column=0"}, "cursor_column is 0: it takes 1 to 72"},
      {{"--set", "first_column=0"}, "first_column is 0: it takes 1 to 80"},
      {{"--set", "first_line=0", "--set", "cursor_row=2"}, "first_line is 0: it takes 1 to 400"},
      {{"--set", "special_line_slots=-1"}, "special_line_slots is -1"},
      {{"--set", "special_lines_max=101"}, "special_lines_max is 101: it takes 0 to 100"},
      {{"--set", "message_top_row=0"}, "message_top_row is 0: it takes 1 to 25"},
      {{"--set", "message_top_row=26"}, "message_top_row is 26: it takes 1 to 25"},
      {{"--set", "current_shade=300"}, "current_shade is 300: it takes 0 to 255"},
      {{"--set", "tutorial_mode=3"}, "tutorial_mode is 3: it takes 0 to 2"},
      {{"--set", "tutorial_position=-1"}, "tutorial_position is -1"},
      {{"--keys", "<wait nan>"}, "--keys: bad wait <wait nan>: it takes a number of seconds from 0 to 86400"},
      {{"--keys", "<wait inf>"}, "--keys: bad wait <wait inf>"},
      {{"--keys", "<wait 1e300>"}, "--keys: bad wait <wait 1e300>"},
  };
  CpuLimit limit(20);
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"SHOW", "f.txt"});
    RunResult r = run_mirda(args, dir);
    std::string name = c.args[0] + " " + c.args[1];
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err.rfind("mirda: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(line_count(r.err), 1u) << r.err;
    EXPECT_EQ(r.out, "") << name;
  }
}

// The limits themselves are taken, and the viewer runs with them to its end.
TEST(RunnerValues, ValuesAtTheLimitsAreTaken) {
  std::string dir = test_dir();
  write_file(dir + "/f.txt", "one\ntwo\n");
  const std::vector<std::vector<std::string>> cases = {
      {"--set", "window_columns=72", "--set", "cursor_column=72"},
      {"--set", "window_columns=1", "--set", "cursor_column=1"},
      {"--set", "window_rows=23", "--set", "cursor_row=23"},
      {"--rows", "50", "--set", "window_rows=48", "--set", "message_top_row=50"},
      {"--set", "line_length=255", "--set", "edit_lines=100", "--set", "special_line_slots=100",
       "--set", "first_column=254"},
      {"--set", "line_length=2", "--set", "edit_lines=50"},
  };
  CpuLimit limit(20);
  for (const auto& args : cases) {
    std::vector<std::string> full = args;
    full.insert(full.end(), {"--keys", "<Enter>", "SHOW", "f.txt"});
    RunResult r = run_mirda(full, dir);
    EXPECT_EQ(r.status, 0) << args[1] << "\n" << r.err;
    EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << args[1] << "\n" << r.out;
  }
}
