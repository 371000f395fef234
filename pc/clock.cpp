// clock.cpp - the virtual PC's clock: real time for a person, virtual time moved in lock
// step by the headless runner, or virtual time that moves itself (for tests in one process);
// the BIOS tick count and the idle step.
//
// In lock-step time the idle step is a hand-shake with the runner through futex words of
// the control block: the program raises the wait count and, unless the runner has granted
// that step already (it grants all the steps up to its next event at once), raises the
// runner's wake word, wakes the runner and sleeps until it raises the grant count; then the
// program moves the clock on by the step.  The runner sleeps on its wake word, which the end
// of its program raises too, so it notices either at once.  A program whose creator has gone
// ends (status 3) instead of waiting for ever.
//
// In real time a wait for a key sleeps on the keyboard ring until a key comes or the time the
// program asked for has passed (its header clock), instead of polling every step; it raises
// the idle generation, a futex word a display watches, when it falls asleep and when it wakes,
// so the display draws after the program has drawn and rests while it sleeps.
#include "pc/clock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

#include "pc/program.h"
#include "pc/keyboard.h"

namespace {
// Ends the program (status 3) when the process that created the virtual PC is gone.
void end_if_creator_gone(const PcControl* control) {
  auto creator = static_cast<pid_t>(control->runner_pid);
  if (creator > 0 && kill(creator, 0) != 0 && errno == ESRCH) {
    pc_run_signal_cleanup();
    _exit(3);
  }
}

// Steps of real time idled; about once a second the creator is looked for.
void count_real_steps(const PcControl* control, int steps) {
  static unsigned count = 0;
  count += static_cast<unsigned>(steps);
  if (count < PC_IDLE_STEPS_PER_SECOND) return;
  count = 0;
  end_if_creator_gone(control);
}

int64_t monotonic_us() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Marks the sleep for a key as begun (1) or ended (0) and wakes the displays watching.
void mark_sleep(PcControl* control, uint32_t sleeping) {
  __atomic_store_n(&control->idle_sleeping, sleeping, __ATOMIC_SEQ_CST);
  __atomic_add_fetch(&control->idle_generation, 1, __ATOMIC_SEQ_CST);
  pc_futex_wake(&control->idle_generation);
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
    count_real_steps(control, 1);
    return;
  }
  __atomic_store_n(&control->idle_reason, static_cast<uint32_t>(reason), __ATOMIC_RELEASE);
  uint32_t mine = __atomic_add_fetch(&control->wait_count, 1, __ATOMIC_SEQ_CST);
  uint32_t granted = __atomic_load_n(&control->grant_count, __ATOMIC_ACQUIRE);
  if (static_cast<int32_t>(granted - mine) < 0) {
    pc_runner_wake();
    for (;;) {
      granted = __atomic_load_n(&control->grant_count, __ATOMIC_ACQUIRE);
      if (static_cast<int32_t>(granted - mine) >= 0) break;
      pc_futex_wait(&control->grant_count, granted, 1000000);
      end_if_creator_gone(control);
    }
  }
  __atomic_add_fetch(&control->clock_us, PC_IDLE_STEP_US, __ATOMIC_SEQ_CST);
  pc_ticks();
}

int pc_idle_for_key(int max_steps) {
  PcControl* control = pc_control();
  if (control->virtual_clock) {
    pc_idle(IDLE_INPUT);
    return 1;
  }
  if (max_steps < 1) max_steps = 1;
  int64_t start = monotonic_us();
  int64_t end = start + static_cast<int64_t>(max_steps) * PC_IDLE_STEP_US;
  mark_sleep(control, 1);
  for (int64_t now = start; now < end;) {
    // At most a second at a time, so a program whose creator has gone still ends.
    bool nudged = false;
    bool key = bios_key_sleep(std::min<int64_t>(end - now, 1000000), &nudged);
    int64_t later = monotonic_us();
    count_real_steps(control, static_cast<int>((later - now) / PC_IDLE_STEP_US));
    now = later;
    if (key || nudged) break;
  }
  mark_sleep(control, 0);
  int64_t steps = std::clamp<int64_t>((monotonic_us() - start) / PC_IDLE_STEP_US, 1, max_steps);
  pc_ticks();
  return static_cast<int>(steps);
}

bool pc_idle_sleeping() { return __atomic_load_n(&pc_control()->idle_sleeping, __ATOMIC_SEQ_CST) != 0; }

uint32_t pc_idle_watch(uint32_t seen, int timeout_ms) {
  PcControl* control = pc_control();
  uint32_t now = __atomic_load_n(&control->idle_generation, __ATOMIC_SEQ_CST);
  if (now != seen || timeout_ms <= 0) return now;
  pc_futex_wait(&control->idle_generation, seen, static_cast<int64_t>(timeout_ms) * 1000);
  return __atomic_load_n(&control->idle_generation, __ATOMIC_SEQ_CST);
}

void pc_idle_nudge() {
  PcControl* control = pc_control();
  __atomic_add_fetch(&control->idle_generation, 1, __ATOMIC_SEQ_CST);
  pc_futex_wake(&control->idle_generation);
}

uint32_t pc_runner_seen() { return __atomic_load_n(&pc_control()->runner_wake, __ATOMIC_SEQ_CST); }

void pc_runner_sleep(uint32_t seen) {
  constexpr int64_t LOST_WAKE_US = 1000000;
  pc_futex_wait(&pc_control()->runner_wake, seen, LOST_WAKE_US);
}

void pc_runner_wake() {
  PcControl* control = pc_control();
  __atomic_add_fetch(&control->runner_wake, 1, __ATOMIC_SEQ_CST);
  pc_futex_wake(&control->runner_wake);
}
