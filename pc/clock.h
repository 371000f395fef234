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
