// video.cpp - the video BIOS of the virtual PC (interrupt 10h on text page 0): the cursor's
// place and shape, scrolling a rectangle of the text screen, and the CGA status port.
//
// The cursor lives in the BIOS data area, the cells in screen memory at B800:0000, so that
// every process of the PC and the display see the same screen.  Known limits: one text page,
// no video modes here (graphics.cpp enters and leaves the graphics mode).
#include "pc/video.h"

#include <cstring>

int bios_screen_rows() {
  int rows = static_cast<int>(pc_control()->screen_rows);
  return rows < 1 || rows > SCREEN_MAX_ROWS ? 25 : rows;
}

int bios_set_screen_rows(int rows) {
  if (rows < SCREEN_MIN_ROWS) rows = SCREEN_MIN_ROWS;
  if (rows > SCREEN_MAX_ROWS) rows = SCREEN_MAX_ROWS;
  __atomic_store_n(&pc_control()->screen_rows, static_cast<uint32_t>(rows), __ATOMIC_RELEASE);
  pc_poke8(BDA_SCREEN_ROWS_M1, static_cast<uint8_t>(rows - 1));
  return rows;
}

void bios_set_cursor(int row, int column) {
  pc_poke16(BDA_CURSOR_POS0, static_cast<uint16_t>((row & 0xFF) << 8 | (column & 0xFF)));
}

void bios_get_cursor(int* row, int* column) {
  uint16_t position = pc_peek16(BDA_CURSOR_POS0);
  *row = position >> 8;
  *column = position & 0xFF;
}

void bios_set_cursor_shape(int start, int end) {
  pc_poke16(BDA_CURSOR_SHAPE, static_cast<uint16_t>((start & 0xFF) << 8 | (end & 0xFF)));
}

void bios_scroll(int function, int lines, uint8_t attribute, int top, int left, int bottom,
                 int right) {
  int rows = bios_screen_rows();
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom >= rows) bottom = rows - 1;
  if (right >= SCREEN_COLUMNS) right = SCREEN_COLUMNS - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  uint8_t* screen = pc_mem(SCREEN_SEGMENT * 16u, SCREEN_COLUMNS * SCREEN_MAX_ROWS * 2);
  size_t width = static_cast<size_t>(right - left + 1) * 2;
  auto cell = [&](int r) { return screen + (r * SCREEN_COLUMNS + left) * 2; };
  if (function == 6) {
    for (int r = top; r + lines <= bottom; r++) memmove(cell(r), cell(r + lines), width);
    for (int r = bottom - lines + 1; r <= bottom; r++)
      for (int c = 0; c <= right - left; c++) {
        cell(r)[2 * c] = ' ';
        cell(r)[2 * c + 1] = attribute;
      }
  } else {
    for (int r = bottom; r - lines >= top; r--) memmove(cell(r), cell(r - lines), width);
    for (int r = top; r < top + lines; r++)
      for (int c = 0; c <= right - left; c++) {
        cell(r)[2 * c] = ' ';
        cell(r)[2 * c + 1] = attribute;
      }
  }
}

uint8_t pc_inport(uint16_t port) {
  if (port != CGA_STATUS_PORT) return 0xFF;
  // Each read flips between "drawing" (bits 0 and 3 clear) and "retrace" (both set), so a
  // wait for either state ends at the next read.
  uint32_t value = __atomic_add_fetch(&pc_control()->cga_status, 1, __ATOMIC_SEQ_CST);
  return (value & 1) ? 0x09 : 0x00;
}
