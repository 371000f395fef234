// klin_ops.h - what KLIN.EXE does: performs the INSERT or DELETE command that stands on the
// current edit line on the host's edit field, through the link layer (attached by the caller).
#pragma once
#include <cstdint>

// The largest count a parameter may give; larger numbers are taken as this one.
constexpr int32_t KLIN_MAX_COUNT = 0x7FFFFFFF;

// Reads the command on the current edit line (first_line + cursor_row - 1) from `words` and
// performs it.  Returns 1 when done, -1 when refused: the field is unchanged and the user has
// been told why and has pressed a key.
int klin_perform();
// Inserts `count` empty lines below edit line `line`; the lines below move down with their
// special display lines, within field_lines.  -1 (told, field unchanged) when a line that is
// not empty would move past field_lines.
int klin_insert(int line, int32_t count);
// Removes up to `count` lines below edit line `line` (no more than there are within
// field_lines), gives their special display lines back to the pool, moves the later lines up
// with theirs and fills the end with empty lines.  Returns the number of lines removed.
int klin_delete(int line, int32_t count);
// True when edit line `line` is empty: '*' in the control column, blank text, no special
// display line.
bool klin_line_is_empty(int line);
