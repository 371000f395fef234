// window.cpp - the host editor's window, drawn from the edit field and its special display
// lines.  Used by the viewer after the help program has covered the screen, and by the host
// itself, so that both draw the window the same way.
#include "show/window.h"

#include <cstdio>

#include "link/keys.h"
#include "link/lines.h"
#include "link/link.h"
#include "link/screen.h"

void redraw_window() {
  int width = text_columns - first_column + 1;
  if (window_columns < width) width = window_columns;
  for (int i = 0; i < window_rows; i++) draw_window_line(first_line + i, width);
  cursor_to_window(cursor_row, cursor_column);
}

void draw_window_line(int line, int width) {
  int row = line - first_line + 2;
  if (line < 1 || line > edit_lines) {
    write_cells(blanks, window_columns + 8, ' ', row, 1);
    return;
  }
  char text[257];
  read_edit_line(text, static_cast<uint16_t>(line));
  char label[16];
  snprintf(label, sizeof label, "%6u ", static_cast<unsigned>(line) % 1000000u);
  label[7] = text[0];
  if (text[0] == '?') {
    write_cells(blanks, window_columns + 8, ' ', row, 1);
    return;
  }
  write_cells(label, 8, '2', row, 1);
  if (window_columns > text_columns)
    write_cells(blanks, window_columns - text_columns, '7', row, text_columns + 9);
  if (width <= 0 || first_column < 0) return;  // a negative first column shows no text
  if (first_column + width > line_length) width = line_length - first_column;
  if (width <= 0) return;
  const char* shown = text + first_column;
  uint16_t slot = special_line_of(static_cast<uint16_t>(line));
  if (slot == 0) {
    write_cells(shown, width, ' ', row, 9);
    return;
  }
  char shades[257];
  read_edit_line(shades, slot);
  if (shades[0] != ' ') {
    write_cells(shown, width, static_cast<unsigned char>(shades[0]), row, 9);
    return;
  }
  int start = 0;
  while (start < width) {
    auto shade = static_cast<unsigned char>(shades[first_column + start]);
    int end = start + 1;
    while (end < width && static_cast<unsigned char>(shades[first_column + end]) == shade) end++;
    write_cells(shown + start, end - start, shade == 0 ? ' ' : shade, row, 9 + start);
    start = end;
  }
}
