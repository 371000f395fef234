// tutorial.cpp - tutorial recording and playback.
//
// Keeps the one open tutorial file (a C stdio stream opened without text translation), the
// hide flag of the tutorial command being read, and the argument and key name buffers.  In
// recording, every key the key reader hands out is written as one byte at the current
// position; in playback, each call takes one byte, paces it by tutorial_delay x delay_unit
// milliseconds, shows its name on the message line when the key display is on, runs the
// embedded commands and answers the user's keys (+ faster, - slower, . stop, F1 step mode,
// any other key pauses).
//
// Known limits: the file format cannot hold the key codes 1 (F2), 242 and 255, which mean
// "command", "key display off" and "nothing" in playback (the host editor records its run
// key, F2, as 27, a code no key gives).  A byte 1 nested deeper than
// MAX_COMMAND_NESTING inside commands is taken for nothing, so a file of many 1 bytes cannot
// exhaust the stack.  A file that cannot be opened leaves the module without a tutorial, and
// nothing is said: the host's mode goes back unchanged.
//
// A recording's first failed write (a full disk, the file size limit) is told on the message
// line, with its reason, and noted in the PC's control block (record_error), where the host
// finds it at the end of the run and says so; from then on nothing more is written by any
// program of the PC, so the file holds the keys up to the failed one, never later keys
// behind a gap.
#include "link/tutorial.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdio_ext.h>

#include "link/keys.h"
#include "link/link.h"
#include "link/screen.h"

namespace {
constexpr int BYTE_COMMAND = 1;           // begins a tutorial command
constexpr int BYTE_COMMAND_T = 'T';       // the byte after it in a tutorial command
constexpr int BYTE_DISPLAY_OFF = 242;     // switches the key display off
constexpr int ARGUMENT_END = '@';         // ends a command's argument
constexpr int DELAY_FASTEST = 1;          // "+" lowers tutorial_delay down to this
constexpr int DELAY_SLOWEST = 20;         // "-" raises tutorial_delay up to this
constexpr int STEP_DELAY_MIN = 2;         // step waits and F1 need at least this delay
constexpr int KEY_DISPLAY_STEP = 2;       // tutorial_key_display of step mode
constexpr int WAIT_FACTOR = 5;            // a W wait lasts delay x 5 x unit x n ms
constexpr int STEP_WAIT_UNITS = 1000;     // a step wait lasts up to 1000 x unit ms
constexpr int HIDDEN_CURSOR = 32;         // cursor shape start and end line that hide it
constexpr int DISPLAY_BACK = 10;          // the key display starts window_columns - 10
constexpr int DISPLAY_LEAD = 7;           // " Press " or 7 blanks before the name
constexpr int DISPLAY_ERASE = 15;         // blanks that erase the key display, at least
constexpr int MAX_COMMAND_NESTING = 8;
constexpr int MAX_NAME_PATH = 255;

FILE* tutorial_stream = nullptr;
bool open_failed = false;      // the host asked for a tutorial the module could not open
int16_t host_mode = 0;         // tutorial_mode as the host gave it, for a failed open
bool hide_flag = false;        // a command that begins with "T" is being read
int command_depth = 0;         // tutorial commands being run, one inside the other
char argument_buffer[TUTORIAL_ARGUMENT_MAX + 1];
char name_buffer[KEY_NAME_MAX + 1];

int16_t clamp16(int64_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

int32_t clamp32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A decimal integer after optional blanks and an optional sign; reading stops at the first
// other character, no digits give 0, and values beyond 32 bits stick at the limit.
int32_t argument_number(const char* text) {
  while (*text == ' ') text++;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  while (*text >= '0' && *text <= '9') {
    if (value <= INT32_MAX) value = value * 10 + (*text - '0');
    text++;
  }
  return clamp32(negative ? -value : value);
}

// Ends the playback (end of the file, or "." pressed): closes the file and sets the mode to
// 0.  The position stays as the host gave it; only tutorial_close hands one back.
void end_playback() {
  if (tutorial_stream) {
    fclose(tutorial_stream);
    tutorial_stream = nullptr;
  }
  tutorial_mode = 0;
}

// Reads a command's argument up to its at sign into argument_buffer, cutting it at
// TUTORIAL_ARGUMENT_MAX characters; -1 when the file ends first.
int read_argument() {
  int length = 0;
  for (;;) {
    int c = fgetc(tutorial_stream);
    if (c == EOF) return -1;
    if (c == ARGUMENT_END) break;
    if (length < TUTORIAL_ARGUMENT_MAX) argument_buffer[length++] = static_cast<char>(c);
  }
  argument_buffer[length] = 0;
  return 1;
}

// Runs the tutorial command after a byte 1: drops the "T", takes the letter and its argument
// and acts on them.
void run_command() {
  command_depth++;
  int letter = -1;
  tutorial_next_key();  // the "T"
  if (tutorial_mode == 2 && tutorial_stream) letter = tutorial_next_key();
  bool ended = tutorial_mode != 2 || !tutorial_stream;
  if (!ended && letter != TUTORIAL_NOTHING) {
    bool has_argument = letter == 'W' || letter == 'D' || letter == 'M' || letter == 's' ||
                        letter == 't';
    if (has_argument && read_argument() < 0) {
      end_playback();
    } else if (letter == 'W') {
      int64_t ms = static_cast<int64_t>(tutorial_delay) * WAIT_FACTOR * delay_unit *
                   argument_number(argument_buffer);
      if (tutorial_delay > 1 && tutorial_key_display != KEY_DISPLAY_STEP)
        wait_ms(clamp32(ms), refresh_header, 1);
      else
        refresh_header();
    } else if (letter == 'D') {
      tutorial_key_display = clamp16(argument_number(argument_buffer));
    } else if (letter == 'M') {
      // a remark
    } else if (letter == 's') {
      if (tutorial_delay > 1) tutorial_delay = clamp16(argument_number(argument_buffer));
    } else if (letter == 't') {
      if (argument_buffer[0] == '1') {
        if (tutorial_delay > 0) tutorial_delay = static_cast<int16_t>(-tutorial_delay);
      } else if (tutorial_delay < 0) {
        tutorial_delay = clamp16(-static_cast<int32_t>(tutorial_delay));
      }
    } else {
      write_textf("\nTUT CODE: %d", letter);
      wait_any_key();
    }
  }
  hide_flag = false;
  command_depth--;
}

// Acts on a key the user pressed during playback; false when it stopped the playback.
bool user_control(int key) {
  switch (key) {
    case '+':
      // One step faster, down to the fastest paced delay (a delay of 0 is raised to it).
      if (tutorial_delay >= 0)
        tutorial_delay = static_cast<int16_t>(
            tutorial_delay > DELAY_FASTEST ? tutorial_delay - 1 : DELAY_FASTEST);
      return true;
    case '-':
      // A delay set above the limit by an "s" command comes down to it.
      if (tutorial_delay >= 0)
        tutorial_delay = static_cast<int16_t>(
            tutorial_delay < DELAY_SLOWEST ? tutorial_delay + 1 : DELAY_SLOWEST);
      return true;
    case '.':
      end_playback();
      return false;
    case KEY_HELP:
      tutorial_key_display = KEY_DISPLAY_STEP;
      if (tutorial_delay < STEP_DELAY_MIN) tutorial_delay = STEP_DELAY_MIN;
      return true;
    default:
      wait_any_key();
      return true;
  }
}

// The screen column where the key display starts.
int display_column() {
  int column = window_columns - DISPLAY_BACK;
  return column < 1 ? 1 : column;
}

// The columns the key display may use from its start to the end of the text area.
int display_room() {
  int room = window_columns + 8 - display_column() + 1;
  return room < 0 ? 0 : room;
}

// Shows the name of key `c` on the message line, after 7 blanks or after " Press " in step
// mode; the name is cut where the text area ends, so the message area never scrolls.
// Returns the number of cells written.
int show_key(int c) {
  int row, column;
  get_cursor(&row, &column);
  set_cursor_shape(HIDDEN_CURSOR, HIDDEN_CURSOR);
  set_cursor(window_rows + 2, display_column());
  int room = display_room();
  int lead = room < DISPLAY_LEAD ? room : DISPLAY_LEAD;
  if (tutorial_key_display == 1) {
    write_textf("%.*s", lead, blanks);
  } else {
    current_shade = '5';
    write_textf("%.*s", lead, " Press ");
  }
  current_shade = '7';
  key_name(c, name_buffer);
  int shown = static_cast<int>(strlen(name_buffer));
  if (shown > room - lead) shown = room - lead;
  write_textf("%.*s", shown, name_buffer);
  set_cursor(row, column);
  current_shade = ' ';
  restore_cursor_shape();
  return lead + shown;
}

// Erases the key display: 15 blanks, or as many as it took, within the text area.
void erase_key(int cells) {
  int row, column;
  get_cursor(&row, &column);
  set_cursor_shape(HIDDEN_CURSOR, HIDDEN_CURSOR);
  set_cursor(window_rows + 2, display_column());
  int count = cells > DISPLAY_ERASE ? cells : DISPLAY_ERASE;
  if (count > display_room()) count = display_room();
  write_textf("%.*s", count, blanks);
  set_cursor(row, column);
  restore_cursor_shape();
}

// Step mode: waits for the user to press the shown key `c` (or Left to skip it, F1 to leave
// step mode); a wrong key rings the bell; with no key the playback goes on after a time-out.
void step_wait(int c) {
  if (tutorial_delay < STEP_DELAY_MIN) {
    refresh_header();
    return;
  }
  int32_t limit = clamp32(static_cast<int64_t>(STEP_WAIT_UNITS) * delay_unit);
  if (delay_ms(limit, refresh_header, 1) == 0) return;
  for (;;) {
    int k = read_keyboard_key("");
    if (k == c || k == KEY_LEFT) return;
    if (k == KEY_HELP) {
      tutorial_key_display = 0;
      return;
    }
    dos_write("\a", 1);
    if (wait_ms(limit, refresh_header, 1) == 0) return;
  }
}
}  // namespace

void tutorial_open() {
  if (tutorial_stream || (tutorial_mode != 1 && tutorial_mode != 2)) return;
  host_mode = tutorial_mode;
  char name[MAX_NAME_PATH + 1];
  size_t length = pc_far_strnlen(tutorial_file, MAX_NAME_PATH + 1);
  bool recording_ended = tutorial_mode == 1 && pc_control()->record_error != 0;
  if (length > 0 && length <= MAX_NAME_PATH && !recording_ended) {
    far_text(tutorial_file, name, sizeof name);
    if (tutorial_mode == 1) {
      tutorial_stream = fopen(name, "r+b");
      if (!tutorial_stream && errno == ENOENT) tutorial_stream = fopen(name, "w+b");  // a new one
    } else {
      tutorial_stream = fopen(name, "rb");
    }
  }
  if (tutorial_stream && (tutorial_position < 0 ||
                          fseek(tutorial_stream, tutorial_position, SEEK_SET) != 0)) {
    fclose(tutorial_stream);
    tutorial_stream = nullptr;
  }
  if (!tutorial_stream) {
    open_failed = true;
    tutorial_mode = 0;
  }
}

void tutorial_close() {
  if (tutorial_stream) {
    long position = ftell(tutorial_stream);
    if (position >= 0 && tutorial_mode != 0) tutorial_position = clamp32(position);
    fclose(tutorial_stream);
    tutorial_stream = nullptr;
  }
  if (open_failed) {
    tutorial_mode = host_mode;
    open_failed = false;
  }
  hide_flag = false;
}

void tutorial_resume() {
  auto host16 = [](int entry) { return static_cast<int16_t>(pc_peek16(far_linear(link_pointer[entry]))); };
  tutorial_mode = host16(ENTRY_TUTORIAL_MODE);
  tutorial_delay = host16(ENTRY_TUTORIAL_DELAY);
  tutorial_key_display = host16(ENTRY_TUTORIAL_KEY_DISPLAY);
  tutorial_display_flag = host16(ENTRY_TUTORIAL_DISPLAY_FLAG);
  tutorial_position = static_cast<int32_t>(pc_peek32(far_linear(link_pointer[ENTRY_TUTORIAL_POSITION])));
  tutorial_open();
}

void tutorial_record_key(int key) {
  if (!tutorial_stream) return;
  errno = 0;
  // Flushed at once: a module that is stopped loses no recorded key.
  if (fputc(key & 0xFF, tutorial_stream) != EOF && fflush(tutorial_stream) == 0) return;
  int error = errno ? errno : EIO;
  __fpurge(tutorial_stream);  // the key that did not go is not written later either
  fclose(tutorial_stream);
  tutorial_stream = nullptr;
  if (pc_control()->record_error == 0) pc_control()->record_error = static_cast<uint32_t>(error);
  char name[MAX_NAME_PATH + 1];
  far_text(tutorial_file, name, sizeof name);
  set_cursor(window_rows + 2, 1);
  write_textf("\nCannot write file %s !", name);
  write_textf("\n(%s) The recording ends here.", strerror(error));
  press_any_key();
}

int tutorial_next_key() {
  if (!tutorial_stream) return 0;
  int c = fgetc(tutorial_stream);
  if (c == BYTE_COMMAND) {
    int after = fgetc(tutorial_stream);
    if (after != EOF) ungetc(after, tutorial_stream);
    if (after == BYTE_COMMAND_T) hide_flag = true;
  }
  if (c == EOF) {
    end_playback();
    return 0;
  }
  if (dos_input_status() && !user_control(read_keyboard_key(""))) return 0;
  if (c == BYTE_DISPLAY_OFF) {
    tutorial_key_display = 0;
    tutorial_display_flag = 0;
    return TUTORIAL_NOTHING;
  }
  if (c == BYTE_COMMAND) {
    if (command_depth < MAX_COMMAND_NESTING)
      run_command();
    else
      hide_flag = false;
    return TUTORIAL_NOTHING;
  }
  wait_ms(clamp32(static_cast<int32_t>(tutorial_delay) * delay_unit), nullptr, 0);
  // A zero byte and the byte 255 stand for no key: nothing to show or to step through.
  if (c == 0 || c == TUTORIAL_NOTHING) return c;
  if (tutorial_key_display <= 0 || hide_flag) return c;
  int cells = show_key(c);
  if (tutorial_key_display == 1) {
    if (tutorial_delay > 1)
      wait_ms(clamp32(static_cast<int32_t>(tutorial_delay) * delay_unit), refresh_header, 0);
  } else {
    step_wait(c);
  }
  erase_key(cells);
  return c;
}

void refresh_header() {
  set_cursor_shape(HIDDEN_CURSOR, HIDDEN_CURSOR);
  int row, column;
  get_cursor(&row, &column);
  show_header_line("");
  set_cursor(row, column);
  restore_cursor_shape();
}

void key_name(int key, char* out) {
  far_ptr name = pc_peek32(far_linear(far_add(key_names, static_cast<uint32_t>(key & 0xFF) * 4)));
  far_text(name, out, KEY_NAME_MAX + 1);
  if (out[0] == ' ') out[0] = static_cast<char>(key);
}
