// console.h - DOS standard output of the virtual PC through the BIOS teletype.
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
