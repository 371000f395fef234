// Unit tests of the slower key during playback against a delay above its limit, and of the
// prompt line's cursor where the field runs over the end of a row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "link/keys.h"
#include "link/link.h"
#include "link/reader.h"
#include "link/screen.h"
#include "link/tutorial.h"
#include "pc/pc.h"
#include "tests/unit/fixture.h"

namespace {
using Keys = std::vector<std::pair<int, int>>;  // (ascii, scan) pairs as the keyboard gives
// Keys without a character carry ascii 0 and are told apart by scan code alone. Ctrl-J has
// character 10, so it can land in the answer as text.
const std::pair<int, int> ENTER{13, 28}, LEFT{0, 75}, RIGHT{0, 77}, HOME{0, 71}, DEL{0, 83},
    INS{0, 82}, CTRL_J{10, 36};

// Scan code 0 goes with each character. Reading through unsigned char keeps bytes above 127 from
// becoming negative ascii values.
Keys text_keys(const std::string& text) {
  Keys keys;
  for (unsigned char c : text) keys.push_back({c, 0});
  return keys;
}

// The left operand is a copy, so appending to it leaves the caller's sequence alone and chains of
// + work.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Reads characters straight from text memory, with row and column counted from 1. Each cell takes
// two bytes and only the first is read: row 6, column 1 is at offset (5 * 80 + 0) * 2 = 800.
std::string cells(int row, int from, int count) {
  std::string s;
  for (int c = from; c < from + count; c++)
    s += static_cast<char>(
        pc_peek8(SCREEN_SEGMENT * 16u + static_cast<uint32_t>(((row - 1) * 80 + c - 1) * 2)));
  return s;
}

std::string tutorial_path() {
  static std::string path;
  if (path.empty()) {
    path = unit_temp_dir() + "/review-keys.tut";
  }
  return path;
}

// Starts a PC on a tutorial file holding these bytes. The file must be closed before tutorial_open
// so that buffered bytes are on disk. A failed ASSERT_NE leaves only this function, not the
// calling test.
void play(const std::string& bytes, int delay) {
  FILE* f = fopen(tutorial_path().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  make_test_pc("", [&](HostConfig* c) {
    c->tutorial_file = tutorial_path();
    c->value[ENTRY_TUTORIAL_MODE] = 2;
    c->value[ENTRY_TUTORIAL_DELAY] = delay;
    c->value[ENTRY_DELAY_UNIT] = 1;
    c->value[ENTRY_TUTORIAL_KEY_DISPLAY] = 0;
  });
  tutorial_open();
}
}  // namespace

TEST(ReviewTutorialControls, SlowerKeyNeverLeavesTheDelayAboveTwenty) {
  struct Case {
    int delay, after;
  } cases[] = {
      {5, 6}, {0, 1}, {19, 20}, {20, 20}, {21, 20}, {25, 20}, {32767, 20}, {-3, -3}, {-25, -25},
  };
  for (const auto& c : cases) {
    play("ab", c.delay);
    // The key is queued before the tutorial is asked for one, so the same call must act on it and
    // still return 'a' from the file.
    type_key('-');
    EXPECT_EQ(tutorial_next_key(), 'a') << c.delay;
    EXPECT_FALSE(dos_input_status()) << c.delay;
    EXPECT_EQ(tutorial_delay, c.after) << "delay " << c.delay;
    // The next case rewrites the same path, so the tutorial is closed first.
    tutorial_close();
  }
}

TEST(ReviewPromptLine, CursorAndEchoesAcrossTheRowEnd) {
  // A message of 75 characters from column 1: field positions 1 to 5 stand at columns 76 to
  // 80 of row 5, positions 6 to 10 at columns 1 to 5 of row 6, the "*" at column 6.
  struct Case {
    const char* name;
    // Text in the field before the first key. With "abcdxfgh", four Rights reach x, e replaces it,
    // Right skips f, Del removes g, and Z is inserted before h: "abcdefZh".
    const char* initial;
    Keys keys;  // at most 15, what the keyboard ring holds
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
  for (const auto& c : cases) {
    make_test_pc("", [](HostConfig* h) { h->value[ENTRY_BREAK_ON_SPACE] = 0; });
    // Everything is queued up front, so each sequence must finish with Enter for prompt_line to
    // return.
    for (auto [ascii, scan] : c.keys) type_key(ascii, scan);
    // Ten field positions plus the terminating zero.
    char text[11];
    snprintf(text, sizeof text, "%s", c.initial);
    set_cursor(5, 1);
    EXPECT_EQ(prompt_line(std::string(75, '-').c_str(), text, 10), 1) << c.name;
    EXPECT_EQ(std::string(text), c.answer) << c.name;
    EXPECT_EQ(cells(5, 76, 5), c.row5) << c.name;
    EXPECT_EQ(cells(6, 1, 6), c.row6) << c.name;
    EXPECT_EQ(cells(6, 7, 1), " ") << c.name << ": nothing beyond the field's end";
    EXPECT_FALSE(dos_input_status()) << c.name;
  }
}
