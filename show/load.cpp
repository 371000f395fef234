// load.cpp - the L command: lines of the viewed file go into the empty edit lines below the
// command line.
//
// It keeps nothing of its own: the next target line is the viewer's load_target, which only
// grows during a run, so a second load goes on below the first.  Lines go only into empty
// edit lines (text columns all blank); when the target holds text the user is asked whether
// to push the following lines down.  Lines of a saved edit-field file bring their control
// column and their shades (a special display line); a numbered load writes an opening line,
// "*%4ld " before every line and a closing line, and these two pass the same room tests and
// questions as the loaded lines, so nothing is ever written beyond field_lines or over text.
// Every text is formatted into a buffer of the edit line's size and cut at its end.
// Known limits: the owner table of the saved file is searched from its start for every line
// (it holds at most a few hundred entries); the numbers of the range are held within 32 bits.
#include "show/load.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/keys.h"
#include "link/lines.h"
#include "link/link.h"
#include "link/reader.h"
#include "link/screen.h"
#include "show/index.h"
#include "show/text.h"
#include "show/message.h"

namespace {
constexpr int SHADE_NORMAL = ' ';
constexpr int SHADE_QUESTION = '1';
constexpr int SHADE_WARNING = '5';
constexpr char OPENING_SHADE = '{';
constexpr char CLOSING_SHADE = '}';
constexpr int NUMBER_PREFIX_WIDTH = 6;  // "*%4ld " before every line of a numbered load
constexpr int TEXT_SIZE = 257;          // an edit line (at most 255) and a zero, with room

int message_row() { return window_rows + 2; }

// 1 when the text columns of edit line `line` hold only blanks.
int edit_line_is_empty(int32_t line) {
  char text[TEXT_SIZE];
  read_edit_line(text, static_cast<uint16_t>(line));
  return is_blank(text + 1);
}

// Makes sure edit line `line` has a special display line: 1, or -1 when the pool is full.
int own_special_line(int32_t line) {
  if (special_line_of(static_cast<uint16_t>(line)) != 0) return 1;
  return attach_special_line(static_cast<uint16_t>(line));
}

// Writes `shades` into the special display line of edit line `line` from column 0.
void write_shades(int32_t line, const char* shades) {
  write_edit_line(shades, special_line_of(static_cast<uint16_t>(line)), 0);
}

// Blanks as long as `length`, cut at the edit line, with `last` in the last column and, when
// `first` is not 0, `first` in column 1.
void frame_shades(char* out, int length, char first, char last) {
  if (length > line_length) length = line_length;
  if (length < 1) length = 1;
  memset(out, ' ', static_cast<size_t>(length));
  out[length] = 0;
  if (first && length > 1) out[1] = first;
  out[length - 1] = last;
}

// The room tests every written line passes: the target must lie within field_lines, and
// when it holds text the user may make room for `count` lines.  1 when the line can be
// written, -1 when loading stops (the user has been told).
int make_room(int32_t count) {
  if (load_target > field_lines) {
    report_no_room();
    return -1;
  }
  if (edit_line_is_empty(load_target)) return 1;
  return ask_insert_space(load_target, count);
}
}  // namespace

int32_t read_line_number(const char* text) {
  long long value = strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void read_line_range(const char* range_text, LineRange* range) {
  range->first = read_line_number(range_text);
  range->last = last_line;
  range->numbered = 0;
  const char* comma = strchr(range_text, ',');
  if (comma) {
    int32_t last = read_line_number(comma + 1);
    if (last >= range->first) range->last = last;
    range->numbered = strchr(comma + 1, '*') != nullptr;
  }
  if (range->first < 1) range->first = 1;
  // Line numbers never pass the open end, so counting on from the last line cannot wrap.
  if (range->last > OPEN_END_LINE) range->last = OPEN_END_LINE;
}

void report_no_room() {
  clear_message_line();
  current_shade = SHADE_WARNING;
  set_cursor(message_row(), 1);
  write_text("Not lines enough in the edit field! (Press any key!)");
  read_key("");
  current_shade = SHADE_NORMAL;
}

int ask_insert_space(int32_t line, int32_t count) {
  clear_message_line();
  current_shade = SHADE_QUESTION;
  set_cursor(message_row(), 1);
  if (field_lines < count) {
    report_no_room();
    return -1;
  }
  char question[96];
  int length = snprintf(question, sizeof question,
                        "Not enough empty lines. Insert space for %ld lines (Y/N) ?",
                        static_cast<long>(count));
  write_text(question);  // at once; the key reader shows it again while it waits
  set_cursor(message_row(), length + 2);
  int key = read_key(question);
  if (key != 'Y' && key != 'y') return -1;
  current_shade = SHADE_NORMAL;
  return insert_empty_lines(line, count);
}

int insert_empty_lines(int32_t line, int32_t count) {
  if (count < 1) return 1;
  if (line < 1 || count > field_lines || line > field_lines - count + 1) {
    report_no_room();
    return -1;
  }
  for (int32_t k = field_lines; k > field_lines - count; k--)
    if (!edit_line_is_empty(k)) {
      report_no_room();
      return -1;
    }
  // The empty lines pushed off the end give their special display lines back to the pool.
  for (int32_t k = field_lines - count + 1; k <= field_lines; k++) {
    uint16_t slot = special_line_of(static_cast<uint16_t>(k));
    if (slot != 0) edit_line_memory(slot)[0] = 0;
  }
  auto width = static_cast<size_t>(line_length);
  auto span = static_cast<size_t>(field_lines - line + 1);
  auto moved = static_cast<size_t>(field_lines - count - line + 1);
  char* block = reinterpret_cast<char*>(pc_far_mem(
      far_add(edit_buffer, static_cast<uint32_t>((line - 1) * line_length)), span * width));
  memmove(block + static_cast<size_t>(count) * width, block, moved * width);
  char fresh[TEXT_SIZE];
  snprintf(fresh, sizeof fresh, "*%.*s", text_columns, blanks);
  for (int32_t k = line; k < line + count; k++) {
    memset(edit_line_memory(static_cast<uint16_t>(k)), ' ', width);
    write_edit_line(fresh, static_cast<uint16_t>(k), 0);
  }
  for (int32_t k = field_lines - count; k >= line; k--)
    set_special_line_of(static_cast<uint16_t>(k + count), special_line_of(static_cast<uint16_t>(k)));
  for (int32_t k = line; k < line + count; k++) set_special_line_of(static_cast<uint16_t>(k), 0);
  return 1;
}

int load_special_line(int32_t file_line, int32_t edit_line, int numbered) {
  int32_t k = 0;
  while (k < special_owner_count && special_owner_table[k] != file_line) k++;
  if (k >= special_owner_count) return 1;
  char shades[TEXT_SIZE + NUMBER_PREFIX_WIDTH];
  int at = numbered ? NUMBER_PREFIX_WIDTH : 0;
  memset(shades, ' ', sizeof shades);
  int wanted = record_width - 2;
  if (wanted > line_length) wanted = line_length;
  if (wanted < 0) wanted = 0;
  text_stream_seek((static_cast<int64_t>(record_count) + 2 + k) * record_width + 2);
  int64_t got = text_stream_read(shades + at, wanted);
  for (int i = at; i < at + got; i++)
    if (shades[i] == 0) shades[i] = ' ';  // a zero would end the text early
  int length = at + wanted + 2;
  if (length > line_length) length = line_length;
  shades[length] = 0;
  if (own_special_line(edit_line) < 0) return 0;
  write_shades(edit_line, shades);
  return 1;
}

void numbered_opening_line(char* out, int size) {
  char now[25];
  date_time_text(now);
  char path[256];
  far_text(data_path, path, sizeof path);
  int32_t lines = file_kind == PLAIN_TEXT ? 0 : record_count;
  int32_t width = file_kind == PLAIN_TEXT ? 0 : record_width;
  snprintf(out, static_cast<size_t>(size), "*   -  - MIRDA 27K EDITOR %s %18.18s%4d%4d 0", now,
           path, static_cast<int>(lines), static_cast<int>(width - 1));
}

int load_lines(char* range_text) {
  if (range_text[0] == 0) return 1;
  LineRange range;
  read_line_range(range_text, &range);
  // A range to the known end or past it reads on when the file has grown since.
  if (range.last >= last_line && text_read_on()) read_line_range(range_text, &range);
  const int numbered = range.numbered;
  const int plain_column = file_kind == PLAIN_TEXT ? 1 : 0;
  const bool stream = file_kind == PLAIN_TEXT || file_kind == SAVED_FIELD;
  char text[TEXT_SIZE];
  char shades[TEXT_SIZE];
  int frame_length = 0;

  if (numbered) {
    // The opening line, the lines and the closing line all need room; a range that lies
    // wholly beyond a known end has no lines, but the two frame lines still need theirs.
    int32_t lines = range.last >= range.first ? range.last - range.first + 1 : 0;
    if (make_room(lines + 2) < 0) return 1;
    numbered_opening_line(text, line_length + 1);
    frame_length = static_cast<int>(strlen(text));
    write_edit_line(text, static_cast<uint16_t>(load_target), 0);
    if (own_special_line(load_target) < 0) return -1;
    frame_shades(shades, frame_length, OPENING_SHADE, CLOSING_SHADE);
    write_shades(load_target, shades);
    load_target++;
  }

  bool shades_failed = false;
  bool stopped_for_room = false;
  for (int32_t cur = range.first; cur <= range.last; cur++) {
    if (make_room(range.last - cur + 1 + (numbered ? 1 : 0)) < 0) {
      stopped_for_room = true;
      break;
    }
    if (seek_text_line(cur) < 0) {
      text_stream_close();
      return -1;
    }
    if (cur > last_line) break;
    int r = read_text_line(line_buffer);
    if (stream && text_stream_at_end() && line_buffer[0] == 0) {
      last_line = cur - 1;
      break;
    }
    if (r < 0) return -1;
    if (numbered) {
      snprintf(text, static_cast<size_t>(line_length) + 1, "*%4ld %s", static_cast<long>(cur),
               line_buffer);
      write_edit_line(text, static_cast<uint16_t>(load_target), 0);
    } else {
      write_edit_line(line_buffer, static_cast<uint16_t>(load_target), plain_column);
    }
    next_line = cur + 1;
    if (stream) index_store(cur + 1, text_stream_position());
    if (file_kind == SAVED_FIELD && !shades_failed &&
        load_special_line(cur, load_target, numbered) == 0)
      shades_failed = true;
    load_target++;
  }
  if (shades_failed) return -1;
  if (!numbered || stopped_for_room) return 1;

  // The closing line; it is not counted, so the next load of the run starts on it.
  if (make_room(1) < 0) return 1;
  frame_shades(text, frame_length, 0, ' ');
  text[0] = '*';
  write_edit_line(text, static_cast<uint16_t>(load_target), 0);
  if (own_special_line(load_target) < 0) return -1;
  frame_shades(shades, frame_length, 0, CLOSING_SHADE);
  write_shades(load_target, shades);
  return 1;
}
