// End-to-end tests of the window front-end under a virtual X server: quick clicks in turn,
// and a picture larger than the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/e2e/run.h"

extern char** environ;

namespace {
const char* const HEADER = "   No    x    y \n";

std::string point_line(int number, int x, int y) {
  return "   " + std::to_string(number) + "    " + std::to_string(x) + "  " + std::to_string(y) +
         " \n";
}

bool have(const char* program) {
  return shell(std::string("command -v ") + program + " 2>/dev/null").size() > 0;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& dir = "", int fd_3 = -1) {
  std::vector<char*> argv;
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

// Stops the processes a test started, however the test ends.
struct Stopper {
  std::vector<pid_t> pids;
  ~Stopper() {
    for (auto it = pids.rbegin(); it != pids.rend(); ++it)
      if (*it > 0 && waitpid(*it, nullptr, WNOHANG) == 0) {
        kill(*it, SIGTERM);
        waitpid(*it, nullptr, 0);
      }
  }
};

bool wait_for(const std::function<bool()>& done, int ms) {
  for (int t = 0; t < ms; t += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// A virtual X server of 640 x 480 pixels with pointpick in a window on `picture`; the
// window's id, or "" (with a skip reason in *skip) when it cannot be had.
struct WindowRun {
  Stopper stopper;
  pid_t mirda = -1;
  std::string window, skip;

  void start(const std::string& dir, const std::string& picture) {
    if (!have("Xvfb") || !have("xdotool")) {
      skip = "no Xvfb or xdotool";
      return;
    }
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_t server = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                         "", ready[1]);
    close(ready[1]);
    if (server <= 0) {
      close(ready[0]);
      return;
    }
    stopper.pids.push_back(server);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) {
      skip = "Xvfb did not start";
      return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    mirda = spawn({bin_dir() + "/mirda", "--picture", picture, "pointpick", "pts.txt"}, dir);
    if (mirda <= 0) return;
    stopper.pids.push_back(mirda);
    wait_for([&] {
      window = shell("xdotool search --name 'mirda - pointpick' 2>/dev/null | head -1");
      while (!window.empty() && window.back() == '\n') window.pop_back();
      return !window.empty();
    }, 5000);
  }

  // True when mirda has ended within `ms`.
  bool ended(int ms) {
    int status = 0;
    bool done = wait_for([&] { return waitpid(mirda, &status, WNOHANG) == mirda; }, ms);
    if (done) stopper.pids.erase(std::find(stopper.pids.begin(), stopper.pids.end(), mirda));
    return done;
  }
};
}  // namespace

TEST(ReviewPictureWindow, QuickRightRightLeftClicksGiveThreePointsNotBothButtons) {
  std::string dir = test_dir();
  WindowRun run;
  run.start(dir, "320x240");
  if (!run.skip.empty()) GTEST_SKIP() << run.skip;
  ASSERT_FALSE(run.window.empty()) << "no window";
  // The second right click and the left one come while the program waits after the first
  // point; they are read in turn afterwards.
  wait_for([&] {
    shell("xdotool mousemove --window " + run.window + " 41 50 mousemove --window " + run.window +
          " 40 50; sleep 0.2");
    return false;
  }, 300);
  shell("xdotool click 3 sleep 0.1 click 3 sleep 0.1 click 1");
  EXPECT_TRUE(run.ended(8000)) << "the left click ends the program";
  EXPECT_EQ(read_file(dir + "/pts.txt"),
            std::string(HEADER) + point_line(1, 40, 190) + point_line(2, 40, 190) +
                point_line(3, 40, 190));
}

TEST(ReviewPictureWindow, APictureLargerThanTheDisplayIsScaledSoItsEdgesCanBeReached) {
  std::string dir = test_dir();
  WindowRun run;
  run.start(dir, "1000x800");
  if (!run.skip.empty()) GTEST_SKIP() << run.skip;
  ASSERT_FALSE(run.window.empty()) << "no window";
  int w = 0, h = 0;
  wait_for([&] {
    std::string g = shell("xdotool getwindowgeometry " + run.window);
    size_t at = g.find("Geometry: ");
    return at != std::string::npos && sscanf(g.c_str() + at, "Geometry: %dx%d", &w, &h) == 2 &&
           w > 0;
  }, 2000);
  EXPECT_LE(w, 640);
  EXPECT_LE(h, 480);
  ASSERT_GT(w, 0);
  // The window's last pixel is the right and bottom end of the ranges: x = 1000, y = 0.
  wait_for([&] {
    shell("xdotool mousemove --window " + run.window + " " + std::to_string(w - 2) + " " +
          std::to_string(h - 2) + " mousemove --window " + run.window + " " +
          std::to_string(w - 1) + " " + std::to_string(h - 1) + "; sleep 0.2");
    return false;
  }, 300);
  shell("xdotool click 1");
  EXPECT_TRUE(run.ended(5000)) << "the left click ends the program";
  EXPECT_EQ(read_file(dir + "/pts.txt"), point_line(1, 1000, 0));
}
