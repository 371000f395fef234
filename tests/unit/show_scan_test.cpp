// Unit tests of the parallel scan and search of the viewed file: with chunks made small, so
// that their edges fall on every kind of place, the workers must leave the index, the line
// position, the stream and the page exactly as the serial path does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "link/link.h"
#include "link/screen.h"
#include "show/commands.h"
#include "show/index.h"
#include "show/scan.h"
#include "show/text.h"
#include "tests/unit/fixture.h"

namespace {
std::string scan_dir;

// How the scan is to run: workers at most (1: the serial path), chunk bytes, AVX2 or not,
// and whether the index writer is held back (see hold_writer).
struct Config {
  int threads;
  int64_t chunk;
  bool vector;
  bool held = false;
};
const Config SERIAL = {1, 1 << 20, true};
const Config PARALLEL[] = {
    {2, 64, true}, {3, 100, true}, {8, 64, false}, {4, 4096, true}, {8, 17, true},
    {4, 64, true, true},
};

std::atomic<int> commits{0};  // chunks the parallel scan committed in this run
std::vector<int64_t> written;  // the chunks whose runs the writer wrote, in its order
constexpr int HELD_COMMITS = 3;  // a held writer waits for this many commits

// The held writer: its first run waits until the main thread has committed HELD_COMMITS
// chunks (or, should it never, two seconds), and the runs it then takes at once are written
// last first.  So runs are outstanding while chunks are committed and keys are looked at,
// and a run is written before the run before it.
void hold_writer(int64_t chunk) {
  if (written.empty())
    for (int i = 0; i < 2000 && commits < HELD_COMMITS; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  written.push_back(chunk);
}

// Answers every wait for a key from another thread: the virtual clock moves only while the
// program waits, so a key is typed when it has moved, and never while a scan runs.
class KeyAnswerer {
 public:
  KeyAnswerer() : thread_([this] { run(); }) {}
  ~KeyAnswerer() {
    done_ = true;
    thread_.join();
  }

 private:
  void run() {
    int64_t seen = clock_ms();
    while (!done_) {
      if (clock_ms() != seen && bios_keys_waiting() == 0) {
        type_key('x');
        while (!done_ && bios_keys_waiting() > 0) std::this_thread::yield();
        seen = clock_ms();  // the waits before the key was taken are over
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::atomic<bool> done_{false};
  std::thread thread_;
};

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A fresh PC with the file `path` open as the viewed file, its first line recorded.
void open_viewed_file(const std::string& path, const Config& config) {
  make_test_pc("SHOW X", [](HostConfig* c) {
    c->scratch_path = scan_dir + "/";
    c->data_path = scan_dir + "/";
  });
  snprintf(text_name, TEXT_NAME_SIZE, "%s", path.c_str());
  file_kind = static_cast<int16_t>(open_text_file());
  ASSERT_EQ(file_kind, PLAIN_TEXT);
  ASSERT_EQ(index_create(), 1);
  index_store(1, 0);
  next_line = 1;
  last_line = OPEN_END_LINE;
  tested_lines = 10;
  page_top = 2;
  page_rows = 20;
  column_offset = 0;
  scan_thread_limit = config.threads;
  scan_chunk_bytes = config.chunk;
  scan_vector = config.vector;
  commits = 0;
  scan_commit_hook = [] { commits++; };
  written.clear();
  scan_write_hook = config.held ? hold_writer : [](int64_t chunk) { written.push_back(chunk); };
  scan_writes_backwards = config.held;
}

// The same with a file that holds `bytes`.
void open_viewed(const std::string& bytes, const Config& config) {
  if (scan_dir.empty()) {
    scan_dir = unit_temp_dir() + "/scan";
    mkdir(scan_dir.c_str(), 0700);
  }
  std::string path = scan_dir + "/viewed.txt";
  write_bytes(path, bytes);
  open_viewed_file(path, config);
}

void close_viewed() {
  text_stream_close();
  index_delete();
  scan_thread_limit = 0;
  scan_chunk_bytes = 1 << 20;
  scan_vector = true;
  scan_commit_hook = nullptr;
  scan_write_hook = nullptr;
  scan_writes_backwards = false;
  drain_keys();
}

std::string screen_text() {
  std::string s;
  for (int row = 1; row <= 25; row++) s += screen_row(row) + "\n";
  return s;
}

// Everything a scan leaves behind, as text: compared whole between the two paths.
std::string state_text(int result) {
  std::string s = "result " + std::to_string(result) + " next_line " + std::to_string(next_line) +
                  " last_line " + std::to_string(last_line) + " position " +
                  std::to_string(text_stream_position()) + " highest " +
                  std::to_string(index_highest_line()) + "\nindex";
  for (int32_t line = 1; line <= index_highest_line() + 1; line++)
    s += " " + std::to_string(index_fetch(line));
  return s + "\n";
}

// What a viewer command does to the file and the page, step by step.
enum Step { PAGE_1, END, SEEK_HALF, SEEK_5, SEEK_40 };

std::string run_steps(const std::string& bytes, const Config& config,
                      const std::vector<Step>& steps) {
  open_viewed(bytes, config);
  std::string out;
  {
    KeyAnswerer answerer;
    for (Step step : steps) {
      int result = 0;
      switch (step) {
        case PAGE_1:
          result = show_page(1);
          if (!text_stream_open()) text_stream_reopen(text_name);
          break;
        case END: {  // the E command: the file to its end, then its last page
          result = seek_text_line(last_line);
          int32_t top = (result >= 0 ? last_line : next_line) - page_rows + 1;
          out += state_text(result) + screen_text();
          result = show_page(top < 1 ? 1 : top);
          if (!text_stream_open()) text_stream_reopen(text_name);
          break;
        }
        case SEEK_HALF:
          result = seek_text_line(
              static_cast<int32_t>(std::count(bytes.begin(), bytes.end(), '\n') / 2 + 1));
          break;
        case SEEK_5:
          result = seek_text_line(5);
          break;
        case SEEK_40:
          result = seek_text_line(40);
          break;
      }
      out += state_text(result) + screen_text();
      if (step != PAGE_1 && result >= 0 && next_line <= last_line) {
        // The stream stands at the start of next_line: the line read there is that line.
        read_text_line(line_buffer);
        out += std::string("read: ") + line_buffer + "\n";
        seek_text_line(next_line);
      }
    }
  }
  close_viewed();
  return out;
}

std::string lines_of(int count, int length, const std::string& end = "\n") {
  std::string s;
  for (int i = 0; i < count; i++) {
    std::string line = std::to_string(i + 1) + ":";
    while (static_cast<int>(line.size()) < length)
      line += static_cast<char>('a' + (line.size() + i) % 26);
    s += line.substr(0, static_cast<size_t>(length)) + end;
  }
  return s;
}

// Lines of every length from 0 to `longest`, so that every byte of a chunk is a line end
// somewhere.
std::string ragged(int count, int longest, const std::string& end = "\n") {
  std::string s;
  for (int i = 0; i < count; i++)
    s += std::string(static_cast<size_t>(i % (longest + 1)), 'r') + end;
  return s;
}

struct FileCase {
  const char* name;
  std::string bytes;
  int32_t last;  // last_line after the end was met; -1: a line too long stops the scan first
};

std::vector<FileCase> file_cases() {
  return {
      {"edges on line feeds", lines_of(200, 63), 200},
      {"lines of every length", ragged(300, 70), 300},
      {"carriage return and line feed pairs", ragged(300, 70, "\r\n"), 300},
      {"pairs of 64 bytes", lines_of(100, 62, "\r\n") + lines_of(100, 63, "\r\n"), 200},
      {"a 3999-byte line", lines_of(30, 40) + std::string(3999, 'n') + "\n" + lines_of(30, 40), 61},
      {"3997 bytes and two carriage returns", lines_of(30, 40) + std::string(3997, 'n') + "\r\r\n" +
                                                  lines_of(30, 40), 61},
      {"a 4000-byte run", lines_of(30, 40) + std::string(4000, 'x') + "\n" + lines_of(30, 40), -1},
      {"3998 bytes and two carriage returns", lines_of(30, 40) + std::string(3998, 'x') + "\r\r\n" +
                                                  lines_of(30, 40), -1},
      {"a 4000-byte run at the end", lines_of(30, 40) + std::string(4000, 'x'), -1},
      {"a 3999-byte last line", lines_of(30, 40) + std::string(3999, 'y'), 31},
      {"no final line feed", lines_of(150, 30) + "last", 151},
      {"carriage returns after the last line feed", lines_of(150, 30) + "\r\r\r", 150},
      {"an empty file", "", 0},
      {"empty lines only", std::string(3000, '\n'), 3000},
      {"empty lines, then long ones", std::string(1000, '\n') + lines_of(100, 90), 1100},
  };
}
}  // namespace

TEST(ShowScan, WorkersLeaveTheIndexStreamAndPageAsTheSerialPathDoes) {
  const std::vector<std::vector<Step>> scripts = {
      {END},                       // E from the start
      {PAGE_1, END},               // the usual E: the first page drawn, then the rest
      {SEEK_HALF, END},            // a start line, then E
      {PAGE_1, SEEK_40, SEEK_5, END},  // E from line 5, over lines already recorded
  };
  for (const auto& c : file_cases()) {
    for (size_t s = 0; s < scripts.size(); s++) {
      std::string serial = run_steps(c.bytes, SERIAL, scripts[s]);
      for (const Config& config : PARALLEL) {
        std::string parallel = run_steps(c.bytes, config, scripts[s]);
        EXPECT_EQ(parallel, serial) << c.name << ", script " << s << ", " << config.threads
                                    << " workers, chunks of " << config.chunk
                                    << (config.vector ? "" : ", memchr")
                                    << (config.held ? ", writer held" : "");
        if (config.chunk <= 100 && c.bytes.size() > 3000 && s == 0) {
          EXPECT_GT(commits, 0) << c.name << ": the workers took part";
        }
      }
      if (s == 0 && c.last >= 0) {
        EXPECT_NE(serial.find(" last_line " + std::to_string(c.last) + " "), std::string::npos)
            << c.name << "\n" << serial;
      }
      if (s == 0 && c.last < 0) {
        EXPECT_NE(serial.find("Too long line (more than 3999 characters)!"), std::string::npos)
            << c.name << "\n" << serial;
      }
    }
  }
}

TEST(ShowScan, DotTypedDuringAParallelScanStopsAtACommittedLine) {
  std::string bytes = ragged(2000, 90, "\r\n");
  // The line starts the serial path records for the whole file.
  open_viewed(bytes, SERIAL);
  ASSERT_EQ(seek_text_line(OPEN_END_LINE), 1);
  std::vector<int64_t> starts;
  for (int32_t line = 1; line <= index_highest_line(); line++) starts.push_back(index_fetch(line));
  close_viewed();
  ASSERT_EQ(starts.size(), 2001u);

  for (const Config& config : PARALLEL) {
    open_viewed(bytes, config);
    scan_commit_hook = [] {
      if (++commits == 3) type_key('.');
    };
    EXPECT_EQ(seek_text_line(OPEN_END_LINE), -1) << "stopped";
    EXPECT_EQ(commits, 3) << "no chunk is committed after the key";
    if (config.held) {
      EXPECT_GT(written.size(), 1u) << "committed runs were outstanding at the key";
    }
    EXPECT_EQ(last_line, OPEN_END_LINE) << "the end is not known";
    EXPECT_GT(next_line, 1);
    EXPECT_LT(next_line, 2000);
    EXPECT_EQ(index_highest_line(), next_line) << "recorded up to the line reached";
    for (int32_t line = 1; line <= next_line; line++)
      ASSERT_EQ(index_fetch(line), starts[static_cast<size_t>(line - 1)]) << "line " << line;
    EXPECT_EQ(text_stream_position(), starts[static_cast<size_t>(next_line - 1)])
        << "the stream stands at the start of the line reached";
    EXPECT_FALSE(dos_input_status()) << "the key was taken";
    // The viewer goes on from there: the next line read is that line, the next scan ends.
    int32_t reached = next_line;
    read_text_line(line_buffer);
    EXPECT_EQ(strlen(line_buffer), static_cast<size_t>((reached - 1) % 91)) << reached;
    next_line = reached + 1;
    scan_commit_hook = nullptr;
    EXPECT_EQ(seek_text_line(OPEN_END_LINE), 1);
    EXPECT_EQ(last_line, 2000);
    EXPECT_EQ(index_fetch(2001), starts[2000]);
    close_viewed();
  }
}

namespace {
// The viewer's S command from the first page: the page drawn, the search from its top line
// (and again from the line found), each result's page drawn.
std::string run_search(const std::string& bytes, const Config& config, const std::string& text,
                       bool end_first, int16_t tested) {
  open_viewed(bytes, config);
  std::string out;
  {
    KeyAnswerer answerer;
    show_page(1);
    tested_lines = tested;
    if (end_first) {
      int result = seek_text_line(last_line);
      out += state_text(result);
    }
    int32_t top = 1;
    for (int round = 0; round < 2; round++) {
      int32_t found = search_lines(text.c_str(), top);
      out += "search " + std::to_string(found) + " tested " + std::to_string(tested_lines) + " " +
             state_text(found) + screen_text();
      if (found <= 0 || found == top) break;
      top = found;
      if (!text_stream_open()) text_stream_reopen(text_name);
      show_page(top);
      out += screen_text();
    }
  }
  close_viewed();
  return out;
}

struct SearchCase {
  const char* name;
  std::string bytes;
  std::string text;
};

std::vector<SearchCase> search_cases() {
  std::string body = lines_of(100, 70);
  std::string ragged_body = ragged(200, 95);
  return {
      {"absent", body, "zebra"},
      {"on the last line, which has no line feed", body + "the zebra", "zebra"},
      {"on many lines", ragged_body + "zebra\n" + ragged_body + "a zebra\n" + ragged_body, "zebra"},
      {"one character", ragged_body + "q\n" + ragged_body, "q"},
      {"fifty characters", body + std::string(50, 'k') + "\n" + body, std::string(50, 'k')},
      {"only after tab expansion", body + "ab\tzebra\n" + body + "zebra\n", "ab      zebra"},
      {"only once carriage returns are dropped", body + "ze\rbra\n" + body + "zebra\n", "zebra"},
      {"after a zero byte, which ends the line text", body + std::string("x\0zebra\n", 8) + body +
                                                           "zebra\n", "zebra"},
      {"in carriage return line ends", ragged(200, 95, "\r\n") + "zebra\r\n" + body, "zebra"},
      {"behind a line too long", body + std::string(3999, 'l') + "\n" + body + "zebra\n", "zebra"},
      {"on a line of 3998 characters", body + std::string(3990, 'l') + "zebra\n" + body, "zebra"},
      {"behind a line of many carriage returns", body + std::string(9000, '\r') + "x\n" + body +
                                                     "zebra\n", "zebra"},
      {"on a line of many carriage returns", body + std::string(9000, '\r') + "zebra\n" + body,
       "zebra"},
      {"lines the text check warns about", body + "\x01\x02\x03\x04 control characters\n" + body +
                                               "zebra\n", "zebra"},
      {"empty lines", std::string(2000, '\n') + "zebra\n" + std::string(2000, '\n'), "zebra"},
  };
}
}  // namespace

TEST(ShowSearch, WorkersFindTheSameLineAsTheSerialSearch) {
  for (const auto& c : search_cases()) {
    for (bool end_first : {false, true}) {
      for (int16_t tested : {int16_t{10}, int16_t{0}}) {
        std::string serial = run_search(c.bytes, SERIAL, c.text, end_first, tested);
        for (const Config& config : PARALLEL) {
          std::string parallel = run_search(c.bytes, config, c.text, end_first, tested);
          EXPECT_EQ(parallel, serial) << c.name << (end_first ? ", after E" : "") << ", "
                                      << tested << " lines checked, " << config.threads
                                      << " workers, chunks of " << config.chunk
                                      << (config.vector ? "" : ", memchr")
                                      << (config.held ? ", writer held" : "");
          if (config.chunk <= 100 && !end_first) {
            EXPECT_GT(commits, 0) << c.name << ": the workers took part";
          }
        }
      }
    }
  }
}

// With an index that cannot be written beyond its first records (a file size limit, SIGXFSZ
// ignored), every line is still reached as itself, in any order, through the serial scan and
// the workers: a record that is not in the file is never taken for a line start, and a line
// behind the place reached is found again by reading from a known one before it.
TEST(ShowScan, LinesAreReachedAsThemselvesWhenTheIndexCannotBeWritten) {
  std::string bytes;
  const int32_t lines = 30000;
  for (int32_t i = 1; i <= lines; i++) bytes += "line " + std::to_string(i) + "\n";
  const int32_t order[] = {25000, 3, 24999, 26000, 999, 1000, 1001, 30000, 12000, 1, 29999, 17};
  const Config configs[] = {SERIAL, {4, 4096, true}, {8, 64, false}};
  for (const Config& config : configs) {
    open_viewed(bytes, config);
    {
      FileSizeLimit limit(1000 * 4);  // the first 1000 records
      for (int32_t line : order) {
        ASSERT_EQ(seek_text_line(line), 1) << line;
        ASSERT_EQ(next_line, line);
        ASSERT_GE(read_text_line(line_buffer), 0) << line;
        EXPECT_EQ(std::string(line_buffer), "line " + std::to_string(line))
            << config.threads << " workers";
        next_line = line + 1;
        index_store(line + 1, text_stream_position());  // as every reader does
      }
      ASSERT_EQ(show_page(29990), 1);
      EXPECT_EQ(screen_row(page_top + 1), " 29990 line 29990");
      EXPECT_EQ(screen_row(page_top + 11), " 30000 line 30000");
      EXPECT_EQ(last_line, lines);
    }
    EXPECT_EQ(index_failure(), EFBIG);
    close_viewed();
  }
}

TEST(ShowScan, RunsWrittenOutOfOrderLeaveTheIndexAsTheSerialPathDoes) {
  std::string bytes = ragged(3000, 90);
  std::string serial = run_steps(bytes, SERIAL, {PAGE_1, END});
  const Config held = {4, 64, true, true};
  std::string parallel = run_steps(bytes, held, {PAGE_1, END});
  EXPECT_EQ(parallel, serial);
  bool before_its_predecessor = false;
  for (size_t i = 1; i < written.size(); i++)
    before_its_predecessor = before_its_predecessor || written[i] < written[i - 1];
  EXPECT_TRUE(before_its_predecessor) << "a run was written before the run before it";
}


TEST(ShowScan, FailedIndexWritesLeaveTheCountOfLinesRight) {
  std::string bytes = ragged(3000, 90, "\r\n");
  open_viewed(bytes, SERIAL);
  ASSERT_EQ(seek_text_line(OPEN_END_LINE), 1);
  std::vector<int64_t> starts;
  for (int32_t line = 1; line <= index_highest_line(); line++) starts.push_back(index_fetch(line));
  close_viewed();
  ASSERT_EQ(starts.size(), 3001u);

  for (const Config& config : {SERIAL, PARALLEL[0], PARALLEL[2], PARALLEL[5]}) {
    open_viewed(bytes, config);
    int result;
    {
      FileSizeLimit limit(1000 * 4);  // records of lines past 1000 cannot be written
      result = seek_text_line(OPEN_END_LINE);
    }
    std::string name = std::to_string(config.threads) + " workers, chunks of " +
                       std::to_string(config.chunk) + (config.held ? ", writer held" : "");
    EXPECT_EQ(result, 1) << name << ": the scan went on";
    EXPECT_EQ(last_line, 3000) << name;
    EXPECT_EQ(next_line, 1) << name << ": rewound at the end";
    for (int32_t line = 1; line <= 3001; line++) {
      int64_t got = index_fetch(line);
      // Every record that could be written is there; none is wrong.
      if (line <= 1000 || got >= 0) {
        ASSERT_EQ(got, starts[static_cast<size_t>(line - 1)]) << name << ", line " << line;
      }
    }
    // The page of the last lines is found again by a scan.
    ASSERT_EQ(show_page(2981), 1) << name;
    EXPECT_EQ(screen_row(3).rfind("  2981 r", 0), 0u) << name << "\n" << screen_text();
    close_viewed();
  }
}

namespace {
constexpr int64_t GIB4 = int64_t{1} << 32;

// A sparse file of more than 8 GiB: holes (no data), and blocks of short lines "line N" that
// span 2 GiB, 4 GiB and 8 GiB, a line starting just at each boundary, and a last block that
// ends the file.  Each hole ends with a line feed just before the next block, so the hole
// (with the text before it on its line) is one line too long to be shown.
struct Sparse {
  struct Block {
    int64_t at;         // where its first line starts
    int32_t first;      // the number of its first line
    int32_t count;      // its lines
    std::vector<int64_t> starts;
  };
  std::string path;
  std::vector<Block> blocks;
  int64_t size = 0;

  // The start of line `line`, which a block holds.
  int64_t start(int32_t line) const {
    for (const auto& b : blocks)
      if (line >= b.first && line < b.first + b.count) return b.starts[line - b.first];
    return -1;
  }
};

// A directory for the sparse file: one on a tmpfs when there is one (its holes are read
// without filling the page cache), else the tests' own.
std::string sparse_dir() {
  struct statfs fs;
  const char* shm = "/dev/shm";
  if (statfs(shm, &fs) == 0 && fs.f_type == 0x01021994 /* tmpfs */ && access(shm, W_OK) == 0) {
    char name[] = "/dev/shm/mirda-sparse-XXXXXX";
    if (mkdtemp(name)) return name;
  }
  return scan_dir;
}

// Makes the sparse file in `dir`: blocks of `lines` lines, the line `lines / 2` of each of the
// first three starting at 2 GiB, 4 GiB and 8 GiB.
Sparse make_sparse(const std::string& dir, int32_t lines) {
  Sparse f;
  f.path = dir + "/sparse.txt";
  int fd = open(f.path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  const int64_t at_boundary[] = {int64_t{1} << 31, GIB4, 2 * GIB4, -1};
  int32_t line = 2;  // line 1 is the first hole's
  for (int64_t boundary : at_boundary) {
    Sparse::Block b;
    b.first = line;
    b.count = lines;
    std::string text;
    std::vector<int64_t> in_block;
    for (int32_t i = 0; i < lines; i++) {
      in_block.push_back(static_cast<int64_t>(text.size()));
      text += "line " + std::to_string(line + i) + "\n";
    }
    b.at = boundary >= 0 ? boundary - in_block[static_cast<size_t>(lines / 2)]
                         : 2 * GIB4 + (int64_t{1} << 30);  // the last block: 9 GiB on
    for (int64_t s : in_block) b.starts.push_back(b.at + s);
    text.insert(0, "\n");  // the line feed that ends the hole before
    EXPECT_EQ(pwrite(fd, text.data(), text.size(), b.at - 1), static_cast<ssize_t>(text.size()));
    f.size = b.at - 1 + static_cast<int64_t>(text.size());
    line += lines + 1;  // and the hole after it
    f.blocks.push_back(b);
  }
  close(fd);
  return f;
}
}  // namespace

// Lines around the 2 GiB, 4 GiB and 8 GiB boundaries of a sparse file, and its last ones,
// are reached through the serial scan and the workers (which write the index runs across the
// boundaries), then again in any order from the index, and show as themselves.  The holes
// make lines too long to be passed, so the start of the line after each is stored as a reader
// that had passed it would.
TEST(ShowScan, LinesAroundFourGigabyteBoundariesOfALargeFileAreThemselves) {
  if (scan_dir.empty()) open_viewed("x\n", SERIAL), close_viewed();
  std::string dir = sparse_dir();
  const int32_t lines = 2000;
  Sparse f = make_sparse(dir, lines);
  const Config configs[] = {SERIAL, {4, 4096, true}, {8, 64, false}, {4, 64, true, true}};
  for (const Config& config : configs) {
    std::string name = std::to_string(config.threads) + " workers, chunks of " +
                       std::to_string(config.chunk) + (config.held ? ", writer held" : "");
    open_viewed_file(f.path, config);
    // Forward through each block to its last line: the line after it (the hole) is stored
    // by the scan, the one after the hole here.
    for (const auto& b : f.blocks) {
      index_store(b.first, b.at);
      int32_t last = b.first + b.count - 1;
      ASSERT_EQ(seek_text_line(last), 1) << name << ", line " << last;
      ASSERT_EQ(read_text_line(line_buffer), 1) << name;
      EXPECT_EQ(std::string(line_buffer), "line " + std::to_string(last)) << name;
      next_line = last + 1;
    }
    // Then in any order: the lines just before and after (and at) each boundary, and the end.
    std::vector<int32_t> order;
    for (int k : {2, 0, 3, 1}) {
      const auto& b = f.blocks[static_cast<size_t>(k)];
      int32_t at = b.first + lines / 2;
      for (int32_t line : {at + 1, at - 1, b.first + b.count - 1, at, b.first, at - 2})
        order.push_back(line);
    }
    for (int32_t line : order) {
      EXPECT_EQ(index_fetch(line), f.start(line)) << name << ", line " << line;
      ASSERT_EQ(seek_text_line(line), 1) << name << ", line " << line;
      ASSERT_EQ(read_text_line(line_buffer), 1) << name << ", line " << line;
      EXPECT_EQ(std::string(line_buffer), "line " + std::to_string(line)) << name;
      next_line = line + 1;
    }
    const auto& end = f.blocks.back();
    int32_t last = end.first + end.count - 1;
    ASSERT_EQ(show_page(last - 10), 1) << name;
    char row[64];
    snprintf(row, sizeof row, "%6d line %d", last, last);
    EXPECT_EQ(screen_row(page_top + 11), row) << name << "\n" << screen_text();
    EXPECT_EQ(index_failure(), 0) << name;
    close_viewed();
  }
  unlink(f.path.c_str());
  if (dir != scan_dir) rmdir(dir.c_str());
}
