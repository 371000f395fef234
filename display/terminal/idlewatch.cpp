// idlewatch.cpp - a thread that turns the virtual PC's idle generation (a futex word in the
// shared image) into an eventfd the display loop can poll beside the terminal and its
// signal pipe.  The thread blocks every signal, so the handlers run elsewhere; it wakes at
// each change and once a second besides, which costs next to nothing.
#include "display/terminal/idlewatch.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "pc/clock.h"

namespace {
constexpr int WATCH_PATIENCE_MS = 1000;

int event_fd = -1;
std::thread watcher;
std::atomic<bool> stop_watch{false};

// Raises the eventfd at each change of the idle generation after `seen`.
void watch_loop(uint32_t seen) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  while (!stop_watch.load()) {
    uint32_t now = pc_idle_watch(seen, WATCH_PATIENCE_MS);
    if (now == seen) continue;
    seen = now;
    uint64_t one = 1;
    ssize_t ignored = write(event_fd, &one, sizeof one);
    (void)ignored;
  }
}
}  // namespace

int idlewatch_start() {
  if (event_fd >= 0) return event_fd;
  event_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (event_fd < 0) return -1;
  stop_watch = false;
  // The generation is read here, not when the thread first runs: a change between this
  // call's return and the thread's start (a program that drew and fell asleep meanwhile)
  // is still told, and the caller's first frame, drawn after this, shows every earlier one.
  uint32_t seen = pc_idle_watch(0, 0);
  try {
    watcher = std::thread(watch_loop, seen);
  } catch (...) {
    close(event_fd);
    event_fd = -1;
  }
  return event_fd;
}

void idlewatch_clear() {
  uint64_t count;
  ssize_t ignored = read(event_fd, &count, sizeof count);
  (void)ignored;
}

void idlewatch_stop() {
  if (watcher.joinable()) {
    stop_watch = true;
    pc_idle_nudge();  // a watcher asleep on the word wakes now, not after its patience
    watcher.join();
  }
  if (event_fd >= 0) close(event_fd);
  event_fd = -1;
}
