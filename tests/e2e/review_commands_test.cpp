// End-to-end tests of edge cases of the viewer's L, S and D commands through the headless
// runner: a numbered load of a range beyond a known end, the search over lines the line reader
// refuses as too long, the line edit of a line with nothing shown, and the file the line edit
// writes when a directory has the name with ".EDT" added.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/e2e/run.h"

namespace {
std::string lines_of(int first, int last, const std::string& stem) {
  std::string text;
  for (int i = first; i <= last; i++) text += stem + std::to_string(i) + "\n";
  return text;
}

RunResult show(const std::string& dir, const std::string& name, const std::string& keys,
               std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--data", dir + "/", "--dump", "screen", "--dump", "field",
                                   "--keys", keys};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("SHOW");
  args.push_back(name);
  return run_mirda(args, dir);
}

bool has(const RunResult& r, const std::string& text, const std::string& section) {
  for (const auto& line : r.section(section))
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The field section from edit line 2 on, the opening line's date cut off.
std::vector<std::string> field_below_command(const RunResult& r) {
  std::vector<std::string> out;
  for (const auto& line : r.section("field")) {
    if (line.rfind("1:", 0) == 0) continue;
    out.push_back(line.find("MIRDA 27K EDITOR") != std::string::npos ? line.substr(0, 28) : line);
  }
  return out;
}
}  // namespace

// A numbered load of a range that lies wholly beyond the known end still writes its opening
// and closing lines; when the target holds text, room is asked for those two, never for a
// count below 1 that would let them overwrite the text.
TEST(ReviewLoad, NumberedRangeBeyondAKnownEndAsksRoomForItsFrame) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", lines_of(1, 30, "text line "));
  write_file(dir + "/field.txt", "*\n*busy\n*more\n");
  const std::string closing_shades = "3$" + std::string(78, ' ') + "}";
  struct Case {
    const char* keys;
    const char* question;  // nullptr: none asked
    std::vector<std::string> field;
  } cases[] = {
      {"EL<C-End>50,*<Enter><snap>Y<Enter>", "Insert space for 2 lines (Y/N) ?",
       {"2:*   -  - MIRDA 27K EDITOR ", "2$ {" + std::string(76, ' ') + "}", "3:*", closing_shades,
        "4:*busy", "5:*more"}},
      {"EL<C-End>50,*<Enter><snap>N<Enter>", "Insert space for 2 lines (Y/N) ?",
       {"2:*busy", "3:*more"}},
  };
  for (const auto& c : cases) {
    RunResult r = show(dir, "t.txt", c.keys, {"--field", dir + "/field.txt"});
    EXPECT_TRUE(has(r, c.question, "snap 1")) << c.keys << "\n" << r.out;
    EXPECT_EQ(field_below_command(r), c.field) << c.keys << "\n" << r.out;
    EXPECT_NE(r.out.find("--- exit"), std::string::npos) << c.keys << "\n" << r.out;
  }
}

// The search reads every line as the line reader does: a line the reader refuses as too long
// stops the search with the reader's message, also when the line holds a tab or a carriage
// return; the page stays.
TEST(ReviewSearch, LineTooLongForTheReaderStopsTheSearch) {
  struct Case {
    const char* what;
    std::string line;  // line 30 of the file; "target" stands on line 32
    bool told;         // the too-long message was shown, the page stays; else line 32 is found
  } cases[] = {
      {"3999 characters", std::string(3999, 'x'), true},
      {"a tab and 3998 characters", "\t" + std::string(3998, 'x'), true},
      {"3999 characters and a carriage return", std::string(3999, 'x') + "\r", true},
      {"a carriage return among 3999 characters", "x\r" + std::string(3998, 'x'), true},
      {"a tab and 3997 characters", "\t" + std::string(3997, 'x'), false},
      {"3998 characters and a carriage return", std::string(3998, 'x') + "\r", false},
  };
  for (const auto& c : cases) {
    std::string dir = test_dir();
    write_file(dir + "/t.txt", lines_of(1, 29, "pad ") + c.line + "\nsecond\ntarget here\n" +
                                   lines_of(1, 30, "more "));
    RunResult r = show(dir, "t.txt", "Starget<Enter><snap>x<Enter>");
    // The message scrolls the message area, so the page that stays is looked at by its rows.
    EXPECT_EQ(r.row(3) == "    32 target here", !c.told) << c.what << "\n" << r.out;
    EXPECT_EQ(has(r, "    22 pad 22", "screen"), c.told) << c.what << "\n" << r.out;
    EXPECT_EQ(has(r, "Too long line", "snap 1"), c.told) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("--- exit"), std::string::npos) << c.what << "\n" << r.out;
  }
}

// A line with no characters at or after the shift offers an empty segment: the prompt is
// shown and takes the ENTER that answers it, and the file is not changed.
TEST(ReviewEdit, EmptySegmentStillPrompts) {
  struct Case {
    const char* what;
    std::string text;
    const char* keys;
  } cases[] = {
      {"shifted past a short line", "short\nsecond\n", "<End>D<snap><Enter><snap>x<Enter>"},
      {"an empty first line", "\nsecond\n", "D<snap><Enter><snap>x<Enter>"},
      {"an empty last line", "first\n\n", "d<snap><Enter><snap>x<Enter>"},
      {"shifted past a line with a tab", "a\tb\nsecond\n", "<End>D<snap><Enter><snap>x<Enter>"},
  };
  for (const auto& c : cases) {
    std::string dir = test_dir();
    write_file(dir + "/t.txt", c.text);
    RunResult r = show(dir, "t.txt", c.keys);
    EXPECT_EQ(r.row(25, "snap 1").substr(0, 7), " Edit: ") << c.what << "\n" << r.out;
    // After the answer the viewer goes on, waiting for its next command (the ENTER did not
    // end the viewing).
    EXPECT_FALSE(r.section("snap 2").empty()) << c.what << "\n" << r.out;
    EXPECT_EQ(read_file(dir + "/t.txt"), c.text) << c.what;
    EXPECT_NE(r.out.find("--- exit"), std::string::npos) << c.what << "\n" << r.out;
  }
}

// The line edit writes the file that is shown: a directory named like the name with ".EDT"
// is passed over by the opening, and so by the edit.
TEST(ReviewEdit, WritesTheFileShownNotADirectoryOfTheEdtName) {
  std::string dir = test_dir();
  write_file(dir + "/notes", "first line\nsecond\n");
  ASSERT_EQ(mkdir((dir + "/notes.EDT").c_str(), 0700), 0);
  RunResult r = show(dir, "notes", "DX<Enter><snap><Enter>");
  EXPECT_EQ(read_file(dir + "/notes"), "Xirst line\nsecond\n") << r.out;
  EXPECT_FALSE(has(r, "for writing", "snap 1")) << r.out;
  EXPECT_EQ(r.row(3), "     1 Xirst line") << r.out;
}
