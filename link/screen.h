// screen.h - screen output: the cell writer, the cursor, scrolling and the message printer.
//
// Characters are stored straight into text screen memory with the attribute the host's shade
// table gives for the shade; the video BIOS moves the cursor and scrolls.  Rows and columns
// count from 1, except for scroll_rows, which takes BIOS rows.
#pragma once
#include <cstdint>

#include "pc/pc.h"

// The module's shared message buffer: texts are formatted here before they are printed.
extern char message_buffer[256];

// Stores `length` characters of `text` with attribute shade_table[shade] from (row, column).
void write_cells(const char* text, int length, int shade, int row, int column);
// Stores `count` cells from `source` at `target`, each in a display retrace.
void copy_cells_synced(const uint8_t* source, far_ptr target, int count);
void set_cursor(int row, int column);
void get_cursor(int* row, int* column);
// Moves the cursor by the signed amounts.
void move_cursor(int rows, int columns);
// Mode 1 keeps the cursor position; any other mode puts the cursor back there.
void save_cursor(int mode);
void set_cursor_shape(int start, int end);
// Gives the cursor the host editor's shape again (the two words `cursor_shape` points to).
void restore_cursor_shape();
// Scrolls the rectangle (counted from 1) up by `lines`, new rows blank in `attribute`.
void scroll_up(int lines, int top, int left, int bottom, int right, uint8_t attribute);
// Scrolls BIOS rows top..bottom, all 80 columns, by `lines` with BIOS function `direction`
// (6 up, 7 down); new rows get attribute 0.  Does not look at display_off.
void scroll_rows(int top, int bottom, int lines, int direction);
// Blanks the editor's rows in `shade` (unless display_off) and puts the cursor at (1, 1).
void clear_screen(int shade);
// Blanks from the cursor to the right edge of the text area; the cursor stays.
void clear_to_end_of_row(int shade);
// The message printer: writes `text` (cut at 255 characters) at the cursor in current_shade,
// a newline moving to column 1 of the next row, then runs the space-bar check.
void write_text(const char* text);
// Formats into message_buffer and prints it with write_text.
void write_textf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a text without newlines at the cursor, wrapping and scrolling the message area; with
// `newline` not 0 moves to the start of the next row afterwards.
void write_segment(const char* text, int newline);
// Waits for one key read straight from the keyboard (untranslated, not recorded or played);
// an extended key is taken whole.  Returns its first character code.
int wait_any_key();
// Prints "Press any key!" on a new line and waits for one key as wait_any_key does.
int press_any_key();
