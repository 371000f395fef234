// End-to-end tests of a program's tie to the one that started it: when the runner is killed
// (SIGKILL, so it can tidy nothing), the module it started, and a sibling that module
// started, end within a second or two, whether they were busy or waiting.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/e2e/run.h"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

// The parent id and the state letter of process `pid` from /proc; false when it is gone.
bool process_info(pid_t pid, pid_t* parent, char* state) {
  // Read with plain calls: a process that ends between the open and the read makes the read
  // fail (ESRCH), which a C++ stream would throw as an exception.
  int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1024];
  ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n <= 0) return false;
  std::string text(buffer, static_cast<size_t>(n));
  size_t close = text.rfind(')');
  if (close == std::string::npos || close + 4 > text.size()) return false;
  *state = text[close + 2];
  *parent = static_cast<pid_t>(atol(text.c_str() + close + 4));
  return true;
}

// True while `pid` runs (a zombie has ended).
bool running(pid_t pid) {
  pid_t parent;
  char state;
  return process_info(pid, &parent, &state) && state != 'Z' && state != 'X';
}

// The processes whose parent is `pid`.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    pid_t other = static_cast<pid_t>(atol(entry->d_name));
    pid_t parent;
    char state;
    if (other > 0 && process_info(other, &parent, &state) && parent == pid) found.push_back(other);
  }
  closedir(proc);
  return found;
}

// The runner's private directory, seen through the image descriptor of program `pid`: a
// memory file named "mirda-pc:DIR".
std::string private_dir_of(pid_t pid) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (!dir) return "";
  std::string found;
  while (dirent* entry = readdir(dir)) {
    char target[4096];
    ssize_t n = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string path(target, static_cast<size_t>(n));
    const std::string image = "/memfd:mirda-pc:", dir = "/tmp/mirda-XXXXXX";
    if (path.rfind(image + "/tmp/mirda-", 0) == 0) found = path.substr(image.size(), dir.size());
  }
  closedir(dir);
  return found;
}

pid_t start_runner(const std::vector<std::string>& words) {
  std::vector<std::string> args = {bin_dir() + "/mirda", "--headless"};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The chain of `depth` programs below `runner` (child, grandchild, ...) once all are there
// and have joined the PC; shorter when they do not come within 10 s.
std::vector<pid_t> wait_for_chain(pid_t runner, int depth) {
  std::vector<pid_t> chain;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    chain.clear();
    pid_t top = runner;
    for (int level = 0; level < depth; level++) {
      std::vector<pid_t> below = children_of(top);
      if (below.empty()) break;
      chain.push_back(below[0]);
      top = below[0];
    }
    if (static_cast<int>(chain.size()) == depth && !private_dir_of(chain.back()).empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return chain;
}

// Kills `runner` with SIGKILL and waits up to 2 s for every program of `chain` to end: the
// ones still running then (which are killed).
std::vector<pid_t> kill_runner(pid_t runner, const std::vector<pid_t>& chain) {
  kill(runner, SIGKILL);
  waitpid(runner, nullptr, 0);
  auto limit = Clock::now() + std::chrono::seconds(2);
  std::vector<pid_t> left = chain;
  while (!left.empty() && Clock::now() < limit) {
    std::erase_if(left, [](pid_t pid) { return !running(pid); });
    if (!left.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (pid_t pid : left) kill(pid, SIGKILL);
  return left;
}
}  // namespace

TEST(PcParent, ProgramsEndWhenTheRunnerIsKilled) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    int depth;  // 1: the module only, 2: the module and its sibling
  } cases[] = {
      {"busy module", {"TESTMOD", "spin"}, 1},
      {"module waiting for a key", {"--keys", "<wait 86400>", "TESTMOD", "key"}, 1},
      {"busy sibling", {"TESTMOD", "sibling"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t runner = start_runner(c.words);
    ASSERT_GT(runner, 0);
    std::vector<pid_t> chain = wait_for_chain(runner, c.depth);
    ASSERT_EQ(static_cast<int>(chain.size()), c.depth);
    std::string private_dir = private_dir_of(chain[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well into its work
    for (pid_t pid : chain) EXPECT_TRUE(running(pid)) << pid;
    for (pid_t pid : kill_runner(runner, chain))
      ADD_FAILURE() << "program " << pid << " still ran 2 s after its runner was killed";
    if (!private_dir.empty()) std::filesystem::remove_all(private_dir);
  }
}

// The viewer ended that way removes its index file, also from a scratch directory of the
// user's that no runner tidies.
TEST(PcParent, ViewerEndedWithItsRunnerRemovesItsIndexFile) {
  std::string dir = test_dir();
  write_file(dir + "/f.txt", "one\ntwo\n");
  std::filesystem::create_directory(dir + "/scratch");
  pid_t runner = start_runner({"--data", dir, "--scratch", dir + "/scratch", "--keys", "<wait 86400>",
                               "SHOW", dir + "/f.txt"});
  ASSERT_GT(runner, 0);
  std::vector<pid_t> chain = wait_for_chain(runner, 1);
  ASSERT_EQ(chain.size(), 1u);
  std::string private_dir = private_dir_of(chain[0]);
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!file_exists(dir + "/scratch/MIRDA.XXX") && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(file_exists(dir + "/scratch/MIRDA.XXX"));
  EXPECT_TRUE(kill_runner(runner, chain).empty());
  EXPECT_FALSE(file_exists(dir + "/scratch/MIRDA.XXX"));
  if (!private_dir.empty()) std::filesystem::remove_all(private_dir);
}
