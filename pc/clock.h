// clock.h - the virtual PC's clock (real, lock-step virtual or self-moving virtual time), the
// BIOS tick count and the idle step a waiting program takes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/image.h"

constexpr double TICKS_PER_SECOND = 18.206481934;

// The microseconds one idle step lasts: yielded in real time, added to the virtual clock.
constexpr int64_t PC_IDLE_STEP_US = 5000;

// Why a program idles: the headless runner stops a run whose script has ended only while the
// program waits for input (a time wait is given its time).
enum PcIdleReason : uint32_t { IDLE_INPUT = 1, IDLE_TIME = 2 };

// ---- Clock ----
// Microseconds since the epoch: the real clock, or the virtual one in a headless run.
int64_t pc_clock_us();
// Calendar time in seconds since the epoch (for localtime).
int64_t pc_calendar_time();
// DOS function 2Ch: time of day; hundredths 0 to 99.
void dos_time_of_day(int* hours, int* minutes, int* seconds, int* hundredths);
// Refreshes the BIOS tick count from the clock and returns it.
uint32_t pc_ticks();
// The idle step: after an empty poll, a waiting program calls it.  In real time it yields
// the processor for PC_IDLE_STEP_US; in virtual time it asks the runner to move the clock on
// by that step (and to type a key when one is due) and sleeps until it has.
void pc_idle(PcIdleReason reason);
// Idle steps in a second.
constexpr int PC_IDLE_STEPS_PER_SECOND = static_cast<int>(1000000 / PC_IDLE_STEP_US);
// The idle step of a wait for a key, standing for up to `max_steps` steps: in virtual time
// one step, exactly as pc_idle(IDLE_INPUT); in real time a sleep until a key comes (a
// display's push wakes it at once), a display nudges it, or max_steps steps of time have
// passed.  Returns the
// steps that passed, 1 to max_steps (a program counts its polls with it).
int pc_idle_for_key(int max_steps);
// True while a program of the PC sleeps in pc_idle_for_key: a display may rest meanwhile.
bool pc_idle_sleeping();
// For a display: waits until the idle generation (raised whenever a program starts or ends
// a sleep for a key) differs from `seen`, or `timeout_ms` have passed; returns it.
uint32_t pc_idle_watch(uint32_t seen, int timeout_ms);
// Raises the idle generation and wakes its watchers (a display that ends its watch).
void pc_idle_nudge();

// ---- The runner's side of the lock step ----
// The runner's wake word now: read before the runner looks at the wait count and at its
// program, then handed to pc_runner_sleep, so that nothing that happens in between is missed.
uint32_t pc_runner_seen();
// Sleeps until an idle step waits for its grant or pc_runner_wake was called since `seen` was
// read (or, should a wake ever be lost, a second has passed).
void pc_runner_sleep(uint32_t seen);
// Wakes the runner from pc_runner_sleep (async-signal-safe: the end of a program, told by
// SIGCHLD, calls it).
void pc_runner_wake();
