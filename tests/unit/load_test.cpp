// Unit tests of the loader's range texts and of making room in the edit field.
#include <gtest/gtest.h>

#include <string>

#include "host/state.h"
#include "link/lines.h"
#include "link/link.h"
#include "show/load.h"
#include "show/text.h"
#include "tests/unit/fixture.h"

TEST(LineRange, Table) {
  struct Case {
    const char* text;
    int32_t known_end;  // last_line while the range is read
    int32_t first, last;
    int numbered;
  } cases[] = {
      {"5", 100, 5, 100, 0},
      {"5,3", 100, 5, 100, 0},
      {"5,5", 100, 5, 5, 0},
      {"0,3", 100, 1, 3, 0},
      {"-2,3", 100, 1, 3, 0},
      {" \t7 , 9", 100, 7, 9, 0},
      {"1,3*", 100, 1, 3, 1},
      {"5,*", 100, 5, 100, 1},
      {"1,*3", 100, 1, 100, 1},  // digits after the asterisk are not read
      {"*", 100, 1, 100, 0},
      {"5*", 100, 5, 100, 0},
      {"x", 100, 1, 100, 0},
      {"5", OPEN_END_LINE, 5, OPEN_END_LINE, 0},
      {"1,99999999999", OPEN_END_LINE, 1, OPEN_END_LINE, 0},
      {"-99999999999,2", 100, 1, 2, 0},
  };
  int32_t kept = last_line;
  for (const auto& c : cases) {
    last_line = c.known_end;
    LineRange r;
    read_line_range(c.text, &r);
    EXPECT_EQ(r.first, c.first) << "\"" << c.text << "\"";
    EXPECT_EQ(r.last, c.last) << "\"" << c.text << "\"";
    EXPECT_EQ(r.numbered, c.numbered) << "\"" << c.text << "\"";
  }
  last_line = kept;
}

namespace {
// A field of 10 usable lines: line k holds "line k" for the lines in `filled`; line 4 owns
// the first special display line slot.
void small_field(HostConfig* c, std::initializer_list<int> filled) {
  c->value[ENTRY_EDIT_LINES] = 12;
  c->value[ENTRY_FIELD_LINES] = 10;
  c->field.assign(12, "*");
  for (int k : filled) c->field[static_cast<size_t>(k - 1)] = "*line " + std::to_string(k);
  c->slots = {" 5555"};
  c->map.assign(12, 0);
  c->map[3] = 13;  // edit line 4 -> slot line 13
}

std::string text_of(int line) {
  std::string s = state_line(line);
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return s;
}
}  // namespace

TEST(InsertEmptyLines, MovesLinesAndTheirShades) {
  make_test_pc("SHOW x", [](HostConfig* c) { small_field(c, {3, 4, 5}); });
  ASSERT_EQ(insert_empty_lines(3, 2), 1);
  const char* expected[] = {"*SHOW x", "*", "*", "*", "*line 3", "*line 4", "*line 5", "*", "*", "*"};
  for (int line = 1; line <= 10; line++) EXPECT_EQ(text_of(line), expected[line - 1]) << line;
  EXPECT_EQ(state_special_line_of(4), 0);
  EXPECT_EQ(state_special_line_of(6), 13);
  EXPECT_EQ(text_of(13), " 5555");
}

TEST(InsertEmptyLines, RefusesWhenTheLastLinesHoldText) {
  make_test_pc("SHOW x", [](HostConfig* c) { small_field(c, {3, 9}); });
  type_key('x');  // answers the no-room message
  EXPECT_EQ(insert_empty_lines(3, 2), -1);
  EXPECT_EQ(text_of(3), "*line 3");
  EXPECT_EQ(text_of(9), "*line 9");
  EXPECT_EQ(text_of(5), "*");
  EXPECT_EQ(state_special_line_of(4), 13);
  EXPECT_NE(screen_row(25).find("Not lines enough in the edit field!"), std::string::npos);
}

TEST(InsertEmptyLines, FreesTheShadesOfLinesPushedOff) {
  make_test_pc("SHOW x", [](HostConfig* c) {
    small_field(c, {3});
    c->map[3] = 0;
    c->map[9] = 13;  // the empty last line 10 owns the slot
  });
  ASSERT_EQ(insert_empty_lines(3, 1), 1);
  EXPECT_EQ(text_of(4), "*line 3");
  EXPECT_EQ(state_line(13)[0], 0) << "the slot is free again";
  EXPECT_EQ(state_special_line_of(10), 0);
}
