// Unit tests of the viewer's window redraw, page rows and line reading at their edges, inside a
// virtual PC of the test process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "link/lines.h"
#include "link/link.h"
#include "link/screen.h"
#include "show/text.h"
#include "show/viewer.h"
#include "show/window.h"
#include "tests/unit/fixture.h"

namespace {
// A PC whose shade table gives every shade itself, with the edit lines and slots given.
void window_pc(const std::vector<std::string>& field, const std::vector<std::string>& slots,
               const std::vector<uint16_t>& map, int line_length, int text_columns,
               int window_columns, int first_column) {
  make_test_pc("", [&](HostConfig* c) {
    c->identity_shades = true;
    c->field = field;
    c->slots = slots;
    c->map = map;
    c->value[ENTRY_LINE_LENGTH] = line_length;
    c->value[ENTRY_TEXT_COLUMNS] = text_columns;
    c->value[ENTRY_WINDOW_COLUMNS] = window_columns;
    c->value[ENTRY_FIRST_COLUMN] = first_column;
    c->value[ENTRY_EDIT_LINES] = 40;
    c->value[ENTRY_FIELD_LINES] = 40;
    c->value[ENTRY_SPECIAL_LINE_SLOTS] = 10;
    c->value[ENTRY_SPECIAL_LINES_MAX] = 10;
  });
}

// The attribute bytes of row `row`, columns `from` to `to`, as characters.
std::string attrs(int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; c++) s += static_cast<char>(screen_attr(row, c));
  return s;
}
}  // namespace

TEST(ReviewWindow, LinesWithShadesFromTheirSpecialDisplayLines) {
  window_pc({"*plain", "?hidden", "*whole", "*percol"}, {"5    ", " 1234567"}, {0, 0, 41, 42},
            16, 15, 12, 2);
  ASSERT_EQ(special_line_of(3), 41);
  redraw_window();
  EXPECT_EQ(screen_row(2), "     1 *lain") << "text from the edit line's character 2";
  EXPECT_EQ(attrs(2, 1, 8), "22222222");
  EXPECT_EQ(attrs(2, 9, 20), std::string(12, ' '));
  EXPECT_EQ(screen_row(3), "") << "a line whose control column is ? is blank";
  EXPECT_EQ(attrs(3, 1, 20), std::string(20, ' '));
  EXPECT_EQ(screen_row(4), "     3 *hole");
  EXPECT_EQ(attrs(4, 9, 20), std::string(12, '5'));
  EXPECT_EQ(screen_row(5), "     4 *ercol");
  EXPECT_EQ(attrs(5, 9, 15), "234567 ") << "each column in the shade of its own column";
}
