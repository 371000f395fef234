// reader.cpp - the key reader and the prompt line editor.
//
// read_key is the one entry point for the keys of a module's own commands and questions: it
// records them into the tutorial file or takes them from it, by tutorial_mode.  The prompt
// line editor echoes through the message printer in the current shade.
#include "link/reader.h"

#include <cstdio>
#include <cstring>

#include "link/keys.h"
#include "link/link.h"
#include "link/screen.h"
#include "link/tutorial.h"

int read_key(const char* message) {
  if (tutorial_mode == 2) {
    show_header_line(message);
    while (tutorial_mode == 2) {
      int key = tutorial_next_key();
      if (key == 255) continue;
      if (key != 0) return key;
      break;
    }
    return read_keyboard_key(message);
  }
  int key = read_keyboard_key(message);
  if (tutorial_mode == 1) tutorial_record_key(key);
  return key;
}

int prompt_line(const char* message, char* text, int length) {
  if (length > 255) length = 255;
  if (length < 1) length = 1;
  char field[257];
  memset(field, ' ', static_cast<size_t>(length));
  size_t initial = strlen(text);
  memcpy(field, text, initial < static_cast<size_t>(length) ? initial : static_cast<size_t>(length));
  field[length] = 0;
  write_textf("%s%.*s*", message, length, field);
  for (int i = 0; i < length + 1; i++) move_cursor(0, -1);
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
          move_cursor(0, 1);
          p++;
        }
        break;
      case KEY_LEFT:
        if (p > 1) {
          move_cursor(0, -1);
          p--;
        }
        break;
      case KEY_HOME:
        while (p > 1) {
          move_cursor(0, -1);
          p--;
        }
        break;
      case KEY_DEL:
        memmove(field + p - 1, field + p, static_cast<size_t>(length - p));
        field[length - 1] = ' ';
        for (int i = p; i <= length; i++) write_textf("%c", field[i - 1]);
        for (int i = p; i <= length; i++) move_cursor(0, -1);
        break;
      case KEY_INS:
        if (field[length - 1] != ' ') {
          dos_write("\a", 1);
          break;
        }
        memmove(field + p, field + p - 1, static_cast<size_t>(length - p));
        field[p - 1] = ' ';
        for (int i = p; i <= length; i++) write_textf("%c", field[i - 1]);
        for (int i = p; i <= length; i++) move_cursor(0, -1);
        break;
      case KEY_ERASE:
        for (int i = p; i <= length; i++) {
          field[i - 1] = ' ';
          write_text(" ");
        }
        for (int i = p; i <= length; i++) move_cursor(0, -1);
        break;
      default:
        write_textf("%c", key);
        field[p - 1] = static_cast<char>(key);
        if (p < length)
          p++;
        else
          move_cursor(0, -1);
        break;
    }
  }
}
