// graphics.cpp - text on the graphics screen.  The BIOS draws teletype characters into the
// frame buffer in the current text colour; here they go into the control block's text grid,
// which the window front-end draws over the visible page and the headless dump prints.
#include "pc/graphics.h"

#include <cstring>

#include "pc/pc.h"

void graphics_put_char(int row, int column, uint8_t c) {
  if (row < 0 || row >= SCREEN_MAX_ROWS || column < 0 || column >= SCREEN_COLUMNS) return;
  PcControl* control = pc_control();
  control->gfx_text[row][column] = c;
  __atomic_add_fetch(&control->gfx_generation, 1, __ATOMIC_SEQ_CST);
}

void graphics_scroll_text() {
  PcControl* control = pc_control();
  memmove(control->gfx_text[0], control->gfx_text[1],
          sizeof control->gfx_text - sizeof control->gfx_text[0]);
  memset(control->gfx_text[SCREEN_MAX_ROWS - 1], 0, sizeof control->gfx_text[0]);
  __atomic_add_fetch(&control->gfx_generation, 1, __ATOMIC_SEQ_CST);
}
