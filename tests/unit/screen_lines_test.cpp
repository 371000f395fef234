// Unit tests of the message printer, the cell writer, the edit-line operations and the
// write-back of detach, on a virtual PC inside the test process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "link/lines.h"
#include "link/link.h"
#include "link/module.h"
#include "link/screen.h"
#include "pc/pc.h"
#include "tests/unit/fixture.h"

namespace {
std::string edit_line(int line) {
  char buffer[257];
  read_edit_line(buffer, static_cast<uint16_t>(line));
  std::string s(buffer);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int cursor_row_now() {
  int row, column;
  get_cursor(&row, &column);
  return row;
}

int cursor_column_now() {
  int row, column;
  get_cursor(&row, &column);
  return column;
}
}  // namespace

TEST(MessagePrinter, WrapsAndScrolls) {
  struct Case {
    const char* name;
    int start_row, start_column;
    std::string text;
    int top_row;  // message_top_row
    int end_row, end_column;
    std::vector<std::pair<int, std::string>> rows;  // expected screen rows
  } cases[] = {
      {"three newlines end three rows down at column 1", 5, 3, "ab\n\n\n", 2, 8, 1,
       {{5, "  ab"}}},
      {"a long text goes on at column 1 of the next row", 10, 75, "abcdefgh", 2, 11, 3,
       {{10, std::string(74, ' ') + "abcdef"}, {11, "gh"}}},
      {"past the message line the message area scrolls", 25, 1, "one\ntwo", 2, 25, 4,
       {{24, "one"}, {25, "two"}}},
      {"with the top row on the message line only it is cleared", 25, 1, "one\ntwo", 25, 25, 4,
       {{24, ""}, {25, "two"}}},
      {"a newline at the start moves first", 6, 5, "\nx", 2, 7, 2, {{6, ""}, {7, "x"}}},
  };
  for (const auto& c : cases) {
    make_test_pc("", [&](HostConfig* config) {
      config->value[ENTRY_MESSAGE_TOP_ROW] = c.top_row;
      config->value[ENTRY_WINDOW_COLUMNS] = 72;
    });
    set_cursor(c.start_row, c.start_column);
    write_text(c.text.c_str());
    EXPECT_EQ(cursor_row_now(), c.end_row) << c.name;
    EXPECT_EQ(cursor_column_now(), c.end_column) << c.name;
    for (const auto& [row, text] : c.rows) EXPECT_EQ(screen_row(row), text) << c.name << " row " << row;
  }
}

TEST(MessagePrinter, CutsAt255Characters) {
  make_test_pc("", [](HostConfig* config) { config->value[ENTRY_MESSAGE_TOP_ROW] = 2; });
  set_cursor(2, 1);
  write_text(std::string(300, 'x').c_str());
  // 255 characters over rows of 80: three full rows and 15 on the fourth.
  EXPECT_EQ(screen_row(5), std::string(15, 'x'));
  EXPECT_EQ(screen_row(6), "");
}

TEST(MessagePrinter, StaysInsideTheWindowColumns) {
  make_test_pc("", [](HostConfig* config) { config->value[ENTRY_WINDOW_COLUMNS] = 40; });
  set_cursor(3, 1);
  write_text(std::string(60, 'y').c_str());
  EXPECT_EQ(screen_row(3), std::string(48, 'y'));
  EXPECT_EQ(screen_row(4), std::string(12, 'y'));
}

TEST(MessagePrinter, SpaceBarQuestion) {
  // A waiting key other than the blank stays the next key read.
  make_test_pc();
  type_key('q');
  set_cursor(3, 1);
  write_text("hello");
  ASSERT_TRUE(dos_input_status());
  EXPECT_EQ(dos_read_char(), 'q');
  // The blank asks; any answer but N goes on and prints Y.
  make_test_pc();
  type_key(' ');
  type_key('y');
  set_cursor(3, 1);
  write_text("hello");
  EXPECT_EQ(screen_row(3), "hello");
  EXPECT_EQ(screen_row(4), "Continue operation (Y/N)? Y");
  // With the check off a waiting blank stays waiting.
  make_test_pc("", [](HostConfig* config) { config->value[ENTRY_BREAK_ON_SPACE] = 0; });
  type_key(' ');
  write_text("hello");
  EXPECT_EQ(dos_read_char(), ' ');
}

TEST(MessagePrinter, AnswerNEndsTheModuleWithStatusOne) {
  EXPECT_EXIT(
      {
        make_test_pc();
        type_key(' ');
        type_key('n');
        write_text("hello");
        exit(0);
      },
      testing::ExitedWithCode(1), "");
}

// A waiting extended key is handed back whole by the space-bar check: 0, then its scan code.
TEST(MessagePrinter, WaitingExtendedKeyStaysWhole) {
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
TEST(MessagePrinter, AnswersThatGoOn) {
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
    EXPECT_EQ(cursor_row_now(), 5) << c.ascii;
    EXPECT_EQ(cursor_column_now(), 1) << c.ascii;
    EXPECT_FALSE(dos_input_status()) << c.ascii << ": an extended answer is taken whole";
  }
}

// With the display off the question is still asked (the cursor moves), but nothing shows.
TEST(MessagePrinter, DisplayOffStillAsks) {
  make_test_pc("", [](HostConfig* config) { config->value[ENTRY_DISPLAY_OFF] = 1; });
  type_key(' ', 0x39);
  type_key('y', 0x15);
  set_cursor(3, 1);
  write_text("hello");
  EXPECT_EQ(screen_row(3), "");
  EXPECT_EQ(screen_row(4), "");
  EXPECT_EQ(cursor_row_now(), 5);
  EXPECT_EQ(cursor_column_now(), 1);
  EXPECT_FALSE(dos_input_status());
}

// A cursor right of the message area: nothing on its row, the text goes on at column 1 below.
TEST(MessagePrinter, CursorRightOfTheAreaWritesOnTheNextRow) {
  make_test_pc("", [](HostConfig* config) { config->value[ENTRY_WINDOW_COLUMNS] = 40; });
  set_cursor(6, 60);
  write_text("abc");
  EXPECT_EQ(screen_row(6), "");
  EXPECT_EQ(screen_row(7), "abc");
}

// A message area of no columns (window_columns + 8 of 0 or less) takes no text: the printer
// returns, writes nothing and leaves the screen as it was, long text and newlines included.
TEST(MessagePrinter, AreaOfNoColumnsWritesNothingAndReturns) {
  for (int columns : {-8, -9, -200}) {
    SCOPED_TRACE("window_columns " + std::to_string(columns));
    make_test_pc("", [&](HostConfig* config) { config->value[ENTRY_WINDOW_COLUMNS] = columns; });
    set_cursor(3, 1);
    // In a child with an alarm, so that a printer that never returns fails instead of hanging.
    EXPECT_EXIT(
        {
          alarm(5);
          write_text("abc\ndef");
          write_text(std::string(300, 'x').c_str());
          _exit(screen_row(3).empty() && screen_row(24).empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(CellWriter, DisplayOffWritesNothingButTheCursorMoves) {
  make_test_pc("", [](HostConfig* config) { config->value[ENTRY_DISPLAY_OFF] = 1; });
  set_cursor(4, 1);
  write_text("hidden text");
  EXPECT_EQ(screen_row(4), "");
  EXPECT_EQ(cursor_column_now(), 12);
  set_cursor(7, 7);
  clear_screen(' ');
  EXPECT_EQ(cursor_row_now(), 1);
  EXPECT_EQ(cursor_column_now(), 1);
}

TEST(CellWriter, SynchronisedAdapterGivesTheSameCells) {
  std::string rows[2];
  int attributes[2];
  for (int type : {0, 4}) {
    make_test_pc("", [&](HostConfig* config) { config->value[ENTRY_DISPLAY_TYPE] = type; });
    write_cells("retrace", 7, '5', 3, 10);
    rows[type / 4] = screen_row(3);
    attributes[type / 4] = screen_attr(3, 12);
  }
  EXPECT_EQ(rows[0], std::string(9, ' ') + "retrace");
  EXPECT_EQ(rows[0], rows[1]);
  EXPECT_EQ(attributes[0], attributes[1]);
}

TEST(EditLines, WriteEditLine) {
  make_test_pc("", [](HostConfig* config) {
    config->value[ENTRY_LINE_LENGTH] = 11;
    config->value[ENTRY_TEXT_COLUMNS] = 10;
    config->value[ENTRY_EDIT_LINES] = 5;
    config->value[ENTRY_SPECIAL_LINE_SLOTS] = 2;
    config->field = {"#abcdefghij", "*second"};
  });
  struct Case {
    const char* name;
    int line, column;
    const char* text;
    int result;
    int check_line;
    std::string expected;
  } cases[] = {
      {"column 1 keeps the control column", 1, 1, "XY", 2, 1, "#XYcdefghij"},
      {"column 0 replaces it", 2, 0, "!", 1, 2, "!second"},
      {"a long text is cut at the line's end", 3, 1, "0123456789ABC", 10, 3, "*0123456789"},
      {"the next line is untouched", 4, 1, "", 0, 4, "*"},
      {"the last slot is a valid line", 7, 0, "slot", 4, 7, "slot"},
      {"a column at the line's end writes nothing", 1, 11, "zz", 0, 1, "#XYcdefghij"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_edit_line(c.text, static_cast<uint16_t>(c.line), c.column), c.result) << c.name;
    EXPECT_EQ(edit_line(c.check_line), c.expected) << c.name;
  }
}

TEST(EditLines, LineNumberError) {
  for (int line : {0, 8}) {
    make_test_pc("", [](HostConfig* config) {
      config->value[ENTRY_LINE_LENGTH] = 11;
      config->value[ENTRY_EDIT_LINES] = 5;
      config->value[ENTRY_SPECIAL_LINE_SLOTS] = 2;
    });
    type_key('k');
    set_cursor(10, 1);
    EXPECT_EQ(write_edit_line("x", static_cast<uint16_t>(line), 1), 'k');
    EXPECT_EQ(screen_row(11), "Line number error! (" + std::to_string(line) + ")");
    EXPECT_EQ(screen_row(12), "Press any key!");
  }
}

TEST(SpecialLines, PoolOfSlots) {
  // Slots 0 and 2 free, slot 1 in use: the lowest free one wins.
  make_test_pc("", [](HostConfig* config) {
    config->value[ENTRY_LINE_LENGTH] = 11;
    config->value[ENTRY_EDIT_LINES] = 5;
    config->value[ENTRY_SPECIAL_LINE_SLOTS] = 4;
    config->value[ENTRY_SPECIAL_LINES_MAX] = 3;
    config->slots = {"", " used", "", ""};
  });
  EXPECT_EQ(attach_special_line(2), 1);
  EXPECT_EQ(special_line_of(2), 6);
  EXPECT_EQ(edit_line(6), "");
  EXPECT_EQ(attach_special_line(3), 1);
  EXPECT_EQ(special_line_of(3), 8);
  // Slot 3 is free but beyond the slots that may be handed out.
  type_key('k');
  set_cursor(10, 1);
  EXPECT_EQ(attach_special_line(4), -1);
  EXPECT_EQ(special_line_of(4), 0);
  EXPECT_EQ(screen_row(11), "Not space anymore for special display lines!");
  EXPECT_EQ(screen_row(12), "Max=3 (Use REDIM, please!)");
  EXPECT_EQ(screen_row(13), "Press any key!");
  EXPECT_EQ(pc_control()->bell_count, 1u);
}

TEST(SpecialLines, InitAndRelease) {
  make_test_pc("", [](HostConfig* config) {
    config->value[ENTRY_LINE_LENGTH] = 11;
    config->value[ENTRY_EDIT_LINES] = 30;
    config->value[ENTRY_SPECIAL_LINE_SLOTS] = 50;
  });
  init_special_lines();
  EXPECT_EQ(special_lines_max, 30);
  ASSERT_EQ(attach_special_line(1), 1);
  ASSERT_EQ(attach_special_line(2), 1);
  write_edit_line("5", special_line_of(2), 3);
  release_special_line(1);
  release_special_line(2);
  EXPECT_EQ(special_line_of(1), 0);
  EXPECT_NE(special_line_of(2), 0);
  // The freed slot is handed out again first.
  ASSERT_EQ(attach_special_line(3), 1);
  EXPECT_EQ(special_line_of(3), 31);
}

// A slot in whole-line mode (a shade in column 0) is not released; a free slot reads empty.
TEST(SpecialLines, ReleaseAndFreeSlots) {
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

TEST(Attach, CommandWordsAfterTheMarkByte) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {"SHOW A / B C", {"SHOW", "A"}},
      {"junk \xFE" "SHOW X", {"SHOW", "X"}},
      {"SHOW X\xFE", {}},
  };
  for (const auto& c : cases) {
    make_test_pc(c.line);
    std::vector<std::string> got(words, words + word_count);
    EXPECT_EQ(got, c.words) << c.line;
  }
}

// Detach writes back exactly the 21 entries; a changed copy of an entry marked "no" stays
// the module's own.
TEST(Detach, WritesBackOnlyTheMarkedEntries) {
  std::string address = make_test_pc();
  cursor_row = 7;
  window_columns = 60;
  tutorial_position = 0x12345678;
  delay_calibration = -5;
  current_shade = '5';
  break_on_space = 0;
  special_lines_max = 3;
  module_detach(address.c_str());
  EXPECT_EQ(state_value(ENTRY_CURSOR_ROW), 7);
  EXPECT_EQ(state_value(ENTRY_WINDOW_COLUMNS), 60);
  EXPECT_EQ(state_value(ENTRY_TUTORIAL_POSITION), 0x12345678);
  EXPECT_EQ(state_value(ENTRY_DELAY_CALIBRATION), -5);
  EXPECT_EQ(state_value(ENTRY_CURRENT_SHADE), ' ');
  EXPECT_EQ(state_value(ENTRY_BREAK_ON_SPACE), 1);
  EXPECT_EQ(state_value(ENTRY_SPECIAL_LINES_MAX), 100);
}
