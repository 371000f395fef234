// screen.cpp - the cell writer, the cursor, scrolling and the message printer.
//
// All text of the message printer stays inside columns 1 to window_columns + 8 and rows up
// to the message line: a long text wraps, and past the message line the message area
// (message_top_row to the message line) scrolls up.  The saved cursor is the only state.
// With window_columns + 8 below 1 (a host value no host should give) the printer writes no
// text at all rather than look for room it can never find.
#include "link/screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/link.h"

char message_buffer[256];

namespace {
int saved_row = 1, saved_column = 1;

uint8_t shade_attribute(int shade) {
  return pc_far_mem(far_add(shade_table, static_cast<uint8_t>(shade)), 1)[0];
}

// Moves to column 1 of the row below (row, column), scrolling the message area at its end.
void next_row(int row) {
  if (row + 1 <= window_rows + 2) {
    set_cursor(row + 1, 1);
    return;
  }
  scroll_up(1, message_top_row, 1, window_rows + 2, window_columns + 8,
            shade_attribute(current_shade));
  set_cursor(window_rows + 2, 1);
}
}  // namespace

void write_cells(const char* text, int length, int shade, int row, int column) {
  if (display_off != 0 || length <= 0) return;
  if (row < 1 || column < 1 || column > SCREEN_COLUMNS) return;
  if (length > SCREEN_COLUMNS - column + 1) length = SCREEN_COLUMNS - column + 1;
  uint32_t offset = static_cast<uint32_t>(((row - 1) * SCREEN_COLUMNS + column - 1) * 2);
  uint8_t attribute = shade_attribute(shade);
  far_ptr target = far_add(screen_memory, offset);
  if ((display_type & ~3) == 0) {
    uint8_t* cells = pc_far_mem(target, static_cast<size_t>(length) * 2);
    for (int i = 0; i < length; i++) {
      cells[2 * i] = static_cast<uint8_t>(text[i]);
      cells[2 * i + 1] = attribute;
    }
    return;
  }
  uint8_t buffer[82 * 2];
  for (int i = 0; i < length; i++) {
    buffer[2 * i] = static_cast<uint8_t>(text[i]);
    buffer[2 * i + 1] = attribute;
  }
  copy_cells_synced(buffer, target, length);
}

void copy_cells_synced(const uint8_t* source, far_ptr target, int count) {
  uint8_t* cells = pc_far_mem(target, static_cast<size_t>(count) * 2);
  for (int i = 0; i < count; i++) {
    while (pc_inport(CGA_STATUS_PORT) & 0x01) {
    }
    while (!(pc_inport(CGA_STATUS_PORT) & 0x09)) {
    }
    cells[2 * i] = source[2 * i];
    cells[2 * i + 1] = source[2 * i + 1];
  }
}

void set_cursor(int row, int column) { bios_set_cursor(row - 1, column - 1); }

void get_cursor(int* row, int* column) {
  bios_get_cursor(row, column);
  (*row)++;
  (*column)++;
}

void move_cursor(int rows, int columns) {
  int row, column;
  get_cursor(&row, &column);
  set_cursor(row + rows, column + columns);
}

void save_cursor(int mode) {
  if (mode == 1)
    get_cursor(&saved_row, &saved_column);
  else
    set_cursor(saved_row, saved_column);
}

void set_cursor_shape(int start, int end) { bios_set_cursor_shape(start, end); }

void restore_cursor_shape() {
  const uint8_t* shape = pc_far_mem(cursor_shape, 4);
  set_cursor_shape(shape[0] | shape[1] << 8, shape[2] | shape[3] << 8);
}

void scroll_up(int lines, int top, int left, int bottom, int right, uint8_t attribute) {
  if (display_off != 0) return;
  bios_scroll(6, lines, attribute, top - 1, left - 1, bottom - 1, right - 1);
}

void scroll_rows(int top, int bottom, int lines, int direction) {
  bios_scroll(direction, lines, 0, top, 0, bottom, SCREEN_COLUMNS - 1);
}

void clear_screen(int shade) {
  if (display_off == 0)
    for (int row = 1; row <= window_rows + 2; row++)
      write_cells(blanks, window_columns + 8, shade, row, 1);
  set_cursor(1, 1);
}

void clear_to_end_of_row(int shade) {
  int row, column;
  get_cursor(&row, &column);
  write_cells(blanks, window_columns + 8 - column + 1, shade, row, column);
}

void write_segment(const char* text, int newline) {
  int n = static_cast<int>(strlen(text));
  // A message area of no columns holds no text: nothing is written, and the row loop below
  // could otherwise never use up the text.
  if (window_columns + 8 < 1) n = 0;
  while (n > 0) {
    int row, column;
    get_cursor(&row, &column);
    int room = window_columns + 9 - column;
    if (n <= room) {
      write_cells(text, n, current_shade, row, column);
      set_cursor(row, column + n);
      break;
    }
    if (room > 0) {
      write_cells(text, room, current_shade, row, column);
      text += room;
      n -= room;
    }
    next_row(row);
  }
  if (newline) {
    int row, column;
    get_cursor(&row, &column);
    next_row(row);
  }
}

void write_text(const char* text) {
  char copy[256];
  strncpy(copy, text, 255);
  copy[255] = 0;
  char* piece = copy;
  while (*piece) {
    char* end = strchr(piece, '\n');
    if (!end) {
      write_segment(piece, 0);
      break;
    }
    *end = 0;
    write_segment(piece, 1);
    piece = end + 1;
  }
  if (break_on_space == 0 || !dos_input_status()) return;
  int key = dos_read_char();
  if (key != ' ') {
    dos_push_back(key);
    return;
  }
  write_segment(" ", 1);
  write_segment("Continue operation (Y/N)? ", 0);
  key = wait_any_key();
  if (key == 'N' || key == 'n') exit(1);
  write_segment("Y", 1);
}

void write_textf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(message_buffer, sizeof message_buffer, format, arguments);
  va_end(arguments);
  write_text(message_buffer);
}

int wait_any_key() {
  int key = dos_read_char();
  if (key == 0) dos_read_char();
  return key;
}

int press_any_key() {
  write_text("\nPress any key!");
  return wait_any_key();
}
