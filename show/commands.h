// commands.h - the viewer's commands beyond paging and loading: search, copy lines to a
// file, edit a shown line in place, help.
#pragma once
#include <cstdint>

extern char search_text[51];      // the last search, kept from one search to the next
extern char copy_target[33];      // the last copy file name
extern char link_address_text[32];  // the module's argument, for the help program

// Searches from the line below `top`, or jumps for "#n": the line to show, `top` when not
// found, 0 for an empty text, -1 when a read failed.
int32_t search_lines(const char* text, int32_t top);
// Appends the range to the file: 1, or -1 after a failure.
int copy_lines(const char* range_text, const char* file_name);
// Lets the user retype the shown part of line `line` and writes it back in place.
void edit_shown_line(int32_t line);
// Runs the help program with the host's values current.
void show_help();
