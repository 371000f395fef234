// keyboard.h - the BIOS keyboard ring of the virtual PC and the DOS console input calls.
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
// time wakes it at once.  True when a key waits.
bool bios_key_sleep(int64_t timeout_us);
// DOS function 0Bh: true when a character can be read.  No system call.
bool dos_input_status();
// DOS function 08h: waits for a character without echo; an extended key gives 0 and then its
// scan code at the next call.  Ctrl-C is character 3 like any other.
int dos_read_char();
// Pushes one character back; the next `dos_read_char` (and input status) sees it first.
void dos_push_back(int character);
