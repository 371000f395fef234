// screen.cpp - the host's screen, drawn with the same link layer operations the modules
// use, so the host window and the viewer's window redraw look alike.
#include "host/screen.h"

#include "link/keys.h"
#include "link/link.h"
#include "link/module.h"
#include "link/screen.h"
#include "show/window.h"

void screen_attach(const char* address_text) { module_attach(address_text); }

void screen_draw() {
  int saved_shade = current_shade;
  write_cells(blanks, window_columns + 8, ' ', 1, 1);
  redraw_window();
  write_cells(blanks, window_columns + 8, '7', window_rows + 2, 1);
  int row, column;
  get_cursor(&row, &column);
  show_header_line("");
  set_cursor(row, column);
  current_shade = static_cast<int16_t>(saved_shade);
}
