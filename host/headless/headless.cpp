// headless.cpp - the headless runner: the host editor without a person.
//
// The start-up (host's state in a fresh virtual PC with a virtual clock, the command on the
// current edit line, the program started) is launch.cpp's; this file moves in lock step with
// the program: an idle step of the program wakes the runner, which types the next key of
// the script when it is due (one second of clock time after the wait began), prints
// snapshots and lets the program go on; the program moves the clock on by one step.  At the
// end it prints the dumps asked for.  Output on standard output is only the snapshots and
// dumps; messages go to standard error.
//
// Between two events of the script (a key due, a snapshot, the end of a wait, the stop of a
// run whose script has ended) the runner would only let step after step pass.  So, when no
// key waits in the ring (only the runner fills it), it grants at once every step up to the
// next one at which it may have to act: the program takes them without a round trip each,
// and the runner sees exactly the waits at which it did something before, at the same clock.
//
// The runner sleeps on its wake word of the image, which a program's idle step raises and,
// through SIGCHLD, the end of the program too: the end of a run is noticed at once.
#include "host/headless/headless.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

#include "host/headless/dump.h"
#include "pc/mouse.h"
#include "pc/pc.h"

namespace {
constexpr int64_t KEY_DELAY_US = 1000000;        // a key comes one second into a wait
constexpr int64_t STOP_AFTER_INPUT_US = 2000000;  // no keys left and still waiting for one
constexpr int64_t STOP_AFTER_ANY_US = 3600LL * 1000000;
}  // namespace

int headless_parse_time(const std::string& text, int64_t* seconds) {
  struct tm t = {};
  int year, month, day, hour, minute, second;
  char extra;
  if (sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second,
             &extra) != 6)
    return -1;
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  time_t value = mktime(&t);
  if (value == static_cast<time_t>(-1)) return -1;
  // mktime rolls an impossible date over (31 April becomes 1 May): refuse it instead.
  if (t.tm_year != year - 1900 || t.tm_mon != month - 1 || t.tm_mday != day ||
      t.tm_min != minute || t.tm_sec != second)
    return -1;
  *seconds = value;
  return 1;
}

namespace {
void apply_item(const ScriptItem& item, size_t* typed) {
  switch (item.kind) {
    case SCRIPT_KEYS:
      while (*typed < item.keys.size() &&
             bios_key_push(item.keys[*typed].ascii, item.keys[*typed].scan))
        (*typed)++;
      break;
    case SCRIPT_MOUSE_MOVE:
      mouse_move_to(item.x, item.y);  // the driver keeps it inside its ranges
      break;
    case SCRIPT_BUTTONS:
      mouse_set_buttons(item.buttons);
      break;
    default:
      break;
  }
}

// The clock time of the first idle step at which the runner may have to act again, after
// the one at `now` was handled (keys none waiting, no item applied at it), or -1 when it must
// see the very next step.  `next` is the script item to come, `wait_start`, `extra` and
// `script_done_at` as in headless_lock_step.
int64_t next_event_at(const std::vector<ScriptItem>& items, size_t next, size_t typed,
                      int64_t wait_start, int64_t extra, int64_t script_done_at) {
  if (wait_start < 0 || typed != 0 || bios_keys_waiting() > 0) return -1;
  if (next < items.size())
    return items[next].kind == SCRIPT_SNAP ? wait_start + extra : wait_start + KEY_DELAY_US + extra;
  // The run stops at the first wait for input past this (a time wait past it is seen step by
  // step, as any wait may be the one for input).
  return script_done_at + STOP_AFTER_INPUT_US + 1;
}

// The number of idle steps after the one at `now` that may pass without the runner: those
// whose clock (now + k steps) lies before `event_at`.
uint32_t steps_before(int64_t now, int64_t event_at) {
  constexpr int64_t MAX_STEPS = 1 << 30;  // far below the counters' wrap-around
  if (event_at < 0 || event_at - now <= PC_IDLE_STEP_US) return 0;
  int64_t steps = (event_at - now - 1) / PC_IDLE_STEP_US;
  return static_cast<uint32_t>(steps < MAX_STEPS ? steps : MAX_STEPS);
}

void wake_on_child_end(int) {
  int saved = errno;
  pc_runner_wake();
  errno = saved;
}

// SIGCHLD wakes the runner while it runs the lock step: set up for the guard's life, then
// put back as it was (also unblocked: a blocked signal inherited from whoever started mirda
// would never come).
class ChildEndWakes {
 public:
  ChildEndWakes() {
    struct sigaction action = {};
    action.sa_handler = wake_on_child_end;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCHLD, &action, &before_);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    sigprocmask(SIG_UNBLOCK, &set, &mask_before_);
  }
  ChildEndWakes(const ChildEndWakes&) = delete;
  ChildEndWakes& operator=(const ChildEndWakes&) = delete;
  ~ChildEndWakes() {
    sigaction(SIGCHLD, &before_, nullptr);
    sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
  }

 private:
  struct sigaction before_ = {};
  sigset_t mask_before_;
};
}  // namespace

int headless_lock_step(pid_t child, const std::vector<ScriptItem>& items) {
  ChildEndWakes wakes;
  PcControl* control = pc_control();
  uint32_t granted = __atomic_load_n(&control->grant_count, __ATOMIC_ACQUIRE);
  size_t next = 0, typed = 0;
  int64_t wait_start = -1, extra = 0, script_done_at = -1;
  int snaps = 0;
  for (;;) {
    uint32_t seen = pc_runner_seen();  // before the looks: a change after them ends the sleep
    uint32_t w = __atomic_load_n(&control->wait_count, __ATOMIC_ACQUIRE);
    if (static_cast<int32_t>(w - granted) <= 0) {  // no step waits for its grant
      int status = 0;
      if (pc_program_ended(child, &status)) return status;
      pc_runner_sleep(seen);
      continue;
    }
    int64_t now = control->clock_us;
    if (wait_start < 0) wait_start = now;
    while (next < items.size()) {
      const ScriptItem& item = items[next];
      if (item.kind == SCRIPT_WAIT) {
        extra += static_cast<int64_t>(item.seconds * 1e6);
        next++;
        continue;
      }
      if (item.kind == SCRIPT_SNAP) {
        // A snapshot after <wait S> is taken once those seconds have passed.
        if (bios_keys_waiting() > 0 || now < wait_start + extra) break;
        printf("--- snap %d\n%s", ++snaps, dump_screen().substr(strlen("--- screen\n")).c_str());
        fflush(stdout);
        next++;
        continue;
      }
      if (typed == 0 && (bios_keys_waiting() > 0 || now < wait_start + KEY_DELAY_US + extra))
        break;
      apply_item(item, &typed);
      if (item.kind == SCRIPT_KEYS && typed < item.keys.size()) break;  // ring full: go on later
      typed = 0;
      next++;
      wait_start = -1;
      extra = 0;
      break;
    }
    if (next == items.size()) {
      if (script_done_at < 0 || bios_keys_waiting() > 0) script_done_at = now;
      // Waits at the end of the script pass before the run counts as ended.
      if (wait_start >= 0 && script_done_at < wait_start + extra) script_done_at = wait_start + extra;
      bool input = control->idle_reason == IDLE_INPUT;
      if ((input && now - script_done_at > STOP_AFTER_INPUT_US) ||
          now - script_done_at > STOP_AFTER_ANY_US) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
      }
    }
    granted = w + steps_before(now, next_event_at(items, next, typed, wait_start, extra, script_done_at));
    __atomic_store_n(&control->grant_count, granted, __ATOMIC_RELEASE);
    pc_futex_wake(&control->grant_count);
  }
}

int headless_report(const std::vector<std::string>& dumps, bool ran, int status) {
  for (const auto& d : dumps) {
    if (d == "screen" || d == "all") fputs(dump_screen().c_str(), stdout);
    if (d == "shown") fputs(dump_shown().c_str(), stdout);
    if (d == "attrs" || d == "all") fputs(dump_attrs().c_str(), stdout);
    if (d == "field" || d == "all") fputs(dump_field().c_str(), stdout);
    if (d == "vars" || d == "all") fputs(dump_vars().c_str(), stdout);
    if (d == "graphics") fputs(dump_graphics().c_str(), stdout);
  }
  bool stopped = ran && status < 0;
  if (stopped)
    puts("--- stopped");
  else if (ran)
    printf("--- exit %d\n", status);
  fflush(stdout);
  return stopped ? 3 : 0;
}
