// clock.cpp - the virtual PC's clock: real time for a person, virtual time moved in lock
// step by the headless runner, or virtual time that moves itself (for tests in one process);
// the BIOS tick count and the idle step.
//
// In lock-step time the idle step is a hand-shake with the runner through two futex words of
// the control block: the program raises the wait count and, unless the runner has granted
// that step already (it grants all the steps up to its next event at once), wakes the runner
// and sleeps until it raises the grant count; then the program moves the clock on by the
// step.  A program whose creator has gone ends (status 3) instead of waiting for ever.
#include "pc/clock.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
long futex(uint32_t* word, int op, uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

// Ends the program (status 3) when the process that created the virtual PC is gone.
void end_if_creator_gone(const PcControl* control) {
  auto creator = static_cast<pid_t>(control->runner_pid);
  if (creator > 0 && kill(creator, 0) != 0 && errno == ESRCH) _exit(3);
}
}  // namespace

int64_t pc_clock_us() {
  PcControl* control = pc_control();
  if (control->virtual_clock) return __atomic_load_n(&control->clock_us, __ATOMIC_ACQUIRE);
  struct timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

int64_t pc_calendar_time() { return pc_clock_us() / 1000000; }

void dos_time_of_day(int* hours, int* minutes, int* seconds, int* hundredths) {
  int64_t us = pc_clock_us();
  time_t t = static_cast<time_t>(us / 1000000);
  struct tm local;
  localtime_r(&t, &local);
  *hours = local.tm_hour;
  *minutes = local.tm_min;
  *seconds = local.tm_sec;
  *hundredths = static_cast<int>(us % 1000000 / 10000);
}

uint32_t pc_ticks() {
  int64_t us = pc_clock_us();
  time_t t = static_cast<time_t>(us / 1000000);
  struct tm local;
  localtime_r(&t, &local);
  double since_midnight = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                          static_cast<double>(us % 1000000) / 1e6;
  auto ticks = static_cast<uint32_t>(since_midnight * TICKS_PER_SECOND);
  pc_poke32(BDA_TICK_COUNT, ticks);
  return ticks;
}

void pc_idle(PcIdleReason reason) {
  PcControl* control = pc_control();
  if (control->virtual_clock == PC_CLOCK_SELF) {
    __atomic_add_fetch(&control->clock_us, PC_IDLE_STEP_US, __ATOMIC_SEQ_CST);
    pc_ticks();
    return;
  }
  if (!control->virtual_clock) {
    struct timespec step = {0, PC_IDLE_STEP_US * 1000};
    nanosleep(&step, nullptr);
    pc_ticks();
    // About once a second: a program whose virtual PC has gone (its creator was killed)
    // ends instead of polling for ever.
    static unsigned steps = 0;
    if (++steps % 200 == 0) end_if_creator_gone(control);
    return;
  }
  __atomic_store_n(&control->idle_reason, static_cast<uint32_t>(reason), __ATOMIC_RELEASE);
  uint32_t mine = __atomic_add_fetch(&control->wait_count, 1, __ATOMIC_SEQ_CST);
  uint32_t granted = __atomic_load_n(&control->grant_count, __ATOMIC_ACQUIRE);
  if (static_cast<int32_t>(granted - mine) < 0) {
    futex(&control->wait_count, FUTEX_WAKE, INT_MAX, nullptr);
    for (;;) {
      granted = __atomic_load_n(&control->grant_count, __ATOMIC_ACQUIRE);
      if (static_cast<int32_t>(granted - mine) >= 0) break;
      struct timespec patience = {1, 0};
      futex(&control->grant_count, FUTEX_WAIT, granted, &patience);
      end_if_creator_gone(control);
    }
  }
  __atomic_add_fetch(&control->clock_us, PC_IDLE_STEP_US, __ATOMIC_SEQ_CST);
  pc_ticks();
}
