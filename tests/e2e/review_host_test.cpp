// The terminal host under job control, in a private tmux server running an interactive
// shell: a stopped mirda sent on in the background must leave the terminal to the shell,
// and take it back when it is brought to the foreground again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/e2e/run.h"

namespace {
constexpr int PATIENCE_MS = 6000;

std::string sh_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Tmux {
  std::string dir, socket;

  Tmux(const std::string& term, const std::string& command) {
    dir = test_dir();
    socket = dir + "/tmux.sock";
    write_file(dir + "/tmux.conf", "set -g default-terminal " + term + "\nset -g status off\n"
                                   "set -g escape-time 10\n");
    shell("cd " + sh_quote(dir) + " && tmux -S " + sh_quote(socket) + " -f " + sh_quote(dir + "/tmux.conf") +
          " new-session -d -x 80 -y 25 " + sh_quote(command));
  }
  ~Tmux() { shell("tmux -S " + sh_quote(socket) + " kill-server 2>/dev/null"); }

  void keys(const std::string& args) { shell("tmux -S " + sh_quote(socket) + " send-keys " + args); }
  std::string screen() { return shell("tmux -S " + sh_quote(socket) + " capture-pane -p"); }
  bool wait_for(const std::string& text) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
    while (std::chrono::steady_clock::now() < until) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ADD_FAILURE() << "never saw \"" << text << "\" on the screen:\n" << screen();
    return false;
  }
};

bool have_tmux() { return system("tmux -V >/dev/null 2>&1") == 0; }
bool have_bash() { return system("bash -c true >/dev/null 2>&1") == 0; }

std::string mirda() { return sh_quote(bin_dir() + "/mirda"); }

// Stopped with SIGTSTP and sent on with bg, mirda runs in the background without the
// terminal: the shell's screen and cooked mode stay; fg gives mirda its screen back.
TEST(ReviewTerminalHost, BackgroundJobLeavesTheTerminalToTheShell) {
  if (!have_tmux() || !have_bash()) GTEST_SKIP() << "tmux or bash is not installed";
  Tmux t("tmux-256color", "env PS1='prompt$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(t.wait_for("prompt$"));
  t.keys(sh_quote(mirda() + " & echo $! > pid; fg") + " Enter");
  ASSERT_TRUE(t.wait_for("F2=Run"));
  std::string pid = read_file(t.dir + "/pid");
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  ASSERT_FALSE(pid.empty());
  shell("kill -TSTP " + pid);
  ASSERT_TRUE(t.wait_for("Stopped"));
  t.keys("bg Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  t.keys(sh_quote("stty -a | tr ' ' '\\n' | grep -x -- '-*icanon' | sed 's/^/MODE=/'") + " Enter");
  ASSERT_TRUE(t.wait_for("MODE="));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string s = t.screen();
  EXPECT_NE(s.find("MODE=icanon"), std::string::npos) << "the shell keeps canonical mode:\n" << s;
  EXPECT_EQ(s.find("F2=Run"), std::string::npos) << "mirda drew over the shell:\n" << s;
  t.keys("fg Enter");
  ASSERT_TRUE(t.wait_for("F2=Run"));
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("prompt$"));
  shell("kill -TERM " + pid + " 2>/dev/null");
}
}  // namespace
