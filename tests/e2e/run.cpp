// run.cpp - starts the headless runner as a child process and collects its output.
#include "tests/e2e/run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A run's output is captured whole as text, and section, row and var then pick it apart by its
// "--- " header lines, so a test can query one result many times. The file helpers prepare input
// and read back what the program wrote. Directories from test_dir are recorded in a shared list
// and deleted when the test process exits normally, not when a test ends. FifoWatch works beside a
// run, on its own thread, to release a reader stuck on a FIFO.
extern char** environ;

namespace {
// Must stay declared above cleanup: statics are destroyed in reverse order, so the list still
// exists when cleanup walks it.
std::vector<std::string> made_dirs;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// The runs see code page 437 whatever character set the person running the tests likes.
struct NoCharsetFromTheEnvironment {
  NoCharsetFromTheEnvironment() { unsetenv("MIRDA_CHARSET"); }
} no_charset_from_the_environment;

struct Cleanup {
  ~Cleanup() {
    // FTW_DEPTH visits a directory's contents first, since remove() fails on a directory that is
    // not empty; FTW_PHYS keeps the walk from following symbolic links out of the tree.
    for (const auto& d : made_dirs) nftw(d.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  }
} cleanup;
}  // namespace

std::string bin_dir() { return MIRDA_BIN_DIR; }

// Collects the lines between the first "--- name" header and the next line starting with "--- ". A
// section that is absent and one that is empty both give an empty vector.
std::vector<std::string> RunResult::section(const std::string& name) const {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("--- ", 0) == 0) {
      if (inside) break;
      inside = line == "--- " + name;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

std::string RunResult::row(int row, const std::string& name) const {
  auto lines = section(name);
  return row >= 1 && static_cast<size_t>(row) <= lines.size() ? lines[static_cast<size_t>(row) - 1] : "";
}

// The "=" is part of the match, so asking for "delay" does not hit "delay_unit=100".
std::string RunResult::var(const std::string& name) const {
  for (const auto& line : section("vars"))
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  return "";
}

bool screen_has(const RunResult& r, const std::string& text, const std::string& section) {
  for (const auto& line : r.section(section))
    if (line.find(text) != std::string::npos) return true;
  return false;
}

RunResult run_mirda(const std::vector<std::string>& args, const std::string& dir) {
  RunResult result;
  std::string program = bin_dir() + "/mirda";
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::string headless = "--headless";
  argv.push_back(headless.data());
  // argv needs writable char pointers; they point into this copy, which must not change before the
  // spawn.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  int devnull = open("/dev/null", O_RDONLY);
  posix_spawn_file_actions_adddup2(&actions, devnull, 0);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t child;
  int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends have to be closed, or the reads below would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(devnull);
  if (failed) return result;
  // Both pipes are drained together: reading one to its end first could leave the child blocked on
  // the other once that is full.
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (auto& f : fds) {
      if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(f.fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(f.fd);
        // poll skips negative descriptors, so the finished pipe is left out of later rounds.
        f.fd = -1;
        open_count--;
        continue;
      }
      (f.fd == out_pipe[0] ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code and gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string test_dir() {
  char dir[] = "/tmp/mirda-test-XXXXXX";
  if (!mkdtemp(dir)) abort();
  made_dirs.push_back(dir);
  return dir;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A file that cannot be opened reads as "", just like an empty one; file_exists tells them apart.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

FifoWatch::FifoWatch(std::string path, int seconds) : path_(std::move(path)) {
  thread_ = std::thread([this, seconds] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!stop_) {
      if (std::chrono::steady_clock::now() >= deadline) {
        // Opening succeeds only when a reader has the FIFO open or is waiting in its own open;
        // closing again then gives that reader end of file.
        int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);  // fails while nobody reads
        if (fd >= 0) {
          freed_ = true;
          close(fd);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
}

FifoWatch::~FifoWatch() {
  stop_ = true;
  // The thread uses this object's members, so it must finish first; it notices stop_ after at most
  // about one 50 ms sleep.
  thread_.join();
}
