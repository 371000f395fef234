// Unit tests of the idle step in real time, on a virtual PC inside the test process: a key
// pushed by another thread (as the terminal display pushes one) wakes a program asleep in a
// key wait at once, a wait without a key lasts the steps asked for, the header clock is still
// redrawn while the program sleeps, and a display's watch sees the program fall asleep.  The
// time bounds are generous: these check that the wake-up happens, they measure nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <regex>
#include <string>
#include <thread>

#include "display/terminal/idlewatch.h"
#include "link/keys.h"
#include "pc/pc.h"
#include "tests/unit/fixture.h"

namespace {
using Clock = std::chrono::steady_clock;

// A test PC whose clock is the real one.
void make_real_time_pc() {
  make_test_pc();
  pc_control()->virtual_clock = PC_CLOCK_REAL;
}

long ms_between(Clock::time_point a, Clock::time_point b) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());
}

// From another thread: waits (up to 5 s) until a program falls asleep for a key, then pushes
// `ascii` and notes when.  `asleep` tells whether the sleep was seen.
struct Pusher {
  Clock::time_point pushed_at{};
  bool asleep = false;
  std::thread thread;
  explicit Pusher(int ascii, int delay_ms = 0) {
    uint32_t seen = pc_idle_watch(0, 0);
    thread = std::thread([this, ascii, delay_ms, seen] {
      for (int i = 0; i < 50 && !pc_idle_sleeping(); i++) pc_idle_watch(seen, 100);
      asleep = pc_idle_sleeping();
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      pushed_at = Clock::now();
      bios_key_push(static_cast<uint8_t>(ascii), 0);
    });
  }
  ~Pusher() {
    if (thread.joinable()) thread.join();
  }
};
}  // namespace

TEST(RealTimeIdle, KeyPushedByAnotherThreadWakesTheKeyWaitAtOnce) {
  make_real_time_pc();
  uint32_t generation = pc_idle_watch(0, 0);
  {
    Pusher pusher('a');
    int steps = pc_idle_for_key(2000);  // ten seconds, unless a key comes
    auto woke = Clock::now();
    pusher.thread.join();
    EXPECT_TRUE(pusher.asleep) << "the wait never showed as asleep";
    EXPECT_LT(ms_between(pusher.pushed_at, woke), 100) << "the push did not wake the wait";
    EXPECT_GE(steps, 1);
    EXPECT_LT(steps, 2000);
    EXPECT_TRUE(dos_input_status());
    EXPECT_EQ(dos_read_char(), 'a');
  }
  EXPECT_FALSE(pc_idle_sleeping());
  EXPECT_EQ(pc_idle_watch(0, 0) - generation, 2u) << "falling asleep and waking raise it once each";
  // The blocking read and the key reader sleep the same way.
  {
    Pusher pusher('b');
    EXPECT_EQ(dos_read_char(), 'b');
    auto woke = Clock::now();
    pusher.thread.join();
    EXPECT_LT(ms_between(pusher.pushed_at, woke), 100);
  }
  {
    Pusher pusher('c');
    EXPECT_EQ(read_keyboard_key(""), 'c');
    auto woke = Clock::now();
    pusher.thread.join();
    EXPECT_LT(ms_between(pusher.pushed_at, woke), 100);
  }
}

// Without a key: real time sleeps out the steps asked for; virtual time takes one step.
TEST(RealTimeIdle, KeyWaitWithoutAKeyLastsItsSteps) {
  struct Case {
    PcClock clock;
    int max_steps, steps;
    long min_ms, below_ms;  // real time it took
    int64_t clock_moved_us;  // virtual clock only
  } cases[] = {
      {PC_CLOCK_REAL, 20, 20, 100, 2000, 0},
      {PC_CLOCK_REAL, 0, 1, 5, 2000, 0},
      {PC_CLOCK_SELF, 50, 1, 0, 2000, PC_IDLE_STEP_US},
  };
  for (const auto& c : cases) {
    make_test_pc();
    pc_control()->virtual_clock = c.clock;
    int64_t clock_before = pc_clock_us();
    auto start = Clock::now();
    EXPECT_EQ(pc_idle_for_key(c.max_steps), c.steps) << c.clock << " " << c.max_steps;
    long took = ms_between(start, Clock::now());
    EXPECT_GE(took, c.min_ms) << c.clock << " " << c.max_steps;
    EXPECT_LT(took, c.below_ms) << c.clock << " " << c.max_steps;
    if (c.clock != PC_CLOCK_REAL) {
      EXPECT_EQ(pc_clock_us() - clock_before, c.clock_moved_us);
    }
    EXPECT_FALSE(pc_idle_sleeping());
  }
}

TEST(RealTimeIdle, HeaderClockIsRedrawnWhileTheKeyWaitSleeps) {
  make_real_time_pc();
  ASSERT_EQ(screen_row(1), "");
  Pusher pusher('x', 1300);  // the header is due after 181 steps, 0.9 s
  EXPECT_EQ(read_keyboard_key(""), 'x');
  EXPECT_TRUE(std::regex_search(screen_row(1), std::regex(R"(\d\d:\d\d:\d\d \d{4})")))
      << "row 1: " << screen_row(1);
}

// A change of the idle generation right after the watch starts, before its thread has run
// (a program that drew its page and fell asleep meanwhile), is told all the same: the display
// would otherwise rest for a second with the page undrawn.
TEST(RealTimeIdle, DisplaysWatchTellsAChangeRightAfterItsStart) {
  make_real_time_pc();
  for (int i = 0; i < 20; i++) {
    int fd = idlewatch_start();
    ASSERT_GE(fd, 0);
    pc_idle_nudge();
    struct pollfd ready = {fd, POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 500), 1) << "a change at once after the start was not told, try " << i;
    idlewatch_stop();
  }
}

TEST(RealTimeIdle, DisplaysWatchSeesTheProgramFallAsleep) {
  make_real_time_pc();
  int fd = idlewatch_start();
  ASSERT_GE(fd, 0);
  struct pollfd ready = {fd, POLLIN, 0};
  EXPECT_EQ(poll(&ready, 1, 0), 0) << "readable before anything happened";
  Pusher pusher('k', 50);
  EXPECT_EQ(read_keyboard_key(""), 'k');
  pusher.thread.join();
  EXPECT_EQ(poll(&ready, 1, 1000), 1) << "the sleep was not told";
  idlewatch_clear();
  auto start = Clock::now();
  idlewatch_stop();
  EXPECT_LT(ms_between(start, Clock::now()), 500) << "stopping waited out the watch's patience";
}
