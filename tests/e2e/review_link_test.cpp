// End-to-end tests of the headless runner's key timing and of the link layer's start-up,
// screen output and edit lines, through the test module.
#include <gtest/gtest.h>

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
