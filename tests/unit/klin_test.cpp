// Unit tests of KLIN.EXE's work on an edit field with special display lines: the lines move
// with their shades, and a removed line's slot goes back to the pool.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/headless/dump.h"
#include "siblings/klin_ops.h"
#include "link/lines.h"
#include "link/link.h"
#include "tests/unit/fixture.h"

namespace {
constexpr int EDIT_LINES = 12;
constexpr int FIELD_LINES = 10;
constexpr int SLOTS = 4;

// Line number of slot k.
uint16_t slot_line(int k) { return static_cast<uint16_t>(EDIT_LINES + k + 1); }

// A field of lines a to h, line 11 (past field_lines) k; shades: line 3 in slot 0, line 6 in
// slot 1, line 11 in slot 3; slot 2 free.  The command stands on line `cursor_row`.
void make_field(const std::string& command, int cursor_row) {
  make_test_pc(command, [&](HostConfig* c) {
    c->value[ENTRY_EDIT_LINES] = EDIT_LINES;
    c->value[ENTRY_FIELD_LINES] = FIELD_LINES;
    c->value[ENTRY_SPECIAL_LINE_SLOTS] = SLOTS;
    c->value[ENTRY_SPECIAL_LINES_MAX] = SLOTS;
    c->value[ENTRY_CURSOR_ROW] = cursor_row;
    c->field = {"*a", "*b", "*c", "*d", "*e", "*f", "*g", "*h", "*", "*", "*k"};
    c->slots = {" 1 1", "2222", "", "3333"};
    c->map.assign(EDIT_LINES, 0);
    c->map[2] = slot_line(0);
    c->map[5] = slot_line(1);
    c->map[10] = slot_line(3);
  });
}

std::vector<std::string> field_lines_of_dump() {
  std::vector<std::string> lines;
  std::istringstream in(dump_field());
  std::string line;
  std::getline(in, line);  // "--- field"
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The slots that are free (column 0 a zero byte), as a text of their numbers.
std::string free_slots() {
  std::string s;
  for (int k = 0; k < SLOTS; k++)
    if (edit_line_memory(slot_line(k))[0] == 0) s += std::to_string(k);
  return s;
}
}  // namespace

TEST(KlinSpecialLines, MoveWithTheirLines) {
  struct Case {
    const char* command;
    int cursor_row;
    std::vector<std::string> after;
    std::string free;  // free slots afterwards
  } cases[] = {
      {"INSERT 2", 2,
       {"1:*a", "2:*INSERT 2", "3:*", "4:*", "5:*c", "5$ 1 1", "6:*d", "7:*e", "8:*f", "8$2222",
        "9:*g", "10:*h", "11:*k", "11$3333"},
       "2"},
      {"DELETE 2", 2,
       {"1:*a", "2:*DELETE 2", "3:*e", "4:*f", "4$2222", "5:*g", "6:*h", "7:*", "8:*", "9:*",
        "10:*", "11:*k", "11$3333"},
       "02"},
      {"DELETE", 5,
       {"1:*a", "2:*b", "3:*c", "3$ 1 1", "4:*d", "5:*DELETE", "6:*g", "7:*h", "8:*", "9:*",
        "10:*", "11:*k", "11$3333"},
       "12"},
      {"DELETE 99", 1, {"1:*DELETE 99", "2:*", "3:*", "4:*", "5:*", "6:*", "7:*", "8:*", "9:*",
                        "10:*", "11:*k", "11$3333"},
       "012"},
      // The command line keeps its own special display line.
      {"INSERT 1", 3,
       {"1:*a", "2:*b", "3:*INSERT 1", "3$ 1 1", "4:*", "5:*d", "6:*e", "7:*f", "7$2222",
        "8:*g", "9:*h", "10:*", "11:*k", "11$3333"},
       "2"},
  };
  for (const auto& c : cases) {
    make_field(c.command, c.cursor_row);
    EXPECT_EQ(klin_perform(), 1) << c.command;
    EXPECT_EQ(field_lines_of_dump(), c.after) << c.command << " on line " << c.cursor_row;
    EXPECT_EQ(free_slots(), c.free) << c.command << " on line " << c.cursor_row;
  }
}

// A line with shades but no text is not empty: an INSERT that would push it out is refused.
TEST(KlinSpecialLines, ShadedBlankLineIsNotPushedOut) {
  make_field("INSERT 2", 2);
  set_special_line_of(FIELD_LINES, slot_line(2));
  edit_line_memory(slot_line(2))[0] = ' ';
  std::string before = dump_field();
  type_key('x');
  EXPECT_EQ(klin_perform(), -1);
  EXPECT_EQ(dump_field(), before);
  std::string screen;
  for (int row = 1; row <= 25; row++) screen += screen_row(row) + "\n";
  EXPECT_NE(screen.find("Cannot insert: line 10 would be pushed past line 10, the end of the "
                        "field!\nPress any key!\n"),
            std::string::npos)
      << screen;
}

// A slot freed by DELETE is handed out again, the lowest first.
TEST(KlinSpecialLines, FreedSlotGoesBackToThePool) {
  make_field("DELETE 1", 2);
  EXPECT_EQ(klin_perform(), 1);
  EXPECT_EQ(special_line_of(2), 0);  // the command line itself never had one
  ASSERT_EQ(attach_special_line(4), 1);
  EXPECT_EQ(special_line_of(4), slot_line(0));
  ASSERT_EQ(attach_special_line(5), 1);
  EXPECT_EQ(special_line_of(5), slot_line(2));
}
