// End-to-end tests of the headless runner's lock step: the clock times a script gives.
//
// The expected rows were recorded from the runner that granted every idle step with a round
// trip of its own; a runner that grants many steps at once must give the very same clock at
// every key, wait, snapshot and header redraw, to the idle step.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/run.h"

namespace {
// Each section of `r` on one line: its name, the time of day on its header line, then every
// "key=", "clock=" and "wait=" the test module printed, in screen order; the last line is
// the run's end ("exit 0" or "stopped").
std::vector<std::string> clock_summary(const RunResult& r) {
  static const std::regex time(R"(\d\d:\d\d:\d\d 2026)");
  static const std::regex value(R"((clock|key|wait)=\d+)");
  std::vector<std::string> out;
  for (std::string name : {"snap 1", "snap 2", "screen"}) {
    std::vector<std::string> rows = r.section(name);
    if (rows.empty()) continue;
    std::string line = name;
    std::smatch m;
    if (std::regex_search(rows[0], m, time)) line += " " + m.str().substr(0, 8);
    for (size_t i = 1; i < rows.size(); i++)
      for (std::sregex_iterator it(rows[i].begin(), rows[i].end(), value), end; it != end; ++it)
        line += " " + it->str();
    out.push_back(line);
  }
  if (r.out.find("--- exit 0") != std::string::npos) out.push_back("exit 0");
  if (r.out.find("--- stopped") != std::string::npos) out.push_back("stopped");
  return out;
}
}  // namespace

// Keys typed a second into a wait, keys typed ahead, <wait S> before keys, snapshots and the
// end, a key that ends a timed wait, and a script that runs out during a timed wait and
// then a key wait: the clock the module reads and the header's time at every point.
TEST(RunnerLockStep, ClockTimesOfKeysWaitsAndSnapshots) {
  struct Case {
    std::string keys;
    std::vector<std::string> expected;
  } cases[] = {
      {"abcd",
       {"screen 12:00:03 key=97 clock=1005000 key=98 clock=2010000 wait=0 clock=3510000 wait=1 "
        "clock=3510000 key=99",
        "exit 0"}},
      {"a<wait 2>b<snap>cd",
       {"snap 1 12:00:03 key=97 clock=1005000 key=98 clock=4010000",
        "screen 12:00:05 key=97 clock=1005000 key=98 clock=4010000 wait=0 clock=5510000 wait=1 "
        "clock=5510000 key=99",
        "exit 0"}},
      {"{ab}<wait 1.5><snap>c<wait 3>d",
       {"snap 1 12:00:02 key=97 clock=1005000 key=98 clock=1005000 wait=0 clock=2500000",
        "screen 12:00:03 key=97 clock=1005000 key=98 clock=1005000 wait=0 clock=2500000 wait=1 "
        "clock=3510000 key=99",
        "exit 0"}},
      {"a<snap>b<wait 0.5>c",
       {"snap 1 12:00:00 key=97 clock=1005000",
        "screen 12:00:03 key=97 clock=1005000 key=98 clock=2010000 wait=0 clock=3510000 wait=1 "
        "clock=3515000 key=99",
        "exit 0"}},
      {"", {"screen 12:00:01", "stopped"}},
      {"{abcd}<snap>",
       {"screen 12:00:02 key=97 clock=1005000 key=98 clock=1005000 wait=0 clock=2500000 wait=1 "
        "clock=2500000 key=99",
        "exit 0"}},
      {"ab<wait 0.2>c<snap><wait 4>",
       {"screen 12:00:03 key=97 clock=1005000 key=98 clock=2010000 wait=0 clock=3510000 wait=1 "
        "clock=3510000 key=99",
        "exit 0"}},
      {"ab<wait 5>cd",
       {"screen 12:00:07 key=97 clock=1005000 key=98 clock=2010000 wait=0 clock=3510000 wait=0 "
        "clock=6510000 key=99",
        "exit 0"}},
      {"ab",
       {"screen 12:00:06 key=97 clock=1005000 key=98 clock=2010000 wait=0 clock=3510000 wait=0 "
        "clock=6510000",
        "stopped"}},
      {"a<wait 1>b<snap><wait 2>",
       {"snap 1 12:00:02 key=97 clock=1005000 key=98 clock=3010000",
        "screen 12:00:07 key=97 clock=1005000 key=98 clock=3010000 wait=0 clock=4510000 wait=0 "
        "clock=7510000",
        "stopped"}},
      {"<wait 0.3>a<wait 0.7><snap>b<snap>cd",
       {"snap 1 12:00:00 key=97 clock=1305000",
        "snap 2 12:00:02 key=97 clock=1305000 key=98 clock=3010000",
        "screen 12:00:04 key=97 clock=1305000 key=98 clock=3010000 wait=0 clock=4510000 wait=1 "
        "clock=4510000 key=99",
        "exit 0"}},
  };
  for (const auto& c : cases) {
    RunResult r = run_mirda({"--dump", "screen", "--keys", c.keys, "TESTMOD", "key", "clock",
                             "readkey", "clock", "wait_ms", "1500", "0", "clock", "wait_ms",
                             "3000", "1", "clock", "key", "clock"});
    EXPECT_EQ(clock_summary(r), c.expected) << "keys: " << c.keys << "\n" << r.out << r.err;
  }
}
