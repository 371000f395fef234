// dump.h - the headless runner's printed views of the virtual PC: the screen as text, its
// attributes, the edit field with its special display lines, the written-back values, the graphics
// screen and the mouse.
#pragma once
#include <string>

// One line per screen row (code page 437 as UTF-8, trailing blanks removed), then the cursor
// line.
std::string dump_screen();
// The screen as the character set of --charset shows it (UTF-8 rows compacted): one line per
// row, trailing blanks removed, then the cursor line with the column the cursor is drawn at.
std::string dump_shown();
// One line per row of 80 two-digit hex attribute bytes.
std::string dump_attrs();
// Edit lines 1 to the last that is not empty or has a special display line.
std::string dump_field();
// name=value for the 21 written-back entries in table order.
std::string dump_vars();
// The graphics screen and the mouse driver, one "name=value" a line.
std::string dump_graphics();
// True when the BIOS cursor shape shows a cursor.
bool dump_cursor_visible();
