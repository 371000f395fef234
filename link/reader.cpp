// reader.cpp - the key reader and the prompt line editor.
//
// read_key is the one entry point for the keys of a module's own commands and questions: it
// records them into the tutorial file or takes them from it, by tutorial_mode.  The prompt
// line editor echoes through the message printer in the current shade, one character at a
// time, so a prompt of any length is shown whole (the message itself is cut at 255
// characters, as every message is).
#include "link/reader.h"

#include <cstdio>
#include <cstring>

#include "link/keys.h"
#include "link/link.h"
#include "link/screen.h"
#include "link/tutorial.h"

namespace {
constexpr int PROMPT_FIELD_MAX = 255;  // characters of the prompt's input field, at most

// Moves the cursor one field position left or right; a field that the message printer
// wrapped goes on at the end of the row above or the start of the row below.
void cursor_left() {
  int row, column;
  get_cursor(&row, &column);
  if (column > 1)
    set_cursor(row, column - 1);
  else
    set_cursor(row - 1, window_columns + 8);
}

void cursor_right() {
  int row, column;
  get_cursor(&row, &column);
  if (column < window_columns + 8)
    set_cursor(row, column + 1);
  else if (column == window_columns + 8)
    set_cursor(row + 1, 1);
  else  // just past the row's end, after a character typed into its last column
    set_cursor(row + 1, 2);
}

// Echoes one field character at the cursor in the current shade.  A line feed (Ctrl-J) is
// stored as a character too, where the message printer would move to the next row.
void echo_char(int c) {
  if (c != '\n') {
    write_textf("%c", c);
    return;
  }
  char cell = static_cast<char>(c);
  int row, column;
  get_cursor(&row, &column);
  // Past the last column the field goes on at the start of the next row, as the message
  // printer would have wrapped an ordinary character.
  if (column > window_columns + 8) {
    write_segment("", 1);
    get_cursor(&row, &column);
  }
  write_cells(&cell, 1, current_shade, row, column);
  set_cursor(row, column + 1);
}

// Echoes positions from..to (counted from 1) of the field.
void echo_field(const char* field, int from, int to) {
  for (int i = from; i <= to; i++) echo_char(static_cast<unsigned char>(field[i - 1]));
}
}  // namespace

int read_key(const char* message) {
  if (tutorial_mode == 2) {
    show_header_line(message);
    while (tutorial_mode == 2) {
      int key = tutorial_next_key();
      if (key == 255) continue;
      if (key != 0) {
        key_character = 0;  // a recorded key code, no character byte
        return key;
      }
      break;
    }
    return read_keyboard_key(message);
  }
  int key = read_keyboard_key(message);
  if (tutorial_mode == 1) tutorial_record_key(key);
  return key;
}

int prompt_line(const char* message, char* text, int length) {
  if (length > PROMPT_FIELD_MAX) length = PROMPT_FIELD_MAX;
  if (length < 0) length = 0;
  char field[PROMPT_FIELD_MAX + 1];
  memset(field, ' ', static_cast<size_t>(length));
  memcpy(field, text, strnlen(text, static_cast<size_t>(length)));
  field[length] = 0;
  write_textf("%s", message);
  echo_field(field, 1, length);
  write_text("*");
  for (int i = 0; i < length + 1; i++) cursor_left();
  int p = 1;
  for (;;) {
    save_cursor(1);
    int key = read_key("");
    save_cursor(0);
    switch (key) {
      case KEY_ENTER: {
        int end = length;
        while (end > 0 && field[end - 1] == ' ') end--;
        memcpy(text, field, static_cast<size_t>(end));
        text[end] = 0;
        return 1;
      }
      case KEY_BACKSPACE:
        return 2;
      case KEY_RIGHT:
        if (p < length) {
          cursor_right();
          p++;
        }
        break;
      case KEY_LEFT:
        if (p > 1) {
          cursor_left();
          p--;
        }
        break;
      case KEY_HOME:
        while (p > 1) {
          cursor_left();
          p--;
        }
        break;
      case KEY_DEL:
        if (length == 0) break;
        memmove(field + p - 1, field + p, static_cast<size_t>(length - p));
        field[length - 1] = ' ';
        echo_field(field, p, length);
        for (int i = p; i <= length; i++) cursor_left();
        break;
      case KEY_INS:
        if (length == 0 || field[length - 1] != ' ') {
          dos_write("\a", 1);
          break;
        }
        memmove(field + p, field + p - 1, static_cast<size_t>(length - p));
        field[p - 1] = ' ';
        echo_field(field, p, length);
        for (int i = p; i <= length; i++) cursor_left();
        break;
      case KEY_ERASE:
        for (int i = p; i <= length; i++) {
          field[i - 1] = ' ';
          write_text(" ");
        }
        for (int i = p; i <= length; i++) cursor_left();
        break;
      default:
        if (length == 0) {
          dos_write("\a", 1);
          break;
        }
        echo_char(key);
        field[p - 1] = static_cast<char>(key);
        if (p < length)
          p++;
        else
          cursor_left();
        break;
    }
  }
}
