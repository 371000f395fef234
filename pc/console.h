// console.h - the DOS console of the virtual PC: input from the BIOS keyboard ring, output
// through the BIOS teletype.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/image.h"

// ---- Console output (DOS standard output through the BIOS teletype) ----
// Writes bytes at the BIOS cursor with the teletype's meaning of BEL, BS, CR and LF; in a
// graphics mode the characters are drawn on the graphics screen.
void dos_write(const char* text, size_t length);
void dos_puts(const char* text);
// printf to the console, at most 1023 characters.
void dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Console input (DOS functions on the BIOS keyboard ring) ----
// DOS function 0Bh: true when a character can be read.  No system call.
bool dos_input_status();
// DOS function 08h: waits for a character without echo; an extended key gives 0 and then its
// scan code at the next call.  Ctrl-C is character 3 like any other.
int dos_read_char();
// Pushes one character back; the next `dos_read_char` (and input status) sees it first.
void dos_push_back(int character);
