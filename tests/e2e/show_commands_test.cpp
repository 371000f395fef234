// End-to-end tests of the viewer's L, S, C, D, d and F1 commands through the headless runner:
// keys are typed, then the screen, the edit field and the files are compared.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/e2e/run.h"

namespace {
// Lines "text line N" for N = 1 to count.
std::string numbered_lines(int count, const std::string& stem = "text line ") {
  std::string text;
  for (int i = 1; i <= count; i++) text += stem + std::to_string(i) + "\n";
  return text;
}

// Runs SHOW `name` in `dir` (its data directory) with `keys`, dumping screen and field.
RunResult show(const std::string& dir, const std::string& name, const std::string& keys,
               std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--data", dir + "/", "--dump", "screen", "--dump", "field",
                                   "--keys", keys};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("SHOW");
  args.push_back(name);
  return run_mirda(args, dir);
}

// The field section from edit line `from` on, special display lines included.
std::vector<std::string> field_from(const RunResult& r, int from) {
  std::vector<std::string> out;
  for (const auto& line : r.section("field")) {
    size_t mark = line.find_first_of(":$");
    if (mark != std::string::npos && std::stoi(line.substr(0, mark)) >= from) out.push_back(line);
  }
  return out;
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

// The number at the start of screen row `row` (a page row's line number), or 0.
int row_number(const RunResult& r, int row) {
  std::string text = r.row(row);
  return atoi(text.c_str());
}

// The expected field lines "N:*text line K" for K = first to last from edit line `at`.
std::vector<std::string> plain_load(int at, int first, int last) {
  std::vector<std::string> out;
  for (int k = first; k <= last; k++)
    out.push_back(std::to_string(at++) + ":*text line " + std::to_string(k));
  return out;
}

// A saved edit-field file of `width`-byte records: the header, the lines, one unused record,
// the special display line records (owner, shades) and "END".
std::string saved_field(int width, const std::vector<std::string>& lines,
                        const std::vector<std::pair<int, std::string>>& specials) {
  auto record = [width](std::string s) {
    s.resize(static_cast<size_t>(width), ' ');
    return s;
  };
  std::string out = record("MIRDA27ED " + std::to_string(width) + " " +
                           std::to_string(lines.size()) + " x S" + std::to_string(specials.size()));
  for (const auto& line : lines) out += record(line);
  out += record("");
  for (const auto& [owner, shades] : specials) {
    std::string r;
    r += static_cast<char>(owner & 0xFF);
    r += static_cast<char>(owner >> 8);
    out += record(r + shades);
  }
  out += record("END");
  return out;
}
}  // namespace

// ---- L: loading lines ----

TEST(ShowLoad, RangeTexts) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  struct Case {
    const char* range;
    std::vector<std::string> field;
  } cases[] = {
      {"", {}},
      {"5", plain_load(2, 5, 30)},
      {"5,3", plain_load(2, 5, 30)},
      {"0,3", plain_load(2, 1, 3)},
      {"-2,3", plain_load(2, 1, 3)},
      {"*", plain_load(2, 1, 30)},
      {"40,50", {}},
      {"28,35", plain_load(2, 28, 30)},
      {"  7,8", plain_load(2, 7, 8)},
  };
  for (const auto& c : cases) {
    RunResult r = show(dir, "t.txt", std::string("L<C-End>") + c.range + "<Enter><Enter>");
    EXPECT_EQ(field_from(r, 2), c.field) << "range \"" << c.range << "\"\n" << r.out << r.err;
    EXPECT_NE(r.out.find("--- exit"), std::string::npos) << "range " << c.range << r.out;
  }
}

TEST(ShowLoad, DefaultRangeIsThePage) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  RunResult r = show(dir, "t.txt", "L<Enter><Enter>");
  EXPECT_EQ(field_from(r, 2), plain_load(2, 1, 22)) << r.out;
}

TEST(ShowLoad, NumberedListingExactly) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  RunResult r = show(dir, "t.txt", "L<C-End>1,3*<Enter>L<C-End>4,4<Enter><Enter>",
                     {"--time", "2026-03-04 05:06:07"});
  char path[19];
  snprintf(path, sizeof path, "%18.18s", (dir + "/").c_str());
  auto field = field_from(r, 2);
  ASSERT_GE(field.size(), 7u) << r.out;
  std::string opening = field[0].substr(2);
  // The clock runs on by one second for each key typed before the load.
  EXPECT_EQ(opening, std::string("*   -  - MIRDA 27K EDITOR Wed Mar 04 05:06:14 2026 ") + path +
                         "   0  -1 0")
      << r.out;
  EXPECT_EQ(opening.size(), 79u);
  EXPECT_EQ(opening.substr(opening.size() - 10), "   0  -1 0");
  EXPECT_EQ(field[1], "2$ {" + std::string(76, ' ') + "}");
  EXPECT_EQ(field[2], "3:*   1 text line 1");
  EXPECT_EQ(field[3], "4:*   2 text line 2");
  EXPECT_EQ(field[4], "5:*   3 text line 3");
  // The second load writes over the closing line, whose shades stay.
  EXPECT_EQ(field[5], "6:*text line 4");
  EXPECT_EQ(field[6], "6$" + std::string(78, ' ') + "}");
}

TEST(ShowLoad, NumberedToTheEndHasClosingLine) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  RunResult r = show(dir, "t.txt", "L<C-End>28,*<Enter><Enter>");
  auto field = field_from(r, 3);
  std::vector<std::string> expected = {"3:*  28 text line 28", "4:*  29 text line 29",
                                       "5:*  30 text line 30", "6:*",
                                       "6$" + std::string(78, ' ') + "}"};
  EXPECT_EQ(field, expected) << r.out;
}

TEST(ShowLoad, LongLineIsCutAtTheEditLine) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", std::string(3998, 'x') + "\nshort\n");
  RunResult r = show(dir, "t.txt", "L<C-End>1,2*<Enter><Enter>");
  auto field = field_from(r, 3);
  ASSERT_GE(field.size(), 2u) << r.out;
  EXPECT_EQ(field[0], "3:*   1 " + std::string(81 - 6, 'x'));
  EXPECT_EQ(field[1], "4:*   2 short");
}

TEST(ShowLoad, AsksForRoomAndMakesIt) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  write_file(dir + "/field.txt", "*\n*\n*keep me\n*and me\n");
  RunResult r = show(dir, "t.txt", "L<C-End>1,3<Enter><snap>Y<Enter>", {"--field", dir + "/field.txt"});
  EXPECT_TRUE(screen_has(r, "Not enough empty lines. Insert space for 2 lines (Y/N) ?", "snap 1"))
      << r.out;
  std::vector<std::string> expected = {"2:*text line 1", "3:*text line 2", "4:*text line 3",
                                       "5:*keep me", "6:*and me"};
  EXPECT_EQ(field_from(r, 2), expected) << r.out;
}

TEST(ShowLoad, DeclinedQuestionStopsTheLoad) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  write_file(dir + "/field.txt", "*\n*\n*keep me\n");
  RunResult r = show(dir, "t.txt", "L<C-End>1,3*<Enter>N<Enter>", {"--field", dir + "/field.txt"});
  auto field = field_from(r, 2);
  // The opening line went in; nothing was written over the text, and no closing line either.
  ASSERT_EQ(field.size(), 3u) << r.out;
  EXPECT_EQ(field[0].substr(0, 12), "2:*   -  - M");
  EXPECT_EQ(field[2], "3:*keep me");
}

TEST(ShowLoad, NumberedOpeningLineAsksForRoomToo) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  write_file(dir + "/field.txt", "*\n*busy\n");
  RunResult r = show(dir, "t.txt", "L<C-End>1,2*<Enter><snap>Y<Enter>", {"--field", dir + "/field.txt"});
  EXPECT_TRUE(screen_has(r, "Insert space for 4 lines (Y/N) ?", "snap 1")) << r.out;
  auto field = field_from(r, 2);
  ASSERT_GE(field.size(), 6u) << r.out;
  EXPECT_EQ(field[2], "3:*   1 text line 1");
  EXPECT_EQ(field[3], "4:*   2 text line 2");
  EXPECT_EQ(field[4], "5:*");
  EXPECT_EQ(field.back(), "6:*busy");
}

TEST(ShowLoad, NoRoom) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  write_file(dir + "/field.txt", "*\n*\n*taken\n");
  const std::string message = "Not lines enough in the edit field! (Press any key!)";
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    const char* keys;
    std::vector<std::string> field;
  } cases[] = {
      {"field ends below the first lines", {"--set", "field_lines=3"}, "L<C-End>1,5<Enter><snap>x<Enter>",
       plain_load(2, 1, 2)},
      {"command on the last usable line", {"--set", "field_lines=1"}, "L<C-End>1,5<Enter><snap>x<Enter>", {}},
      {"rest of a file of unknown end, target taken", {"--field", dir + "/field.txt"},
       "L<C-End>1<Enter><snap>x<Enter>", {"2:*text line 1", "3:*taken"}},
      {"the field's last lines not empty", {"--field", dir + "/field.txt", "--set", "field_lines=3"},
       "L<C-End>1,2<Enter>Y<snap>x<Enter>", {"2:*text line 1", "3:*taken"}},
  };
  for (const auto& c : cases) {
    RunResult r = show(dir, "t.txt", c.keys, c.extra);
    EXPECT_TRUE(screen_has(r, message, "snap 1")) << c.what << "\n" << r.out;
    EXPECT_EQ(field_from(r, 2), c.field) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("--- exit"), std::string::npos) << c.what << r.out;
  }
}

TEST(ShowLoad, SavedFieldFileBringsControlColumnAndShades) {
  std::string dir = test_dir();
  write_file(dir + "/s.edt", saved_field(81, {"#first saved", "=second saved", "!third"},
                                         {{2, "  5555"}, {3, "8"}}));
  struct Case {
    const char* range;
    std::vector<std::string> field;
  } cases[] = {
      {"1,3",
       {"2:#first saved", "3:=second saved", "3$  5555", "4:!third", "4$8"}},
      {"2,3*",
       {"3:*   2 =second saved", "3$        5555", "4:*   3 !third", "4$      8"}},
  };
  for (const auto& c : cases) {
    RunResult r = show(dir, "s.edt", std::string("L<C-End>") + c.range + "<Enter><Enter>");
    auto field = field_from(r, 2);
    if (std::string(c.range).find('*') != std::string::npos) {
      ASSERT_GE(field.size(), 2u) << r.out;
      EXPECT_EQ(field[0].substr(0, 28), "2:*   -  - MIRDA 27K EDITOR ");
      EXPECT_EQ(field[0].substr(field[0].size() - 10), "   3  80 0") << field[0];
      field.erase(field.begin(), field.begin() + 2);
      ASSERT_GE(field.size(), 2u) << r.out;
      field.resize(field.size() - 2);  // the closing line and its shades
    }
    EXPECT_EQ(field, c.field) << "range " << c.range << "\n" << r.out;
  }
}

// ---- S: search and jump ----

TEST(ShowSearch, Forms) {
  std::string dir = test_dir();
  std::string text;
  for (int i = 1; i <= 60; i++) {
    text += "line " + std::to_string(i);
    if (i == 1) text += " alpha";
    if (i == 7) text += " holds Word";
    if (i == 10 || i == 20) text += " even";
    if (i == 45) text += " cr\rinside";
    if (i == 50) text += " tab\there";
    text += "\n";
  }
  write_file(dir + "/t.txt", text);
  struct Case {
    const char* keys;
    int top;
  } cases[] = {
      {"S#1<Enter>", 1},
      {"S#30<Enter>", 30},
      {"S#0<Enter>", 1},
      {"S#<Enter>", 1},
      {"S#x<Enter>", 1},
      {"S#999<Enter>", 60 - 22 + 1},
      {"Salpha<Enter>", 1},         // on the top line only: not searched
      {"Sword<Enter>", 1},          // case differs
      {"SWord<Enter>", 7},
      {"Sline 40<Enter>", 40},
      {"Seven<Enter>S<Enter>", 20},  // the repeated search finds the next one
      {"Scrinside<Enter>", 45},      // carriage return dropped
      {"S tab     here<Enter>", 50},  // the tab expanded to the next stop
      {"Snowhere<Enter>", 1},
      {"{Snowhere<Enter>.}", 2},     // stopped at once
      {"E<Up>Snowhere<Enter>", 38},  // the end known: the page stays
  };
  for (const auto& c : cases) {
    RunResult r = show(dir, "t.txt", std::string(c.keys) + "<Enter>");
    EXPECT_EQ(row_number(r, 3), c.top) << "keys " << c.keys << "\n" << r.out;
  }
}

TEST(ShowSearch, SearchToTheEndLearnsTheLastLine) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(100));
  RunResult r = show(dir, "t.txt", "Snowhere<Enter>S#1000<Enter><Enter>");
  EXPECT_EQ(row_number(r, 3), 100 - 22 + 1) << r.out;
  EXPECT_EQ(r.row(24), "   100 text line 100") << r.out;
}

TEST(ShowSearch, EditFieldAndSavedFile) {
  std::string dir = test_dir();
  write_file(dir + "/s.edt", saved_field(81, {"#one", "=two", "!three", "*four"}, {}));
  write_file(dir + "/field.txt", "*\n*apple\n*pear\n?plum\n");
  RunResult saved = show(dir, "s.edt", "S!thr<Enter><Enter>");  // matches the control column
  EXPECT_EQ(row_number(saved, 3), 3) << saved.out;
  RunResult field = show(dir, "*", "S?plum<Enter><Enter>", {"--field", dir + "/field.txt"});
  EXPECT_EQ(row_number(field, 3), 4) << field.out;
}

// ---- C: copy ----

TEST(ShowCopy, TwiceToTheSameFileAppends) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  RunResult r = show(dir, "t.txt", "C<C-End>1,2<Enter>out.txt<Enter>C<C-End>29,40<Enter><Enter><Enter>");
  EXPECT_EQ(read_file(dir + "/out.txt"), "text line 1\ntext line 2\ntext line 29\ntext line 30\n")
      << r.out;
}

// A copy into the viewed file itself, by its own name or through a link, copies the lines it
// had when the copy began, and the viewer then shows the file as it has become.  The runs
// are held to a small file size, so that a copy that reads what it writes ends.
TEST(ShowCopy, IntoTheViewedFileItself) {
  struct SizeLimit {  // the runs inherit it; the test program gets its own back at the end
    struct rlimit kept;
    SizeLimit() {
      getrlimit(RLIMIT_FSIZE, &kept);
      struct rlimit small = kept;
      small.rlim_cur = 64 << 20;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SizeLimit() { setrlimit(RLIMIT_FSIZE, &kept); }
  } limit;
  struct Case {
    const char* what;
    std::string text, target, range, expected;
  } cases[] = {
      {"the same name", numbered_lines(30), "t.txt", "1", numbered_lines(30) + numbered_lines(30)},
      {"a symbolic link", numbered_lines(30), "sym.txt", "29", numbered_lines(30) + numbered_lines(30).substr(numbered_lines(28).size())},
      {"a hard link", numbered_lines(3), "hard.txt", "2,9", numbered_lines(3) + "text line 2\ntext line 3\n"},
      {"no line feed at the end", "a\nb", "t.txt", "1", "a\nba\nb\n"},
  };
  for (const auto& c : cases) {
    std::string dir = test_dir();
    write_file(dir + "/t.txt", c.text);
    ASSERT_EQ(symlink((dir + "/t.txt").c_str(), (dir + "/sym.txt").c_str()), 0);
    ASSERT_EQ(link((dir + "/t.txt").c_str(), (dir + "/hard.txt").c_str()), 0);
    RunResult r = show(dir, "t.txt", "C<C-End>" + c.range + "<Enter>" + c.target + "<Enter>E<Enter>");
    EXPECT_EQ(read_file(dir + "/t.txt"), c.expected) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << c.what << "\n" << r.out;
    if (c.text == numbered_lines(30) && c.range == "1") {
      EXPECT_EQ(row_number(r, 24), 60) << "the last page of the grown file\n" << r.out;
      EXPECT_EQ(r.row(24), "    60 text line 30") << r.out;
    }
  }
}

TEST(ShowCopy, FileNames) {
  std::string dir = test_dir();
  mkdir((dir + "/data").c_str(), 0700);
  write_file(dir + "/data/t.txt", "one\ttab\ntwo\n");
  struct Case {
    std::string name;
    std::string path;
  } cases[] = {
      {"plain.txt", dir + "/data/plain.txt"},
      {"a:b.txt", dir + "/a:b.txt"},  // a colon: used as it is
      {dir + "/abs.txt", dir + "/abs.txt"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--data", dir + "/data/", "--dump", "screen", "--keys",
                                     "C<C-End>1,2<Enter>" + c.name + "<Enter><Enter>", "SHOW", "t.txt"};
    RunResult r = run_mirda(args, dir);
    EXPECT_EQ(read_file(c.path), "one     tab\ntwo\n") << c.name << "\n" << r.out << r.err;
  }
}

TEST(ShowCopy, SavedFieldFileWithoutControlColumn) {
  std::string dir = test_dir();
  write_file(dir + "/s.edt", saved_field(21, {"#first", "=second  x"}, {}));
  show(dir, "s.edt", "C<C-End>1,5<Enter>out.txt<Enter><Enter>");
  auto padded = [](std::string s) {
    s.resize(20, ' ');
    return s + "\n";
  };
  EXPECT_EQ(read_file(dir + "/out.txt"), padded("first") + padded("second  x"));
}

TEST(ShowCopy, FailuresAreTold) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  RunResult full = show(dir, "t.txt", "C<C-End>1,30<Enter>/dev/full<Enter><snap>x<Enter>");
  EXPECT_TRUE(screen_has(full, "Cannot write file /dev/full !", "snap 1")) << full.out;
  EXPECT_TRUE(screen_has(full, "Press any key!", "snap 1")) << full.out;
  EXPECT_NE(full.out.find("--- exit"), std::string::npos) << full.out;
  RunResult missing = show(dir, "t.txt", "C<C-End>1,3<Enter>nodir/x.txt<Enter><snap>x<Enter>");
  EXPECT_TRUE(screen_has(missing, "Cannot open file " + dir + "/nodir/x.txt !", "snap 1"))
      << missing.out;
}

TEST(ShowCopy, TargetsThatCannotTakeTheLinesAreRefusedAtOnce) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  // Should the viewer wait in its open for a reader, a reader comes after 10 s, so the test
  // fails instead of hanging.
  std::atomic<bool> done{false}, freed{false};
  std::thread reader([&] {
    for (int i = 0; i < 100 && !done; i++) usleep(100000);
    while (!done) {
      int fd = open((dir + "/fifo").c_str(), O_RDONLY | O_NONBLOCK);
      if (fd >= 0) {
        freed = true;
        usleep(200000);
        close(fd);
      }
      usleep(50000);
    }
  });
  RunResult fifo = show(dir, "t.txt", "C<C-End>1,3<Enter>fifo<Enter><snap>x<Enter>");
  done = true;
  reader.join();
  EXPECT_FALSE(freed) << "the copy waited for a reader of the FIFO";
  EXPECT_TRUE(screen_has(fifo, "Cannot open file " + dir + "/fifo !", "snap 1")) << fifo.out;
  EXPECT_TRUE(screen_has(fifo, "(No such device or address)", "snap 1")) << fifo.out;

  std::string scratch = dir + "/scratch";
  mkdir(scratch.c_str(), 0700);
  RunResult index = show(dir, "t.txt", "E<wait 1>C<C-End>1,3<Enter>scratch/MIRDA.XXX<Enter><snap>x<Enter>E<Enter>",
                         {"--scratch", scratch + "/"});
  EXPECT_TRUE(screen_has(index, "Cannot copy into the viewer's own index file", "snap 1"))
      << index.out;
  EXPECT_TRUE(screen_has(index, "    30 text line 30")) << "the index still finds the last page\n" << index.out;
}

// ---- D, d: line edit in place ----

TEST(ShowEdit, LongLineWithShift) {
  std::string dir = test_dir();
  std::string line1;
  for (int i = 0; i < 100; i++) line1 += static_cast<char>('A' + i % 26);
  std::string rest = "second line\nthird\n";
  write_file(dir + "/t.txt", line1 + "\n" + rest);
  RunResult r = show(dir, "t.txt", "<Right><Right><Right><Right><Right><Right><Right><Right><Right>"
                                   "<Right>D<Del><Del><Del><Enter><Enter>");
  std::string expected = line1.substr(0, 10) + line1.substr(13, 69) + "   " + line1.substr(82);
  EXPECT_EQ(read_file(dir + "/t.txt"), expected + "\n" + rest) << r.out;
}

TEST(ShowEdit, ShortLastLine) {
  std::string dir = test_dir();
  std::string text = "first line\nsecond line\n20 characters here.\n";
  write_file(dir + "/t.txt", text);
  RunResult r = show(dir, "t.txt", "dXY<Enter><Enter>");
  EXPECT_EQ(read_file(dir + "/t.txt"), "first line\nsecond line\nXY characters here.\n") << r.out;
  // The page is drawn again from the file as it now is.
  EXPECT_EQ(r.row(5), "     3 XY characters here.") << r.out;
}

TEST(ShowEdit, UnchangedOrRefused) {
  std::string dir = test_dir();
  struct Case {
    const char* what;
    std::string text;
    const char* keys;
    const char* message;
  } cases[] = {
      {"a tab before the segment", "a\tb line\n", "D<snap>x<Enter>", "A tab or carriage return"},
      {"a carriage return inside", "ab\rcd line\n", "D<snap>x<Enter>", "A tab or carriage return"},
      {"nothing changed", "same line\n", "D<Enter><Enter>", nullptr},
      {"abandoned", "same line\n", "DZZ<Backspace><Enter>", nullptr},
      {"a line feed typed in", "same line\n", "Dx<C-J><Enter><snap>x<Enter>", "A line end in the answer"},
  };
  for (const auto& c : cases) {
    write_file(dir + "/t.txt", c.text);
    RunResult r = show(dir, "t.txt", c.keys);
    EXPECT_EQ(read_file(dir + "/t.txt"), c.text) << c.what << "\n" << r.out;
    if (c.message) {
      EXPECT_TRUE(screen_has(r, c.message, "snap 1")) << c.what << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("--- exit"), std::string::npos) << c.what << r.out;
  }
}

TEST(ShowEdit, CrLfLineKeepsItsLineEnd) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", "abcdef\r\nnext\r\n");
  show(dir, "t.txt", "DX<Enter><Enter>");
  EXPECT_EQ(read_file(dir + "/t.txt"), "Xbcdef\r\nnext\r\n");
}

TEST(ShowEdit, ReadOnlyFileIsTold) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  std::string dir = test_dir();
  write_file(dir + "/t.txt", "line one\n");
  chmod((dir + "/t.txt").c_str(), 0444);
  RunResult r = show(dir, "t.txt", "DX<Enter><snap>x<Down><Enter>");
  EXPECT_EQ(read_file(dir + "/t.txt"), "line one\n");
  EXPECT_TRUE(screen_has(r, "for writing", "snap 1")) << r.out;
  EXPECT_EQ(r.row(3), "     1 line one") << r.out;
}

// ---- F1: help ----

TEST(ShowHelp, ShowsTheKeysAndRedrawsAfterwards) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  RunResult r = show(dir, "t.txt", "<F1><snap><PgDn><snap><Esc><Enter>",
                     {"--set", "cursor_column=5", "--dump", "vars"});
  EXPECT_EQ(r.row(2, "snap 1").substr(0, 22), "SHOW - the text viewer") << r.out;
  EXPECT_TRUE(screen_has(r, "ESC,ENTER=Back", "snap 1")) << r.out;
  EXPECT_TRUE(screen_has(r, "F1             this help", "snap 2")) << r.out;
  // Back in the viewer: the command line with the column status, the page, the prompt.
  EXPECT_EQ(r.row(2), "  1  1 *SHOW t.txt") << r.out;
  EXPECT_EQ(r.row(3), "     1 text line 1") << r.out;
  EXPECT_EQ(r.row(24), "    22 text line 22") << r.out;
  EXPECT_FALSE(screen_has(r, "ESC,ENTER=Back")) << r.out;
  EXPECT_EQ(r.var("cursor_column"), "5");
}

TEST(ShowHelp, MissingFileOrTopic) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  std::string system = dir + "/system";
  mkdir(system.c_str(), 0700);
  for (const char* program : {"show", "HX.EXE"})
    ASSERT_EQ(symlink((bin_dir() + "/" + program).c_str(), (system + "/" + program).c_str()), 0);
  RunResult missing = show(dir, "t.txt", "<F1><snap>x<Enter>", {"--system", system});
  EXPECT_TRUE(screen_has(missing, "Help file " + system + "/Q/HLPT not found!", "snap 1"))
      << missing.out;
  EXPECT_TRUE(screen_has(missing, "Press any key!", "snap 1"));
  EXPECT_EQ(missing.row(3), "     1 text line 1") << missing.out;
  mkdir((system + "/Q").c_str(), 0700);
  write_file(system + "/Q/HLPT", "[OTHER]\nsomething else\n");
  RunResult no_topic = show(dir, "t.txt", "<F1><snap>x<Enter>", {"--system", system});
  EXPECT_TRUE(screen_has(no_topic, "No help on SHOWKEYS in " + system + "/Q/HLPT!", "snap 1"))
      << no_topic.out;
  EXPECT_NE(no_topic.out.find("--- exit"), std::string::npos) << no_topic.out;
}

// ---- The questions, key by key, as the README and both helps tell them ----

// Each key of a question does what the help says: typing writes over the offered answer,
// Backspace takes the answer as it was offered (whatever was typed), special keys are typed
// in as characters, an erased answer does nothing.
TEST(ShowQuestions, KeysDoWhatTheHelpSays) {
  const std::string esc_name = "a\x80";  // Esc typed in a file name: the character 128
  struct Case {
    const char* what;
    const char* keys;                 // ENTER or a snap ends the viewing
    std::vector<std::string> field;   // the field below the command line afterwards
    int top;                          // the page's first line after the keys (0: not checked)
    std::string file, file_text;      // a file of the data directory afterwards ("": none)
  } cases[] = {
      {"a typed range writes over the offered one (1,22)", "L5,6<Enter><Enter>", plain_load(2, 5, 62), 0, "", ""},
      {"Ctrl-End erases the rest of the field", "L5,6<C-End><Enter><Enter>", plain_load(2, 5, 6), 0, "", ""},
      {"Ins makes room, Del closes it up", "L<Right><Right><Ins>1<Right><Del><Enter><Enter>", plain_load(2, 1, 12), 0,
       "", ""},
      {"Backspace loads the page's lines", "L5,6<C-End><Backspace><Enter>", plain_load(2, 1, 22), 0, "", ""},
      {"an erased range loads nothing", "L<Home><C-End><Enter><Enter>", {}, 0, "", ""},
      {"Backspace searches again for the last text", "S<C-End>line 5<Enter>Sxyz<Backspace><snap><Enter>", {}, 50, "",
       ""},
      {"an erased search text finds nothing", "S<C-End><Enter><snap><Enter>", {}, 1, "", ""},
      {"Backspace copies the page's lines, to the name typed next", "C9<Backspace>out.txt<Enter><Enter>", {}, 0,
       "out.txt", numbered_lines(22)},
      {"Backspace at To file ? copies to the file named last", "C<C-End>1,2<Enter>out.txt<Enter>C<C-End>3,3<Enter>"
       "x<Backspace><Enter>", {}, 0, "out.txt", numbered_lines(3)},
      {"Esc is typed into a file name", "C<C-End>3,4<Enter>a<Esc><Enter><Enter>", {}, 0, esc_name,
       "text line 3\ntext line 4\n"},
      {"Backspace in the line edit changes nothing", "D<C-End>gone<Backspace><Enter>", {}, 0, "t.txt",
       numbered_lines(200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test_dir();
    write_file(dir + "/t.txt", numbered_lines(200));
    RunResult r = show(dir, "t.txt", c.keys);
    EXPECT_NE(r.out.find("--- exit"), std::string::npos) << r.out;
    EXPECT_EQ(field_from(r, 2), c.field) << r.out;
    if (c.top) {
      EXPECT_EQ(row_number(r, 3), c.top) << r.out;
    }
    if (!c.file.empty()) {
      EXPECT_EQ(read_file(dir + "/" + c.file), c.file_text);
    }
  }
}

// The host's own help (F1 in the editor) and the viewer's help both tell the questions' keys
// and what L does on a full field.
TEST(ShowQuestions, BothHelpsTellTheQuestionsKeys) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  const std::string pages = "<snap><PgDn><snap><PgDn><snap><PgDn><snap>";
  RunResult host = run_mirda({"--host", "--keys", "<F1>" + pages + "<Esc><F4>", "--dump", "screen"}, dir);
  RunResult viewer = show(dir, "t.txt", "<F1>" + pages + "<Esc><Enter>");
  for (const RunResult* r : {&host, &viewer}) {
    for (const char* told : {"1,21 gives 5,61", "Ctrl-End", "Backspace", "L loads the page's lines", "last text",
                             "D changes nothing", "character 128", "enough in the edit", "400 lines"}) {
      bool shown = false;
      for (const char* page : {"snap 1", "snap 2", "snap 3", "snap 4"}) shown = shown || screen_has(*r, told, page);
      EXPECT_TRUE(shown) << told << "\n" << r->out;
    }
  }
}

// ---- The viewed file changed by another program ----

// A system directory whose help program is a script that runs `command` (another program
// changing the viewed file while the viewer waits for it), so F1 changes the file at a
// known point of the key script.
std::string system_changing(const std::string& dir, const std::string& command) {
  std::string system = dir + "/system";
  mkdir(system.c_str(), 0700);
  if (symlink((bin_dir() + "/show").c_str(), (system + "/show").c_str()) != 0) ADD_FAILURE();
  write_file(system + "/HX.EXE", "#!/bin/sh\n" + command + "\n");
  chmod((system + "/HX.EXE").c_str(), 0700);
  return system;
}

TEST(ShowChangedFile, ShorterFileIsToldOnceAndWhatIsLeftIsShown) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
  std::string system = system_changing(
      dir, "truncate -s " + std::to_string(numbered_lines(10).size()) + " " + dir + "/t.txt");
  const std::string notice = "/t.txt is shorter now: what is left is shown (Press any key!)";
  RunResult r = show(dir, "t.txt", "N<F1><snap>x<Down><Up>ENP<snap><Enter>", {"--system", system});
  for (const char* snap : {"snap 1", "snap 2"}) {
    for (int row = 3; row <= 12; row++) {
      std::string n = std::to_string(row - 2);
      EXPECT_EQ(r.row(row, snap), std::string(6 - n.size(), ' ') + n + " text line " + n)
          << snap << " row " << row << "\n" << r.out;
    }
    for (int row = 13; row <= 24; row++)
      EXPECT_EQ(r.row(row, snap), "") << "no row past the new end: " << snap << " row " << row;
  }
  EXPECT_NE(r.row(25, "snap 1").find(notice), std::string::npos) << r.out;
  EXPECT_EQ(r.row(25, "snap 1").substr(0, 3), "...") << "the name is cut, the message is not";
  // Told once: the pages drawn after it say nothing more.
  EXPECT_EQ(r.row(25, "snap 2").find("shorter"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dir + "/t.txt"), numbered_lines(10));
}

TEST(ShowChangedFile, RemovedOrReplacedFileIsToldAndNotWritten) {
  struct Case {
    const char* what;
    std::string command;  // run by F1
    std::string message;  // after D
    bool exists;          // t.txt afterwards, holding "other"
  } cases[] = {
      {"removed", "rm t.txt", "for writing: No such file or directory (Press any key!)", false},
      {"replaced", "printf 'other\\n' >new.txt && mv new.txt t.txt",
       "The file has changed since it was shown: no edit in place! (Press any key!)", true},
  };
  for (const auto& c : cases) {
    std::string dir = test_dir();
    write_file(dir + "/t.txt", numbered_lines(30));
    std::string system = system_changing(dir, "cd " + dir + " && " + c.command);
    RunResult r = show(dir, "t.txt", "<F1><snap>xDX<Enter><snap>x<Enter>", {"--system", system});
    EXPECT_NE(r.row(25, "snap 1").find("/t.txt was removed or replaced: it is shown as read (Press any key!)"),
              std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(r.row(24, "snap 1"), "    22 text line 22") << c.what << ": the file as it was read";
    EXPECT_NE(r.row(25, "snap 2").find(c.message), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(file_exists(dir + "/t.txt"), c.exists) << c.what;
    if (c.exists) {
      EXPECT_EQ(read_file(dir + "/t.txt"), "other\n") << c.what;
    }
    EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << c.what << "\n" << r.out;
  }
}

// A numbered load of a range that lies wholly beyond the known end still writes its opening
// and closing lines; when the target holds text, room is asked for those two, never for a
// count below 1 that would let them overwrite the text.
TEST(ShowLoad, NumberedRangeBeyondAKnownEndAsksRoomForItsFrame) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(30));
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
    EXPECT_TRUE(screen_has(r, c.question, "snap 1")) << c.keys << "\n" << r.out;
    EXPECT_EQ(field_below_command(r), c.field) << c.keys << "\n" << r.out;
    EXPECT_NE(r.out.find("--- exit"), std::string::npos) << c.keys << "\n" << r.out;
  }
}

// The search reads every line as the line reader does: a line the reader refuses as too long
// stops the search with the reader's message, also when the line holds a tab or a carriage
// return; the page stays.
TEST(ShowSearch, LineTooLongForTheReaderStopsTheSearch) {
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
    write_file(dir + "/t.txt", numbered_lines(29, "pad ") + c.line + "\nsecond\ntarget here\n" +
                                   numbered_lines(30, "more "));
    RunResult r = show(dir, "t.txt", "Starget<Enter><snap>x<Enter>");
    // The message scrolls the message area, so the page that stays is looked at by its rows.
    EXPECT_EQ(r.row(3) == "    32 target here", !c.told) << c.what << "\n" << r.out;
    EXPECT_EQ(screen_has(r, "    22 pad 22", "screen"), c.told) << c.what << "\n" << r.out;
    EXPECT_EQ(screen_has(r, "Too long line", "snap 1"), c.told) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("--- exit"), std::string::npos) << c.what << "\n" << r.out;
  }
}

// A line with no characters at or after the shift offers an empty segment: the prompt is
// shown and takes the ENTER that answers it, and the file is not changed.
TEST(ShowEdit, EmptySegmentStillPrompts) {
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
TEST(ShowEdit, WritesTheFileShownNotADirectoryOfTheEdtName) {
  std::string dir = test_dir();
  write_file(dir + "/notes", "first line\nsecond\n");
  ASSERT_EQ(mkdir((dir + "/notes.EDT").c_str(), 0700), 0);
  RunResult r = show(dir, "notes", "DX<Enter><snap><Enter>");
  EXPECT_EQ(read_file(dir + "/notes"), "Xirst line\nsecond\n") << r.out;
  EXPECT_FALSE(screen_has(r, "for writing", "snap 1")) << r.out;
  EXPECT_EQ(r.row(3), "     1 Xirst line") << r.out;
}

// ---- A file appended to while it is viewed ----

// At a known end, the commands that go past it look at the file's size and read on into what
// another program appended (here the help program, at a fixed point of the key script).
TEST(ShowGrownFile, CommandsPastTheKnownEndReadOn) {
  std::string more;
  for (int i = 31; i <= 40; i++) more += "text line " + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::string keys;  // after E (the end known at line 30) and F1 (lines 31 to 40 appended)
    int first_row;     // the line the page then starts with, 0: not looked at
    int last_row;      // the line in the last filled page row
    std::string copied;
    std::vector<std::string> field;  // from edit line 2
  } cases[] = {
      {"E", "E", 19, 40, "", {}},
      {"N", "N", 31, 40, "", {}},
      {"Down", "<Down>", 10, 31, "", {}},
      {"#n", "S<C-End>#35<Enter>", 35, 40, "", {}},
      {"C to the end", "C<C-End>39<Enter>out.txt<Enter>", 9, 30,
       "text line 39\ntext line 40\n", {}},
      {"L of new lines", "L<C-End>31,32<Enter>", 9, 30, "",
       {"2:*text line 31", "3:*text line 32"}},
  };
  for (const auto& c : cases) {
    std::string dir = test_dir();
    write_file(dir + "/more.txt", more);
    write_file(dir + "/t.txt", numbered_lines(30));
    std::string system = system_changing(dir, "cat " + dir + "/more.txt >>" + dir + "/t.txt");
    RunResult r = show(dir, "t.txt", "E<F1>" + c.keys + "<Enter>", {"--system", system});
    EXPECT_EQ(row_number(r, 3), c.first_row) << c.what << "\n" << r.out;
    int last = 24;
    while (last > 3 && r.row(last).empty()) last--;
    EXPECT_EQ(row_number(r, last), c.last_row) << c.what << "\n" << r.out;
    EXPECT_EQ(r.row(last), std::string(6 - std::to_string(c.last_row).size(), ' ') +
                               std::to_string(c.last_row) + " text line " +
                               std::to_string(c.last_row)) << c.what;
    EXPECT_EQ(read_file(dir + "/out.txt"), c.copied) << c.what << "\n" << r.out;
    std::vector<std::string> field = field_from(r, 2);
    field.resize(c.field.size());
    EXPECT_EQ(field, c.field) << c.what << "\n" << r.out;
  }
}

// A last line without a line feed goes on in what is appended: it is read again whole.
TEST(ShowGrownFile, AnUnendedLastLineGoesOn) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(29) + "text li");
  std::string system = system_changing(dir, "printf 'ne 30\\ntext line 31\\n' >>" + dir + "/t.txt");
  RunResult r = show(dir, "t.txt", "E<F1>E<Enter>", {"--system", system});
  EXPECT_EQ(r.row(23), "    30 text line 30") << r.out;
  EXPECT_EQ(r.row(24), "    31 text line 31") << r.out;
}

// ---- A full disk ----

// A small filesystem of its own (a tmpfs of `size`) mounted on `dir` while it lives; the test
// is skipped where mounting is not allowed.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, const std::string& size) : dir_(dir) {
    mkdir(dir.c_str(), 0700);
    mounted_ = system(("mount -t tmpfs -o size=" + size + " tmpfs " + dir + " 2>/dev/null").c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_ && system(("umount " + dir_).c_str()) != 0) ADD_FAILURE() << "umount " << dir_;
  }
  bool mounted() const { return mounted_; }
  // Fills the disk but for about `room` bytes with the file "filler".
  void fill(long room) {
    std::string filler = dir_ + "/filler";
    if (system(("head -c 64M /dev/zero >" + filler + " 2>/dev/null; truncate -s -" +
                std::to_string(room) + " " + filler).c_str()) != 0)
      ADD_FAILURE() << "cannot fill " << dir_;
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};

#define SKIP_UNLESS_MOUNTED(disk) \
  if (!(disk).mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here: no full disk to try"

// The index file on a full disk: records that cannot be written are never taken for line
// starts (nor the zeros of a hole once room comes back): every line is found again by
// reading, the page, the copy and the line edit all work on the line they name, and the user
// is told once.
TEST(ShowFullDisk, LostIndexRecordsAreFoundAgainByReading) {
  std::string dir = test_dir();
  const int lines = 500000;
  write_file(dir + "/t.txt", numbered_lines(lines));
  SmallDisk disk(dir + "/scratch", "1m");
  SKIP_UNLESS_MOUNTED(disk);
  disk.fill(32 * 1024);
  // F1 gives the room back in the middle of the run.
  std::string system = system_changing(dir, "rm " + dir + "/scratch/filler");
  RunResult r = show(dir, "t.txt 450000",
                     "<snap>xC<C-End>140000,140002<Enter>out.txt<Enter><F1>"
                     "S<C-End>#200005<Enter>DX<Enter>P<snap>S<C-End>#449990<Enter><Enter>",
                     {"--system", system, "--scratch", dir + "/scratch/"});
  EXPECT_NE(r.row(25, "snap 1").find("Cannot keep the index "), std::string::npos) << r.out;
  EXPECT_NE(r.row(25, "snap 1").find("MIRDA.XXX: No space left on device (Press any key!)"),
            std::string::npos) << r.out;
  EXPECT_EQ(r.row(3, "snap 1"), "450000 text line 450000");
  EXPECT_EQ(read_file(dir + "/out.txt"), "text line 140000\ntext line 140001\ntext line 140002\n");
  std::string edited = numbered_lines(lines);
  size_t at = edited.find("text line 200005\n");
  edited[at] = 'X';
  EXPECT_TRUE(read_file(dir + "/t.txt") == edited) << "the line edit wrote another line";
  EXPECT_EQ(r.row(3, "snap 2"), "199983 text line 199983") << r.out;
  EXPECT_EQ(r.row(24, "snap 2"), "200004 text line 200004") << r.out;
  EXPECT_EQ(r.row(3), "449990 text line 449990") << r.out;
  EXPECT_EQ(r.row(24), "450011 text line 450011") << r.out;
  EXPECT_EQ(r.out.find("Cannot keep the index", r.out.find("--- snap 2")), std::string::npos)
      << "told once\n" << r.out;
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
}

// A copy that the disk cannot take whole is taken back: the target keeps what it held, never
// part of a line, and the next copy begins on a line of its own.
TEST(ShowFullDisk, ACopyThatCannotBeWrittenLeavesNoPartOfALine) {
  std::string dir = test_dir();
  write_file(dir + "/t.txt", numbered_lines(100000));
  SmallDisk disk(dir + "/full", "64k");
  SKIP_UNLESS_MOUNTED(disk);
  write_file(dir + "/full/out.txt", "before\n");
  RunResult r = show(dir, "t.txt",
                     "C<C-End>1,100000<Enter>full/out.txt<Enter><snap>x"
                     "C<C-End>5,6<Enter>full/out.txt<Enter><Enter>");
  EXPECT_TRUE(screen_has(r, "Cannot write file " + dir + "/full/out.txt !", "snap 1")) << r.out;
  EXPECT_TRUE(screen_has(r, "(No space left on device)", "snap 1")) << r.out;
  EXPECT_EQ(read_file(dir + "/full/out.txt"), "before\ntext line 5\ntext line 6\n");
}

// ---- Two runs that share a scratch directory ----

// A second run started while the first one lives (by the first one's help program) in the
// same scratch directory keeps an index of its own: neither shows or copies the other's lines.
TEST(ShowSharedScratch, TwoLiveRunsKeepAnIndexEach) {
  std::string dir = test_dir();
  std::string scratch = dir + "/scratch";
  mkdir(scratch.c_str(), 0700);
  write_file(dir + "/a.txt", numbered_lines(3000, "a line "));
  std::string other;
  for (int i = 1; i <= 3000; i++) other += "other file's longer line " + std::to_string(i) + "\n";
  write_file(dir + "/b.txt", other);
  std::string second = bin_dir() + "/mirda --headless --data " + dir + "/ --scratch " + scratch +
                       "/ --keys 'EC<C-End>2990,2991<Enter>b-out.txt<Enter><Enter>' SHOW b.txt"
                       " >" + dir + "/second.out 2>&1; ls " + scratch + " >" + dir + "/during.txt";
  std::string system = system_changing(dir, second);
  RunResult r = show(dir, "a.txt", "S<C-End>#2000<Enter><F1>C<C-End>2000,2001<Enter>a-out.txt<Enter>P<Enter>",
                     {"--system", system, "--scratch", scratch + "/"});
  EXPECT_EQ(read_file(dir + "/b-out.txt"),
            "other file's longer line 2990\nother file's longer line 2991\n")
      << read_file(dir + "/second.out");
  EXPECT_EQ(read_file(dir + "/a-out.txt"), "a line 2000\na line 2001\n") << r.out;
  EXPECT_EQ(r.row(3), "  1978 a line 1978") << r.out;
  EXPECT_EQ(read_file(dir + "/during.txt"), "MIRDA.XXX\n")
      << "the second run's own index is removed; the first one's stays while it lives";
  EXPECT_EQ(shell("ls " + scratch), "") << "nothing left in scratch";
}
