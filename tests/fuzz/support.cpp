// support.cpp - the fuzz targets' virtual PC and its runner thread.
//
// The PC runs in lock step: a program that waits raises the wait counter and sleeps until the
// runner grants the step.  The runner answers a wait for input with the answer key when the
// ring is empty, and moves the clock on by a minute at every step, so that even a wait of days
// ends after a few thousand steps.
#include "tests/fuzz/fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "host/state.h"
#include "pc/pc.h"
#include "tests/unit/fixture.h"

namespace {
constexpr int64_t RUNNER_STEP_US = 60LL * 1000000;
uint8_t answer_ascii = 13, answer_scan = 28;  // Enter

[[noreturn]] void run_runner() {
  PcControl* control = pc_control();
  uint32_t granted = __atomic_load_n(&control->grant_count, __ATOMIC_ACQUIRE);
  for (;;) {
    uint32_t seen = pc_runner_seen();
    uint32_t w = __atomic_load_n(&control->wait_count, __ATOMIC_ACQUIRE);
    if (w == granted) {
      pc_runner_sleep(seen);
      continue;
    }
    if (__atomic_load_n(&control->idle_reason, __ATOMIC_ACQUIRE) == IDLE_INPUT &&
        bios_keys_waiting() == 0)
      bios_key_push(__atomic_load_n(&answer_ascii, __ATOMIC_ACQUIRE),
                    __atomic_load_n(&answer_scan, __ATOMIC_ACQUIRE));
    __atomic_add_fetch(&control->clock_us, RUNNER_STEP_US, __ATOMIC_SEQ_CST);
    granted = w;
    __atomic_store_n(&control->grant_count, w, __ATOMIC_RELEASE);
    pc_futex_wake(&control->grant_count);
  }
}
}  // namespace

void fuzz_fail(const char* condition, const char* file, int line) {
  fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  abort();
}

const std::string& fuzz_pc() {
  static std::string dir;
  if (dir.empty()) {
    dir = unit_temp_dir() + "/";
    make_test_pc("SHOW X", [](HostConfig* c) { c->tutorial_file = unit_temp_dir() + "/fuzz.tut"; });
    pc_control()->virtual_clock = PC_CLOCK_LOCK_STEP;
    std::thread(run_runner).detach();
  }
  return dir;
}

void fuzz_answer_key(int ascii, int scan) {
  __atomic_store_n(&answer_ascii, static_cast<uint8_t>(ascii), __ATOMIC_RELEASE);
  __atomic_store_n(&answer_scan, static_cast<uint8_t>(scan), __ATOMIC_RELEASE);
}

std::string fuzz_write_file(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = fuzz_pc() + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}
