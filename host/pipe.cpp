// pipe.cpp - standard input copied to a file for the viewer.
//
// The viewer reads its file by seeking (its line index lets it go back to any line it has
// passed), which a pipe cannot do, so the whole input is copied first into "stdin.txt" in the
// scratch directory of the run's private directory (removed at the end with the rest).  The
// copy leaves out what a program sends a pager for a terminal (colours, links, overstrikes:
// host/pipefilter) unless the input is to be kept as it came.  The
// name has an extension, so the viewer tries no other name first.  While the copy runs the
// interrupt keys still work: SIGINT, SIGTERM and SIGHUP are caught for the time of the copy
// and end it, so the start-up can remove the private directory as on any failure.  A large
// input (still coming after PROGRESS_AFTER_MS) shows the bytes read so far on one line of
// standard error, rewritten in place, and blanked at the end.
// Known limits: the copy needs the room of the whole input in /tmp; an endless input is read
// until it is interrupted.
#include "host/pipe.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/paths.h"
#include "host/pipefilter.h"

namespace {
constexpr const char* VIEWER_WORD = "SHOW";
constexpr const char* INPUT_WORD = "-";
constexpr const char* INPUT_NAME = "stdin.txt";
constexpr size_t COPY_BUFFER_BYTES = 256 * 1024;
constexpr int64_t PROGRESS_AFTER_MS = 500;  // a shorter copy says nothing
constexpr int64_t PROGRESS_EVERY_MS = 200;
constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t interrupted = 0;

void on_signal(int) { interrupted = 1; }

int64_t now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The signals of CAUGHT_SIGNALS caught (a read or write they interrupt fails with EINTR)
// while the guard lives, and given back their old actions after.
class CaughtSignals {
 public:
  CaughtSignals() {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the blocked read comes back
    for (size_t i = 0; i < COUNT; i++) sigaction(CAUGHT_SIGNALS[i], &action, &kept[i]);
  }
  CaughtSignals(const CaughtSignals&) = delete;
  CaughtSignals& operator=(const CaughtSignals&) = delete;
  ~CaughtSignals() {
    for (size_t i = 0; i < COUNT; i++) sigaction(CAUGHT_SIGNALS[i], &kept[i], nullptr);
  }

 private:
  static constexpr size_t COUNT = sizeof CAUGHT_SIGNALS / sizeof CAUGHT_SIGNALS[0];
  struct sigaction kept[COUNT];
};

// `bytes` as a short amount: "812 KiB", "37.5 MiB", "1.2 GiB".
std::string amount(int64_t bytes) {
  char text[32];
  if (bytes < 1024 * 1024)
    snprintf(text, sizeof text, "%lld KiB", static_cast<long long>(bytes / 1024));
  else if (bytes < 1024LL * 1024 * 1024)
    snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024));
  else
    snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
  return text;
}

// Writes all of `text` to descriptor `fd` (errors are the caller's to find on the next step).
void put(int fd, const std::string& text) { paths_write_all(fd, text.data(), text.size()); }
}  // namespace

int pipe_input_word(const std::vector<std::string>& words, bool bare_too, std::string* error) {
  if (words.empty() || strcasecmp(words[0].c_str(), VIEWER_WORD) != 0) return 0;
  int index = 0;
  if (words.size() >= 2 && words[1] == INPUT_WORD) index = 1;
  else if (words.size() == 1 && bare_too && !isatty(STDIN_FILENO)) index = 1;
  if (index == 0) return 0;
  if (isatty(STDIN_FILENO)) {
    *error = "SHOW - views standard input, which is the terminal here (try: COMMAND | mirda SHOW)";
    return -1;
  }
  return index;
}

int pipe_copy_input(const std::string& dir, bool raw, std::string* path, std::string* error) {
  std::string scratch = dir + "/scratch";
  if (mkdir(scratch.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot make " + scratch + ": " + strerror(errno);
    return -1;
  }
  *path = scratch + "/" + INPUT_NAME;
  int out = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    *error = "cannot make " + *path + ": " + strerror(errno);
    return -1;
  }
  CaughtSignals caught;
  bool progress = isatty(STDERR_FILENO);
  size_t progress_width = 0;
  int64_t start = now_ms(), next_progress = start + PROGRESS_AFTER_MS, total = 0;
  std::string failure;
  std::string buffer(COPY_BUFFER_BYTES, '\0');
  std::string filtered;
  PipeFilter filter;
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR && !interrupted) continue;
    if (interrupted) {
      failure = "reading standard input was interrupted";
      break;
    }
    if (n < 0) {
      failure = std::string("cannot read standard input: ") + strerror(errno);
      break;
    }
    // Terminal formatting comes out of the copy (host/pipefilter), unless it is kept.
    const char* data = buffer.data();
    size_t size = static_cast<size_t>(n);
    if (!raw) {
      filtered.clear();
      if (n > 0) pipefilter_feed(&filter, data, size, &filtered);
      else pipefilter_finish(&filter, &filtered);
      data = filtered.data();
      size = filtered.size();
    }
    if (paths_write_all(out, data, size) < 0) {
      failure = interrupted ? "reading standard input was interrupted"
                            : "cannot write standard input to " + *path + ": " + strerror(errno);
      break;
    }
    if (n == 0) break;
    total += n;
    if (progress && now_ms() >= next_progress) {
      std::string line = "mirda: reading standard input: " + amount(total) + " (Ctrl-C stops)";
      progress_width = std::max(progress_width, line.size());
      put(STDERR_FILENO, "\r" + line);
      next_progress = now_ms() + PROGRESS_EVERY_MS;
    }
  }
  if (close(out) != 0 && failure.empty())
    failure = "cannot write standard input to " + *path + ": " + strerror(errno);
  // The progress line goes; after an interrupt it stays, the reason on the next line.
  if (progress_width > 0)
    put(STDERR_FILENO, interrupted ? "\n" : "\r" + std::string(progress_width, ' ') + "\r");
  if (!failure.empty()) {
    *error = failure;
    return -1;
  }
  return 1;
}
