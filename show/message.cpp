// message.cpp - the viewer's message line.
//
// The message line is row window_rows + 2.  A notice there is one line: a file name in it is
// cut at its front ("...dir/file") rather than the reason at its end, so the user always reads
// what went wrong, and it stays until a key is pressed, as the command prompt would cover it
// within a second otherwise.
#include "show/message.h"

#include <cstdio>
#include <cstring>

#include "link/link.h"
#include "link/reader.h"
#include "link/screen.h"

namespace {
constexpr int16_t MESSAGE_SHADE = '7';  // the message line
constexpr int16_t WARNING_SHADE = '5';  // a notice on it
}  // namespace

void clear_message_line() {
  set_cursor(window_rows + 2, 1);
  current_shade = MESSAGE_SHADE;
  int width = window_columns + 8;
  if (width > 255) width = 255;
  if (width < 0) width = 0;
  write_textf("%.*s", width, blanks);
}

void message_line_fit(const char* before, const char* name, const char* after, char* out,
                      size_t size) {
  int width = window_columns + 8;
  if (width > SCREEN_COLUMNS) width = SCREEN_COLUMNS;
  int fixed = static_cast<int>(strlen(before) + strlen(after));
  int room = width - fixed;
  int length = static_cast<int>(strlen(name));
  if (length <= room || room < 4) {
    snprintf(out, size, "%s%s%s", before, name, after);
    return;
  }
  // The end of a name says most: "...dir/file".
  snprintf(out, size, "%s...%s%s", before, name + length - (room - 3), after);
}

void message_line_notice(const char* before, const char* name, const char* after) {
  char text[SCREEN_COLUMNS * 4];
  message_line_fit(before, name, after, text, sizeof text);
  clear_message_line();
  current_shade = WARNING_SHADE;
  set_cursor(window_rows + 2, 1);
  write_text(text);
  read_key("");
  current_shade = ' ';
}

void message_line_error(const char* before, const char* name, int error) {
  char reason[160];
  snprintf(reason, sizeof reason, ": %s (Press any key!)", strerror(error));
  message_line_notice(before, name, reason);
}
