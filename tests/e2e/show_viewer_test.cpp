// End-to-end tests of the viewer through the headless runner: opening and name completion,
// line ends, long lines, the text check, saved edit-field files, the edit field, paging,
// line scroll, sideways shift, geometry, stopping a scan, large files and the index file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/e2e/run.h"

namespace {
constexpr int FIRST_PAGE_ROW = 3;   // the default cursor row 1: page below the command line
constexpr int LAST_PAGE_ROW = 24;
constexpr int PAGE = 22;

// Numbered lines "line 1" .. "line n", each ended by a line feed.
std::string numbered(int n) {
  std::string text;
  for (int i = 1; i <= n; i++) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Runs SHOW with `words` in data directory `dir` with the keys and extra options.
RunResult show(const std::string& dir, const std::vector<std::string>& words,
               const std::string& keys, std::vector<std::string> options = {}) {
  std::vector<std::string> args = {"--data", dir + "/", "--keys", keys, "--dump", "all"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("SHOW");
  args.insert(args.end(), words.begin(), words.end());
  return run_mirda(args, dir);
}

// The line numbers of the page rows of a screen (0 for a row without a number).
std::vector<long> page_numbers(const RunResult& r, const std::string& section = "screen",
                               int first = FIRST_PAGE_ROW, int last = LAST_PAGE_ROW) {
  std::vector<long> numbers;
  for (int row = first; row <= last; row++) {
    std::string text = r.row(row, section);
    long n = 0;
    if (sscanf(text.c_str(), "%ld", &n) != 1) n = 0;
    numbers.push_back(n);
  }
  return numbers;
}

// The numbers `from` .. `to`, padded with 0 to `rows` rows.
std::vector<long> range(long from, long to, int rows = PAGE) {
  std::vector<long> v;
  for (long n = from; n <= to; n++) v.push_back(n);
  while (static_cast<int>(v.size()) < rows) v.push_back(0);
  return v;
}

// The text shown in a page row: what follows the number and its blank.
std::string row_text(const RunResult& r, int row, const std::string& section = "screen") {
  std::string text = r.row(row, section);
  return text.size() > 7 ? text.substr(7) : "";
}
// How often `text` stands in everything the runner printed.
int count_of(const RunResult& r, const std::string& text) {
  int n = 0;
  for (size_t at = r.out.find(text); at != std::string::npos; at = r.out.find(text, at + 1)) n++;
  return n;
}
}  // namespace

TEST(ShowOpen, NameCompletion) {
  std::string dir = test_dir(), dot = test_dir(), other = test_dir();
  write_file(dir + "/NOTES.EDT", "from NOTES.EDT\n");
  write_file(dir + "/NOTES", "from NOTES\n");
  write_file(dir + "/ONLY", "from ONLY\n");
  write_file(dir + "/A.TXT", "from A.TXT\n");
  write_file(dir + "/A.TXT.EDT", "from A.TXT.EDT\n");
  write_file(dot + "/.hidden", "from the dot directory\n");
  write_file(dir + "/.hidden", "from the data directory\n");
  write_file(dir + "/d:colon", "from the current directory\n");
  write_file(other + "/abs", "from an absolute name\n");
  struct Case {
    std::string name, first_row;
  } cases[] = {
      {"NOTES", "from NOTES.EDT"},
      {"ONLY", "from ONLY"},
      {"A.TXT", "from A.TXT"},
      {".hidden", "from the dot directory"},
      {"d:colon", "from the current directory"},
      {other + "/abs", "from an absolute name"},
  };
  for (const auto& c : cases) {
    // The current directory is the dot directory, so a name given a prefix by mistake fails.
    RunResult r = run_mirda({"--data", dir + "/", "--dot", dot + "/", "--keys", "<Enter>",
                             "--dump", "screen", "SHOW", c.name},
                            c.name == "d:colon" ? dir : dot);
    EXPECT_EQ(row_text(r, FIRST_PAGE_ROW), c.first_row) << c.name << "\n" << r.out << r.err;
  }
}

TEST(ShowOpen, LongDirectoryAndNameAreNotCut) {
  std::string dir = test_dir() + "/" + std::string(70, 'd');
  mkdir(dir.c_str(), 0700);
  std::string name(120, 'n');
  write_file(dir + "/" + name, "from a long name\n");
  write_file(dir + "/" + name.substr(0, 63), "from a cut name\n");
  RunResult r = show(dir, {}, "<Enter>", {"--default-file", name});
  EXPECT_EQ(row_text(r, FIRST_PAGE_ROW), "from a long name") << r.out << r.err;
}

TEST(ShowOpen, MissingFileIsToldAndEndsTheViewing) {
  std::string dir = test_dir();
  RunResult r = show(dir, {"MISSING"}, "x");
  EXPECT_TRUE(screen_has(r, "Text file " + dir + "/MISSING not found!")) << r.out;
  EXPECT_TRUE(screen_has(r, "Press any key!")) << r.out;
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
}

TEST(ShowOpen, NamesThatAreNoRegularFileAreTold) {
  std::string dir = test_dir();
  mkdir((dir + "/sub.d").c_str(), 0700);
  ASSERT_EQ(mkfifo((dir + "/pipe.d").c_str(), 0600), 0);
  struct Case {
    std::string word, message;
  } cases[] = {
      {"sub.d", "Text file " + dir + "/sub.d is a directory!"},
      {"pipe.d", "Text file " + dir + "/pipe.d is not a regular file!"},
      {"/dev/zero", "Text file /dev/zero is not a regular file!"},
  };
  for (const auto& c : cases) {
    // An open that waits for a writer of the FIFO is freed after a while, so that the fault
    // shows as a failure, not as a test that never ends.
    FifoWatch watch(dir + "/pipe.d");
    RunResult r = show(dir, {c.word}, "x");
    EXPECT_FALSE(watch.freed()) << c.word << ": the open waited for a writer";
    EXPECT_TRUE(screen_has(r, c.message)) << c.word << "\n" << r.out;
    EXPECT_TRUE(screen_has(r, "Press any key!")) << c.word << "\n" << r.out;
    EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << c.word << "\n" << r.out;
  }
}

TEST(ShowOpen, OneWordShowsTheDefaultFile) {
  std::string dir = test_dir();
  write_file(dir + "/README", "the default file\n");
  RunResult r = show(dir, {}, "<Enter>");
  EXPECT_EQ(row_text(r, FIRST_PAGE_ROW), "the default file") << r.out;
}

TEST(ShowRead, LineEnds) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> rows;  // texts of the numbered rows, in order
  } cases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"no final line feed", "a\nb", {"a", "b"}},
      {"empty file", "", {}},
      {"empty lines", "a\n\n\n", {"a", "", ""}},
      {"carriage return alone at the end", "a\nx\r", {"a", "x"}},
      {"tab", "\tx\nab\tc\n", {"        x", "ab      c"}},
  };
  for (const auto& c : cases) {
    std::string dir = test_dir();
    write_file(dir + "/f.txt", c.content);
    // Shown from line 1, then the last page, which counts the lines again.
    for (const char* keys : {"<Enter>", "E<Enter>"}) {
      RunResult r = show(dir, {"f.txt"}, keys);
      std::vector<long> expected = range(1, static_cast<long>(c.rows.size()));
      EXPECT_EQ(page_numbers(r), expected) << c.what << " keys " << keys << "\n" << r.out;
      for (size_t i = 0; i < c.rows.size(); i++)
        EXPECT_EQ(row_text(r, FIRST_PAGE_ROW + static_cast<int>(i)), c.rows[i])
            << c.what << " row " << i + 1;
    }
    // Started beyond the end: the scan meets the end, the page stays empty.
    RunResult beyond = show(dir, {"f.txt", "100"}, "<Enter>");
    EXPECT_EQ(page_numbers(beyond), range(1, 0)) << c.what << "\n" << beyond.out;
    // After that the last page shows the whole file again.
    RunResult back = show(dir, {"f.txt", "100"}, "E<Enter>");
    EXPECT_EQ(page_numbers(back), range(1, static_cast<long>(c.rows.size()))) << c.what;
  }
}

TEST(ShowRead, LongLines) {
  struct Case {
    const char* what;
    std::string content;
    std::string start;
    bool refused;
  } cases[] = {
      {"3998 characters", std::string(3998, 'x') + "\nnext\n", "1", false},
      {"3998 characters and CR LF", std::string(3998, 'x') + "\r\nnext\n", "1", false},
      {"3999 characters", std::string(3999, 'x') + "\nnext\n", "1", true},
      {"scan over 3999 characters", std::string(3999, 'x') + "\nnext\n", "2", false},
      {"scan over 4000 characters", std::string(4000, 'x') + "\nnext\n", "2", true},
  };
  for (const auto& c : cases) {
    std::string dir = test_dir();
    write_file(dir + "/long.txt", c.content);
    RunResult r = show(dir, {"long.txt", c.start}, "x<Enter>");
    EXPECT_EQ(screen_has(r, "Too long line (more than 3999 characters)!"), c.refused)
        << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << c.what << "\n" << r.out;
    if (!c.refused && c.start == std::string("1")) {
      EXPECT_EQ(row_text(r, FIRST_PAGE_ROW), std::string(73, 'x')) << c.what;
      EXPECT_EQ(row_text(r, FIRST_PAGE_ROW + 1), "next") << c.what;
    }
  }
}

// The README's design limit names the longest line the viewer shows: a line that long is
// shown, one more character is refused.
TEST(ShowRead, TheLongestLineTheReadmeNamesIsShown) {
  std::string readme = read_file(bin_dir() + "/Q/README.md");
  const std::string mark = "**Lines of at most ";
  size_t at = readme.find(mark);
  ASSERT_NE(at, std::string::npos) << "no line limit in the README";
  int longest = atoi(readme.c_str() + at + mark.size());
  ASSERT_GT(longest, 0);
  for (int length : {longest, longest + 1}) {
    std::string dir = test_dir();
    write_file(dir + "/long.txt", std::string(static_cast<size_t>(length), 'x') + "\nnext\n");
    RunResult r = show(dir, {"long.txt"}, "x<Enter>");
    EXPECT_EQ(screen_has(r, "Too long line"), length > longest) << length << "\n" << r.out;
  }
}

TEST(ShowRead, LineDownOnAPageWhoseFirstLineIsTooLong) {
  std::string dir = test_dir();
  write_file(dir + "/long.txt", std::string(3999, 'x') + "\nnext\n");
  // The page stays empty after the message; line down reads the line again, is told the same
  // and ends the viewing, so no later key reaches the viewer.
  RunResult r = show(dir, {"long.txt"}, "x<Down>x");
  EXPECT_EQ(count_of(r, "Too long line (more than 3999 characters)!"), 2) << r.out;
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
}

TEST(ShowRead, TheTextCheckWarnsOnceAndShowsTheFile) {
  std::string dir = test_dir();
  std::string bad = "ab\x01" "cdefghij\x02klmnopq\x03rs";
  write_file(dir + "/bin.txt", bad + "\n" + bad + "\nplain\n");
  RunResult r = show(dir, {"bin.txt"}, "<snap>xN<Enter>");
  EXPECT_NE(r.row(20, "snap 1").find("Obviously not a text file!"), std::string::npos) << r.out;
  EXPECT_NE(r.row(21, "snap 1").find("Press ENTER!"), std::string::npos) << r.out;
  EXPECT_EQ(page_numbers(r), range(1, 3)) << r.out;
  EXPECT_FALSE(screen_has(r, "Obviously not a text file!")) << "redrawn, warned only once\n" << r.out;
}

TEST(ShowRead, SavedEditFieldFile) {
  std::string dir = test_dir();
  const int width = 24;
  auto record = [&](std::string text) {
    text.resize(width, ' ');
    return text;
  };
  std::string file = record("MIRDA27ED 24 3 x S2");
  file += record("*first line") + record("*second line") + record("Athird line");
  file += record("unused");
  file += record(std::string("\x02\x00", 2) + "ABAB") + record(std::string("\x03\x00", 2) + "CD");
  file += record("END");
  write_file(dir + "/saved.EDT", file);
  for (const char* keys : {"<Enter>", "E<Enter>", "N<Enter>", "D<Enter>", "<Down><Enter>"}) {
    RunResult r = show(dir, {"saved"}, keys);
    EXPECT_EQ(page_numbers(r), range(1, 3)) << keys << "\n" << r.out;
    EXPECT_EQ(row_text(r, FIRST_PAGE_ROW), "*first line") << keys;
    EXPECT_EQ(row_text(r, FIRST_PAGE_ROW + 2), "Athird line") << keys;
  }
}

TEST(ShowRead, SavedFieldRecordCountsBeyondTheLineNumbers) {
  struct Case {
    std::string count;
    bool saved;  // shown as records; otherwise as a plain text file
  } cases[] = {
      {"3", true},
      {"2000000000", true},
      {"2000000001", false},
      {"2147483647", false},
  };
  for (const auto& c : cases) {
    std::string dir = test_dir();
    const size_t width = 24;
    auto record = [&](std::string text) {
      text.resize(width, ' ');
      return text;
    };
    std::string header = "MIRDA27ED 24 " + c.count;
    write_file(dir + "/big.EDT", record(header) + record("*first") + record("*second"));
    // The file holds as many records as its header claims (a sparse file, its last record
    // "*last"), since a count is held to what the file holds.
    if (c.saved) {
      off_t size = static_cast<off_t>(width) * std::stoll(c.count);
      ASSERT_EQ(truncate((dir + "/big.EDT").c_str(), size), 0);
      std::ofstream(dir + "/big.EDT", std::ios::binary | std::ios::app) << record("*last");
    }
    for (const char* keys : {"<Enter>", "EN<Enter>"}) {
      RunResult r = show(dir, {"big"}, keys);
      std::string first = r.row(FIRST_PAGE_ROW);
      if (c.saved && std::string(keys) == "<Enter>") {
        EXPECT_EQ(first, "     1 *first") << c.count << "\n" << r.out;
      } else if (!c.saved) {
        EXPECT_EQ(first.substr(0, 7 + header.size()), "     1 " + header)
            << c.count << " keys " << keys << "\n" << r.out;
      } else {
        std::string number = std::string(c.count.size() < 6 ? 6 - c.count.size() : 0, ' ') + c.count;
        EXPECT_NE(r.out.find("\n" + number + " *last"), std::string::npos)
            << "the last page ends at the record count: " << c.count << "\n" << r.out;
      }
      EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << c.count << "\n" << r.out;
    }
  }
}

// A header that claims more records than the file holds is held to the file: the last page,
// a search and a copy all meet the end where the file ends.
TEST(ShowRead, SavedFieldRecordCountHeldToTheFile) {
  std::string dir = test_dir();
  auto record = [](std::string text) {
    text.resize(80, ' ');
    return text;
  };
  std::string file = record("MIRDA27ED 80 2000000000 0 S3");
  for (int i = 1; i <= 40; i++) file += record("*record " + std::to_string(i));
  write_file(dir + "/claims.edt", file);
  RunResult last = show(dir, {"claims.edt"}, "E<Enter>");
  ASSERT_EQ(page_numbers(last), range(19, 40)) << last.out;  // else the next run never ends
  EXPECT_EQ(row_text(last, LAST_PAGE_ROW), "*record 40") << last.out;
  RunResult r = show(dir, {"claims.edt"},
                     "S<C-End>nowhere<Enter>C<C-End>1<Enter>out.txt<Enter>E<Enter>");
  EXPECT_EQ(page_numbers(r), range(19, 40)) << r.out;
  std::string copied = read_file(dir + "/out.txt");
  EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 40);
  EXPECT_EQ(copied.substr(copied.size() - 80), record("record 40").substr(0, 79) + "\n");
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
}

TEST(ShowRead, TheEditField) {
  std::string dir = test_dir();
  write_file(dir + "/field.txt", "*\n*second edit line\n?hidden\n");
  RunResult r = show(dir, {"*"}, "<Enter>", {"--field", dir + "/field.txt"});
  EXPECT_EQ(page_numbers(r), range(1, PAGE)) << r.out;
  EXPECT_EQ(row_text(r, FIRST_PAGE_ROW).substr(0, 7), "*SHOW *") << r.out;
  EXPECT_EQ(row_text(r, FIRST_PAGE_ROW + 1), "*second edit line") << r.out;
  EXPECT_EQ(row_text(r, FIRST_PAGE_ROW + 2), "?hidden") << r.out;
  RunResult last = show(dir, {"*"}, "E<Enter>", {"--field", dir + "/field.txt"});
  EXPECT_EQ(page_numbers(last), range(400 - PAGE + 1, 400)) << last.out;
}

TEST(ShowPaging, Arithmetic) {
  struct Case {
    int lines;
    std::string start, keys;
    long first, last;  // the page shown at the end; 0, -1 for an empty page
  } cases[] = {
      {100, "1", "", 1, 22},
      {100, "1", "N", 23, 44},
      {100, "1", "NNNNN", 79, 100},
      {100, "1", "<PgDn><PgDn><PgUp>", 23, 44},
      {100, "1", "E", 79, 100},
      {100, "1", "EP", 57, 78},
      {100, "1", "EN", 79, 100},
      {100, "1", "P", 1, 22},
      {100, "1", "NNp", 23, 44},
      {100, "90", "", 90, 100},
      {100, "90", "P", 68, 89},
      {100, "90", "N", 79, 100},
      {100, "0", "", 1, 22},
      {100, "-5", "", 1, 22},
      {100, "abc", "", 1, 22},
      {100, "150", "", 0, -1},
      {100, "150", "E", 79, 100},
      {100, "150", "<Up>", 100, 100},
      {100, "150", "<Home>", 1, 22},
      {100, "99999999999", "", 0, -1},
      {10, "1", "N", 1, 10},
      {10, "1", "P", 1, 10},
      {10, "1", "E", 1, 10},
      {10, "1", "<Down>", 1, 10},
      {10, "5", "<Home>", 1, 10},
      {22, "1", "<Down>", 1, 22},
      {23, "1", "<Down>", 2, 23},
      {100, "1", "<Down>", 2, 23},
      {100, "1", "<Down><Down><Up>", 2, 23},
      {100, "1", "<Up>", 1, 22},
      {100, "1", "E<Down>", 79, 100},
      {100, "79", "<Down>N", 79, 100},
      {100, "79", "<Up>", 78, 99},
      {100, "1", "EPPPP<Up>", 1, 22},
      // A key typed ahead skips the clearing: the rows below a short page are blanked still.
      {30, "1", "{Nx}", 23, 30},
  };
  std::string dir = test_dir();
  for (int n : {10, 22, 23, 30, 100}) write_file(dir + "/n" + std::to_string(n), numbered(n));
  for (const auto& c : cases) {
    RunResult r = show(dir, {"n" + std::to_string(c.lines), c.start}, c.keys + "<Enter>");
    EXPECT_EQ(page_numbers(r), range(c.first, c.last))
        << c.lines << " lines, start " << c.start << ", keys " << c.keys << "\n" << r.out;
    for (long n = c.first; n >= 1 && n <= c.last; n++)
      ASSERT_EQ(row_text(r, FIRST_PAGE_ROW + static_cast<int>(n - c.first)), "line " + std::to_string(n))
          << c.lines << " lines, start " << c.start << ", keys " << c.keys << "\n" << r.out;
  }
}

TEST(ShowPaging, LineScrollMovesThePageByOneRow) {
  std::string dir = test_dir();
  write_file(dir + "/n", numbered(100));
  RunResult r = show(dir, {"n"}, "<snap><Down><snap><Up><snap><Enter>", {"--dump", "attrs"});
  for (int row = FIRST_PAGE_ROW; row < LAST_PAGE_ROW; row++)
    EXPECT_EQ(r.row(row, "snap 2"), r.row(row + 1, "snap 1")) << "row " << row;
  EXPECT_EQ(row_text(r, LAST_PAGE_ROW, "snap 2"), "line 23");
  for (int row = FIRST_PAGE_ROW; row <= LAST_PAGE_ROW; row++)
    EXPECT_EQ(r.row(row, "snap 3"), r.row(row, "snap 1")) << "row " << row;
}

TEST(ShowShift, ColumnStatusAndShiftedText) {
  std::string dir = test_dir();
  std::string text;
  for (int i = 0; i < 300; i++) text += static_cast<char>('a' + i % 26);
  write_file(dir + "/wide", text + "\nshort\n");
  struct Case {
    std::string keys, status;
    int shift;  // characters hidden at the left; -1: the status was not shown
  } cases[] = {
      {"<Right>", "  2 ", 1},
      {"<Right><Right><Left>", "  2 ", 1},
      {"<Left>", "  1 ", 0},
      {"<End>", " 74 ", 73},
      {"<End><End><Home>", " 74 ", 73},
      {"<End><Right><Home>", "  2 ", 1},
      {"<End><Home>", "  1 ", 0},
  };
  for (const auto& c : cases) {
    RunResult r = show(dir, {"wide"}, c.keys + "<snap><Enter>");
    EXPECT_EQ(r.row(2, "snap 1").substr(0, 4), c.status) << c.keys << "\n" << r.out;
    EXPECT_EQ(row_text(r, FIRST_PAGE_ROW, "snap 1"), text.substr(static_cast<size_t>(c.shift), 73))
        << c.keys;
    std::string second = row_text(r, FIRST_PAGE_ROW + 1, "snap 1");
    EXPECT_EQ(second, c.shift > 5 ? "" : std::string("short").substr(static_cast<size_t>(c.shift)))
        << c.keys;
  }
}

TEST(ShowGeometry, PageBelowTheCommandLineOrInTheWholeWindow) {
  std::string dir = test_dir();
  write_file(dir + "/n", numbered(100));
  struct Case {
    int cursor_row;
    int first_row;  // screen row of the first page row; the status goes on the row above
  } cases[] = {{1, 3}, {10, 12}, {18, 20}, {19, 2}, {20, 2}, {23, 2}};
  for (const auto& c : cases) {
    RunResult r = show(dir, {"n"}, "<Right><snap><Enter>",
                       {"--set", "cursor_row=" + std::to_string(c.cursor_row)});
    int rows = LAST_PAGE_ROW - c.first_row + 1;
    EXPECT_EQ(page_numbers(r, "snap 1", c.first_row), range(1, rows, rows))
        << "cursor row " << c.cursor_row << "\n" << r.out;
    EXPECT_EQ(r.row(c.first_row - 1, "snap 1").substr(0, 4), "  2 ") << "cursor row " << c.cursor_row;
    EXPECT_EQ(r.var("cursor_row"), std::to_string(c.cursor_row));
  }
}

TEST(ShowScan, DotTypedAheadStopsTheScan) {
  std::string dir = test_dir();
  write_file(dir + "/n", numbered(50000));
  RunResult r = show(dir, {"n"}, "{E.}<Enter>");
  // The scan stops at the first line feed it passes: the page ends at the line it reached.
  EXPECT_EQ(page_numbers(r), range(3, 24)) << r.out;
  RunResult other = show(dir, {"n"}, "{Ex}<Enter>");
  EXPECT_EQ(page_numbers(other), range(50000 - PAGE + 1, 50000)) << "another key is dropped";
}

TEST(ShowScan, MoreThanAMillionLinesAndRowsCutAtTheWindowEdge) {
  std::string dir = test_dir();
  const int lines = 1000010;
  std::string text(static_cast<size_t>(lines - 20), '\n');
  for (int i = lines - 19; i <= lines; i++) text += std::string(80, 'w') + "\n";
  write_file(dir + "/big", text);
  RunResult r = show(dir, {"big"}, "E<Enter>", {"--set", "window_columns=71"});
  EXPECT_EQ(page_numbers(r), range(lines - PAGE + 1, lines)) << r.out;
  EXPECT_EQ(r.row(FIRST_PAGE_ROW), "999989") << "an empty line: its number only";
  EXPECT_EQ(r.row(LAST_PAGE_ROW), std::to_string(lines) + " " + std::string(71, 'w'))
      << "the row ends at column 79";
  RunResult six = show(dir, {"big", "999999"}, "<Enter>", {"--set", "window_columns=71"});
  EXPECT_EQ(six.row(FIRST_PAGE_ROW), "999999 " + std::string(72, 'w')) << six.out;
  RunResult scrolled = show(dir, {"big", "999980"}, "<Down><Down><Enter>",
                            {"--set", "window_columns=71"});
  EXPECT_EQ(scrolled.row(LAST_PAGE_ROW), "1000003 " + std::string(71, 'w')) << scrolled.out;
}

TEST(ShowFiles, IndexRemovedAndValuesUnchanged) {
  std::string dir = test_dir(), scratch = test_dir();
  write_file(dir + "/n", numbered(100));
  write_file(scratch + "/MIRDA.XXX", "left from an earlier run");
  RunResult before = run_mirda({"--dump", "vars", "--scratch", scratch});
  RunResult r = show(dir, {"n"}, "NE<Down><Up><Right><End><Home>P<Enter>",
                     {"--scratch", scratch});
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
  EXPECT_FALSE(file_exists(scratch + "/MIRDA.XXX"));
  EXPECT_EQ(r.section("vars"), before.section("vars"));
  EXPECT_EQ(read_file(dir + "/n"), numbered(100)) << "the viewed file is untouched";
}

TEST(ShowFiles, IndexBehindASymbolicLinkIsRefused) {
  std::string dir = test_dir(), scratch = test_dir();
  write_file(dir + "/n", numbered(3));
  write_file(dir + "/target", "precious");
  ASSERT_EQ(symlink((dir + "/target").c_str(), (scratch + "/MIRDA.XXX").c_str()), 0);
  RunResult r = show(dir, {"n"}, "x", {"--scratch", scratch});
  EXPECT_TRUE(screen_has(r, "Cannot open file " + scratch + "/MIRDA.XXX!")) << r.out;
  EXPECT_NE(r.out.find("--- exit 255"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dir + "/target"), "precious");
}

TEST(ShowScan, LargeFilesGoThroughTheWorkersAsThroughTheSerialScan) {
  // Some megabytes: the scan passes its first bytes alone, then hands the file to the workers
  // (on a machine of more than one processor).
  std::string dir = test_dir();
  const int lines = 600000;
  write_file(dir + "/big", numbered(lines));
  RunResult end = show(dir, {"big"}, "E<Enter>");
  EXPECT_EQ(page_numbers(end), range(lines - PAGE + 1, lines)) << end.out;
  EXPECT_EQ(row_text(end, LAST_PAGE_ROW), "line 600000");
  RunResult back = show(dir, {"big"}, "EPPP<Enter>");
  EXPECT_EQ(page_numbers(back), range(lines - 4 * PAGE + 1, lines - 3 * PAGE)) << back.out;
  EXPECT_EQ(row_text(back, FIRST_PAGE_ROW), "line " + std::to_string(lines - 4 * PAGE + 1));
  RunResult start = show(dir, {"big", "543210"}, "<Enter>");
  EXPECT_EQ(page_numbers(start), range(543210, 543210 + PAGE - 1)) << start.out;
  EXPECT_EQ(row_text(start, FIRST_PAGE_ROW), "line 543210");
  RunResult found = show(dir, {"big"}, "Se 599990<Enter><Enter>");
  EXPECT_EQ(row_text(found, FIRST_PAGE_ROW), "line 599990") << found.out;
  RunResult stopped = show(dir, {"big"}, "{E.}<Enter>");
  EXPECT_EQ(page_numbers(stopped), range(3, 24)) << "stopped at the first line feed";

  std::string tail = std::string(4000, 'x') + "\n" + numbered(5);
  write_file(dir + "/long", numbered(lines) + tail);
  RunResult refused = show(dir, {"long"}, "E<Enter><Enter>");
  EXPECT_EQ(count_of(refused, "Too long line (more than 3999 characters)!"), 1) << refused.out;
  // 3999 bytes are not too long for the scan (the reader refuses them, but they are not shown).
  write_file(dir + "/fine", numbered(lines) + std::string(3999, 'y') + "\n" + numbered(100));
  RunResult fine = show(dir, {"fine"}, "E<Enter>");
  EXPECT_EQ(page_numbers(fine), range(lines + 101 - PAGE + 1, lines + 101)) << fine.out;
}

// ---- Reads that fail ----

// A saved edit field of 100-byte records "line 1" .. "line n", with one special display line.
std::string saved_lines(int n) {
  auto record = [](std::string text) {
    text.resize(100, ' ');
    return text;
  };
  std::string file = record("MIRDA27ED 100 " + std::to_string(n) + " x S1");
  for (int i = 1; i <= n; i++) file += record("line " + std::to_string(i));
  return file + record("unused") + record(std::string("\x01\x00", 2) + "shades") + record("END");
}

// True when strace can trace a program here (it is installed and ptrace is allowed).
bool strace_works() {
  return system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

// A read of the viewed file that fails (EIO injected by strace into the viewer's reads of
// it, counted for each thread) is told, and never taken for the file's end: the end
// stays unknown, so a later command reads on, a copy stops with the lines before, a search
// stops, and a line that could not be read is never drawn.
TEST(ShowReadError, AFailedReadIsToldAndIsNoEnd) {
  if (!strace_works()) GTEST_SKIP() << "strace cannot trace here (no strace, or no ptrace)";
  struct Case {
    const char* what;
    int lines;
    const char* when;     // the reads of each thread that fail (strace's counting)
    std::string keys;     // the first snap shows the message
    long last_shown;      // the last page row at the end, 0: not looked at
    bool copies;          // out.txt holds the lines before the failed read
    bool saved = false;   // t.txt is a saved edit field of the lines, not plain text
  } cases[] = {
      {"E, then E again", 100000, "2", "E<snap>xE<Enter>", 100000, false},
      {"a copy of every line", 100000, "2", "C<C-End>1,100000<Enter>out.txt<Enter><snap>x<Enter>",
       0, true},
      // The first reads are the viewer's own; then the workers' reads fail, every one.
      {"E through the workers", 2000000, "4+", "E<snap>x<Enter><Enter><Enter>", 0, false},
      // The header is read first, then the owners of the shades at the file's end.
      {"the shades of a saved edit field", 20000, "2", "<snap>x<Enter>", 22, false, true},
      // The search's second read fails, and it stops there.
      {"a search", 100000, "2", "S<C-End>nothere<Enter><snap>x<Enter>", 0, false},
      // Line 6665 begins in the first read's last bytes: reading it again for Up fails, and
      // no row is drawn for it.
      {"Up over a failed read", 8000, "3", "S<C-End>#6668<Enter><Up><Up><Up><Up><snap>x<Enter>", 0, false},
  };
  for (const auto& c : cases) {
    std::string dir = test_dir();
    write_file(dir + "/t.txt", c.saved ? saved_lines(c.lines) : numbered(c.lines));
    std::vector<std::string> args = {"strace", "-o", "/dev/null", "-f", "-qq", "-e", "trace=pread64",
                                     "-P", dir + "/t.txt", "-e",
                                     std::string("inject=pread64:error=EIO:when=") + c.when,
                                     bin_dir() + "/mirda", "--headless", "--data", dir + "/",
                                     "--keys", c.keys, "--dump", "screen", "SHOW", "t.txt"};
    std::string line;
    for (const auto& a : args) line += "'" + a + "' ";
    RunResult r;
    // The leak checker of a sanitizer build cannot work under ptrace: it is left out here.
    r.out = shell("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " + line + "2>&1");
    EXPECT_TRUE(screen_has(r, "Cannot read file " + dir + "/t.txt !", "snap 1")) << c.what << "\n" << r.out;
    EXPECT_TRUE(screen_has(r, "(Input/output error)", "snap 1")) << c.what;
    EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << c.what << "\n" << r.out;
    // Every page row shows the line its number names.
    for (int row = FIRST_PAGE_ROW; row <= LAST_PAGE_ROW; row++) {
      long n = 0;
      std::string text = r.row(row);
      if (sscanf(text.c_str(), "%ld", &n) == 1 && n > 0) {
        EXPECT_EQ(row_text(r, row), "line " + std::to_string(n)) << c.what << " row " << row;
      }
    }
    if (c.last_shown > 0) {
      EXPECT_EQ(page_numbers(r), range(c.last_shown - PAGE + 1, c.last_shown)) << c.what << "\n" << r.out;
    }
    if (c.copies) {
      std::string copied = read_file(dir + "/out.txt");
      EXPECT_LT(copied.size(), numbered(c.lines).size()) << c.what << ": the copy went on";
      EXPECT_TRUE(copied.empty() || copied.back() == '\n') << c.what;
      EXPECT_EQ(copied, numbered(c.lines).substr(0, copied.size())) << c.what;
    }
  }
}
