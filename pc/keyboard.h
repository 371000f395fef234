// keyboard.h - the BIOS keyboard ring of the virtual PC.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/image.h"

// ---- Keyboard ----
// Producer side (displays, runner): appends a key to the BIOS ring; false when it is full.
bool bios_key_push(uint8_t ascii, uint8_t scan);
// Number of keys waiting in the ring.
int bios_keys_waiting();
// Sleeps until the ring holds a key or `timeout_us` microseconds have passed; a push in real
// time wakes it at once, and so does bios_key_nudge (then `*nudged`, when given, is set).
// True when a key waits.
bool bios_key_sleep(int64_t timeout_us, bool* nudged = nullptr);
// Producer side: wakes a program sleeping for a key without giving it one (a display tells it
// that something else changed, such as the terminal's size).
void bios_key_nudge();
// Consumer side (the program): takes the oldest key from the ring, its (scan << 8 | ascii)
// word, or -1 when the ring is empty.
int bios_key_pop();
