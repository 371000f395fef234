// soak.cpp - the soak: random key scripts against a set of nasty files, run through the
// headless runner, with invariants checked after every run.
//
// Each run gets a private directory holding a fresh copy of the nasty files and an empty
// scratch directory, and one seed.  From the seed it picks a file to view, a screen geometry
// and a key script (paging, sideways shift, search and jump, load, copy, line edit, help, and
// random characters and named keys), appends keys that end whatever the script left open,
// and runs `mirda --headless` on it with a time limit.  Afterwards it checks:
//   - the runner and the module ended of their own accord, not by a signal, within the time
//     limit (a run past the limit is a hang), and nothing on standard error comes from a
//     sanitizer;
//   - the scratch directory is empty again: the index file has been removed;
//   - in a run on a full disk (the scratch directory on a small tmpfs, where a copy may go
//     too), a copy there holds whole lines of the viewed file only, and nothing else is left;
//   - in a run whose scratch directory another live run shares (the soak holds a MIRDA.XXX
//     there, locked, as that run would), that file is left as it was;
//   - every nasty file is as it was, except that a copy (C) may have appended whole lines,
//     each a line of the viewed file, to a regular file or created a new one, and a line edit
//     (D, d) may have changed bytes of the viewed plain text file inside at most one line per
//     edit key, never a line end, never its length.
// A run that breaks one of them is a finding; it is printed with its seed and the runner's
// command line, so it can be run again by hand.  Runs go on in parallel, each its own process
// tree.  The whole soak is a pure function of the first seed and the number of runs.
//
// The hard cases (a copy onto the viewed file itself, a saved field file whose header claims
// more records than it holds, a FIFO as copy target), each of which once broke the viewer, are
// in every run unless --no-hard-cases leaves them out.  The hostile environments (a full disk,
// a shared scratch directory) are picked for some runs from a generator of their own, so a
// seed's key script is the same with or without them; --no-environments leaves them out, and
// the full disk is left out where mounting a tmpfs is not allowed.  Known limit: files that
// change while they are viewed are not tried, as the runner and the module move in lock step
// with nothing in between.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

extern char** environ;

namespace {
constexpr int MAX_LINE_CHARS = 3999;            // the viewer cuts a line at this many characters
constexpr size_t LINE_BUFFER_SIZE = 32000;      // room of the viewer's line after tab expansion
constexpr int TAB_WIDTH = 8;
constexpr int EDIT_SEGMENT_CHARS = 72;          // bytes one line edit may write
constexpr int COMMAND_CHARS = 80;               // the command must fit on one edit line
constexpr rlim_t FILE_SIZE_LIMIT = 64u << 20;   // a runaway writer is stopped here
constexpr size_t OUTPUT_KEEP = 1 << 20;         // bytes of the runner's output kept
constexpr int FULL_DISK_PERCENT = 8;            // runs with the scratch directory on a full disk
constexpr int SHARED_SCRATCH_PERCENT = 8;       // runs whose scratch another run holds an index in
const char* const FULL_DISK_SIZES[] = {"16k", "64k", "256k", "1m"};
constexpr const char* FULL_COPY_TARGET = "../full/out.txt";  // a copy onto the full disk
constexpr const char* HELD_INDEX = "MIRDA.XXX";  // the name the other run holds

struct Options {
  int runs = 300;
  uint64_t seed = 1;
  int jobs = 8;
  int timeout = 20;
  std::string bin = MIRDA_BIN_DIR;
  bool keep = false;
  bool hard_cases = true;  // the hard cases; --no-hard-cases leaves them out
  bool fifo = true;
  bool environments = true;  // full disks and shared scratch directories; --no-environments
  bool verbose = false;
};
Options options;
std::string soak_program = "soak";  // how this program was started, for the lines to run again

// ---- The nasty files ----

enum EntryType { ENTRY_FILE, ENTRY_DIR, ENTRY_FIFO, ENTRY_LINK };

struct Nasty {
  std::string name;
  EntryType type;
  std::string bytes;         // contents, or the target of a link
  mode_t mode = 0644;
  bool saved_field = false;  // the viewer takes it as a saved edit field: never edited in place
  bool known = false;        // a hard case: left out with --no-hard-cases
};

std::string numbered_lines(int count, const std::string& prefix, const std::string& end) {
  std::string out;
  for (int i = 1; i <= count; i++) out += prefix + std::to_string(i) + " alpha beta gamma" + end;
  return out;
}

std::string long_line_file(size_t length) {
  std::string line;
  for (size_t i = 0; i < length; i++) line += static_cast<char>('a' + i % 26);
  return "before the long line\n" + line + "\nafter the long line\nlast\n";
}

// A saved edit field: `header` in record 0, `lines` records of `width` bytes, the unused
// record, `specials` special records and the END record.
std::string saved_field(const std::string& header, int width, int lines, int specials) {
  auto record = [&](std::string text) {
    text.resize(static_cast<size_t>(width), ' ');
    return text;
  };
  std::string out = record(header);
  for (int i = 1; i <= lines; i++) out += record("*saved line " + std::to_string(i) + " delta");
  out += record("");
  for (int i = 1; i <= specials; i++)
    out += record(std::string(1, static_cast<char>(i)) + std::string(1, '\0') + "4444");
  out += record("END");
  return out;
}

std::vector<Nasty> nasty_files() {
  std::mt19937 bytes_rng(20260101);  // fixed: the files are the same in every run
  std::vector<Nasty> v;
  auto file = [&](const std::string& name, const std::string& bytes) {
    v.push_back({name, ENTRY_FILE, bytes});
    return &v.back();
  };
  std::string binary;
  for (int i = 0; i < 8192; i++) binary += static_cast<char>(bytes_rng() & 0xFF);
  file("binary.bin", binary);
  std::string nuls;
  for (int i = 0; i < 60; i++) nuls += "nul" + std::to_string(i) + std::string(1, '\0') + "after\n";
  nuls += std::string(1, '\0') + "\n" + std::string(20, '\0') + "\n";
  file("nuls.txt", nuls);
  file("cr-only.txt", numbered_lines(300, "cr line ", "\r"));
  file("crlf.txt", numbered_lines(300, "crlf line ", "\r\n"));
  file("mixed-ends.txt", "lf\ncrlf\r\ncr\rcrcr\r\r\nend\r");
  for (size_t n : {3998, 3999, 4000, 4001, 70000})
    file("long-" + std::to_string(n) + ".txt", long_line_file(n));
  file("no-final-lf.txt", "first\nsecond\nthe last line has no line feed");
  file("empty.txt", "");
  file("only-lf.txt", std::string(500, '\n'));
  std::string tabs;
  for (int i = 0; i < 100; i++)
    tabs += std::string(static_cast<size_t>(i % 9), '\t') + "tab" + std::to_string(i) + "\tx\t\n";
  tabs += std::string(3998, '\t') + "\n" + std::string(3000, 'y') + "\t\t\tz\n";
  file("tabs.txt", tabs);
  std::string ascii;
  const char* words[] = {"alpha", "Beta", "GAMMA", "delta", "epsilon", "zeta", "eta", "theta"};
  for (int i = 1; i <= 400; i++) {
    ascii += "Line " + std::to_string(i) + ":";
    for (int w = 0; w < 1 + i % 12; w++) ascii += std::string(" ") + words[(i * 7 + w) % 8];
    ascii += "\n";
  }
  file("ascii.txt", ascii);
  file("big.txt", numbered_lines(80000, "big ", "\n"));  // more than the stream buffer holds
  std::string high;
  for (int i = 0; i < 200; i++) {
    for (int c = 0; c < 60; c++) high += static_cast<char>(128 + (i + c) % 128);
    high += "\n";
  }
  file("high-bytes.txt", high);
  file("name with blanks.txt", "a file whose name holds blanks\nsecond line\n");
  file("-dash.txt", "leading dash\n");
  file("--double-dash", "two leading dashes, no extension\n");
  file(".hidden.txt", "a name beginning with a dot\n");
  file(std::string(200, 'n') + ".txt", "a long name\n");
  file("plain", "the name without extension\n");
  file("plain.EDT", "the .EDT file that the name without extension opens\nline 2\n");
  file("readonly.txt", "read only\nline 2\n")->mode = 0444;

  // Saved edit fields: good ones, headers that make the file a plain text, and headers that
  // claim more than the file holds.
  file("field-good.dat", saved_field("MIRDA27ED 81 40 0 S2", 81, 40, 2))->saved_field = true;
  file("field-few-specials.dat", saved_field("MIRDA27ED 81 40 0 S900", 81, 40, 1))->saved_field = true;
  file("field-fewer-lines.dat", saved_field("MIRDA27ED 81 10 0 S0", 81, 40, 0))->saved_field = true;
  file("field-zero.dat", saved_field("MIRDA27ED 81 0 0 S0", 81, 0, 0))->saved_field = true;
  file("field-two-words.dat", saved_field("MIRDA27ED 81", 81, 40, 0));
  file("field-no-number.dat", saved_field("MIRDA27ED eighty one 0 S0", 81, 40, 0));
  file("field-width-1.dat", saved_field("MIRDA27ED 1 40 0 S0", 81, 40, 0));
  file("field-negative.dat", saved_field("MIRDA27ED 81 -40 0 S0", 81, 40, 0));
  file("field-overflow.dat", saved_field("MIRDA27ED 81 99999999999 0 S0", 81, 40, 0));
  file("field-above-limit.dat", saved_field("MIRDA27ED 81 2000000001 0 S0", 81, 40, 0));
  file("field-nul-header.dat", std::string("MIRDA27ED\0 81 40", 16) + std::string(200, 'x'));
  Nasty* claims = file("field-claims-more.dat", saved_field("MIRDA27ED 81 1999999999 0 S3", 81, 40, 0));
  claims->saved_field = claims->known = true;
  claims = file("field-claims-limit.dat", saved_field("MIRDA27ED 81 2000000000 0 S0", 81, 40, 0));
  claims->saved_field = claims->known = true;
  claims = file("field-claims-some.dat", saved_field("MIRDA27ED 81 1000001 0 S0", 81, 40, 0));
  claims->saved_field = claims->known = true;
  claims = file("field-wider.dat", saved_field("MIRDA27ED 200 40 0 S0", 81, 40, 0));
  claims->saved_field = claims->known = true;
  claims = file("field-short.dat", "MIRDA27ED 81 4");
  claims->saved_field = claims->known = true;

  v.push_back({"field-text.txt", ENTRY_FILE, "*edit line one\n*second\n \n*fourth line\n"});
  v.push_back({"adir", ENTRY_DIR, ""});
  v.push_back({"loop-a", ENTRY_LINK, "loop-b"});
  v.push_back({"loop-b", ENTRY_LINK, "loop-a"});
  v.push_back({"dangling", ENTRY_LINK, "nowhere.txt"});
  v.push_back({"link-to-ascii.txt", ENTRY_LINK, "ascii.txt"});
  if (options.fifo) v.push_back({"fifo", ENTRY_FIFO, ""});
  return v;
}

const std::vector<Nasty>& nasty() {
  static const std::vector<Nasty> files = nasty_files();
  return files;
}

const Nasty* nasty_by_name(const std::string& name) {
  for (const Nasty& n : nasty())
    if (n.name == name) return &n;
  return nullptr;
}

bool make_files(const std::string& dir) {
  for (const Nasty& n : nasty()) {
    std::string path = dir + "/" + n.name;
    switch (n.type) {
      case ENTRY_FILE: {
        std::ofstream out(path, std::ios::binary);
        out << n.bytes;
        if (!out) return false;
        out.close();
        if (chmod(path.c_str(), n.mode) != 0) return false;
        break;
      }
      case ENTRY_DIR:
        if (mkdir(path.c_str(), 0755) != 0) return false;
        break;
      case ENTRY_FIFO:
        if (mkfifo(path.c_str(), 0644) != 0) return false;
        break;
      case ENTRY_LINK:
        if (symlink(n.bytes.c_str(), path.c_str()) != 0) return false;
        break;
    }
  }
  return true;
}

// ---- What a directory holds ----

struct Seen {
  EntryType type;
  std::string bytes;  // contents of a regular file, target of a link
  mode_t mode;
};

bool read_bytes(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

// Every entry of `dir` (not descending), without opening anything but regular files.
std::map<std::string, Seen> look_at(const std::string& dir) {
  std::map<std::string, Seen> seen;
  DIR* d = opendir(dir.c_str());
  if (!d) return seen;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    Seen s{ENTRY_FILE, "", info.st_mode & 07777};
    if (S_ISREG(info.st_mode)) {
      read_bytes(path, &s.bytes);
    } else if (S_ISDIR(info.st_mode)) {
      s.type = ENTRY_DIR;
    } else if (S_ISFIFO(info.st_mode)) {
      s.type = ENTRY_FIFO;
    } else if (S_ISLNK(info.st_mode)) {
      s.type = ENTRY_LINK;
      char target[PATH_MAX];
      ssize_t n = readlink(path.c_str(), target, sizeof target);
      if (n > 0) s.bytes.assign(target, static_cast<size_t>(n));
    } else {
      s.type = ENTRY_FIFO;  // a device or socket: only its presence counts
    }
    seen[name] = s;
  }
  closedir(d);
  return seen;
}

// ---- The line texts a copy may write ----

std::string cut_at_zero(const std::string& s) { return s.substr(0, s.find('\0')); }

std::string without_cr(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out += c;
  return out;
}

std::string expand_tabs(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (out.size() >= LINE_BUFFER_SIZE - 1) break;
    if (c != '\t') {
      out += c;
      continue;
    }
    size_t stop = out.size() / TAB_WIDTH * TAB_WIDTH + TAB_WIDTH;
    while (out.size() < stop && out.size() < LINE_BUFFER_SIZE - 1) out += ' ';
  }
  return out;
}

// Adds the texts the viewer can read from a plain text file, as the copy writes them: the
// line without carriage returns, tabs expanded, up to a zero byte; a line too long is written
// as the viewer cut it, unexpanded.
void add_plain_lines(const std::string& bytes, std::unordered_set<std::string>* texts) {
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string raw = without_cr(bytes.substr(at, end - at));
    if (raw.size() >= static_cast<size_t>(MAX_LINE_CHARS))
      texts->insert(cut_at_zero(raw.substr(0, static_cast<size_t>(MAX_LINE_CHARS))));
    else
      texts->insert(cut_at_zero(expand_tabs(cut_at_zero(raw))));
    at = end + 1;
  }
}

// Adds the records of a saved edit field without their control column.  The viewer takes the
// records that begin in the file, whatever the header claims; the bytes of a last record cut
// short by the file's end read as 255, as any read beyond the end does.
void add_saved_lines(const std::string& bytes, std::unordered_set<std::string>* texts) {
  std::istringstream header(bytes.substr(0, 127));
  std::string magic;
  long width = 0, count = 0;
  header >> magic >> width >> count;
  if (width < 2) return;
  for (long k = 1; k <= count && static_cast<size_t>(k * width) < bytes.size(); k++) {
    std::string record = bytes.substr(static_cast<size_t>(k * width), static_cast<size_t>(width));
    record.resize(static_cast<size_t>(width), '\xff');
    texts->insert(cut_at_zero(record.substr(1)));
  }
}

// ---- One run ----

struct Run {
  uint64_t seed = 0;
  std::string dir, files, scratch;
  std::vector<std::string> args;  // after "mirda --headless"
  std::string script;
  size_t keys = 0;
  std::string viewed;           // the nasty file the viewer reads ("" for none of them)
  bool viewed_saved = false;    // it is read as a saved edit field
  int copy_keys = 0, edit_keys = 0;
  std::set<std::string> known_cases;  // what the script tries that the viewer gets wrong
  std::string full_size;        // the size of the full disk the scratch is on; "" for none
  std::string full;             // where it is mounted
  bool shared = false;          // another run holds MIRDA.XXX in the scratch directory
  // Results.
  std::vector<std::string> findings;
  bool unended = false;
  bool edited = false, appended = false, created = false;
  double seconds = 0;
};

class Keys {
 public:
  explicit Keys(std::mt19937_64* rng) : rng_(*rng) {}
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  template <typename T, size_t N>
  const T& one_of(const T (&list)[N]) { return list[pick(static_cast<int>(N))]; }

  // One key with its (known) ASCII value; 0 for a key that is no character.
  void key(const std::string& token, int ascii) {
    script_ += token;
    count_++;
    if (ascii == 'C' || ascii == 'c') copy_keys_++;
    if (ascii == 'D' || ascii == 'd') edit_keys_++;
  }
  void named(const std::string& name) { key("<" + name + ">", 0); }
  void character(unsigned char c) {
    if (c == '<') return key("<lt>", c);
    if (c == '>') return key("<gt>", c);
    if (c == '{') return key("<lbrace>", c);
    if (c == '}') return key("<rbrace>", c);
    key(std::string(1, static_cast<char>(c)), c);
  }
  void text(const std::string& t) {
    for (unsigned char c : t) character(c);
  }
  void raw(int ascii, int scan) {
    char token[32];
    snprintf(token, sizeof token, "<0x%02X,0x%02X>", ascii, scan);
    key(token, ascii);
  }
  void open_group() { script_ += "{"; }
  void close_group() { script_ += "}"; }
  void literal(const std::string& s) { script_ += s; }

  const std::string& script() const { return script_; }
  size_t count() const { return count_; }
  int copy_keys() const { return copy_keys_; }
  int edit_keys() const { return edit_keys_; }

 private:
  std::mt19937_64& rng_;
  std::string script_;
  size_t count_ = 0;
  int copy_keys_ = 0, edit_keys_ = 0;
};

const char* const NAMED_KEYS[] = {
    "Enter", "Esc",   "Tab",   "S-Tab", "Backspace", "Space", "Ins",   "Del",   "Home",
    "End",   "PgUp",  "PgDn",  "Up",    "Down",      "Left",  "Right", "F1",    "F2",
    "F3",    "F4",    "F5",    "F6",    "F7",        "F8",    "F9",    "F10",   "A-F1",
    "A-F2",  "A-F3",  "A-F4",  "A-F5",  "A-F6",      "A-F7",  "A-F8",  "A-F9",  "A-F10",
    "C-End", "C-Left", "C-PgUp", "S-F1", "C-A",      "C-B",   "C-C",   "C-D",   "C-E",
    "C-F",   "C-G",   "C-H",   "C-I",   "C-J",       "C-K",   "C-L",   "C-M",   "C-N",
    "C-O",   "C-P",   "C-Q",   "C-R",   "C-S",       "C-T",   "C-U",   "C-V",   "C-W",
    "C-X",   "C-Y",   "C-Z"};

const char* const MOVE_KEYS[] = {"N", "n", "P", "p", "E", "e", "<PgUp>", "<PgDn>", "<Home>",
                                 "<End>", "<Up>", "<Down>", "<Left>", "<Right>"};

const char* const SEARCH_TEXTS[] = {
    "alpha", "Beta", "beta", "GAMMA", "Line 399", "big 29999", "big 79999", "big 1", "crlf line 300",
    "zzz not there", "a", " ", "tab9", "        tab", "saved line 40", "*saved", "MIRDA27ED",
    "END", "nul5", "after", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcd",
    "#", "#0", "#1", "#-5", "#2", "#50", "#399", "#400", "#401", "#29999", "#30001", "#79999", "#80001",
    "#999999", "#1000000", "#2147483647", "#99999999999", "#abc"};

const char* const RANGES[] = {"1",     "1,5",  "5,1",  "0",     "-3,2",     "*",
                              "2,2",   "1,99999", "abc", "",  "2147483647,1", "399,420",
                              "29990", "79995", "1,,3", "7 9",  "-1",    "40,41",     "1,4000"};

const char* const COPY_TARGETS[] = {"out.txt",         "copy with blanks.txt", "-dash-out.txt",
                                    "ascii.txt",       "no-final-lf.txt",      "empty.txt",
                                    "crlf.txt",        "adir",                 "loop-a",
                                    "dangling",        "/dev/null",            "readonly.txt",
                                    "/dev/zero",
                                    "missing/dir/x.txt", "",                   "C:colon.txt",
                                    "a-name-of-more-than-thirty-two-characters.txt",
                                    ".dot-out.txt",    "plain"};

const char* const START_LINES[] = {"1", "0", "-7", "25", "399", "1999", "29990", "999999",
                                   "2147483647", "99999999999", "abc"};

// The real path of `path`, or "" when it has none.
std::string real_path(const std::string& path) {
  char out[PATH_MAX];
  return realpath(path.c_str(), out) ? out : "";
}

// The nasty entry `name` stands for, links followed; "" when it is none.
std::string resolved_name(std::string name) {
  for (int hops = 0; hops < 8; hops++) {
    const Nasty* n = nasty_by_name(name);
    if (!n) return "";
    if (n->type != ENTRY_LINK) return name;
    name = n->bytes;
  }
  return "";
}

// The file the viewer opens for `name`: name.EDT when no "." stands in the last four
// characters and that is a regular file, else the name.
std::string opened_name(const std::string& name) {
  size_t tail = std::min<size_t>(name.size(), 4);
  if (name.substr(name.size() - tail).find('.') == std::string::npos) {
    const Nasty* edt = nasty_by_name(name + ".EDT");
    if (edt && edt->type == ENTRY_FILE) return name + ".EDT";
  }
  return name;
}

// Picks the viewed name, the geometry and the key script of run `r`.
void plan_run(Run* r) {
  std::mt19937_64 rng(r->seed * 0x9E3779B97F4A7C15ull + 12345);
  Keys k(&rng);
  // The environment, from a generator of its own: the scripts stay as they are without it.
  std::mt19937_64 environment_rng(r->seed * 0xD1B54A32D192ED03ull + 777);
  Keys e(&environment_rng);
  if (options.environments && e.chance(FULL_DISK_PERCENT)) {
    r->full_size = e.one_of(FULL_DISK_SIZES);
    r->full = r->dir + "/full";
    r->scratch = r->full + "/scratch";
  }
  r->shared = options.environments && e.chance(SHARED_SCRATCH_PERCENT);
  // The file: any nasty entry, or a name given another way.
  std::vector<std::string> names;
  for (const Nasty& n : nasty())
    if (!n.known || options.hard_cases) names.push_back(n.name);
  names.insert(names.end(), {"/dev/zero", "/dev/null", "*", "missing.txt", "ABS:ascii.txt",
                             "ABS:crlf.txt", "ascii.txt", "big.txt", "tabs.txt", "crlf.txt"});
  std::string name = names[static_cast<size_t>(k.pick(static_cast<int>(names.size())))];
  int rows = k.chance(60) ? 25 : 25 + k.pick(26);
  r->args = {"--data", r->files + "/", "--scratch", r->scratch, "--rows", std::to_string(rows)};
  if (k.chance(30)) {
    int window_rows = rows - 2;
    int cursor_row = 1 + k.pick(window_rows);
    r->args.insert(r->args.end(), {"--set", "cursor_row=" + std::to_string(cursor_row)});
    if (k.chance(50))
      r->args.insert(r->args.end(), {"--set", "first_line=" + std::to_string(1 + k.pick(300))});
  }
  if (name == "*") r->args.insert(r->args.end(), {"--field", r->files + "/field-text.txt"});
  std::string word = name;
  if (name.rfind("ABS:", 0) == 0) {
    name = name.substr(4);
    word = r->files + "/" + name;
  }
  std::vector<std::string> command = {k.chance(80) ? "SHOW" : "show", word};
  if (k.chance(30)) command.push_back(k.one_of(START_LINES));
  size_t command_chars = 0;
  for (const std::string& w : command) command_chars += w.size() + 1;
  bool by_default = word.find(' ') != std::string::npos || command_chars > COMMAND_CHARS ||
                    k.chance(5);
  if (by_default) {
    r->args.insert(r->args.end(), {"--default-file", word});
    command = {"SHOW"};
  }
  const Nasty* viewed = nasty_by_name(resolved_name(opened_name(name)));
  if (viewed && viewed->type == ENTRY_FILE) {
    r->viewed = viewed->name;
    r->viewed_saved = viewed->saved_field;
    if (viewed->known) r->known_cases.insert("a saved field claiming more than the file holds");
  }

  // The script: a number of actions, then keys that end whatever is still open.
  int actions = k.chance(20) ? 1 + k.pick(4) : 3 + k.pick(40);
  for (int a = 0; a < actions; a++) {
    int what = k.pick(100);
    if (what < 22) {  // paging and shifting
      int times = k.chance(70) ? 1 : 2 + k.pick(8);
      bool ahead = times > 1 && k.chance(50);
      if (ahead) k.open_group();
      const char* move = k.one_of(MOVE_KEYS);
      for (int i = 0; i < times; i++) k.key(move, move[1] ? 0 : move[0]);
      if (ahead) k.close_group();
    } else if (what < 27) {  // a far shift
      int times = 10 + k.pick(70);
      k.open_group();
      for (int i = 0; i < times; i++) k.named(k.chance(70) ? "Right" : "End");
      k.close_group();
    } else if (what < 37) {  // search or jump
      bool stop = k.chance(15);
      if (stop) k.open_group();
      k.character(k.chance(80) ? 'S' : 's');
      if (k.chance(70)) k.named("C-End");
      k.text(k.one_of(SEARCH_TEXTS));
      k.named("Enter");
      if (stop) {
        k.character('.');
        k.close_group();
      }
    } else if (what < 44) {  // load
      k.character(k.chance(80) ? 'L' : 'l');
      if (k.chance(60)) k.named("C-End");
      if (k.chance(80)) k.text(k.one_of(RANGES));
      k.named(k.chance(90) ? "Enter" : "Backspace");
      for (int i = k.pick(4); i > 0; i--) {
        const char* answers[] = {"Y", "N", "<Enter>", "<Esc>"};
        const char* ans = k.one_of(answers);
        k.key(ans, ans[1] ? 0 : ans[0]);
      }
    } else if (what < 52) {  // copy
      k.character(k.chance(80) ? 'C' : 'c');
      if (k.chance(60)) k.named("C-End");
      if (k.chance(80)) k.text(k.one_of(RANGES));
      k.named("Enter");
      if (k.chance(85)) k.named("C-End");
      std::string target = k.one_of(COPY_TARGETS);
      if (k.chance(10)) target = r->files + "/out-abs.txt";
      if (options.hard_cases && k.chance(15)) target = k.chance(50) ? word : "fifo";
      // With --no-hard-cases, never the viewed file itself, nor a FIFO.
      std::string relative = target.rfind(r->files + "/", 0) == 0 ? target.substr(r->files.size() + 1) : target;
      bool self = !r->viewed.empty() && resolved_name(relative) == r->viewed;
      if (!options.hard_cases && (self || target == "fifo")) target = "out.txt";
      if (self) r->known_cases.insert("a copy onto the viewed file");
      if (target == "fifo" && options.fifo) r->known_cases.insert("a copy to a FIFO");
      if (!r->full.empty() && e.chance(50)) target = FULL_COPY_TARGET;
      k.text(target);
      k.named("Enter");
    } else if (what < 60) {  // line edit
      k.character(k.chance(50) ? 'D' : 'd');
      for (int i = k.pick(8); i > 0; i--) {
        int e = k.pick(12);
        if (e < 6) {
          k.character(static_cast<unsigned char>(32 + k.pick(95)));
        } else {
          const char* edits[] = {"Del", "Ins", "Left", "Right", "Home", "C-End"};
          k.named(k.one_of(edits));
        }
      }
      if (k.chance(5)) k.named("C-J");
      k.named(k.chance(85) ? "Enter" : "Backspace");
    } else if (what < 63) {  // help
      k.named(k.chance(80) ? "F1" : "S-F1");
      for (int i = k.pick(4); i > 0; i--) {
        const char* keys[] = {"<PgDn>", "<PgUp>", "<Down>", "<Up>", "<End>", "<Home>"};
        k.key(k.one_of(keys), 0);
      }
      k.named(k.chance(50) ? "Esc" : "Enter");
    } else if (what < 65) {
      k.named("Enter");
    } else if (what < 75) {  // random characters: digits, dots, anything printable
      for (int i = 1 + k.pick(6); i > 0; i--) {
        int c = k.pick(3);
        k.character(static_cast<unsigned char>(c == 0 ? '0' + k.pick(10) : c == 1 ? '.' : 32 + k.pick(95)));
      }
    } else if (what < 88) {
      k.named(k.one_of(NAMED_KEYS));
    } else if (what < 93) {
      k.raw(k.pick(256), k.pick(256));
    } else if (what < 96) {
      k.literal("<wait " + std::to_string(1 + k.pick(30)) + ">");
    } else {
      k.named("Esc");
    }
  }
  for (int i = 0; i < 12; i++) k.named("Enter");
  r->script = k.script();
  r->keys = k.count();
  r->copy_keys = k.copy_keys();
  r->edit_keys = k.edit_keys();
  r->args.insert(r->args.end(), {"--keys", r->script, "--dump", "screen"});
  r->args.insert(r->args.end(), command.begin(), command.end());
}

// Quotes `s` for a shell command line.
std::string quoted(const std::string& s) {
  bool plain = !s.empty();
  for (char c : s)
    if (!isalnum(static_cast<unsigned char>(c)) && !strchr("-_./=:,+", c)) plain = false;
  if (plain) return s;
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The pids of every process below `root` (children first found, then theirs).
std::vector<pid_t> descendants(pid_t root) {
  std::map<pid_t, pid_t> parent;
  DIR* d = opendir("/proc");
  if (!d) return {};
  while (dirent* e = readdir(d)) {
    pid_t pid = static_cast<pid_t>(atoi(e->d_name));
    if (pid <= 0) continue;
    std::string stat_text;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::getline(in, stat_text);
    size_t close = stat_text.rfind(')');
    if (close == std::string::npos) continue;
    char state;
    int ppid = 0;
    if (sscanf(stat_text.c_str() + close + 1, " %c %d", &state, &ppid) == 2) parent[pid] = ppid;
  }
  closedir(d);
  std::vector<pid_t> found = {root};
  for (size_t i = 0; i < found.size(); i++)
    for (const auto& [pid, ppid] : parent)
      if (ppid == found[i]) found.push_back(pid);
  found.erase(found.begin());
  return found;
}

// Runs the runner for `r`; returns its wait status, or -1 when it was stopped at the time
// limit (it and everything it started are then killed).
int spawn_runner(Run* r, std::string* out, std::string* err) {
  std::string program = options.bin + "/mirda";
  std::vector<std::string> argv_text = {program, "--headless"};
  argv_text.insert(argv_text.end(), r->args.begin(), r->args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return -2;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return -2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, r->files.c_str());
  pid_t child;
  int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (failed) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return -2;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout);
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  bool late = false;
  char buffer[65536];
  while (open_count > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      late = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (auto& f : fds) {
      if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(f.fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(f.fd);
        f.fd = -1;
        open_count--;
        continue;
      }
      std::string* to = f.fd == out_pipe[0] ? out : err;
      if (to->size() < OUTPUT_KEEP) to->append(buffer, static_cast<size_t>(n));
    }
  }
  if (late) {
    // The runner and the programs it started, each by its pid; the deepest first.
    std::vector<pid_t> below = descendants(child);
    for (auto it = below.rbegin(); it != below.rend(); ++it) kill(*it, SIGKILL);
    kill(child, SIGKILL);
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(child, &status, 0);
  return late ? -1 : status;
}

// The name of signal `number`, with what it means here when that is not obvious.
std::string signal_text(int number) {
  const char* name = sigabbrev_np(number);
  std::string text = "signal " + std::to_string(number) + (name ? std::string(" SIG") + name : "");
  if (number == SIGXFSZ) text += " (a file grew past the soak's limit of " +
                                 std::to_string(FILE_SIZE_LIMIT >> 20) + " MiB)";
  return text;
}

// The first lines of `text` that hold `mark`, with a line before and a few after.
std::string excerpt(const std::string& text, const std::string& mark) {
  size_t at = text.find(mark);
  if (at == std::string::npos) return "";
  size_t from = text.rfind('\n', at);
  from = from == std::string::npos ? 0 : from + 1;
  size_t to = from;
  for (int i = 0; i < 8 && to != std::string::npos; i++) to = text.find('\n', to + 1);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Checks one changed regular file against what it held; "" when the change is one the run
// may make.
std::string check_change(const Run& r, const std::string& name, const std::string& before,
                         const std::string& after, const std::unordered_set<std::string>& texts,
                         bool* edited, bool* appended) {
  bool may_edit = r.edit_keys > 0 && name == r.viewed && !r.viewed_saved;
  bool may_copy = r.copy_keys > 0;
  if (after.size() < before.size()) return "shrank from " + std::to_string(before.size()) +
                                           " to " + std::to_string(after.size()) + " bytes";
  // The old part: unchanged, or changed inside lines by the line edit.  Each edit writes at
  // most EDIT_SEGMENT_CHARS bytes in a row inside one line: the changed bytes of every line
  // must be covered by no more such windows than there were edit keys.
  int windows = 0;
  size_t window_end = 0;  // the first byte past the current window; 0 when none is open
  for (size_t i = 0; i < before.size(); i++) {
    if (before[i] == '\n') window_end = 0;  // a window never reaches into the next line
    if (before[i] == after[i]) continue;
    if (!may_edit) return "byte " + std::to_string(i) + " changed (no line edit of this file)";
    if (before[i] == '\n' || after[i] == '\n' || before[i] == '\r' || after[i] == '\r')
      return "a line end changed at byte " + std::to_string(i);
    if (window_end == 0 || i >= window_end) {
      windows++;
      window_end = i + EDIT_SEGMENT_CHARS;
    }
  }
  if (windows > 0) {
    *edited = true;
    if (windows > r.edit_keys)
      return "changes need " + std::to_string(windows) + " edits of " +
             std::to_string(EDIT_SEGMENT_CHARS) + " bytes, the script had " +
             std::to_string(r.edit_keys) + " edit keys";
  }
  if (after.size() == before.size()) return "";
  // The new part: whole lines appended by a copy.
  if (!may_copy) return "grew by " + std::to_string(after.size() - before.size()) +
                        " bytes (no copy in the script)";
  *appended = true;
  std::string added = after.substr(before.size());
  if (added.back() != '\n') return "the appended bytes do not end in a line feed";
  if (texts.empty()) return "";
  size_t at = 0;
  int checked = 0;
  // After a last line without a line feed the first appended line joins it: it is a copied
  // line, or (when a line edit changed the joined line) the joined line as the file holds it.
  size_t joined_from = before.empty() || before.back() == '\n' ? std::string::npos
                       : before.rfind('\n') == std::string::npos ? 0 : before.rfind('\n') + 1;
  while (at < added.size() && checked < 200000) {
    size_t end = added.find('\n', at);
    std::string line = added.substr(at, end - at);
    if (at == 0 && joined_from != std::string::npos && !texts.count(line))
      line = after.substr(joined_from, before.size() + end - joined_from);
    if (!texts.count(line)) {
      std::string shown = line.substr(0, 60);
      for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
      return "appended line \"" + shown + "\" (" + std::to_string(line.size()) +
             " bytes) is no line of the viewed file";
    }
    at = end + 1;
    checked++;
  }
  return "";
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void remove_tree(const std::string& dir) {
  // A directory left without write permission would keep its entries.
  nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::atomic<int> full_disks_refused{0};  // full-disk runs whose tmpfs could not be mounted

// Mounts the small tmpfs of a full-disk run (a plain directory where mounting is refused).
bool make_full_disk(Run* r) {
  if (r->full.empty()) return true;
  if (mkdir(r->full.c_str(), 0700) != 0) return false;
  std::string data = "size=" + r->full_size + ",mode=0700";
  if (mount("tmpfs", r->full.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, data.c_str()) != 0)
    full_disks_refused++;
  return true;
}

// The records another live run keeps in its index: offsets that are no line starts here.
std::string held_records() {
  std::string bytes;
  for (int i = 0; i < 512; i++) bytes += std::string("\x07\x00\x00\x00\x00\x00\x00\x01", 8);
  return bytes;
}

// Holds MIRDA.XXX in the scratch directory as another live run would: written and locked.
// The descriptor, -1 when it could not be made.
int hold_scratch_index(const Run& r) {
  std::string path = r.scratch + "/" + HELD_INDEX;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  std::string bytes = held_records();
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void do_run(Run* r) {
  plan_run(r);
  if (!make_files(r->files)) {
    r->findings.push_back("soak: cannot make the nasty files in " + r->files);
    return;
  }
  if (!make_full_disk(r) || mkdir(r->scratch.c_str(), 0700) != 0) {
    r->findings.push_back("soak: cannot make " + r->scratch);
    if (!r->full.empty()) umount2(r->full.c_str(), MNT_DETACH);
    return;
  }
  int held = r->shared ? hold_scratch_index(*r) : -1;
  if (r->shared && held < 0) r->findings.push_back("soak: cannot hold an index in " + r->scratch);
  std::map<std::string, Seen> before = look_at(r->files);
  auto start = std::chrono::steady_clock::now();
  std::string out, err;
  int status = spawn_runner(r, &out, &err);
  r->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto& f = r->findings;
  if (status == -2) {
    f.push_back("soak: cannot start " + options.bin + "/mirda");
    return;
  }
  if (status == -1) f.push_back("hang: no end after " + std::to_string(options.timeout) + " s");
  if (status >= 0 && WIFSIGNALED(status))
    f.push_back("crash: the runner ended by " + signal_text(WTERMSIG(status)));
  int code = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 3) r->unended = true;  // the script ran out while the module still waited
  if (code != 0 && code != 3 && code != -1)
    f.push_back("runner exit status " + std::to_string(code) + ": " + err.substr(0, 300));
  size_t exit_at = out.rfind("--- exit ");
  if (exit_at != std::string::npos) {
    int module = atoi(out.c_str() + exit_at + 9);
    if (module > 128 && module < 128 + 65)
      f.push_back("crash: the module ended by " + signal_text(module - 128));
    else if (module != 0)
      f.push_back("the module ended with status " + std::to_string(module));
  } else if (code == 0) {
    f.push_back("the runner printed no exit line");
  }
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:",
                           "UndefinedBehaviorSanitizer", "SUMMARY: "})
    if (err.find(mark) != std::string::npos) {
      f.push_back("sanitizer report:\n" + excerpt(err, mark));
      break;
    }
  // The index another run holds: as it was.
  if (held >= 0) {
    std::string now;
    if (!read_bytes(r->scratch + "/" + HELD_INDEX, &now) || now != held_records())
      f.push_back("the index another live run holds in scratch was changed");
    unlink((r->scratch + "/" + HELD_INDEX).c_str());
    close(held);
  }
  // The scratch directory: the index file removed, nothing else left.
  if (!r->unended && status != -1)
    for (const auto& [name, seen] : look_at(r->scratch))
      f.push_back(name == "MIRDA.XXX" ? "the index file MIRDA.XXX was left in scratch"
                                      : "stray entry in scratch: " + name);
  // The files.
  std::unordered_set<std::string> texts;
  if (!r->viewed.empty()) {
    const std::string& bytes = before[r->viewed].bytes;
    if (r->viewed_saved)
      add_saved_lines(bytes, &texts);
    else
      add_plain_lines(bytes, &texts);
  }
  std::map<std::string, Seen> after = look_at(r->files);
  if (!r->viewed.empty() && r->edit_keys > 0 && after.count(r->viewed)) {
    // A line edit before a copy: the copy writes the edited line.
    std::unordered_set<std::string> edited_texts;
    add_plain_lines(after[r->viewed].bytes, &edited_texts);
    if (r->edit_keys < 2 || r->copy_keys == 0) texts.insert(edited_texts.begin(), edited_texts.end());
    else texts.clear();  // edits between copies leave texts of neither version: no line check
  }
  for (const auto& [name, was] : before) {
    auto it = after.find(name);
    if (it == after.end()) {
      f.push_back("file removed: " + name);
      continue;
    }
    const Seen& now = it->second;
    if (now.type != was.type) {
      f.push_back("file changed its type: " + name);
      continue;
    }
    if (now.mode != was.mode) f.push_back("file changed its mode: " + name);
    if (now.type == ENTRY_LINK && now.bytes != was.bytes) f.push_back("link changed: " + name);
    if (now.type != ENTRY_FILE || now.bytes == was.bytes) continue;
    std::string why = check_change(*r, name, was.bytes, now.bytes, texts, &r->edited, &r->appended);
    if (!why.empty()) f.push_back("file " + name + ": " + why);
  }
  // The full disk: besides the scratch directory, only copies, of whole lines of the viewed file.
  if (!r->full.empty()) {
    for (const auto& [name, now] : look_at(r->full)) {
      if (name == "scratch") continue;
      if (r->copy_keys == 0 || now.type != ENTRY_FILE) {
        f.push_back("stray entry on the full disk: " + name);
        continue;
      }
      bool edited = false, appended = false;
      std::string why = check_change(*r, name, "", now.bytes, texts, &edited, &appended);
      if (!why.empty()) f.push_back("file " + name + " on the full disk: " + why);
    }
    umount2(r->full.c_str(), MNT_DETACH);
  }
  for (const auto& [name, now] : after) {
    if (before.count(name)) continue;
    r->created = true;
    if (r->copy_keys == 0) {
      f.push_back("new entry without a copy in the script: " + name);
      continue;
    }
    if (now.type != ENTRY_FILE) {
      f.push_back("new entry that is no regular file: " + name);
      continue;
    }
    bool edited = false, appended = false;
    std::string why = check_change(*r, name, "", now.bytes, texts, &edited, &appended);
    if (!why.empty()) f.push_back("new file " + name + ": " + why);
  }
}

std::string reproduce(const Run& r) {
  std::string line = quoted(options.bin + "/mirda") + " --headless";
  for (const std::string& a : r.args) line += " " + quoted(a);
  return line;
}

void usage() {
  fprintf(stderr,
          "usage: soak [--runs N] [--seed S] [--jobs J] [--timeout SECONDS] [--bin DIR]\n"
          "            [--keep] [--no-hard-cases] [--no-fifo] [--no-environments] [--verbose]\n"
          "Runs N random key scripts (seeds S to S+N-1) through bin/mirda --headless against\n"
          "a set of nasty files and checks that nothing crashes, hangs, is reported by a\n"
          "sanitizer, or changes files it may not.  Exit status 1 when a run breaks one.\n");
}

bool parse_number(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  errno = 0;
  long n = strtol(text, &end, 10);
  if (errno || !*text || *end || n < low || n > high) return false;
  *value = n;
  return true;
}

bool parse_options(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    long n = 0;
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--runs" && parse_number(value(), 1, 100000000, &n)) {
      options.runs = static_cast<int>(n);
    } else if (a == "--seed" && parse_number(value(), 0, LONG_MAX, &n)) {
      options.seed = static_cast<uint64_t>(n);
    } else if (a == "--jobs" && parse_number(value(), 1, 64, &n)) {
      options.jobs = static_cast<int>(n);
    } else if (a == "--timeout" && parse_number(value(), 1, 3600, &n)) {
      options.timeout = static_cast<int>(n);
    } else if (a == "--bin" && i + 1 < argc) {
      options.bin = argv[++i];
    } else if (a == "--keep") {
      options.keep = true;
    } else if (a == "--no-hard-cases") {
      options.hard_cases = false;
    } else if (a == "--no-fifo") {
      options.fifo = false;
    } else if (a == "--no-environments") {
      options.environments = false;
    } else if (a == "--verbose") {
      options.verbose = true;
    } else {
      usage();
      return false;
    }
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 0) soak_program = argv[0];
  if (!parse_options(argc, argv)) return 2;
  std::string mirda = options.bin + "/mirda";
  if (access(mirda.c_str(), X_OK) != 0 || real_path(options.bin).empty()) {
    fprintf(stderr, "soak: there is no %s\n", mirda.c_str());
    return 2;
  }
  options.bin = real_path(options.bin);  // the runner starts in the run's own directory
  // A runaway writer is stopped by the file size limit (and shows as a crash, SIGXFSZ);
  // a crash leaves no core file behind.
  struct rlimit size_limit = {FILE_SIZE_LIMIT, FILE_SIZE_LIMIT};
  setrlimit(RLIMIT_FSIZE, &size_limit);
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(SIGXFSZ, SIG_DFL);
  const char* tmp = getenv("TMPDIR");
  std::string root_template = std::string(tmp && *tmp ? tmp : "/tmp") + "/soak-XXXXXX";
  if (!mkdtemp(root_template.data())) {
    fprintf(stderr, "soak: cannot make a directory: %s\n", strerror(errno));
    return 2;
  }
  const std::string root = root_template;
  nasty();  // built once, before the threads

  std::vector<Run> runs(static_cast<size_t>(options.runs));
  std::atomic<size_t> next{0};
  std::mutex print_lock;
  auto start = std::chrono::steady_clock::now();
  auto worker = [&]() {
    for (size_t i; (i = next++) < runs.size();) {
      Run& r = runs[i];
      r.seed = options.seed + i;
      r.dir = root + "/run-" + std::to_string(r.seed);
      r.files = r.dir + "/files";
      r.scratch = r.dir + "/scratch";
      if (mkdir(r.dir.c_str(), 0700) != 0 || mkdir(r.files.c_str(), 0700) != 0) {
        r.findings.push_back("soak: cannot make " + r.files);
        continue;
      }
      do_run(&r);
      if (r.findings.empty() || !options.keep) {
        chmod(r.files.c_str(), 0700);
        remove_tree(r.dir);
      }
      if (options.verbose) {
        std::lock_guard<std::mutex> hold(print_lock);
        printf("seed %llu: %s, %zu keys, %.2f s%s\n", static_cast<unsigned long long>(r.seed),
               r.viewed.empty() ? "-" : r.viewed.c_str(), r.keys, r.seconds,
               r.findings.empty() ? "" : ", FINDING");
        fflush(stdout);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < options.jobs; j++) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  size_t keys = 0, findings = 0, unended = 0, edited = 0, appended = 0, created = 0;
  size_t full_disks = 0, shared = 0;
  double slowest = 0;
  uint64_t slowest_seed = 0;
  for (const Run& r : runs) {
    keys += r.keys;
    unended += r.unended;
    edited += r.edited;
    appended += r.appended;
    created += r.created;
    full_disks += !r.full.empty();
    shared += r.shared;
    if (r.seconds > slowest) {
      slowest = r.seconds;
      slowest_seed = r.seed;
    }
    if (r.findings.empty()) continue;
    findings++;
    printf("FINDING seed %llu (viewed %s):\n", static_cast<unsigned long long>(r.seed),
           r.viewed.empty() ? "none of the files" : r.viewed.c_str());
    for (const std::string& why : r.findings) printf("  %s\n", why.c_str());
    for (const std::string& known : r.known_cases) printf("  hard case tried: %s\n", known.c_str());
    if (!r.full.empty()) printf("  the scratch directory on a full disk of %s\n", r.full_size.c_str());
    if (r.shared) printf("  another live run holds %s in the scratch directory\n", HELD_INDEX);
    printf("  again: %s --bin %s --seed %llu --runs 1%s%s --keep\n",
           quoted(soak_program).c_str(), quoted(options.bin).c_str(), static_cast<unsigned long long>(r.seed),
           !options.hard_cases ? " --no-hard-cases" : options.fifo ? "" : " --no-fifo",
           options.environments ? "" : " --no-environments");
    printf("  runner: (cd %s && %s)\n", quoted(r.files).c_str(), reproduce(r).c_str());
    if (options.keep) printf("  kept: %s\n", r.dir.c_str());
  }
  if (!options.keep || findings == 0) rmdir(root.c_str());
  printf("soak: %d runs (seeds %llu to %llu), %zu keys in the scripts, %zu findings, %.1f s\n",
         options.runs, static_cast<unsigned long long>(options.seed),
         static_cast<unsigned long long>(options.seed + static_cast<uint64_t>(options.runs) - 1),
         keys, findings, seconds);
  printf("soak: runs that edited a line %zu, appended by a copy %zu, made a file %zu; "
         "scripts ending with the module still waiting %zu; slowest run %.2f s (seed %llu)\n",
         edited, appended, created, unended, slowest, static_cast<unsigned long long>(slowest_seed));
  printf("soak: runs on a full disk %zu (%d of them on a plain directory: mounting refused), "
         "sharing the scratch directory with another run %zu\n",
         full_disks, full_disks_refused.load(), shared);
  return findings == 0 ? 0 : 1;
}
