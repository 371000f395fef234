// keys.cpp - keys with the host editor's codes, the header line, the clock and the alarm.
//
// The clock on the header line and the alarm are served only while a module waits: the key
// wait redraws the header after every 181 empty polls of the keyboard (each empty poll is one
// idle step of the virtual PC, so about once a second), and the tutorial's timed waits tick it
// each second.  Nothing runs from a timer.  The waits count time on the PC clock in whole
// seconds and hundredths, as DOS gives it, but from the epoch rather than from midnight, so a
// wait that spans midnight ends on time.  The date-time text is made here with English names,
// whatever the C library's locale.
#include "link/keys.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "link/link.h"
#include "link/screen.h"

namespace {
constexpr int POLLS_PER_HEADER = 181;     // empty polls between two header redraws
constexpr int WAIT_CURSOR_SHAPE = 16;     // cursor shape start and end line while redrawing
constexpr int TIME_OF_DAY_OFFSET = 11;    // hh:mm:ss in the date-time text
constexpr int TIME_OF_DAY_LENGTH = 8;
constexpr int ALARM_TEXT_LENGTH = 22;     // blanks that erase " ALARM!!!     Press # "
constexpr int PARAMETER_NAME_MAX = 14;    // characters of a system parameter name
constexpr int BUSY_LOOP_LIMIT_MS = 1000;  // delay_ms busy-loops only below this

// The key code of every scan code of an extended key; 32 for those without one.
int scan_to_key(int scan) {
  static const struct { uint8_t scan, key; } table[] = {
      {15, KEY_BACKTAB}, {59, KEY_HELP}, {60, KEY_F2}, {61, KEY_F3}, {62, KEY_F4},
      {63, KEY_F5}, {64, KEY_F6}, {65, KEY_F7}, {66, KEY_F8}, {67, KEY_INS},
      {68, KEY_DEL}, {71, KEY_HOME}, {72, KEY_UP}, {73, KEY_PGUP}, {75, KEY_LEFT},
      {77, KEY_RIGHT}, {79, KEY_END}, {80, KEY_DOWN}, {81, KEY_PGDN}, {82, KEY_INS},
      {83, KEY_DEL}, {106, KEY_ALT_F3}, {108, KEY_ALT_F5}, {109, KEY_ALT_F6},
      {110, KEY_ALT_F7}, {112, KEY_ALT_F9}, {113, KEY_ALT_F10}, {117, KEY_ERASE},
  };
  for (const auto& entry : table)
    if (entry.scan == scan) return entry.key;
  return ' ';
}

// The clock's second (counted from the epoch) and its millisecond in whole hundredths.
void clock_now(int64_t* second, int* millisecond) {
  int64_t us = pc_clock_us();
  *second = us / 1000000;
  *millisecond = static_cast<int>(us % 1000000 / 10000) * 10;
}

// The calibrated busy loop; the volatile counter keeps the compiler from removing it.
void busy_loop(int32_t iterations) {
  volatile int32_t counter = 0;
  for (int32_t i = 0; i < iterations; i++) counter = counter + 1;
}
}  // namespace

uint8_t key_character = 0;

int translate_key(int ascii, int scan) {
  if (ascii != 0) return ascii == 27 ? KEY_ESC : ascii;
  return scan_to_key(scan);
}

int read_keyboard_key(const char* message) {
  int polls = 0;
  while (!dos_input_status()) {
    // One poll a step in virtual time; in real time a sleep until a key or the next redraw.
    polls += pc_idle_for_key(POLLS_PER_HEADER - polls);
    if (polls < POLLS_PER_HEADER) continue;
    set_cursor_shape(WAIT_CURSOR_SHAPE, WAIT_CURSOR_SHAPE);
    show_header_line(message);
    restore_cursor_shape();
    polls = 0;
  }
  int ascii = dos_read_char();
  key_character = static_cast<uint8_t>(ascii);
  if (ascii != 0) return translate_key(ascii, 0);
  return translate_key(0, dos_read_char());
}

void date_time_text(char* out) {
  static const char* const day_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t now = static_cast<time_t>(pc_calendar_time());
  struct tm local = {};
  if (!localtime_r(&now, &local)) local = {};
  char text[64];
  snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d",
           day_names[(local.tm_wday % 7 + 7) % 7], month_names[(local.tm_mon % 12 + 12) % 12],
           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
  snprintf(out, DATE_TIME_SIZE, "%.24s", text);
}

void show_header_line(const char* message) {
  char now[DATE_TIME_SIZE];
  date_time_text(now);
  int row, column;
  get_cursor(&row, &column);
  set_cursor(1, 1);
  current_shade = '4';
  char header[256];
  far_text(header_name, header, sizeof header);
  // Unsigned 16-bit, as the host's numbers are printed.
  write_textf("   %3u%3u %s ", static_cast<uint16_t>(first_column + cursor_column - 1),
              static_cast<uint16_t>(first_column), header);
  char path[256];
  far_text(data_path, path, sizeof path);
  write_textf("%s %18.18s%4d%4d ", now, path, field_lines, text_columns);
  if (message && *message) {
    set_cursor(window_rows + 2, 1);
    current_shade = '7';
    write_textf("%s", message);
    check_alarm(now);
    set_cursor(row, column);
    return;
  }
  check_alarm(now);
  set_cursor(row, column);
  current_shade = ' ';
}

void check_alarm(const char* date_time) {
  char alarm[256];
  if (!system_parameter("alarm", alarm, sizeof alarm) || alarm_count != 0) return;
  // An empty value is no alarm time: it would otherwise ring at once.
  if (alarm[0] == 0 || strncmp(alarm, date_time + TIME_OF_DAY_OFFSET, TIME_OF_DAY_LENGTH) > 0)
    return;
  set_cursor(1, 1);
  dos_write("\a", 1);
  current_shade = '5';
  write_text("\n ALARM!!!     Press # ");
  current_shade = ' ';
  while (wait_any_key() != '#') {
  }
  set_cursor(1, 1);
  current_shade = ' ';
  write_textf("\n%*s", ALARM_TEXT_LENGTH, "");
  alarm_count++;
}

int system_parameter(const char* name, char* out, size_t size) {
  char key[PARAMETER_NAME_MAX + 2];
  snprintf(key, sizeof key, "%.*s=", PARAMETER_NAME_MAX, name);
  size_t key_length = strlen(key);
  // The text is searched where the host keeps it, up to its zero or its segment's end.
  size_t length = pc_far_strnlen(system_parameters, 0x10000);
  const char* text = reinterpret_cast<const char*>(pc_far_mem(system_parameters, length));
  const char* end = text + length;
  const char* found = nullptr;
  for (const char* p = text; p < end; p++) {
    p = static_cast<const char*>(memchr(p, key[0], static_cast<size_t>(end - p)));
    if (!p) break;
    if (static_cast<size_t>(end - p) >= key_length && memcmp(p, key, key_length) == 0) {
      found = p + key_length;
      break;
    }
  }
  if (!found) return 0;
  const char* stop = static_cast<const char*>(memchr(found, '\n', static_cast<size_t>(end - found)));
  size_t n = static_cast<size_t>((stop ? stop : end) - found);
  if (size == 0) return 1;
  if (n > size - 1) n = size - 1;
  memcpy(out, found, n);
  out[n] = 0;
  return 1;
}

bool system_charset_utf8() {
  char value[16];
  if (!system_parameter("charset", value, sizeof value)) return false;
  return strcasecmp(value, "utf-8") == 0 || strcasecmp(value, "utf8") == 0;
}

int wait_ms(int32_t ms, void (*tick)(), int key_ends) {
  if (ms <= 0) return 0;
  int64_t s0, last, s;
  int m0, m;
  clock_now(&s0, &m0);
  last = s0;
  for (;;) {
    clock_now(&s, &m);
    if ((s - s0) * 1000 + m >= static_cast<int64_t>(ms) + m0) return 0;
    if (key_ends && dos_input_status()) return 1;
    if (s > last) {
      last = s;
      if (tick) tick();
    }
    pc_idle(IDLE_TIME);
  }
}

int delay_ms(int32_t ms, void (*tick)(), int key_ends) {
  if (delay_calibration != 0 && ms < BUSY_LOOP_LIMIT_MS) {
    busy_loop(static_cast<int32_t>(static_cast<int64_t>(ms) * 1000000 / delay_calibration));
    return 0;
  }
  return wait_ms(ms, tick, key_ends);
}

void cursor_to_window(int row, int column) {
  set_cursor(row + 1, (column < window_columns ? column : window_columns) + 8);
}
