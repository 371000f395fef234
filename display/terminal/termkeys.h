// termkeys.h - the terminal's key bytes turned into the (ASCII, scan) pairs a PC keyboard
// gives, for the BIOS keyboard ring.
//
// Decoding of the CSI and SS3 forms, their modifiers, UTF-8 and the lone Esc is libtermkey's;
// this file only maps its keys onto PC keys.  One decoder at a time (plain globals).
#pragma once
#include <cstddef>
#include <cstdint>

// The longest a lone Esc may wait for the rest of a sequence, in milliseconds.
constexpr int TERMKEYS_ESC_WAIT_MS = 50;
// Scan code given to an extended key that the PC keyboard has no code for.
constexpr uint8_t SCAN_UNLISTED = 0xFF;

struct PcKey {
  uint8_t ascii, scan;
};

// Starts a decoder for terminal type `term` (its terminfo keys, when known, besides the
// standard forms).  Returns 1, or -1 when libtermkey cannot start.
int termkeys_open(const char* term);
// Ends the decoder.
void termkeys_close();
// Hands the decoder bytes read from the terminal.
void termkeys_feed(const char* bytes, size_t length);
// Takes the next key: 1 with `key` filled; 0 when no bytes are left; 2 when the bytes so far
// may be the start of a longer sequence: call again with `force` set once
// TERMKEYS_ESC_WAIT_MS have passed without more bytes.  Terminal events that are no keys
// (mouse, reports) and characters the set pc/charset shows lacks are skipped; a character of
// several bytes (UTF-8) gives them as consecutive keys, the bytes after the first with scan 0.
int termkeys_next(PcKey* key, int force);
