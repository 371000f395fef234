// tutorial.h - tutorial recording and playback across the host editor and its modules.
//
// The tutorial file is a stream of key-code bytes with embedded commands (byte 1, "T", a
// letter, an argument up to an at sign).  The module opens it after attach at the host's
// position and hands the position back at close.
#pragma once
#include <cstdint>

constexpr int TUTORIAL_ARGUMENT_MAX = 255;  // characters kept of a command's argument
constexpr int KEY_NAME_MAX = 15;            // characters kept of a key's display name
constexpr int TUTORIAL_NOTHING = 255;       // tutorial_next_key: nothing delivered, ask again

// Opens the tutorial file for the host's mode (1 record, 2 play) at tutorial_position.  A
// file that cannot be opened (or positioned), or a recording that a failed write ended, leaves
// the module working as with mode 0; the host's mode comes back at tutorial_close.
void tutorial_open();
// Stores the file position into tutorial_position and closes the file while the mode is 1 or
// 2 (a playback that ended by itself leaves the host's position); after a failed open, gives
// tutorial_mode the host's value again.
void tutorial_close();
// After a sibling program ran (the module closed the tutorial and detached before it): takes
// the tutorial values the sibling wrote back to the host (mode, delay, key display, display
// flag, position) and opens the tutorial file again there, so the module goes on where the
// sibling stopped.
void tutorial_resume();
// Writes one key code byte at the current position (recording); no file: nothing.  The first
// write that fails is told on the message line (waiting for a key) and noted for the host;
// the recording then ends in every program of the PC.
void tutorial_record_key(int key);
// The next played key code, 255 for nothing delivered (ask again), 0 when playback ended
// (tutorial_mode is then 0), for a zero byte, or when no file is open.
int tutorial_next_key();
// Redraws the header line with the cursor hidden and put back (the tick of timed waits).
void refresh_header();
// Copies the display name of key code `key` into `out` (16 bytes, cut at 15 characters); a
// name that begins with a blank stands for the key's own character.
void key_name(int key, char* out);
