// lines.h - edit-field lines and special display lines.
//
// The edit field is the host's buffer, read and written in place: edit lines 1 to edit_lines
// of line_length characters (column 0 the control column), then special_line_slots slots of
// the same width addressed as lines edit_lines + 1 onwards.  special_line_map gives each edit
// line the line number of its slot, 0 for none.  A slot whose column 0 is a zero byte is free.
#pragma once
#include <cstdint>

// Copies line `line` into `buffer` (line_length + 1 bytes), stopping at a zero byte, the rest
// zero-filled and a zero at buffer[line_length].
void read_edit_line(char* buffer, uint16_t line);
// Writes the zero-terminated `text` into line `line` from `column`, cut at the line's end.
// Returns the characters written, or after a line number error the key the user pressed.
int write_edit_line(const char* text, uint16_t line, int column);
// Gives edit line `line` a new, all-blank special display line: 1, or -1 when the pool is full.
int attach_special_line(uint16_t line);
// Empties the pool and the map.
void init_special_lines();
// Gives the slot of `line` back to the pool when it holds nothing but blanks.
void release_special_line(uint16_t line);
// The map word of edit line `line`: its slot's line number, 0 for none.
uint16_t special_line_of(uint16_t line);
// Sets the map word of edit line `line`.
void set_special_line_of(uint16_t line, uint16_t slot_line);
// Host memory of line `line`, line_length bytes (the offset computed in 16 bits).
char* edit_line_memory(uint16_t line);
