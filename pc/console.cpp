// console.cpp - the DOS console of the virtual PC: standard input read from the BIOS keyboard
// ring, standard output written through the BIOS teletype.
//
// Input: the character pushed back and the scan code still owed after an extended key live
// in the process, as they would in the DOS runtime.  A read that finds the ring empty takes
// the idle step of a wait for a key, so in virtual time the runner can type the next key and
// in real time the program sleeps until a display pushes one.
//
// The teletype keeps the BIOS cursor, rings the bell by counting it in the control block,
// and scrolls at the bottom row.  In a graphics mode the characters go to the graphics
// screen's text grid instead of screen memory: that is the one way from here to graphics.cpp
// (graphics never calls back), so the two files form no circle.
#include "pc/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pc/clock.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "pc/video.h"

void dos_write(const char* text, size_t length) {
  int rows = bios_screen_rows();
  bool graphics = pc_peek8(BDA_VIDEO_MODE) != VIDEO_MODE_TEXT;
  int row, column;
  bios_get_cursor(&row, &column);
  uint8_t* screen = pc_mem(SCREEN_SEGMENT * 16u, SCREEN_COLUMNS * SCREEN_MAX_ROWS * 2);
  for (size_t i = 0; i < length; i++) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    switch (c) {
      case 7:
        __atomic_add_fetch(&pc_control()->bell_count, 1, __ATOMIC_SEQ_CST);
        continue;
      case 8:
        if (column > 0) column--;
        continue;
      case 13:
        column = 0;
        continue;
      case 10:
        row++;
        break;
      default:
        if (row >= rows) row = rows - 1;
        if (column >= SCREEN_COLUMNS) column = SCREEN_COLUMNS - 1;
        if (graphics)
          graphics_put_char(row, column, c);
        else
          screen[(row * SCREEN_COLUMNS + column) * 2] = c;
        if (++column < SCREEN_COLUMNS) continue;
        column = 0;
        row++;
        break;
    }
    if (row >= rows) {
      if (graphics)
        graphics_scroll_text();
      else
        bios_scroll(6, 1, 0x07, 0, 0, rows - 1, SCREEN_COLUMNS - 1);
      row = rows - 1;
    }
  }
  bios_set_cursor(row, column);
}

void dos_puts(const char* text) { dos_write(text, strlen(text)); }

void dos_printf(const char* format, ...) {
  char buffer[1024];
  va_list arguments;
  va_start(arguments, format);
  int n = vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (n < 0) return;
  dos_write(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n)
                                                             : sizeof buffer - 1);
}

namespace {
int pushed_back = -1;    // character handed back by dos_push_back
int pending_scan = -1;   // scan code owed after an extended key
}  // namespace

bool dos_input_status() {
  return pushed_back >= 0 || pending_scan >= 0 || bios_keys_waiting() > 0;
}

int dos_read_char() {
  if (pushed_back >= 0) {
    int c = pushed_back;
    pushed_back = -1;
    return c;
  }
  if (pending_scan >= 0) {
    int c = pending_scan;
    pending_scan = -1;
    return c;
  }
  for (;;) {
    int word = bios_key_pop();
    if (word >= 0) {
      int ascii = word & 0xFF;
      if (ascii == 0) {
        pending_scan = word >> 8;
        return 0;
      }
      return ascii;
    }
    pc_idle_for_key(PC_IDLE_STEPS_PER_SECOND);
  }
}

void dos_push_back(int character) { pushed_back = character & 0xFF; }
