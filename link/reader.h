// reader.h - the key reader every module takes its keys from, and the prompt line editor.
#pragma once
#include <cstdint>

// Returns a key code, recording it into or playing it from the tutorial by tutorial_mode.
// The message text is shown on the message line at each header redraw while waiting.
int read_key(const char* message);
// Shows `message` and an input field of `length` characters at the cursor, initialised from
// `text` (room for length + 1 bytes), lets the user edit it.  Returns 1 with the answer in
// `text` (trailing blanks dropped) on ENTER, 2 when the user abandons it with Backspace.
// `length` is cut to 255; a length of 0 or less gives a field without room (ENTER answers "").
int prompt_line(const char* message, char* text, int length);
