// tmux.cpp - starts, drives and reads a private tmux server.
#include "tests/e2e/tmux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/e2e/run.h"

namespace {
// Every Tmux method runs a separate tmux client through shell(), and the socket path under the
// test directory is what ties those clients to one server. The constructor therefore sets dir and
// socket before it runs anything, and the destructor kills the server over the same socket.
// Reading goes through screen(): row() cuts one line out of a capture, and wait_for() takes new
// captures until the text shows or PATIENCE_MS runs out.
constexpr int PATIENCE_MS = 6000;
}  // namespace

// The shell has no escape inside single quotes, so a quote in `s` closes the string, adds an
// escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string sh_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool have_tmux() { return system("tmux -V >/dev/null 2>&1") == 0; }
bool have_bash() { return system("bash -c true >/dev/null 2>&1") == 0; }

Tmux::Tmux(const std::string& term, const std::string& command, int columns, int rows) {
  dir = test_dir();
  socket = dir + "/tmux.sock";
  write_file(dir + "/tmux.conf", "set -g default-terminal " + term + "\nset -g status off\n"
                                 "set -g escape-time 10\n");
  shell("cd " + sh_quote(dir) + " && tmux -S " + sh_quote(socket) + " -f " + sh_quote(dir + "/tmux.conf") +
        " new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
        sh_quote(command));
}

Tmux::~Tmux() { shell("tmux -S " + sh_quote(socket) + " kill-server 2>/dev/null"); }

void Tmux::keys(const std::string& args) { shell("tmux -S " + sh_quote(socket) + " send-keys " + args); }

std::string Tmux::screen() { return shell("tmux -S " + sh_quote(socket) + " capture-pane -p"); }

std::string Tmux::row(int n) {
  std::string s = screen();
  size_t at = 0;
  for (int i = 1; i < n && at != std::string::npos; i++) {
    at = s.find('\n', at);
    if (at != std::string::npos) at++;
  }
  if (at == std::string::npos) return "";
  // On a last row without a line feed, find gives npos; the length is then still past the end, and
  // substr stops at the end.
  return s.substr(at, s.find('\n', at) - at);
}

bool Tmux::wait_for(const std::string& text) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
  while (std::chrono::steady_clock::now() < until) {
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ADD_FAILURE() << "never saw \"" << text << "\" on the screen:\n" << screen();
  return false;
}

void Tmux::resize(int columns, int rows) {
  shell("tmux -S " + sh_quote(socket) + " resize-window -x " + std::to_string(columns) + " -y " +
        std::to_string(rows));
}
