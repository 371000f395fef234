// viewer.h - the viewer's entry and command loop, its page geometry and column status.
#pragma once
#include <cstddef>
#include <cstdint>

// The module's entry: attach, view, detach.  Returns the exit status (0; -1 when the line
// offset index cannot be created).
int show_main(int argument_count, char** arguments);
// Views text_name from `start_line`: 1 when the user ended with ENTER or a load asked to end,
// -1 when the file did not open or a failed seek or read ended the viewing.
int run_viewer(int32_t start_line);
// Sets page_top and page_rows from window_rows and cursor_row: the page below the command
// line when five window rows or more are left under it, else the whole window.
void page_geometry();
// Shows column_offset + 1 as "%3d " in shade "8" at (page_top, 1).
void show_column_status();
// The start line a command word gives: its decimal value, 1 when below 1 or without digits,
// at most OPEN_END_LINE.
int32_t start_line_of(const char* word);
