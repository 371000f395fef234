// Unit tests of the viewer's line offset index, name and header reading, tab expansion, the
// text check, the start line and the window redraw, inside a virtual PC of the test process.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "link/lines.h"
#include "link/link.h"
#include "link/screen.h"
#include "pc/console.h"
#include "show/commands.h"
#include "show/index.h"
#include "show/message.h"
#include "show/text.h"
#include "show/viewer.h"
#include "show/window.h"
#include "tests/unit/fixture.h"

namespace {
std::string scratch_dir;

// A fresh PC whose scratch directory (and data directory) is a directory of its own.
void fresh_pc() {
  if (scratch_dir.empty()) {
    scratch_dir = unit_temp_dir() + "/show";
    mkdir(scratch_dir.c_str(), 0700);
  }
  make_test_pc("SHOW X", [](HostConfig* c) {
    c->scratch_path = scratch_dir + "/";
    c->data_path = scratch_dir + "/";
  });
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A fresh PC viewing the plain text file `path`, which is made to hold `bytes`: the index
// made with line 1 in it, the file opened, nothing read yet.
void view_plain(const std::string& path, const std::string& bytes) {
  fresh_pc();
  write_bytes(path, bytes);
  ASSERT_EQ(index_create(), 1);
  index_store(1, 0);
  snprintf(text_name, TEXT_NAME_SIZE, "%s", path.c_str());
  file_kind = static_cast<int16_t>(open_text_file());
  ASSERT_EQ(file_kind, PLAIN_TEXT);
  last_line = OPEN_END_LINE;
  next_line = 1;
  column_offset = 0;
  page_geometry();
}

std::string index_path() { return scratch_dir + "/MIRDA.XXX"; }

// The names in directory `dir`, each followed by a blank.
std::string shell_names(const std::string& dir) {
  std::string names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (struct dirent* e = readdir(d)) names += std::string(e->d_name) + " ";
  closedir(d);
  return names;
}

// A saved edit-field file: header padded to `width`, the records given, a record not read,
// then special display line records owned by `owners`, then "END" unless `end` is false.
std::string saved_field(const std::string& header, int width, const std::vector<std::string>& lines,
                        const std::vector<uint16_t>& owners, bool end = true) {
  auto record = [width](std::string text) {
    text.resize(static_cast<size_t>(width), ' ');
    return text;
  };
  std::string out = record(header);
  for (const auto& l : lines) out += record(l);
  out += record("unused");
  for (uint16_t owner : owners) {
    std::string r(1, static_cast<char>(owner & 0xFF));
    r += static_cast<char>(owner >> 8);
    out += record(r + "ABAB");
  }
  if (end) out += record("END");
  return out;
}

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

TEST(ShowIndex, StoresAndFetchesAcrossTheWriteBuffer) {
  fresh_pc();
  ASSERT_EQ(index_create(), 1);
  EXPECT_EQ(index_fetch(1), -1) << "nothing stored yet";
  const int32_t lines = 40000;  // more than one write buffer
  for (int32_t line = 1; line <= lines; line++) index_store(line, int64_t{line} * 3000000);
  // Stored again (starts still grow with the line, as in one file): the second counts.
  const int64_t again = int64_t{lines - 1} * 3000000 - 11;
  index_store(5, 12000007);    // a record already written to the file
  index_store(lines - 1, again);  // a record in the buffer again
  index_store(0, 99);          // not stored
  index_store(-3, 99);
  EXPECT_EQ(index_highest_line(), lines);
  struct Case {
    int32_t line;
    int64_t expected;
  } cases[] = {
      {1, 3000000}, {4, 12000000}, {5, 12000007}, {6, 18000000}, {16384, int64_t{16384} * 3000000},
      {16385, int64_t{16385} * 3000000}, {lines - 1, again}, {lines, int64_t{lines} * 3000000},
      {lines + 1, -1}, {0, -1}, {-1, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(index_fetch(c.line), c.expected) << "line " << c.line;
  struct stat info;
  ASSERT_EQ(lstat(index_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  index_delete();
  EXPECT_NE(lstat(index_path().c_str(), &info), 0) << "the index file is removed";
}

// The file keeps 4 bytes a line, the high part of an offset is found from the lowest line
// stored in each 4 GiB step: offsets across many steps, stored out of order, by runs and one
// by one, come back whole; forgetting lines forgets the steps they began, so the starts of a
// file that changed (lower ones) come back as themselves.
TEST(ShowIndex, OffsetsAcrossFourGigabyteStepsComeBackWhole) {
  constexpr int64_t GIB4 = int64_t{1} << 32;
  fresh_pc();
  ASSERT_EQ(index_create(), 1);
  struct Store {
    int32_t line;
    int64_t offset;
  };
  // Ascending starts, stored in this order.
  const Store stores[] = {
      {6, 3 * GIB4 + 7}, {1, 0}, {3, GIB4 - 1}, {2, (int64_t{1} << 31) + 1}, {9, 7 * GIB4},
      {4, GIB4}, {5, GIB4 + 5}, {7, 3 * GIB4 + 9}, {8, 6 * GIB4 + 0xFFFFFFFF},
      {2, int64_t{1} << 31},  // stored again: the second start counts
  };
  for (const auto& st : stores) index_store(st.line, st.offset);
  const int64_t run[] = {8 * GIB4 - 2, 8 * GIB4, 9 * GIB4 - 1, 11 * GIB4 + 3};
  index_store_run(10, run, 4);  // across steps too, and the buffer written out
  EXPECT_EQ(index_highest_line(), 13);
  struct stat info;
  ASSERT_EQ(lstat(index_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 13 * 4) << "4 bytes a line";
  struct Case {
    int32_t line;
    int64_t fetched;
  };
  const Case all[] = {
      {1, 0}, {2, int64_t{1} << 31}, {3, GIB4 - 1}, {4, GIB4}, {5, GIB4 + 5}, {6, 3 * GIB4 + 7},
      {7, 3 * GIB4 + 9}, {8, 6 * GIB4 + 0xFFFFFFFF}, {9, 7 * GIB4}, {10, 8 * GIB4 - 2},
      {11, 8 * GIB4}, {12, 9 * GIB4 - 1}, {13, 11 * GIB4 + 3}, {14, -1},
  };
  for (const auto& c : all) EXPECT_EQ(index_fetch(c.line), c.fetched) << "line " << c.line;
  // The viewed file changed: lines 5 on begin lower now, in steps below the ones forgotten.
  index_forget_from(5);
  EXPECT_EQ(index_fetch(5), -1);
  index_store(5, GIB4 + 100);
  index_store(6, GIB4 + 200);
  index_store(7, 2 * GIB4 + 1);
  // And again from line 4, all in the first 4 GiB.
  index_forget_from(4);
  index_store(4, 300);
  index_store(5, 400);
  const Case changed[] = {
      {1, 0}, {2, int64_t{1} << 31}, {3, GIB4 - 1}, {4, 300}, {5, 400}, {6, -1}, {13, -1},
  };
  for (const auto& c : changed) EXPECT_EQ(index_fetch(c.line), c.fetched) << "line " << c.line;
  EXPECT_EQ(index_failure(), 0);
  index_delete();
}

// The scan writer's gathered runs: consecutive runs of any length (far more records than are
// gathered at once), a gap, a run that comes before the one written just before it, a run
// across a 4 GiB step: once the gathering ends, every record is in the file, 4 bytes a line.
TEST(ShowIndex, GatheredRunsAreAllWrittenWhenTheGatheringEnds) {
  constexpr int64_t GIB4 = int64_t{1} << 32;
  fresh_pc();
  ASSERT_EQ(index_create(), 1);
  const int32_t lines = 300000;  // about 4.5 times the records gathered at most
  std::vector<int64_t> starts(static_cast<size_t>(lines) + 1);
  for (int32_t line = 1; line <= lines; line++)
    starts[static_cast<size_t>(line)] = GIB4 - 50 * 1000 + int64_t{line} * 97;  // a step at line ~515
  struct Run {
    int32_t first, count;
  };
  // In the order given: line 4 comes last, so the gathering begins again inside a block;
  // consecutive runs of ragged sizes, then a gap (lines 150000-150099 come late), a run given
  // before its predecessor, and the rest.
  const Run runs[] = {{1, 3}, {5, 16380}, {16385, 70000}, {86385, 1}, {86386, 63614}, {150100, 50000},
                      {250100, 49901}, {200100, 50000}, {150000, 100}, {4, 1}};
  for (const Run& r : runs) {
    index_reserve_run(r.first, r.count);
    index_gather_run(r.first, &starts[static_cast<size_t>(r.first)], r.count);
  }
  index_gather_end();
  EXPECT_EQ(index_failure(), 0);
  EXPECT_EQ(index_highest_line(), lines);
  struct stat info;
  ASSERT_EQ(lstat(index_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_size, int64_t{lines} * 4);
  for (int32_t line = 1; line <= lines; line++)
    ASSERT_EQ(index_fetch(line), starts[static_cast<size_t>(line)]) << "line " << line;
  // Gathering again, with nothing to add: nothing changes.
  index_gather_end();
  EXPECT_EQ(index_fetch(lines), starts[static_cast<size_t>(lines)]);
  index_delete();
}

// A start beyond what the index covers is never taken for another: it counts as a record not
// written (a file too large), and the lines before it stay known.
TEST(ShowIndex, StartsBeyondWhatTheIndexCoversAreNotAnsweredWrong) {
  constexpr int64_t COVERED = int64_t{1} << 40;  // 1 TiB
  struct Case {
    const char* name;
    bool by_run;
  } cases[] = {{"stored", false}, {"written by a run", true}};
  for (const auto& c : cases) {
    fresh_pc();
    ASSERT_EQ(index_create(), 1);
    const int64_t starts[] = {0, COVERED - 10, COVERED - 1, COVERED, COVERED + 4};
    if (c.by_run) {
      index_reserve_run(1, 5);
      std::thread writer([&] { index_write_run(1, starts, 5); });  // as the scan's writer
      writer.join();
    } else {
      for (int32_t line = 1; line <= 5; line++) index_store(line, starts[line - 1]);
    }
    EXPECT_EQ(index_failure(), EFBIG) << c.name;
    const int64_t fetched[] = {0, COVERED - 10, COVERED - 1, -1, -1};
    for (int32_t line = 1; line <= 5; line++)
      EXPECT_EQ(index_fetch(line), fetched[line - 1]) << c.name << ", line " << line;
    EXPECT_EQ(index_known_line(5), 3) << c.name;
    type_key('x');
    index_tell_failure();
    EXPECT_NE(screen_row(window_rows + 2).find("MIRDA.XXX: File too large (Press any key!)"),
              std::string::npos) << screen_row(window_rows + 2);
    clear_message_line();
    index_delete();
  }
}

TEST(ShowIndex, RefusesASymbolicLinkAndLeavesItsTargetAlone) {
  fresh_pc();
  std::string target = scratch_dir + "/target";
  write_bytes(target, "precious");
  unlink(index_path().c_str());
  ASSERT_EQ(symlink(target.c_str(), index_path().c_str()), 0);
  type_key('x');  // for "Press any key!"
  EXPECT_EQ(index_create(), -1);
  std::ifstream in(target);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "precious");
  bool shown = false;
  for (int row = 1; row <= 25; row++)
    if (screen_row(row).find("Cannot open file " + index_path() + "!") != std::string::npos)
      shown = true;
  EXPECT_TRUE(shown);
  unlink(index_path().c_str());
}

// While another live run holds MIRDA.XXX (its lock), a run takes a name of its own in the same
// directory and leaves the other's file as it was; a file nobody holds is taken and emptied.
TEST(ShowIndex, AFileAnotherRunHoldsIsNeitherUsedNorEmptied) {
  fresh_pc();
  write_bytes(index_path(), "the other run's records");
  int other = open(index_path().c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(index_create(), 1);
  index_store(1, 0);
  index_store(2, 77);
  index_store_run(3, std::vector<int64_t>(20000, 99).data(), 20000);  // past the buffer
  EXPECT_EQ(index_fetch(2), 77);
  EXPECT_EQ(index_fetch(20002), 99);
  std::ifstream held(index_path(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "the other run's records");
  std::string own = shell_names(scratch_dir);
  EXPECT_NE(own.find("MIRDA-"), std::string::npos) << own;
  index_delete();
  EXPECT_EQ(shell_names(scratch_dir).find("MIRDA-"), std::string::npos) << "its own file removed";
  close(other);  // the other run ends: the name is free again
  ASSERT_EQ(index_create(), 1);
  struct stat info;
  ASSERT_EQ(stat(index_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0) << "a file nobody holds is taken and emptied";
  index_delete();
  EXPECT_NE(stat(index_path().c_str(), &info), 0);
}

// Index writes that fail (here beyond a file size limit, SIGXFSZ ignored) are noticed: no
// fetch at or beyond the first record not written is answered from the file, also when the
// runs are written by several threads at once, out of order; the nearest known line is the
// one below it.  Records still in the write buffer are answered from the buffer.
TEST(ShowIndex, FailedWritesAreNeverAnsweredFromTheFile) {
  fresh_pc();
  ASSERT_EQ(index_create(), 1);
  const int32_t held = 5000;  // records the file may hold
  auto limit = std::make_unique<FileSizeLimit>(uint64_t{held} * 4);
  const int32_t runs = 8, run = 4000;
  std::vector<std::vector<int64_t>> offsets(runs);
  for (int32_t k = 0; k < runs; k++) {
    for (int32_t i = 0; i < run; i++) offsets[k].push_back(int64_t{k * run + i + 1} * 10);
    index_reserve_run(k * run + 1, run);
  }
  std::vector<std::thread> writers;
  for (int32_t k = runs - 1; k >= 0; k--)  // the last run first
    writers.emplace_back([&, k] { index_write_run(k * run + 1, offsets[k].data(), run); });
  for (auto& w : writers) w.join();
  index_store(runs * run + 1, 123);  // in the buffer: known
  limit.reset();
  EXPECT_EQ(index_failure(), EFBIG);
  struct Case {
    int32_t line;
    int64_t fetched;
    int32_t known;
  } cases[] = {
      {1, 10, 1}, {held, int64_t{held} * 10, held}, {held + 1, -1, held}, {2 * run + 5, -1, held},
      {runs * run, -1, held}, {runs * run + 1, 123, runs * run + 1}, {runs * run + 2, -1, runs * run + 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(index_fetch(c.line), c.fetched) << "line " << c.line;
    EXPECT_EQ(index_known_line(c.line), c.known) << "line " << c.line;
  }
  // Once room is back, new writes do not make the lines beyond the lost one count again.
  index_store(held + 10, 1);
  index_store(1, 10);  // flushes the buffer
  EXPECT_EQ(index_fetch(held + 10), -1);
  EXPECT_EQ(index_fetch(runs * run + 1), -1) << "no more in the buffer, and not in the file";
  // Told once.
  type_key('x');
  index_tell_failure();
  EXPECT_NE(screen_row(window_rows + 2).find("Cannot keep the index "), std::string::npos)
      << screen_row(window_rows + 2);
  EXPECT_NE(screen_row(window_rows + 2).find("MIRDA.XXX: File too large (Press any key!)"),
            std::string::npos) << screen_row(window_rows + 2);
  clear_message_line();
  index_tell_failure();  // no key waits for it: it would hang here if it were told again
  EXPECT_EQ(screen_row(window_rows + 2), "");
  index_delete();
}

// The viewer shows at most OPEN_END_LINE lines: reading that line when more text follows it
// tells once (on the message line, waiting for a key) that only the first ones are shown; a
// last line there tells nothing.
TEST(ShowText, LinesBeyondTheLastLineNumberAreTold) {
  struct Case {
    int64_t start;  // where the line OPEN_END_LINE begins in "a\nb\nc\n"
    bool told;
  } cases[] = {{2, true}, {4, false}};
  for (const auto& c : cases) {
    view_plain(scratch_dir + "/many.txt", "a\nb\nc\n");
    ASSERT_EQ(file_kind, PLAIN_TEXT);
    index_store(OPEN_END_LINE, c.start);
    ASSERT_EQ(seek_text_line(OPEN_END_LINE), 1);
    type_key('x');  // for the notice
    EXPECT_EQ(read_text_line(line_buffer), 1);
    EXPECT_EQ(std::string(line_buffer), c.start == 2 ? "b" : "c");
    EXPECT_EQ(!dos_input_status(), c.told) << "a notice takes its key";
    // Once: the line read again tells nothing more.
    ASSERT_EQ(seek_text_line(OPEN_END_LINE), 1);
    type_key('x');
    EXPECT_EQ(read_text_line(line_buffer), 1);
    EXPECT_TRUE(dos_input_status()) << "told again";
    drain_keys();
    text_stream_close();
    index_delete();
  }
}

TEST(ShowText, ExpandsTabsToStopsOfEight) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\tx", "        x"},
      {"ab\tc", "ab      c"},
      {"1234567\tz", "1234567 z"},
      {"12345678\tz", "12345678        z"},
      {"\t\t", "                "},
      {"no tabs", "no tabs"},
      {"", ""},
  };
  for (const auto& c : cases) {
    static char text[LINE_BUFFER_SIZE];
    snprintf(text, sizeof text, "%s", c.in);
    expand_tabs(text);
    EXPECT_STREQ(text, c.out) << "input \"" << c.in << "\"";
  }
  static char many[LINE_BUFFER_SIZE];
  memset(many, '\t', MAX_LINE_CHARS - 1);
  many[MAX_LINE_CHARS - 1] = 0;
  expand_tabs(many);
  EXPECT_EQ(strlen(many), static_cast<size_t>((MAX_LINE_CHARS - 1) * 8));
}

TEST(ShowText, IsBlank) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"", 1}, {"   ", 1}, {" x ", 0}, {"\t", 0}};
  for (const auto& c : cases) EXPECT_EQ(is_blank(c.text), c.expected) << "\"" << c.text << "\"";
}

TEST(ShowText, TheTextCheckWarnsAboutControlCharacters) {
  struct Case {
    std::string text;
    int16_t tested_after;
    bool warned;
  } cases[] = {
      {"plain text line of words", 1, false},
      {"ab\x01" "cdefghij\x02klmnopq\x03rs", 10, true},  // 3 of 23 are control characters
      {std::string(11, '\x01'), 0, false},                // under 12 characters: not examined
      {"tabs\tare\tfine\there", 1, false},
      {std::string(100, 'a') + std::string(16, '\x01'), 10, true},  // 16 bad of 116
      {std::string(200, 'a') + std::string(15, '\x01'), 1, false},  // 15 bad, share fine
  };
  for (const auto& c : cases) {
    fresh_pc();
    tested_lines = 0;
    type_key('\r');
    check_text_line(c.text.c_str());
    EXPECT_EQ(tested_lines, c.tested_after) << c.text;
    bool box = screen_row(window_rows - 3).find("Obviously not a text file!") != std::string::npos;
    EXPECT_EQ(box, c.warned) << c.text;
    EXPECT_EQ(bios_keys_waiting() == 0, c.warned) << "the warning waits for a key: " << c.text;
    while (bios_keys_waiting() > 0) dos_read_char();
  }
}

// The text check under the host's charset=utf-8 and without it: valid UTF-8 sequences are
// text only with it; Latin-1 letters and binary bytes stay what they were.
TEST(ShowText, TheTextCheckTakesUtf8UnderCharsetUtf8) {
  const std::string utf8 = "Caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e";  // 8 of 22 bytes above 166
  const std::string wide = "\xe4\xb8\xad\xe6\x96\x87\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad";
  const std::string latin1 = "Caf\xe9 cr\xe8me br\xfbl\xe9" "e \xe0 la carte";
  const std::string binary = "\x7f" "ELF\x02\x01\x01\xc3\xc3\xff\xfe\xa9\x80\xed\xa0\x80\xc0\xaf";
  struct Case {
    const char* parameters;
    std::string text;
    bool warned;
  } cases[] = {
      {"", utf8, true},
      {"alarm=\ncharset=utf-8\n", utf8, false},
      {"charset=UTF8\n", utf8, false},
      {"charset=utf-8\n", wide, false},
      {"", wide, true},
      {"charset=cp437\n", utf8, true},
      {"charset=utf-8\n", latin1, true},  // Latin-1 letters are no UTF-8
      {"", latin1, true},
      {"charset=utf-8\n", binary, true},  // stray, cut, overlong and surrogate bytes
      {"charset=utf-8\n", "plain text line of words", false},
  };
  for (const auto& c : cases) {
    make_test_pc("SHOW X", [&](HostConfig* config) { config->system_parameters = c.parameters; });
    tested_lines = 0;
    type_key('\r');
    check_text_line(c.text.c_str());
    bool box = screen_row(window_rows - 3).find("Obviously not a text file!") != std::string::npos;
    EXPECT_EQ(box, c.warned) << "parameters \"" << c.parameters << "\" text " << c.text;
    while (bios_keys_waiting() > 0) dos_read_char();
  }
}

TEST(ShowText, StartLineWords) {
  struct Case {
    const char* word;
    int32_t expected;
  } cases[] = {
      {"100", 100}, {"0", 1}, {"-5", 1}, {"abc", 1}, {"12abc", 12}, {"+7", 7},
      {"99999999999999", OPEN_END_LINE}, {"2000000001", OPEN_END_LINE}, {"", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(start_line_of(c.word), c.expected) << c.word;
}

TEST(ShowText, SavedFieldHeaders) {
  struct Case {
    std::string header;
    int kind;
    int32_t width, count, owners;
    bool alone = false;  // the file holds the header alone
  } cases[] = {
      {"MIRDA27ED 40 2 x S2", SAVED_FIELD, 40, 2, 2},
      {"MIRDA27ED,40,2", SAVED_FIELD, 40, 2, 0},
      {"MIRDA27ED 40 2 x S9", SAVED_FIELD, 40, 2, 2},  // "END" ends the list
      {"MIRDA27ED 40 2 x S1", SAVED_FIELD, 40, 2, 1},
      {"MIRDA27ED 40 2 x T2", SAVED_FIELD, 40, 2, 0},
      {"mirda27ed 20 2", PLAIN_TEXT, 0, 0, 0},
      {"MIRDA27ED 40", PLAIN_TEXT, 0, 0, 0, true},
      {"MIRDA27ED 40 0", SAVED_FIELD, 40, 0, 0, true},
      // A count above what the file holds is held to the records that begin in it: here the
      // two lines, the unused record, two owner records and "END".
      {"MIRDA27ED 40 900 x S2", SAVED_FIELD, 40, 6, 0},
      {"MIRDA27ED 40 2000000000", SAVED_FIELD, 40, 6, 0},
      {"MIRDA27ED 40 5", SAVED_FIELD, 40, 0, 0, true},
      {"MIRDA27ED 1 2", PLAIN_TEXT, 0, 0, 0},
      {"MIRDA27ED 32000 2", PLAIN_TEXT, 0, 0, 0},
      {"MIRDA27ED 40 -1", PLAIN_TEXT, 0, 0, 0},
      {"MIRDA27ED 40 2 x S-1", PLAIN_TEXT, 0, 0, 0},
      {"MIRDA27ED 40 99999999999", PLAIN_TEXT, 0, 0, 0},
      {"MIRDA27ED 4294967316 2", PLAIN_TEXT, 0, 0, 0},
  };
  for (const auto& c : cases) {
    fresh_pc();
    std::string path = scratch_dir + "/field.txt";
    write_bytes(path, c.alone ? c.header
                              : saved_field(c.header, 40, {"*line one", "*line two"}, {2, 0x0102}));
    snprintf(text_name, TEXT_NAME_SIZE, "%s", path.c_str());
    record_width = record_count = special_owner_count = 0;
    int kind = open_text_file();
    EXPECT_EQ(kind, c.kind) << c.header;
    if (kind == SAVED_FIELD) {
      EXPECT_EQ(record_width, c.width) << c.header;
      EXPECT_EQ(record_count, c.count) << c.header;
      EXPECT_EQ(special_owner_count, c.owners) << c.header;
      if (special_owner_count >= 2) {
        EXPECT_EQ(special_owner_table[0], 2);
        EXPECT_EQ(special_owner_table[1], 0x0102);
      }
    }
    EXPECT_EQ(text_stream_position(), 0) << "rewound: " << c.header;
    text_stream_close();
  }
}

TEST(ShowText, OwnersEndWithTheFile) {
  fresh_pc();
  std::string path = scratch_dir + "/field2.txt";
  write_bytes(path, saved_field("MIRDA27ED 30 1 x S1000000", 30, {"*a"}, {7, 8, 9}, false));
  snprintf(text_name, TEXT_NAME_SIZE, "%s", path.c_str());
  ASSERT_EQ(open_text_file(), SAVED_FIELD);
  EXPECT_EQ(special_owner_count, 3);
  text_stream_close();
}

// A header that claims two billion special display line records, on a large sparse file: no
// more are read than there are owners (the holes would be read for a long time, into a table
// of gigabytes).
TEST(ShowText, OwnersOfAHugeFileAreReadNoFurtherThanOwnersGo) {
  fresh_pc();
  std::string path = scratch_dir + "/huge.edt";
  write_bytes(path, saved_field("MIRDA27ED 30 1 x S2000000000", 30, {"*a"}, {7, 8}, false));
  ASSERT_EQ(truncate(path.c_str(), off_t{1} << 30), 0);
  snprintf(text_name, TEXT_NAME_SIZE, "%s", path.c_str());
  ASSERT_EQ(open_text_file(), SAVED_FIELD);
  EXPECT_EQ(special_owner_count, 65536);
  EXPECT_EQ(special_owner_table[0], 7);
  EXPECT_EQ(special_owner_table[1], 8);
  text_stream_close();
  unlink(path.c_str());
}

TEST(ShowWindow, LinesWithShadesFromTheirSpecialDisplayLines) {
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

// The in-place edit writes only while the file is the one viewed and still holds the shown
// line at its place.  The file is changed after the page was drawn (as another program may
// do while the user types the answer); the viewer still holds the lines as it read them.
TEST(ShowEditInPlace, WritesOnlyWhileTheShownLineIsStillThere) {
  std::string text;
  for (int i = 1; i <= 100; i++) text += "text line " + std::to_string(i) + "\n";
  const std::string rest = text.substr(text.find('\n') + 1);
  struct Case {
    const char* what;
    std::string changed;  // the file's bytes after the page was drawn
    bool replaced;        // a new file renamed over the old name, else changed in place
    std::string after;    // the file after the edit
    bool refused;
  } cases[] = {
      {"unchanged", text, false, "Xext line 1\n" + rest, false},
      {"emptied", "", false, "", true},
      {"cut inside the line", "text li", false, "text li", true},
      {"rewritten", "TEXT LINE 1\n" + rest, false, "TEXT LINE 1\n" + rest, true},
      {"a line put in front", "new\n" + text, false, "new\n" + text, true},
      {"replaced by an equal file", text, true, text, true},
  };
  for (const auto& c : cases) {
    std::string path = scratch_dir + "/edit.txt";
    view_plain(path, text);
    ASSERT_EQ(file_kind, PLAIN_TEXT);
    ASSERT_EQ(show_page(1), 1);
    if (c.replaced) {
      write_bytes(path + ".new", c.changed);
      ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    } else {
      FILE* f = fopen(path.c_str(), "r+");
      ASSERT_NE(f, nullptr);
      fwrite(c.changed.data(), 1, c.changed.size(), f);
      fflush(f);
      ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(c.changed.size())), 0);
      fclose(f);
    }
    type_key('X');  // the answer
    type_key('\r');
    type_key('x');  // for "Press any key!"
    edit_shown_line(1);
    std::ifstream in(path, std::ios::binary);
    std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, c.after) << c.what;
    bool told = screen_row(window_rows + 2).find(
                    "The file has changed since it was shown: no edit in place! (Press any key!)") !=
                std::string::npos;
    EXPECT_EQ(told, c.refused) << c.what << ": " << screen_row(window_rows + 2);
    drain_keys();
    text_stream_close();
    index_delete();
  }
}
