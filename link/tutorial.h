// tutorial.h - tutorial recording and playback across the host editor and its modules.
//
// The tutorial file is a stream of key-code bytes with embedded commands (byte 1, "T", a
// letter, an argument up to an at sign).  The module opens it after attach at the host's
// position and hands the position back at close.
#pragma once
#include <cstdint>

// Opens the tutorial file for the host's mode (1 record, 2 play) at tutorial_position.
void tutorial_open();
// Stores the file position into tutorial_position and closes the file (modes 1 and 2).
void tutorial_close();
// Appends one key code byte at the current position (recording).
void tutorial_record_key(int key);
// The next played key code, 255 for nothing delivered (ask again), 0 when playback ended or
// for a zero byte.
int tutorial_next_key();
// Redraws the header line with the cursor hidden and put back (the tick of timed waits).
void refresh_header();
// Copies the display name of key code `key` into `out` (16 bytes); a name that begins with a
// blank stands for the key's own character.
void key_name(int key, char* out);
