// Unit tests of the keyboard reader, the date-time text, the header line, the alarm, the
// system parameters and the millisecond waits, on a virtual PC inside the test process whose
// clock moves 5 ms at each idle step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "link/keys.h"
#include "link/link.h"
#include "link/screen.h"
#include "pc/pc.h"
#include "tests/unit/fixture.h"

namespace {
// Drives the link functions with scripted keys and a clock set by hand, then compares results with
// the screen, the cursor, the bell count or the keys left in the ring. The PC, its clock and
// variables such as `current_shade`, `alarm_count` and `delay_calibration` are shared state that a
// call leaves changed, so a test builds a PC first and its table rows set again what they depend
// on. Leftover keys are drained between rows, since the next row would read them as its own.
constexpr int64_t NOON_2026 = 1767268800;  // 2026-01-01 12:00:00 UTC, where the fixture starts

// `tzset` makes the C library take up the new TZ value. The setting stays for the rest of the
// process, so expected texts do not depend on the zone of the machine.
void use_utc() {
  setenv("TZ", "UTC", 1);
  tzset();
}

// Puts the clock exactly on a whole second, dropping any milliseconds that earlier idle steps
// added. The wait cases count second changes and need that start.
void set_clock(int64_t seconds) { pc_control()->clock_us = seconds * 1000000; }

// Packs the position into one number so that a single comparison checks both parts: row 7, column
// 3 gives 703. Columns stay below 100, so two positions on the screen cannot give the same number.
int cursor_now() {
  int row, column;
  get_cursor(&row, &column);
  return row * 100 + column;
}

// A counter outside the tests, because the tick callback is passed as a plain function and has no
// other place to keep its count. The wait test sets it to zero before each row.
int ticks = 0;
void count_tick() { ticks++; }
}  // namespace

// When the ASCII half is 0 the scan code decides the result; otherwise the character decides and
// the scan is ignored, as "#" with scan 4 shows. Several keys may share a code: F9 and Ins both
// give KEY_INS, and Ctrl-B gives the same as PgUp.
TEST(KeyTranslation, EveryPairGivesItsKeyCode) {
  make_test_pc();
  struct Case {
    const char* key;
    int ascii, scan, code;
  } cases[] = {
      {"Shift-Tab", 0, 15, KEY_BACKTAB}, {"F1", 0, 59, KEY_HELP}, {"F2", 0, 60, KEY_F2},
      {"F3", 0, 61, KEY_F3}, {"F4", 0, 62, KEY_F4}, {"F5", 0, 63, KEY_F5},
      {"F6", 0, 64, KEY_F6}, {"F7", 0, 65, KEY_F7}, {"F8", 0, 66, KEY_F8},
      {"F9", 0, 67, KEY_INS}, {"F10", 0, 68, KEY_DEL}, {"Home", 0, 71, KEY_HOME},
      {"Up", 0, 72, KEY_UP}, {"PgUp", 0, 73, KEY_PGUP}, {"Left", 0, 75, KEY_LEFT},
      {"Right", 0, 77, KEY_RIGHT}, {"End", 0, 79, KEY_END}, {"Down", 0, 80, KEY_DOWN},
      {"PgDn", 0, 81, KEY_PGDN}, {"Ins", 0, 82, KEY_INS}, {"Del", 0, 83, KEY_DEL},
      {"Alt-F3", 0, 106, KEY_ALT_F3}, {"Alt-F5", 0, 108, KEY_ALT_F5},
      {"Alt-F6", 0, 109, KEY_ALT_F6}, {"Alt-F7", 0, 110, KEY_ALT_F7},
      {"Alt-F9", 0, 112, KEY_ALT_F9}, {"Alt-F10", 0, 113, KEY_ALT_F10},
      {"Ctrl-End", 0, 117, KEY_ERASE},
      // Extended keys without a code of their own are a blank.
      {"Alt-F1", 0, 104, ' '}, {"Alt-F4", 0, 107, ' '}, {"Ctrl-Left", 0, 115, ' '},
      {"Ctrl-PgUp", 0, 132, ' '}, {"Shift-F1", 0, 84, ' '}, {"Alt-F2", 0, 105, ' '},
      {"Alt-F8", 0, 111, ' '}, {"Ctrl-Home", 0, 119, ' '}, {"scan 0", 0, 0, ' '},
      // Characters are their own codes, Esc becomes 128.
      {"Esc", 27, 1, KEY_ESC}, {"Ctrl-B", 2, 48, KEY_PGUP}, {"Ctrl-A", 1, 30, KEY_F2},
      {"Ctrl-C", 3, 46, 3}, {"Backspace", 8, 14, KEY_BACKSPACE}, {"Tab", 9, 15, KEY_TAB},
      {"Enter", 13, 28, KEY_ENTER}, {"Ctrl-Backspace", 127, 14, KEY_DEL},
      {"a", 'a', 30, 'a'}, {"space", ' ', 57, ' '}, {"#", '#', 4, '#'},
      {"character 144", 144, 0, 144}, {"character 186", 186, 0, 186},
      {"character 255", 255, 0, 255},
  };
  for (const auto& c : cases) {
    type_key(c.ascii, c.scan);
    EXPECT_EQ(read_keyboard_key(""), c.code) << c.key;
    // DOS hands out an extended key as two bytes, 0 and then the scan code. A reader that stopped
    // after the 0 would leave the scan code to be taken for the next key.
    EXPECT_FALSE(dos_input_status()) << c.key << ": a byte was left over";
    drain_keys();
  }
}

TEST(DateTimeText, LayoutWithLeadingZeros) {
  use_utc();
  make_test_pc();
  // The second row starts from noon on January 1, adds 39 days to reach February 9, goes back 12
  // hours to midnight and adds 5 seconds. The third is the last second of a leap day.
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {NOON_2026, "Thu Jan 01 12:00:00 2026"},
      {NOON_2026 + 39 * 86400 - 12 * 3600 + 5, "Mon Feb 09 00:00:05 2026"},
      {951782400 + 23 * 3600 + 59 * 60 + 59, "Tue Feb 29 23:59:59 2000"},
      {0, "Thu Jan 01 00:00:00 1970"},
  };
  for (const auto& c : cases) {
    set_clock(c.seconds);
    // The text is 24 characters and a terminating zero, 25 bytes in all. The eight bytes behind it
    // are filled with 'x', so a write one byte too far shows up as a changed marker.
    char out[DATE_TIME_SIZE + 8];
    memset(out, 'x', sizeof out);
    date_time_text(out);
    EXPECT_STREQ(out, c.text) << c.seconds;
    EXPECT_EQ(out[DATE_TIME_SIZE], 'x') << "wrote past 25 bytes";
  }
}

TEST(HeaderLine, LayoutMessageLineAndShade) {
  use_utc();
  make_test_pc("", [](HostConfig* c) {
    c->data_path = "/a/very/long/data/directory/";
    c->header_name = "NOTES";
    c->value[ENTRY_FIRST_COLUMN] = 11;
    c->value[ENTRY_CURSOR_COLUMN] = 5;
    c->value[ENTRY_FIELD_LINES] = 123;
    c->value[ENTRY_TEXT_COLUMNS] = 80;
  });
  // The leading 15 is the cursor's column in the text: first column 11 plus cursor column 5 minus
  // 1. The directory is cut to its first 18 characters, which end after "/data/", and the last two
  // numbers are the field lines and the text columns.
  const std::string header =
      "    15 11 NOTES Thu Jan 01 12:00:00 2026 /a/very/long/data/ 123  80";
  // An empty message must leave row 25 alone and set the blank shade, while a message overwrites
  // the row from its start and sets '7'. "Command? " is nine characters, just enough to cover
  // "untouched".
  struct Case {
    const char* message;
    std::string message_line;  // row 25 afterwards
    int shade;                 // current_shade afterwards
  } cases[] = {
      {"", "untouched", ' '},
      {"Command? ", "Command?", '7'},
  };
  for (const auto& c : cases) {
    write_cells("untouched", 9, ' ', 25, 1);
    set_cursor(7, 3);
    // A value that neither row expects, so the check below fails if the call does not set the
    // shade.
    current_shade = 'x';
    show_header_line(c.message);
    EXPECT_EQ(screen_row(1), header) << c.message;
    EXPECT_EQ(screen_row(25), c.message_line) << c.message;
    EXPECT_EQ(current_shade, c.shade) << c.message;
    EXPECT_EQ(cursor_now(), 703) << c.message;
  }
  // A short directory is padded on the left to 18 columns.
  make_test_pc("", [](HostConfig* c) { c->data_path = "/d/"; });
  show_header_line("");
  EXPECT_EQ(screen_row(1), "     1  1 MIRDA Thu Jan 01 12:00:00 2026                /d/ 400  80");
}

TEST(Alarm, RingsOnceWhenDueAndWaitsForTheHashKey) {
  use_utc();
  struct Case {
    const char* name;
    std::string parameters;
    const char* time;  // hh:mm:ss of the date-time text
    int alarm_count;
    bool rings;
  } cases[] = {
      {"at the minute", "alarm=09:00\n", "09:00:00", 0, true},
      {"after it", "alarm=09:00\n", "09:00:01", 0, true},
      {"much later", "alarm=09:00\n", "17:45:00", 0, true},
      {"one second early", "alarm=09:00\n", "08:59:59", 0, false},
      {"already rung", "alarm=09:00\n", "09:00:00", 1, false},
      {"with seconds", "x=1\nalarm=14:30:00\n", "14:30:00", 0, true},
      {"with seconds, early", "alarm=14:30:00\n", "14:29:59", 0, false},
      {"inside a longer name", "myalarm=09:00\n", "09:30:00", 0, true},
      {"first match wins", "alarm=23:00\nalarm=09:00\n", "09:30:00", 0, false},
      {"no alarm", "other=1\n", "23:59:59", 0, false},
      {"empty value", "alarm=\n", "12:00:00", 0, false},
  };
  for (const auto& c : cases) {
    make_test_pc("", [&](HostConfig* h) {
      h->system_parameters = c.parameters;
      h->value[ENTRY_ALARM_COUNT] = c.alarm_count;
    });
    // The time comes from this text and not from the PC's clock, which stands at noon in every
    // row. That is why 08:59:59 stays silent for an alarm at 09:00.
    std::string text = std::string("Thu Jan 01 ") + c.time + " 2026";
    uint32_t bells = pc_control()->bell_count;
    // 27 characters, five more than the 22 blanks that erase the alarm text, so "onger" has to
    // survive at columns 23 to 27.
    write_cells("row two text that is longer", 27, ' ', 2, 1);
    set_cursor(9, 9);
    // The ring holds an ordinary key, an extended key (F1), the "#" that ends the alarm and one
    // key behind it. A ringing alarm must take the first three and leave 'y'; a silent one must
    // leave 'x' at the front.
    type_key('x');
    type_key(0, 59);
    type_key('#');
    type_key('y');
    check_alarm(text.c_str());
    if (c.rings) {
      EXPECT_EQ(pc_control()->bell_count, bells + 1) << c.name;
      EXPECT_EQ(alarm_count, c.alarm_count + 1) << c.name;
      // Every key up to "#" was swallowed, the next one is left.
      ASSERT_TRUE(dos_input_status()) << c.name;
      EXPECT_EQ(dos_read_char(), 'y') << c.name;
      // The alarm text is erased with 22 blanks; the rest of the row stays.
      EXPECT_EQ(screen_row(2), std::string(22, ' ') + "onger") << c.name;
    } else {
      EXPECT_EQ(pc_control()->bell_count, bells) << c.name;
      EXPECT_EQ(alarm_count, c.alarm_count) << c.name;
      EXPECT_EQ(dos_read_char(), 'x') << c.name;
      EXPECT_EQ(screen_row(2), "row two text that is longer") << c.name;
    }
    drain_keys();
  }
}

TEST(Alarm, ShowsItsTextUntilTheHashKeyAndRingsFromTheHeader) {
  use_utc();
  // The fixture's clock starts at noon, so this alarm is already due at the first header redraw.
  make_test_pc("", [](HostConfig* h) { h->system_parameters = "alarm=12:00\n"; });
  // With no "#" waiting the alarm holds: the wait for it runs on idle steps; a "#" typed
  // into the ring as the only key ends it.
  type_key('#');
  // "Keep me" covers just the seven letters of "message", so " line" remains and shows that the
  // rest of the row is not cleared.
  write_cells("message line", 12, ' ', 25, 1);
  show_header_line("Keep me");
  EXPECT_EQ(alarm_count, 1);
  EXPECT_EQ(screen_row(2), "");
  EXPECT_EQ(screen_row(25), "Keep me line");
  EXPECT_EQ(current_shade, ' ');  // the alarm rang, so the shade is the normal one
  // A second header redraw stays silent.
  uint32_t bells = pc_control()->bell_count;
  // This "#" is a probe: a second ring would swallow it, so finding it still in the ring
  // afterwards confirms the silence.
  type_key('#');
  show_header_line("");
  EXPECT_EQ(pc_control()->bell_count, bells);
  EXPECT_TRUE(dos_input_status());
  drain_keys();
}

TEST(SystemParameter, LookupAndCopy) {
  // The search is for the name followed by "=", wherever it stands, so "myalarm=07:00" answers for
  // "alarm" while "alarmx=2" does not. Names count up to 14 characters, and a value is cut to
  // leave room for the terminating zero: size 5 keeps "0123", size 1 keeps nothing but still
  // reports success.
  struct Case {
    const char* name;
    std::string text;
    const char* key;
    size_t size;
    int result;
    const char* value;
  } cases[] = {
      {"first line", "alarm=09:00\nx=1\n", "alarm", 64, 1, "09:00"},
      {"last line without newline", "x=1\nalarm=10:15", "alarm", 64, 1, "10:15"},
      {"missing", "x=1\ny=2\n", "alarm", 64, 0, ""},
      {"empty text", "", "alarm", 64, 0, ""},
      {"name alone, no =", "alarm\n", "alarm", 64, 0, ""},
      {"empty value", "alarm=\nx=1", "alarm", 64, 1, ""},
      {"inside a longer name", "myalarm=07:00\nalarm=08:00\n", "alarm", 64, 1, "07:00"},
      {"prefix is no match", "alar=1\nalarmx=2\nalarm=3\n", "alarm", 64, 1, "3"},
      {"value with blanks and =", "path=a b=c\n", "path", 64, 1, "a b=c"},
      {"cut to the caller's buffer", "long=0123456789\n", "long", 5, 1, "0123"},
      {"buffer of one byte", "long=0123456789\n", "long", 1, 1, ""},
      {"name cut at 14", "abcdefghijklmn=yes\n", "abcdefghijklmnop", 64, 1, "yes"},
  };
  for (const auto& c : cases) {
    make_test_pc("", [&](HostConfig* h) { h->system_parameters = c.text; });
    // A buffer of exactly the size given, so that a write past it is caught.
    std::unique_ptr<char[]> out(new char[c.size]);
    // A marker for the rows that find nothing: the caller's buffer must then be left as it was.
    // Every size in the table is at least 1, so this byte exists.
    out[0] = '?';
    int result = system_parameter(c.key, out.get(), c.size);
    EXPECT_EQ(result, c.result) << c.name;
    if (c.result == 1) {
      EXPECT_STREQ(out.get(), c.value) << c.name;
    } else {
      EXPECT_EQ(out[0], '?') << c.name;
    }
  }
  // A parameter text far longer than any line buffer is searched to its end.
  std::string big(20000, 'z');
  make_test_pc("", [&](HostConfig* h) { h->system_parameters = "pad=" + big + "\nalarm=06:30\n"; });
  char out[16];
  EXPECT_EQ(system_parameter("alarm", out, sizeof out), 1);
  EXPECT_STREQ(out, "06:30");
}

TEST(Waits, DurationKeysAndTicks) {
  make_test_pc();
  // The upper bounds allow two idle steps of 5 ms beyond the time asked for. A tick comes at each
  // second change before the end, so 3500 ms gives three, while 1000 ms ends on its first change
  // and gives none. A duration of zero returns 0 even with a key waiting.
  struct Case {
    const char* name;
    int32_t ms;
    bool key_waiting;
    int key_ends;
    int result;
    int64_t min_ms, max_ms;  // virtual time the wait took
    int ticks;
  } cases[] = {
      {"zero with a key", 0, true, 1, 0, 0, 0, 0},
      {"negative", -5, false, 0, 0, 0, 0, 0},
      {"key ends it", 5000, true, 1, 1, 0, 0, 0},
      {"key ignored", 300, true, 0, 0, 300, 310, 0},
      {"one second: ends as the second changes", 1000, false, 0, 0, 1000, 1010, 0},
      {"one and a half", 1500, false, 0, 0, 1500, 1510, 1},
      {"three and a half", 3500, false, 1, 0, 3500, 3510, 3},
  };
  for (const auto& c : cases) {
    set_clock(NOON_2026);
    if (c.key_waiting) type_key('k');
    ticks = 0;
    int64_t start = clock_ms();
    EXPECT_EQ(wait_ms(c.ms, count_tick, c.key_ends), c.result) << c.name;
    int64_t took = clock_ms() - start;
    EXPECT_GE(took, c.min_ms) << c.name;
    EXPECT_LE(took, c.max_ms) << c.name;
    EXPECT_EQ(ticks, c.ticks) << c.name;
    // The wait only looks whether a key is there and does not read it, so the caller can still
    // fetch the key that ended it.
    EXPECT_EQ(dos_input_status(), c.key_waiting) << c.name << ": the key must stay";
    drain_keys();
  }
  // A wait across midnight ends on time.
  set_clock(NOON_2026 + 12 * 3600 - 1);
  int64_t start = clock_ms();
  EXPECT_EQ(wait_ms(2000, nullptr, 0), 0);
  EXPECT_LE(clock_ms() - start, 2010);
}

TEST(Waits, DelayUsesTheCalibratedLoopBelowOneSecond) {
  make_test_pc();
  // With a nonzero calibration, even a negative one, a delay below 1000 ms runs in the loop: it
  // neither moves the virtual clock nor looks at the keys. From 1000 ms on, or with calibration 0,
  // it becomes a plain wait, which the waiting key ends with result 1.
  struct Case {
    int32_t calibration, ms;
    bool busy;  // no virtual time passes, the key does not end it
  } cases[] = {
      {1000, 500, true}, {1000, 999, true}, {1000, 1000, false},
      {0, 500, false}, {1000, -3, true}, {-1000, 20, true},
  };
  for (const auto& c : cases) {
    delay_calibration = c.calibration;
    set_clock(NOON_2026);
    type_key('k');
    int64_t start = clock_ms();
    int result = delay_ms(c.ms, nullptr, 1);
    int64_t took = clock_ms() - start;
    if (c.busy) {
      EXPECT_EQ(result, 0) << c.calibration << " " << c.ms;
      EXPECT_EQ(took, 0) << c.calibration << " " << c.ms;
    } else {
      EXPECT_EQ(result, c.ms > 0 ? 1 : 0) << c.calibration << " " << c.ms;
    }
    drain_keys();
  }
  // Without a key the plain wait runs its whole time.
  delay_calibration = 0;
  int64_t start = clock_ms();
  EXPECT_EQ(delay_ms(200, nullptr, 1), 0);
  EXPECT_GE(clock_ms() - start, 200);
}

TEST(CursorToWindow, RowAndClampedColumn) {
  make_test_pc();
  // A window position lies one row down and eight columns right on the screen. The column is first
  // limited to the window's width: with 40 columns, 41 becomes 40 and lands on screen column 48.
  struct Case {
    int columns, row, column, screen_row, screen_column;
  } cases[] = {
      {72, 1, 1, 2, 9}, {72, 5, 72, 6, 80}, {72, 5, 200, 6, 80}, {40, 23, 41, 24, 48},
  };
  for (const auto& c : cases) {
    window_columns = static_cast<int16_t>(c.columns);
    cursor_to_window(c.row, c.column);
    EXPECT_EQ(cursor_now(), c.screen_row * 100 + c.screen_column) << c.row << "," << c.column;
  }
}
