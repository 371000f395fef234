// The host editor's editing steps on a virtual PC in the test process: typing, insert and
// overtype, deleting, moving the window, and the questions before quitting and saving.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/editor.h"
#include "host/state.h"
#include "link/keys.h"
#include "link/lines.h"
#include "link/link.h"
#include "tests/unit/fixture.h"

namespace {
std::string text_of(int line) {
  std::string s = state_line(line).substr(1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A PC whose field has lines of 21 characters (20 text columns) and the editor on line 3.
std::string start(const std::vector<std::string>& lines) {
  std::string address = make_test_pc("", [&](HostConfig* c) {
    c->value[ENTRY_LINE_LENGTH] = 21;
    c->value[ENTRY_TEXT_COLUMNS] = 20;
    c->value[ENTRY_WINDOW_COLUMNS] = 10;
    for (const std::string& l : lines) c->field.push_back("*" + l);
  });
  break_on_space = 0;
  editor_reset(address.c_str());
  return address;
}

void keys(const std::vector<int>& codes) {
  for (int k : codes) editor_key(k);
}

TEST(Editor, TypingDeletingAndInsertTable) {
  const int RUBOUT = KEY_BACKSPACE;
  const struct {
    const char* line;
    int column;
    std::vector<int> keys;
    const char* want;
    int want_column;
  } rows[] = {
      {"abcdef", 3, {'X', 'Y'}, "abXYef", 5},                        // overtype
      {"abcdef", 3, {KEY_INS, 'X', 'Y'}, "abXYcdef", 5},             // insert
      {"abcdef", 3, {KEY_DEL}, "abdef", 3},                          // Del at the cursor
      {"abcdef", 3, {RUBOUT}, "acdef", 2},                           // Backspace before it
      {"abcdef", 1, {RUBOUT}, "abcdef", 1},                          // Backspace at column 1
      {"abcdef", 3, {KEY_ERASE}, "ab", 3},                           // Ctrl-End erases to the end
      {"abcdefghijklmnopqrst", 5, {KEY_INS, 'X'}, "abcdefghijklmnopqrst", 5},  // full: refused
      {"abcdefghijklmnopqrst", 20, {'X', 'Y'}, "abcdefghijklmnopqrsY", 20},  // stays at the end
      {"ab", 1, {KEY_END, 'c'}, "abc", 4},                           // End: after the text
      {"abcdef", 6, {KEY_HOME, 'Z'}, "Zbcdef", 2},
      {"abcdef", 1, {KEY_TAB, 'T'}, "abcdef  T", 10},
      {"abcdef", 1, {KEY_ESC, KEY_HELP, KEY_F6, 'q'}, "qbcdef", 2},  // special codes type nothing
  };
  for (const auto& row : rows) {
    start({"", "", row.line});
    keys({KEY_DOWN, KEY_DOWN});
    for (int c = 1; c < row.column; c++) editor_key(KEY_RIGHT);
    keys(row.keys);
    EXPECT_EQ(text_of(3), row.want) << "line \"" << row.line << "\" from column " << row.column;
    EXPECT_EQ(first_column + cursor_column - 1, row.want_column) << "line \"" << row.line << "\"";
  }
}

TEST(Editor, ShadesMoveWithTheTextOnInsertAndDelete) {
  std::string address = make_test_pc("", [](HostConfig* c) {
    c->field = {"*abcdef"};
    c->slots = {" 123456"};
    c->map = {static_cast<uint16_t>(c->value[ENTRY_EDIT_LINES] + 1)};
  });
  break_on_space = 0;
  editor_reset(address.c_str());
  keys({KEY_RIGHT, KEY_INS, 'X'});
  EXPECT_EQ(state_line(1).substr(0, 8), "*aXbcdef");
  EXPECT_EQ(state_line(state_special_line_of(1)).substr(0, 8), " 1 23456");
  keys({KEY_LEFT, KEY_DEL, KEY_DEL});
  EXPECT_EQ(state_line(1).substr(0, 6), "*acdef");
  EXPECT_EQ(state_line(state_special_line_of(1)).substr(0, 6), " 13456");
}

TEST(Editor, WindowFollowsTheCursorAndStopsAtTheFieldsEnd) {
  start({});
  field_lines = 60;
  for (int i = 0; i < window_rows; i++) editor_key(KEY_DOWN);
  EXPECT_EQ(first_line, 2) << "moving below the last row scrolls by one";
  EXPECT_EQ(cursor_row, window_rows);
  for (int i = 0; i < 10; i++) editor_key(KEY_PGDN);
  EXPECT_EQ(first_line + cursor_row - 1, 60) << "the cursor stops at field_lines";
  EXPECT_EQ(first_line, 60 - window_rows + 1);
  for (int i = 0; i < 10; i++) editor_key(KEY_PGUP);
  EXPECT_EQ(first_line, 1);
  EXPECT_EQ(cursor_row, 1);
  for (int i = 0; i < 15; i++) editor_key(KEY_RIGHT);
  EXPECT_EQ(first_column + cursor_column - 1, 16);
  EXPECT_EQ(first_column, 16 - window_columns + 1) << "the window shifts sideways";
}

TEST(Editor, QuitAsksOnlyWhenTheFieldChanged) {
  start({"text"});
  EXPECT_EQ(editor_key(EDITOR_QUIT_KEY), 0) << "nothing changed: ends at once";
  editor_key('x');
  ASSERT_TRUE(editor_modified());
  type_key(27, 1);  // Esc: go on editing
  EXPECT_EQ(editor_key(EDITOR_QUIT_KEY), 1);
  EXPECT_EQ(text_of(1), "xext");
  type_key('n', 49);
  EXPECT_EQ(editor_key(EDITOR_QUIT_ALIAS), 0) << "N: end without saving";
}

TEST(Editor, SaveAsksForANameAndReopenable) {
  start({"one", "two"});
  editor_key('1');
  char data[256];
  far_text(data_path, data, sizeof data);
  std::string path = std::string(data) + "s1.edt";
  remove(path.c_str());
  for (char c : std::string("s1.edt")) type_key(c);
  type_key(13, 28);
  editor_key(EDITOR_SAVE_KEY);
  EXPECT_FALSE(editor_modified()) << editor_message();
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str().substr(0, 20), "MIRDA27ED 21 2 0 S0 ");
  EXPECT_EQ(bytes.str().substr(21, 21), "*1ne                 ");
  // A second save goes to the same file without asking; quitting then needs no answer.
  editor_key('2');
  editor_key(EDITOR_SAVE_ALIAS);
  EXPECT_FALSE(editor_modified());
  EXPECT_EQ(editor_key(EDITOR_QUIT_KEY), 0);
}

TEST(Editor, RunOfALineWithoutAProgramSaysSo) {
  start({"NOSUCHPROGRAM a b"});
  editor_key(EDITOR_RUN_KEY);
  EXPECT_NE(std::string(editor_message()).find("There is no program nosuchprogram"), std::string::npos)
      << editor_message();
  start({"   "});
  editor_key(EDITOR_RUN_KEY);
  EXPECT_NE(std::string(editor_message()).find("no command"), std::string::npos) << editor_message();
}
}  // namespace

// F1 asks the help program for the host's own topic of the system's help file; the help
// program draws it over the window (the editor redraws afterwards), and a system directory
// without it says so.
TEST(Editor, HelpKeyShowsTheHostsTopic) {
  start({"text"});
  editor_key(EDITOR_HELP_KEY);
  EXPECT_NE(std::string(editor_message()).find("There is no help program"), std::string::npos) << editor_message();
  EXPECT_EQ(text_of(1), "text");

  std::string address = make_test_pc("", [](HostConfig* c) {
    c->system_path = std::string(MIRDA_BIN_DIR) + "/";
    c->field = {"*text"};
  });
  break_on_space = 0;
  editor_reset(address.c_str());
  type_key(27, 1);  // Esc ends the help
  editor_key(EDITOR_HELP_KEY);
  EXPECT_STREQ(editor_message(), "");
  char request[256];
  far_text(help_request, request, sizeof request);
  EXPECT_EQ(std::string(request), std::string("MIRDAKEYS>") + MIRDA_BIN_DIR + "/Q\\HLPT");
  EXPECT_EQ(screen_row(2).rfind("mirda - the host editor", 0), 0u) << screen_row(2);
  EXPECT_EQ(text_of(1), "text");
  EXPECT_FALSE(editor_modified());
}
