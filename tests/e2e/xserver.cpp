// xserver.cpp - starts Xvfb and the programs under it, and stops them again.
#include "tests/e2e/xserver.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/e2e/run.h"

// Child processes are started with posix_spawnp, and a Stopper holding their ids ends them when it
// is destroyed. start_xvfb() has to come before the programs that draw: it puts DISPLAY into this
// process's environment, which later spawn() calls pass on through environ.
extern char** environ;

bool have(const char* program) {
  return shell(std::string("command -v ") + program + " 2>/dev/null").size() > 0;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& dir, int fd_3) {
  std::vector<char*> argv;
  // posix_spawnp wants writable char pointers, so argv points into this copy, which must stay
  // unchanged until the call returns.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (fd_3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd_3, 3);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

Stopper::~Stopper() {
  // Newest first, so programs started after the X server end before it does. A WNOHANG result of 0
  // means still running; a child that has already exited is reaped by that call and gets no
  // signal.
  for (auto it = pids.rbegin(); it != pids.rend(); ++it)
    if (*it > 0 && waitpid(*it, nullptr, WNOHANG) == 0) {
      kill(*it, SIGTERM);
      waitpid(*it, nullptr, 0);
    }
}

bool wait_for(const std::function<bool()>& done, int ms) {
  // With ms = 120, `done` is asked at t = 0, 50 and 100, then once more after the last sleep.
  for (int t = 0; t < ms; t += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

XServer start_xvfb(Stopper* stopper) {
  XServer x;
  int ready[2];
  if (pipe(ready) != 0) return x;
  pid_t server = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                       "", ready[1]);
  // While this process held the write end, the read loop below would never see end of file if Xvfb
  // died without writing a number.
  close(ready[1]);
  if (server <= 0) {
    close(ready[0]);
    return x;
  }
  x.pid = server;
  stopper->pids.push_back(server);
  std::string number;
  char c;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (number.empty()) return x;
  x.display = ":" + number;
  setenv("DISPLAY", x.display.c_str(), 1);
  return x;
}

std::string pointpick_window() {
  std::string window;
  wait_for([&] {
    window = shell("xdotool search --onlyvisible --name 'mirda - pointpick' 2>/dev/null | head -1");
    while (!window.empty() && window.back() == '\n') window.pop_back();
    return !window.empty();
  }, 5000);
  return window;
}
