// load.h - loading lines of the viewed file into the host's edit field (the L command): the
// range text, making room, the shades of saved edit-field files, the numbered listing.
#pragma once
#include <cstdint>

// A range of lines read from a range text ("a" or "a,b").
struct LineRange {
  int32_t first;   // 1 or more
  int32_t last;    // last_line when the text gave no end, or an end below the first line
  int numbered;    // 1 when the part after the comma holds an asterisk
};

// Reads a decimal number as the standard long conversion does (blanks and tabs, a sign,
// digits up to the first other character; no digits give 0), held within 32 bits.
int32_t read_line_number(const char* text);
// Reads the range text into `range`, with last_line as it stands now for an open end.
void read_line_range(const char* range_text, LineRange* range);
// Shows "Not lines enough in the edit field! (Press any key!)" and waits for one key.
void report_no_room();
// Asks whether to make room for `count` lines at edit line `line`: 1 when the room was
// made, -1 when the user declined or the field cannot hold them.
int ask_insert_space(int32_t line, int32_t count);
// Pushes edit lines `line` on down by `count` lines, the new lines empty with an asterisk
// in the control column: 1, or -1 (after the no-room message) when the field's last
// `count` lines are not all empty.  Nothing moves on failure.
int insert_empty_lines(int32_t line, int32_t count);
// Copies the shades that a saved edit-field file keeps for its line `file_line` into the
// special display line of edit line `edit_line`, six columns further right when `numbered`
// is not 0: 1 (also when the line has no shades), 0 when no special display line was free.
int load_special_line(int32_t file_line, int32_t edit_line, int numbered);
// Makes the opening line of a numbered listing of the viewed file into `out` (`size` bytes).
void numbered_opening_line(char* out, int size);
// Loads the range into the edit field: 1 when done, -1 when the viewer is to end.
int load_lines(char* range_text);
