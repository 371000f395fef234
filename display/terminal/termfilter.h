// termfilter.h - the terminal's bytes checked before libtermkey sees them: only whole UTF-8
// characters, lone control bytes and CSI sequences of the forms keys take get through; the
// terminal's own reports and strings (mouse and focus reports, OSC, DCS, APC, PM, SOS, in
// their 7-bit and 8-bit forms) are dropped whole.
//
// libtermkey 0.22 reads CSI sequences with intermediate or initial bytes (ESC [ . Z,
// ESC [ > 1 R) through a table index it never checks and crashes, and types the strings it
// does not know as characters; the filter drops such sequences whole, and keeps an
// incomplete one back until its last byte has come, so that a sequence split over two reads
// is judged whole too.  One filter at a time (plain globals).
#pragma once
#include <cstddef>
#include <string>

// Forgets any held bytes (a new decoder starts).
void termfilter_reset();
// Appends to `out` the bytes of `bytes` that may go to libtermkey; an incomplete sequence at
// the end is held for the next call.
void termfilter_feed(const char* bytes, size_t length, std::string* out);
// True while an incomplete sequence is held.
bool termfilter_holding();
// The wait for the rest has run out: appends to `out` what of the held bytes may still be a
// key (an Esc, the start of a well-formed CSI, which libtermkey then reads as Alt and
// characters, or a string's Esc opening, an Alt key, with what followed it) and forgets the
// rest; nothing is held after.  The decoder must then be forced to take all it holds.
void termfilter_flush(std::string* out);
