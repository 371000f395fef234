// The picture window closed from outside, under a virtual X server: destroyed (`xdotool
// windowclose`, as a crashed or killed window manager leaves it) and asked to close as a
// window manager's close button asks (a WM_DELETE_WINDOW message).  Either way pointpick ends
// as both buttons end it: status 0, the points taken so far in the file, the same file the
// headless runner gets with both buttons; mirda's standard error holds only its one line about
// the window, no X error and nothing of SDL's.  Without a display the reason is one line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"  // sh_quote
#include "tests/e2e/xserver.h"

namespace {
constexpr const char* NOTE = "pointpick: picking points in the window; left button takes the last point\n";

// The point file both buttons leave after one point taken with the right button at driver
// position 40, 50 of a 320 x 240 picture.
std::string both_buttons_file(const std::string& dir) {
  RunResult r = run_mirda({"--picture", "320x240", "--keys", "<mouse 40,50><press R><release><press LR>",
                           "--dump", "graphics", "--program", "pointpick", "--", "pts.txt"},
                          dir);
  EXPECT_EQ(r.status, 0) << r.out;
  return read_file(dir + "/pts.txt");
}

TEST(PictureWindowClose, DestroyedOrAskedToCloseTheWindowEndsAsBothButtons) {
  if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
  std::string expected = both_buttons_file(test_dir());
  ASSERT_FALSE(expected.empty());
  Stopper stopper;
  XServer server = start_xvfb(&stopper);
  ASSERT_GT(server.pid, 0);
  if (server.display.empty()) GTEST_SKIP() << "Xvfb did not start";
  struct {
    const char* name;
    std::string command;  // closes the window whose id follows
  } ways[] = {
      {"destroyed", "xdotool windowclose "},
      {"WM_DELETE_WINDOW", sh_quote(bin_dir() + "/wm_delete") + " "},
  };
  for (const auto& way : ways) {
    std::string dir = test_dir();
    // In a sanitizer build the leak check stays out of this run: SDL's libraries (D-Bus, the
    // GL driver) keep memory to the end, which is theirs to free.
    pid_t mirda = spawn({"sh", "-c", "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec \"$0\" \"$@\" 2>err",
                         bin_dir() + "/mirda", "--picture", "320x240", "pointpick", "pts.txt"},
                        dir);
    ASSERT_GT(mirda, 0);
    stopper.pids.push_back(mirda);
    std::string window = pointpick_window();
    ASSERT_FALSE(window.empty()) << way.name << ": no window";
    // One point with the right button, then the close.  The window is looked for again at
    // each try: SDL may replace the first window it made (another visual for its renderer),
    // and a slow (sanitizer) build can find the first one just before it goes.
    bool taken = wait_for([&] {
      window = pointpick_window();
      shell("xdotool mousemove --window " + window + " 41 50 mousemove --window " + window +
            " 40 50 sleep 0.1 click 3 2>/dev/null");
      return read_file(dir + "/pts.txt").size() > 0;
    }, 8000);
    ASSERT_TRUE(taken) << way.name;
    window = pointpick_window();
    shell(way.command + window);
    int status = -1;
    bool ended = wait_for([&] { return waitpid(mirda, &status, WNOHANG) == mirda; }, 8000);
    ASSERT_TRUE(ended) << way.name << ": mirda goes on after the window was closed";
    stopper.pids.pop_back();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << way.name << ": wait status " << status << ", stderr:\n" << read_file(dir + "/err");
    EXPECT_EQ(read_file(dir + "/pts.txt"), expected) << way.name;
    EXPECT_EQ(read_file(dir + "/err"), NOTE) << way.name;
    EXPECT_EQ(shell("xdotool search --name 'mirda - pointpick' 2>/dev/null"), "") << way.name << ": the window is gone";
  }
}

// Without any display the window's reason is mirda's one line, nothing before it.
TEST(PictureWindowClose, WithoutADisplayOneLineSaysSo) {
  std::string dir = test_dir();
  shell("cd " + sh_quote(dir) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR= " +
        sh_quote(bin_dir() + "/mirda") + " --picture 320x240 pointpick pts.txt 2>err; echo $? >status");
  EXPECT_EQ(read_file(dir + "/err"),
            "mirda: cannot open a window: there is no display (DISPLAY or WAYLAND_DISPLAY is not set)\n");
  EXPECT_EQ(read_file(dir + "/status"), "2\n");
}
}  // namespace
