// A randomised screen test of the viewer: random text files (line ends LF or CR LF, tabs,
// empty and long lines, with or without a final line feed) are paged, scrolled and shifted
// with random keys, and every page row on the final screen must show the line its number
// names, from the column the shifts reached.  The seeds are fixed, so every run is the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/run.h"

namespace {
constexpr int WINDOW_COLUMNS = 72;
constexpr int ROW_CHARACTERS = WINDOW_COLUMNS + 1;  // characters of a line a page row shows

struct Sample {
  std::string bytes;               // the file
  std::vector<std::string> lines;  // its lines as the viewer shows them, tabs expanded
};

std::string expand(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      do out += ' ';
      while (out.size() % 8 != 0);
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

Sample make_sample(std::mt19937* random) {
  auto pick = [&](int n) { return static_cast<int>((*random)() % static_cast<unsigned>(n)); };
  Sample s;
  int count = pick(60);
  bool crlf = pick(2) == 0;
  for (int i = 0; i < count; i++) {
    std::string line;
    int length = pick(4) == 0 ? pick(300) : pick(40);
    for (int k = 0; k < length; k++) {
      int kind = pick(20);
      char c = static_cast<char>('!' + pick(94));
      line += kind == 0 ? '\t' : c == '*' ? '+' : c;  // '*' marks the host's own rows
      if (kind == 1) line += ' ';
    }
    s.bytes += line;
    s.lines.push_back(expand(line));
    if (i + 1 < count || pick(2) == 0) s.bytes += crlf ? "\r\n" : "\n";
  }
  return s;
}

std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

TEST(ViewerProperty, EveryPageRowShowsTheLineItsNumberNames) {
  std::string dir = test_dir();
  const char* keys[] = {"N", "P", "E", "<PgDn>", "<PgUp>", "<Up>", "<Down>", "<Down>",
                        "<Right>", "<Left>", "<End>", "<Home>"};
  for (unsigned seed = 1; seed <= 40; seed++) {
    std::mt19937 random(seed);
    Sample sample = make_sample(&random);
    write_file(dir + "/sample.txt", sample.bytes);
    std::string script;
    int shift = 0, presses = static_cast<int>(random() % 12);
    for (int i = 0; i < presses; i++) {
      const char* key = keys[random() % (sizeof keys / sizeof keys[0])];
      script += key;
      std::string k = key;
      if (k == "<Right>") shift++;
      if (k == "<Left>" && shift > 0) shift--;
      if (k == "<End>") shift += ROW_CHARACTERS;
      if (k == "<Home>" && shift > 0) shift = shift > ROW_CHARACTERS ? shift - ROW_CHARACTERS : 0;
    }
    script += "<snap><Enter>";
    std::string start = std::to_string(1 + random() % 70);
    RunResult r = run_mirda({"--set", "cursor_row=" + std::to_string(1 + random() % 23), "--keys",
                             script, "SHOW", "sample.txt", start},
                            dir);
    ASSERT_EQ(r.status, 0) << "seed " << seed << "\n" << r.err;
    std::vector<std::string> screen = r.section("snap 1");
    for (auto& text : screen) text.resize(std::max<size_t>(text.size(), 8), ' ');  // trimmed rows
    ASSERT_GE(screen.size(), 24u) << "seed " << seed << "\n" << r.out;
    for (size_t row = 1; row < 24; row++) {
      const std::string& text = screen[row];
      // A page row: the number right-aligned in six columns and a blank.
      if (text.size() < 7 || text[6] != ' ' || text[5] < '0' || text[5] > '9') continue;
      if (text.size() > 7 && text[7] == '*') continue;  // an edit line of the host's window
      int number = std::stoi(text.substr(0, 6));
      ASSERT_GE(number, 1) << "seed " << seed << " row " << row + 1;
      ASSERT_LE(static_cast<size_t>(number), sample.lines.size())
          << "seed " << seed << " row " << row + 1 << ": " << text;
      const std::string& line = sample.lines[static_cast<size_t>(number) - 1];
      std::string shown = static_cast<size_t>(shift) < line.size() ? line.substr(static_cast<size_t>(shift), ROW_CHARACTERS) : "";
      EXPECT_EQ(trim(text.substr(7)), trim(shown))
          << "seed " << seed << " row " << row + 1 << " line " << number << " keys " << script;
    }
    // Rows of the page are consecutive lines.
    int previous = -1;
    for (size_t row = 1; row < 24; row++) {
      const std::string& text = screen[row];
      if (text.size() < 7 || text[6] != ' ' || text[5] < '0' || text[5] > '9' ||
          (text.size() > 7 && text[7] == '*'))
        continue;
      int number = std::stoi(text.substr(0, 6));
      if (previous >= 0) {
        EXPECT_EQ(number, previous + 1) << "seed " << seed << " keys " << script << "\n" << r.out;
      }
      previous = number;
    }
  }
}

// Random bytes of every value, in lines of every length (some beyond the line limit), with the
// viewer's commands typed at it: it must end cleanly when asked, whatever it met on the way
// (the text check's warning, the long-line message, saved-field headers that lie).
TEST(ViewerProperty, AnyBytesEndCleanly) {
  std::string dir = test_dir();
  const char* scripts[] = {
      "xxE<Enter>x<Enter>x<Enter>",
      "N<Down><Down><End><Up>P<Enter>x<Enter>x<Enter>",
      "S\x01z<Enter>xx<Enter>x<Enter>x<Enter>",
      "L<Enter>x<Enter>y<Enter>x<Enter>",
      "C<Enter>copy.txt<Enter>xx<Enter>x<Enter>",
  };
  for (unsigned seed = 1; seed <= 30; seed++) {
    std::mt19937 random(seed);
    std::string bytes;
    if (seed % 5 == 0) bytes = "MIRDA27ED " + std::to_string(random() % 300) + " " +
                               std::to_string(static_cast<int>(random() % 50) - 5) + " 0 S" +
                               std::to_string(random() % 9) + " ";
    int lines = static_cast<int>(random() % 40);
    for (int i = 0; i < lines; i++) {
      int length = random() % 6 == 0 ? static_cast<int>(random() % 5000) : static_cast<int>(random() % 100);
      for (int k = 0; k < length; k++) bytes += static_cast<char>(random() % 256);
      bytes += '\n';
    }
    write_file(dir + "/bytes.bin", bytes);
    std::string script = scripts[seed % (sizeof scripts / sizeof scripts[0])];
    for (int i = 0; i < 12; i++) script += "<Enter>";
    RunResult r = run_mirda({"--keys", script, "SHOW", "bytes.bin"}, dir);
    EXPECT_NE(r.out.find("--- exit 0"), std::string::npos)
        << "seed " << seed << " status " << r.status << "\n" << r.err << r.out;
  }
}
