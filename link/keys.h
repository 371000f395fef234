// keys.h - keyboard input with the host editor's key codes, the header line with its clock,
// the alarm, system parameters, millisecond waits and the cursor in the edit window.
#pragma once
#include <cstddef>
#include <cstdint>

// Key codes (1 to 255) of the special keys; printable characters are their own codes.
constexpr int KEY_F2 = 1, KEY_PGUP = 2, KEY_ERASE = 5, KEY_PGDN = 6, KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9, KEY_HOME = 11, KEY_ALT_F7 = 12, KEY_ENTER = 13, KEY_ALT_F9 = 14;
constexpr int KEY_INS = 18, KEY_ALT_F10 = 23, KEY_ALT_F6 = 26, KEY_RIGHT = 28, KEY_LEFT = 29;
constexpr int KEY_UP = 30, KEY_DOWN = 31, KEY_DEL = 127, KEY_ESC = 128, KEY_HELP = 144;
constexpr int KEY_F6 = 176, KEY_ALT_F3 = 177, KEY_F8 = 178, KEY_ALT_F5 = 179, KEY_F3 = 180;
constexpr int KEY_F5 = 181, KEY_F7 = 182, KEY_F4 = 183, KEY_END = 186, KEY_BACKTAB = 220;

constexpr int DATE_TIME_SIZE = 25;  // the 24-character date-time text and its zero

// The character byte of the last key read from the keyboard: its ASCII code (a character, not
// a special key's code, whatever key code it translates to), 0 for an extended key or a key
// played from the tutorial.
extern uint8_t key_character;
// True when system parameter "charset" names UTF-8 ("utf-8" or "utf8", any case).
bool system_charset_utf8();
// Translates one key as the console delivers it: `ascii` not 0 is a character (27 becomes
// KEY_ESC), `ascii` 0 announces an extended key whose `scan` code the table translates.
int translate_key(int ascii, int scan);
// Reads a key from the keyboard alone (no tutorial), keeping the header clock running; the
// message text goes to the message line at each header redraw.
int read_keyboard_key(const char* message);
// Writes the 24-character date-time text ("Thu Jan 01 12:00:00 2026", the day with a
// leading zero) and a zero into `out` (DATE_TIME_SIZE bytes).
void date_time_text(char* out);
// Redraws the header line, shows a non-empty message on the message line, checks the alarm;
// the cursor stays where it was.
void show_header_line(const char* message);
// Rings the alarm when the "alarm" system parameter is due at the time in `date_time` and
// alarm_count is 0, waits for "#" and counts the ring in alarm_count; an empty value is off.
void check_alarm(const char* date_time);
// Copies the value of system parameter `name` into `out` (at most size - 1 characters):
// 1, or 0 when the name is not present.
int system_parameter(const char* name, char* out, size_t size);
// Waits `ms` milliseconds, calling `tick` (when not null) at each new second; with `key_ends`
// not 0 a waiting key ends the wait (result 1, the key left unread).  Otherwise 0.
int wait_ms(int32_t ms, void (*tick)(), int key_ends);
// As wait_ms, but a wait below one second runs the calibrated busy loop when the host gives
// a calibration.
int delay_ms(int32_t ms, void (*tick)(), int key_ends);
// Puts the cursor at window row `row`, text column `column` (screen row row + 1, screen
// column min(column, window_columns) + 8).
void cursor_to_window(int row, int column);
