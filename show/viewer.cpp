// viewer.cpp - the viewer's entry and command loop: the start-up order, the page geometry,
// the paging arithmetic, the sideways shift with its column status, the line scroll, and the
// calls into the load, search, copy, edit and help commands.
//
// The viewer keeps one state, waiting for a key with the page on screen.  Paging redraws the
// page; the line scroll moves the page with one window scroll and draws one row.  Line
// numbers are signed 32-bit and stay at most OPEN_END_LINE plus a page, so no sum overflows.
// At a known end, E, N and the line down read on when the file has grown since.  Before each
// key it is told, once, when the line offset index could not be kept.
// Known limits: the shift stops at MAX_COLUMN_OFFSET, beyond the longest expanded line.
#include "show/viewer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/keys.h"
#include "link/link.h"
#include "link/module.h"
#include "link/reader.h"
#include "link/screen.h"
#include "link/tutorial.h"
#include "show/commands.h"
#include "show/index.h"
#include "show/load.h"
#include "show/message.h"
#include "show/text.h"
#include "show/window.h"

namespace {
constexpr const char* VIEW_PROMPT =
    "SHOW: ENTER=Exit N=Next P=Prev E=End L=Load S=Search C=Copy D,d=Edit F1=HELP";
constexpr int16_t PAGE_SHADE = '4';
constexpr int16_t STATUS_SHADE = '8';
constexpr int16_t MESSAGE_SHADE = '7';
constexpr int MIN_ROWS_BELOW = 5;            // window rows under the command line for a page
constexpr int16_t MAX_COLUMN_OFFSET = LINE_BUFFER_SIZE - 1;
constexpr int RANGE_FIELD_LENGTH = 15;       // the range prompts' field, at least
constexpr int SEARCH_FIELD_LENGTH = 50;
constexpr int COPY_TARGET_LENGTH = 32;
constexpr int COPY_TARGET_COLUMN = 35;
constexpr int RANGE_TEXT_SIZE = 32;
constexpr int BIOS_SCROLL_UP = 6, BIOS_SCROLL_DOWN = 7;

bool is_stream_kind() { return file_kind == PLAIN_TEXT || file_kind == SAVED_FIELD; }

// Draws line_buffer as the page row of `line` at the cursor with the message printer's
// cursor movement: the rest of the row keeps what the scroll left there.
void draw_scrolled_row(int32_t line) {
  current_shade = PAGE_SHADE;
  char row_text[PAGE_ROW_SIZE];
  int n = page_row_text(line, row_text);
  int row, column;
  get_cursor(&row, &column);
  write_cells(row_text, n, PAGE_SHADE, row, 1);
  write_text("\n");
}

// One line up: the page moves down a row and the line above it is drawn in the first row.
// A top line beyond the end of the file is first brought to just below the last line.  A
// line the file could not give (told) is not drawn: the page stays.
void line_up() {
  if (top_line > last_line + 1) top_line = last_line + 1;
  if (top_line <= 1) return;
  seek_text_line(top_line - 1);
  if (read_text_line(line_buffer) == READ_FAILED) return;
  top_line--;
  if (display_off == 0) scroll_rows(page_top, window_rows, 1, BIOS_SCROLL_DOWN);
  set_cursor(page_top + 1, 1);
  if (rows_shown < page_rows) rows_shown++;
  draw_scrolled_row(next_line);
  next_line = top_line + 1;
}

// One line down: the line below the page is read, the page moves up a row and the line is
// drawn in the last filled row.  1 to go on, -1 when the viewing is to end.  A page left
// empty by a first line too long to read reads that line again, which ends the viewing.
int line_down() {
  if (top_line + rows_shown > last_line && !text_read_on()) return 1;
  next_line = top_line + rows_shown;
  int32_t below = next_line;
  if (seek_text_line(below) < 0) {
    text_stream_close();
    return -1;
  }
  if (below > last_line) return 1;  // the seek has just met the end of the file
  int r = read_text_line(line_buffer);
  if (is_stream_kind() && text_stream_at_end() && line_buffer[0] == 0) {
    last_line = below - 1;
    return 1;
  }
  if (r < 0) return -1;
  if (display_off == 0) scroll_rows(page_top, window_rows, 1, BIOS_SCROLL_UP);
  set_cursor(page_top + rows_shown, 1);
  draw_scrolled_row(below);
  next_line = below + 1;
  top_line++;
  if (is_stream_kind()) index_store(next_line, text_stream_position());
  return 1;
}

void next_page() {
  if (top_line + 2 * page_rows - 1 > last_line) text_read_on();  // the file may have grown
  top_line += page_rows;
  if (top_line + page_rows - 1 > last_line) top_line = last_line - page_rows + 1;
  if (top_line < 1) top_line = 1;
}

void previous_page() {
  top_line -= page_rows;
  if (top_line > last_line - page_rows) top_line = last_line - page_rows + 1;
  if (top_line < 1) top_line = 1;
}

// The last page: a plain file is read to its end first.  A stopped scan shows the page that
// ends at the line it reached.
void last_page() {
  text_read_on();  // a file grown since its end was met is read on to its new end
  if (seek_text_line(last_line) >= 0)
    top_line = last_line - page_rows + 1;
  else
    top_line = next_line - page_rows + 1;
  if (top_line < 1) top_line = 1;
}

void shift_to(int32_t offset) {
  if (offset < 0) offset = 0;
  if (offset > MAX_COLUMN_OFFSET) offset = MAX_COLUMN_OFFSET;
  column_offset = static_cast<int16_t>(offset);
  show_column_status();
}

// The range of the shown lines, "first,last", and the field length that holds it whole.
int range_text(char* out) {
  snprintf(out, RANGE_TEXT_SIZE, "%ld,%ld", static_cast<long>(top_line),
           static_cast<long>(top_line + rows_shown - 1));
  int length = static_cast<int>(strlen(out));
  return length > RANGE_FIELD_LENGTH ? length : RANGE_FIELD_LENGTH;
}

// Puts the cursor at the start of the cleared message line.
void start_question() {
  clear_message_line();
  set_cursor(window_rows + 2, 1);
}

// What a key asks the loop to do next.
enum Next { NEXT_KEY, REDRAW, END_OK, END_FAILED };

Next load_command() {
  char range[RANGE_TEXT_SIZE];
  int length = range_text(range);
  start_question();
  prompt_line("Lines to be loaded ? ", range, length);
  if (load_lines(range) < 0) return END_OK;
  clear_message_line();
  return NEXT_KEY;
}

Next search_command() {
  start_question();
  prompt_line("Text to be found? ", search_text, SEARCH_FIELD_LENGTH);
  int32_t found = search_lines(search_text, top_line);
  clear_message_line();
  if (found <= 0) return NEXT_KEY;
  top_line = found;
  return REDRAW;
}

Next copy_command() {
  char range[RANGE_TEXT_SIZE];
  int length = range_text(range);
  start_question();
  prompt_line("Lines to be copied ? ", range, length);
  set_cursor(window_rows + 2, COPY_TARGET_COLUMN);
  current_shade = MESSAGE_SHADE;
  prompt_line("To file ? ", copy_target, COPY_TARGET_LENGTH);
  copy_lines(range, copy_target);
  clear_message_line();
  return NEXT_KEY;
}

Next edit_command(int32_t line) {
  if (file_kind != PLAIN_TEXT || rows_shown < 1) return NEXT_KEY;
  edit_shown_line(line);
  clear_message_line();
  return REDRAW;
}

// True when the viewed file has become shorter, or gone, since the last look (the next page
// drawn tells it).
bool file_changed() { return is_stream_kind() && text_check_file() < 1; }

Next act_on(int key) {
  // The keys that read the file without drawing the page first: when the file has changed,
  // such a key only has the page drawn anew from what is left, with the notice, so that the
  // command works on lines the user has seen.
  switch (key) {
    case KEY_UP: case KEY_DOWN: case 'L': case 'l': case 'S': case 's': case 'C': case 'c':
    case 'D': case 'd':
      if (file_changed()) return REDRAW;
      break;
    default: break;
  }
  switch (key) {
    case 'N': case 'n': case KEY_PGDN: next_page(); return REDRAW;
    case 'P': case 'p': case KEY_PGUP: previous_page(); return REDRAW;
    case 'E': case 'e': last_page(); return REDRAW;
    case KEY_HOME:
      if (column_offset > 0)
        shift_to(column_offset - (window_columns + 1));
      else
        top_line = 1;
      return REDRAW;
    case KEY_RIGHT: shift_to(column_offset + 1); return REDRAW;
    case KEY_LEFT: shift_to(column_offset - 1); return REDRAW;
    case KEY_END: shift_to(column_offset + window_columns + 1); return REDRAW;
    case KEY_UP: line_up(); return NEXT_KEY;
    case KEY_DOWN: return line_down() < 0 ? END_FAILED : NEXT_KEY;
    case KEY_ENTER: return END_OK;
    case 'L': case 'l': return load_command();
    case 'S': case 's': return search_command();
    case 'C': case 'c': return copy_command();
    case 'D': return edit_command(top_line);
    case 'd': return edit_command(top_line + rows_shown - 1);
    case KEY_HELP:
      show_help();
      redraw_window();
      show_column_status();
      return REDRAW;
    default: return NEXT_KEY;
  }
}
}  // namespace

int32_t start_line_of(const char* word) {
  while (*word == ' ' || *word == '\t') word++;
  bool negative = *word == '-';
  if (*word == '+' || *word == '-') word++;
  int64_t value = 0;
  for (; *word >= '0' && *word <= '9'; word++)
    if (value <= OPEN_END_LINE) value = value * 10 + (*word - '0');
  if (negative || value < 1) return 1;
  return value > OPEN_END_LINE ? OPEN_END_LINE : static_cast<int32_t>(value);
}

void page_geometry() {
  page_top = static_cast<int16_t>(window_rows - cursor_row >= MIN_ROWS_BELOW ? cursor_row + 1 : 1);
  page_rows = static_cast<int16_t>(window_rows - page_top + 1);
}

void show_column_status() {
  set_cursor(page_top, 1);
  current_shade = STATUS_SHADE;
  write_textf("%3d ", column_offset + 1);
}

int run_viewer(int32_t start_line) {
  search_text[0] = 0;
  file_kind = static_cast<int16_t>(open_text_file());
  if (file_kind < 0) return -1;
  if (file_kind != PLAIN_TEXT) last_line = record_count;
  page_geometry();
  clear_message_line();
  next_line = 1;
  top_line = start_line;
  for (;;) {
    // A failed seek in the page display has closed the file: the viewing ends there.
    if (show_page(top_line) < 0 && is_stream_kind() && !text_stream_open()) return -1;
    // Past a known end the page shows the file from line 1: the top line says so too.
    if (top_line > last_line && rows_shown > 0) top_line = 1;
    Next next = NEXT_KEY;
    while (next == NEXT_KEY) {
      index_tell_failure();  // once, when the index could not be kept
      next = act_on(read_key(VIEW_PROMPT));
    }
    if (next == END_OK) return 1;
    if (next == END_FAILED) return -1;
  }
}

int show_main(int argument_count, char** arguments) {
  if (argument_count < 2) return 0;
  module_attach(arguments[1]);
  tutorial_open();
  snprintf(link_address_text, sizeof link_address_text, "%s", arguments[1]);
  int16_t kept_break_on_space = break_on_space;
  break_on_space = 0;
  last_line = OPEN_END_LINE;
  if (index_create() < 0) return -1;
  index_store(1, 0);
  load_target = cursor_row + first_line;
  int32_t start_line = 1;
  if (word_count <= 1) {
    far_text(default_text_file, text_name, TEXT_NAME_SIZE);  // the open refuses a cut one
  } else {
    snprintf(text_name, TEXT_NAME_SIZE, "%s", words[1]);
    if (word_count >= 3) start_line = start_line_of(words[2]);
  }
  run_viewer(start_line);
  if (is_stream_kind()) text_stream_close();
  index_delete();
  free(special_owner_table);
  special_owner_table = nullptr;
  special_owner_count = 0;
  break_on_space = kept_break_on_space;
  tutorial_close();
  module_detach(arguments[1]);
  return 0;
}
