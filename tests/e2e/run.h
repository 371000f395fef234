// run.h - runs the headless runner for the end-to-end tests and splits what it printed.
#pragma once
#include <atomic>
#include <string>
#include <thread>
#include <vector>

struct RunResult {
  int status = -1;      // the runner's exit status
  std::string out;      // everything it printed on standard output
  std::string err;      // standard error
  // The lines of section `name` ("screen", "field", "vars", "snap 1", ...), without the
  // "--- name" line itself.
  std::vector<std::string> section(const std::string& name) const;
  // Row `row` (from 1) of the screen section (or of a snap section).
  std::string row(int row, const std::string& name = "screen") const;
  // The value of `name` in the vars section.
  std::string var(const std::string& name) const;
};

// True when a line of section `section` of `r` holds `text`.
bool screen_has(const RunResult& r, const std::string& text, const std::string& section = "screen");

// Runs bin/mirda --headless with `args`, in directory `dir` (the current one when empty).
RunResult run_mirda(const std::vector<std::string>& args, const std::string& dir = "");
// A fresh directory for one test's files, removed when the test program ends.
std::string test_dir();
// Writes `text` into file `path`.
void write_file(const std::string& path, const std::string& text);
// The contents of file `path` ("" when it cannot be read).
std::string read_file(const std::string& path);
// True when `path` exists.
bool file_exists(const std::string& path);
// Runs `command` through the shell (a fixed test command) and returns its standard output.
std::string shell(const std::string& command);
// Where the built programs are.
std::string bin_dir();

// While it lives, watches the FIFO `path`: once `seconds` have passed, it keeps opening the
// FIFO's writing end, so that a program waiting in an open for reading goes on (and the test
// fails instead of hanging).  freed() tells whether that was needed.
class FifoWatch {
 public:
  explicit FifoWatch(std::string path, int seconds = 10);
  ~FifoWatch();
  bool freed() const { return freed_; }

 private:
  std::string path_;
  std::atomic<bool> stop_{false}, freed_{false};
  std::thread thread_;
};
