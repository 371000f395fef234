// Unit tests of the link layer's start-up, message printer and edit lines: the corners of
// the space-bar check, the write-back of detach and the special display line pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/lines.h"
#include "link/link.h"
#include "link/screen.h"
#include "pc/pc.h"
#include "tests/unit/fixture.h"

namespace {
void cursor_now(int* row, int* column) { get_cursor(row, column); }
}  // namespace

// A waiting extended key is handed back whole by the space-bar check: 0, then its scan code.
TEST(ReviewMessagePrinter, WaitingExtendedKeyStaysWhole) {
  make_test_pc();
  type_key(0, 0x3B);
  set_cursor(3, 1);
  write_text("hello");
  ASSERT_TRUE(dos_input_status());
  EXPECT_EQ(dos_read_char(), 0);
  EXPECT_EQ(dos_read_char(), 0x3B);
  EXPECT_FALSE(dos_input_status());
}

// The answers to "Continue operation (Y/N)? " other than N and n go on with "Y".
TEST(ReviewMessagePrinter, AnswersThatGoOn) {
  struct Case {
    int ascii, scan;
  } cases[] = {{'y', 0x15}, {'Y', 0x15}, {0, 0x3B}, {13, 0x1C}, {' ', 0x39}};
  for (const auto& c : cases) {
    make_test_pc();
    type_key(' ', 0x39);
    type_key(c.ascii, c.scan);
    set_cursor(3, 1);
    write_text("hello");
    EXPECT_EQ(screen_row(4), "Continue operation (Y/N)? Y") << c.ascii;
    int row, column;
    cursor_now(&row, &column);
    EXPECT_EQ(row, 5) << c.ascii;
    EXPECT_EQ(column, 1) << c.ascii;
    EXPECT_FALSE(dos_input_status()) << c.ascii << ": an extended answer is taken whole";
  }
}

// With the display off the question is still asked (the cursor moves), but nothing shows.
TEST(ReviewMessagePrinter, DisplayOffStillAsks) {
  make_test_pc("", [](HostConfig* config) { config->value[ENTRY_DISPLAY_OFF] = 1; });
  type_key(' ', 0x39);
  type_key('y', 0x15);
  set_cursor(3, 1);
  write_text("hello");
  EXPECT_EQ(screen_row(3), "");
  EXPECT_EQ(screen_row(4), "");
  int row, column;
  cursor_now(&row, &column);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(column, 1);
  EXPECT_FALSE(dos_input_status());
}

// A cursor right of the message area: nothing on its row, the text goes on at column 1 below.
TEST(ReviewMessagePrinter, CursorRightOfTheAreaWritesOnTheNextRow) {
  make_test_pc("", [](HostConfig* config) { config->value[ENTRY_WINDOW_COLUMNS] = 40; });
  set_cursor(6, 60);
  write_text("abc");
  EXPECT_EQ(screen_row(6), "");
  EXPECT_EQ(screen_row(7), "abc");
}

// Detach writes back exactly the 21 entries; a changed copy of an entry marked "no" stays
// the module's own.
TEST(ReviewDetach, WritesBackOnlyTheMarkedEntries) {
  std::string address = make_test_pc();
  cursor_row = 7;
  window_columns = 60;
  tutorial_position = 0x12345678;
  delay_calibration = -5;
  current_shade = '5';
  break_on_space = 0;
  special_lines_max = 3;
  module_detach(address.c_str());
  EXPECT_EQ(host_value(ENTRY_CURSOR_ROW), 7);
  EXPECT_EQ(host_value(ENTRY_WINDOW_COLUMNS), 60);
  EXPECT_EQ(host_value(ENTRY_TUTORIAL_POSITION), 0x12345678);
  EXPECT_EQ(host_value(ENTRY_DELAY_CALIBRATION), -5);
  EXPECT_EQ(host_value(ENTRY_CURRENT_SHADE), ' ');
  EXPECT_EQ(host_value(ENTRY_BREAK_ON_SPACE), 1);
  EXPECT_EQ(host_value(ENTRY_SPECIAL_LINES_MAX), 100);
}

// A slot in whole-line mode (a shade in column 0) is not released; a free slot reads empty.
TEST(ReviewSpecialLines, ReleaseAndFreeSlots) {
  make_test_pc("", [](HostConfig* config) {
    config->value[ENTRY_LINE_LENGTH] = 11;
    config->value[ENTRY_EDIT_LINES] = 5;
    config->value[ENTRY_SPECIAL_LINE_SLOTS] = 3;
    config->value[ENTRY_SPECIAL_LINES_MAX] = 3;
  });
  ASSERT_EQ(attach_special_line(1), 1);
  uint16_t slot = special_line_of(1);
  write_edit_line("4", slot, 0);
  release_special_line(1);
  EXPECT_EQ(special_line_of(1), slot);
  // A free slot with old shades behind its zero byte reads as an empty text.
  edit_line_memory(7)[0] = 0;
  memcpy(edit_line_memory(7) + 1, "4444", 4);
  char buffer[257];
  read_edit_line(buffer, 7);
  EXPECT_EQ(std::string(buffer), "");
  ASSERT_EQ(attach_special_line(2), 1);
  EXPECT_EQ(special_line_of(2), 7);
  read_edit_line(buffer, 7);
  EXPECT_EQ(std::string(buffer), std::string(11, ' '));
}
