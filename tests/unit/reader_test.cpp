// Unit tests of the prompt line editor: key sequences typed ahead and the answers they give,
// with the field as it stands on the screen afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "link/keys.h"
#include "link/link.h"
#include "link/reader.h"
#include "link/screen.h"
#include "pc/pc.h"
#include "tests/unit/fixture.h"

namespace {
using Keys = std::vector<std::pair<int, int>>;  // (ascii, scan) pairs as the keyboard gives
// Keys without a character have ASCII 0 and are told apart by their scan code alone; Enter,
// Backspace, Esc and Ctrl-J carry an ASCII code as well.
const std::pair<int, int> ENTER{13, 28}, BACKSPACE{8, 14}, LEFT{0, 75}, RIGHT{0, 77},
    HOME{0, 71}, DEL{0, 83}, INS{0, 82}, CTRL_END{0, 117}, ESC{27, 1}, END{0, 79},
    UP{0, 72}, F9{0, 67}, CTRL_J{10, 36};

// The loop reads unsigned char so that bytes from 128 up stay 128 to 255 instead of turning
// negative as int. Typed text gets scan code 0.
Keys text_keys(const std::string& text) {
  Keys keys;
  for (unsigned char c : text) keys.push_back({c, 0});
  return keys;
}

// Joins key lists so that the tables read in typing order. A single key has to be wrapped as
// Keys{ENTER}, since a pair does not convert to a vector by itself. The left list is taken by
// value, so the caller's list stays as it was.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The screen cells of row `row` from column `from`, `count` characters, as raw bytes.
std::string cells(int row, int from, int count) {
  std::string s;
  // Rows and columns count from 1, and a cell takes two bytes with the character first. Row 5,
  // column 6 is cell 4 * 80 + 5 = 325, at offset 650. A count that passes column 80 goes on into
  // the next row.
  for (int c = from; c < from + count; c++)
    s += static_cast<char>(pc_peek8(SCREEN_SEGMENT * 16u + static_cast<uint32_t>(((row - 1) * 80 + c - 1) * 2)));
  return s;
}
}  // namespace

// Each case queues its keys, runs prompt_line once on row 5 and then checks the result, the
// answer, the screen cells, the bells and that no key is left over.
TEST(PromptLine, EditingTable) {
  struct Case {
    const char* name;
    std::string initial;
    // The field's width and also the longest answer: "abcdefgh" in a field of 4 comes back as
    // "abcd".
    int length;
    Keys keys;
    // 1 when Enter ended the input, 2 when Backspace gave it up.
    int result;
    // Blanks at the end are cut and inner ones stay. After Backspace this is the initial text,
    // although the screen still shows what was typed: "keep" with "xy" typed answers "keep" over a
    // field of "xyep".
    std::string answer;
    // It has length + 1 characters, padded with blanks: "abc" in a field of 6 is "abc", three
    // blanks and the star.
    std::string field;  // the field on the screen afterwards, with its "*"
    int bells;
  } cases[] = {
      {"typed text", "", 6, text_keys("abc") + Keys{ENTER}, 1, "abc", "abc   *", 0},
      {"initial text kept", "hello", 6, {ENTER}, 1, "hello", "hello *", 0},
      {"Backspace abandons", "keep", 6, text_keys("xy") + Keys{BACKSPACE}, 2, "keep", "xyep  *", 0},
      {"Esc is typed as 128", "", 4, Keys{ESC} + Keys{ENTER}, 1, "\x80", "\x80   *", 0},
      {"End and Up are characters", "", 4, Keys{END, UP, ENTER}, 1, "\xBA\x1E", "\xBA\x1E  *", 0},
      {"typing in the last position replaces it", "", 3, text_keys("abcd") + Keys{ENTER}, 1,
       "abd", "abd*", 0},
      {"Right stops at the last position", "abc", 3, Keys{RIGHT, RIGHT, RIGHT, RIGHT} +
       text_keys("X") + Keys{ENTER}, 1, "abX", "abX*", 0},
      {"Left stops at the first", "abc", 5, Keys{LEFT, LEFT} + text_keys("X") + Keys{ENTER}, 1,
       "Xbc", "Xbc  *", 0},
      {"Home", "abc", 5, Keys{RIGHT, RIGHT, HOME} + text_keys("X") + Keys{ENTER}, 1, "Xbc",
       "Xbc  *", 0},
      {"Del closes the gap", "abcd", 6, Keys{RIGHT, DEL, ENTER}, 1, "acd", "acd   *", 0},
      {"Del at the last position", "abc", 3, Keys{RIGHT, RIGHT, DEL, ENTER}, 1, "ab", "ab *", 0},
      {"Ins opens a gap", "abc", 5, Keys{RIGHT, INS} + text_keys("X") + Keys{ENTER}, 1, "aXbc",
       "aXbc *", 0},
      {"F9 is Ins too", "abc", 5, Keys{F9, ENTER}, 1, " abc", " abc *", 0},
      {"Ins with a full field rings", "abc", 3, Keys{INS, ENTER}, 1, "abc", "abc*", 1},
      {"Ctrl-End erases to the end", "abcdef", 6, Keys{RIGHT, RIGHT, CTRL_END, ENTER}, 1, "ab",
       "ab    *", 0},
      {"Ctrl-End then typing", "abcdef", 6, Keys{RIGHT, CTRL_END} + text_keys("Z") + Keys{ENTER},
       1, "aZ", "aZ    *", 0},
      {"all blank gives an empty answer", "   ", 4, {ENTER}, 1, "", "    *", 0},
      {"inner blanks stay", "", 6, text_keys("a b") + Keys{ENTER}, 1, "a b", "a b   *", 0},
      {"initial text longer than the field", "abcdefgh", 4, {ENTER}, 1, "abcd", "abcd*", 0},
      {"Ctrl-J is stored on this row", "", 3, Keys{CTRL_J} + text_keys("q") + Keys{ENTER}, 1,
       "\nq", "\nq *", 0},
  };
  for (const auto& c : cases) {
    // Keys are typed ahead here, so the message printer's space-bar check must be off.
    make_test_pc("", [](HostConfig* h) { h->value[ENTRY_BREAK_ON_SPACE] = 0; });
    for (auto [ascii, scan] : c.keys) type_key(ascii, scan);
    // Larger than any field in the table, so an initial text longer than its field arrives uncut
    // and the shortening is prompt_line's own work.
    char text[300];
    snprintf(text, sizeof text, "%s", c.initial.c_str());
    // The message "Ask? " fills columns 1 to 5, which puts the field's first position at column 6.
    set_cursor(5, 1);
    // Taken before the call, as the check below counts only the bells that prompt_line adds.
    uint32_t bells = pc_control()->bell_count;
    int result = prompt_line("Ask? ", text, c.length);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(std::string(text), c.answer) << c.name;
    EXPECT_EQ(cells(5, 1, 5), "Ask? ") << c.name;
    EXPECT_EQ(cells(5, 6, c.length + 1), c.field) << c.name;
    EXPECT_EQ(cells(6, 1, 1), " ") << c.name << ": nothing spilled to the next row";
    EXPECT_EQ(static_cast<int>(pc_control()->bell_count - bells), c.bells) << c.name;
    // A key still waiting would mean that the prompt ended before its last key.
    EXPECT_FALSE(dos_input_status()) << c.name;
  }
}

TEST(PromptLine, CursorStaysOnTheField) {
  make_test_pc();
  // Field of 3 at columns 3 to 5 after the message "> ".
  Keys keys = {{'a', 0}, {'b', 0}, {'c', 0}, {'d', 0}, LEFT, HOME, RIGHT, ENTER};
  for (auto [ascii, scan] : keys) type_key(ascii, scan);
  // Three characters and the closing zero, exactly what a field of 3 needs.
  char text[4] = "";
  set_cursor(5, 1);
  EXPECT_EQ(prompt_line("> ", text, 3), 1);
  // The "d" replaces the "c", because typing in the last position does not move the cursor on.
  EXPECT_STREQ(text, "abd");
  int row, column;
  get_cursor(&row, &column);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(column, 4);  // Home, then Right: position 2
}

TEST(PromptLine, LongFieldIsShownWhole) {
  // The setting is 72, yet the star is expected where rows of 80 put it: the field's layout must
  // not follow this value.
  make_test_pc("", [](HostConfig* c) { c->value[ENTRY_WINDOW_COLUMNS] = 72; });
  type_key(13);
  std::string initial(255, 'x');
  char text[256];
  snprintf(text, sizeof text, "%s", initial.c_str());
  set_cursor(2, 1);
  EXPECT_EQ(prompt_line("A long question? ", text, 255), 1);
  EXPECT_EQ(std::string(text), initial);
  // 17 + 255 + 1 characters over rows of 80 from row 2: the "*" stands on row 5.
  EXPECT_EQ(cells(5, 33, 1), "*");
}

TEST(PromptLine, EditingAcrossTheRowEnd) {
  make_test_pc();
  // The field of 10 starts at column 76: positions 6 to 10 stand on the next row.
  Keys keys = Keys{HOME} + text_keys("abcdefg") + Keys{LEFT, LEFT, LEFT, DEL, HOME, INS, ENTER};
  for (auto [ascii, scan] : keys) type_key(ascii, scan);
  char text[11] = "";
  set_cursor(5, 1);
  EXPECT_EQ(prompt_line(std::string(75, '-').c_str(), text, 10), 1);
  // After "abcdefg" the cursor is on position 8. Three Lefts bring it to the "e" at position 5,
  // Del leaves "abcdfg", and Home with Ins puts a blank in front.
  EXPECT_STREQ(text, " abcdfg");
  // Both shifts cross the row end: Del pulls the "f" from row 6 up to column 80, and Ins pushes it
  // down again.
  EXPECT_EQ(cells(5, 76, 5), " abcd");
  EXPECT_EQ(cells(6, 1, 6), "fg   *");
}

TEST(PromptLine, CursorAndEchoesAcrossTheRowEnd) {
  // A message of 75 characters from column 1: field positions 1 to 5 stand at columns 76 to
  // 80 of row 5, positions 6 to 10 at columns 1 to 5 of row 6, the "*" at column 6.
  struct Case {
    const char* name;
    const char* initial;
    Keys keys;  // at most 15, what the keyboard ring holds
    // In the first case "abcde" leaves the cursor on position 6, Right moves it to 7, and "X"
    // lands there; the skipped position stays a blank inside the answer, "abcde X".
    std::string answer;
    std::string row5, row6;  // columns 76 to 80 of row 5, 1 to 6 of row 6
  } cases[] = {
      {"Right after typing into the row's last column", "", text_keys("abcde") + Keys{RIGHT} +
       text_keys("X") + Keys{ENTER}, "abcde X", "abcde", " X   *"},
      {"two Rights after it", "", text_keys("abcde") + Keys{RIGHT, RIGHT} + text_keys("X") +
       Keys{ENTER}, "abcde  X", "abcde", "  X  *"},
      {"Right, then Left back", "", text_keys("abcde") + Keys{RIGHT, LEFT} + text_keys("X") +
       Keys{ENTER}, "abcdeX", "abcde", "X    *"},
      {"Right, Del and Ins on the next row", "abcdxfgh", Keys{RIGHT, RIGHT, RIGHT, RIGHT} +
       text_keys("e") + Keys{RIGHT, DEL, INS} + text_keys("Z") + Keys{ENTER}, "abcdefZh",
       "abcde", "fZh  *"},
      {"Ctrl-J typed into the first position of the next row", "", text_keys("abcde") +
       Keys{CTRL_J} + text_keys("f") + Keys{ENTER}, "abcde\nf", "abcde", "\nf   *"},
      {"Ctrl-J, then Home and a character", "", text_keys("abcde") + Keys{CTRL_J} +
       text_keys("f") + Keys{HOME} + text_keys("A") + Keys{ENTER}, "Abcde\nf", "Abcde",
       "\nf   *"},
  };
  // In the fourth case four Rights reach the "x" at position 5, "e" replaces it, and Right goes on
  // to the "g" at position 7. Del removes the "g", Ins opens a gap before the "h", and "Z" fills
  // it.
  for (const auto& c : cases) {
    make_test_pc("", [](HostConfig* h) { h->value[ENTRY_BREAK_ON_SPACE] = 0; });
    for (auto [ascii, scan] : c.keys) type_key(ascii, scan);
    char text[11];
    snprintf(text, sizeof text, "%s", c.initial);
    set_cursor(5, 1);
    EXPECT_EQ(prompt_line(std::string(75, '-').c_str(), text, 10), 1) << c.name;
    EXPECT_EQ(std::string(text), c.answer) << c.name;
    EXPECT_EQ(cells(5, 76, 5), c.row5) << c.name;
    // Ctrl-J must show as a cell of its own holding byte 10, with the next character right beside
    // it and not a row lower.
    EXPECT_EQ(cells(6, 1, 6), c.row6) << c.name;
    EXPECT_EQ(cells(6, 7, 1), " ") << c.name << ": nothing beyond the field's end";
    EXPECT_FALSE(dos_input_status()) << c.name;
  }
}

// With length 0 the typed "a" has no place to go, and Enter still ends the prompt with 1.
TEST(PromptLine, FieldWithoutRoom) {
  make_test_pc();
  type_key('a');
  type_key(13);
  // One byte holds only the closing zero; starting it as 'q' proves that prompt_line writes that
  // zero itself.
  char text[1] = {'q'};
  set_cursor(5, 1);
  EXPECT_EQ(prompt_line("? ", text, 0), 1);
  EXPECT_EQ(text[0], 0);
}

TEST(KeyReader, PlainModeReadsTheKeyboard) {
  make_test_pc();
  // ASCII 0 with scan code 79 is the End key, so the result must come from the scan code.
  type_key(0, 79);
  EXPECT_EQ(read_key(""), KEY_END);
}
