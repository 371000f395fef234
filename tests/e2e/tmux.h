// tmux.h - a private tmux server for the end-to-end tests of the terminal host: keys are typed
// with send-keys and the screen is read with capture-pane.
#pragma once
#include <string>

// `s` quoted for the shell.
std::string sh_quote(const std::string& s);
// True when tmux can be run.
bool have_tmux();
// True when bash can be run.
bool have_bash();

struct Tmux {
  std::string dir, socket;

  // A tmux server of its own with one `columns` x `rows` window running `command` in a fresh
  // directory `dir`, the terminal type inside being `term`.
  Tmux(const std::string& term, const std::string& command, int columns = 80, int rows = 25);
  ~Tmux();

  // Types `args` (send-keys arguments, already quoted for the shell).
  void keys(const std::string& args);
  // What the window shows now.
  std::string screen();
  // Row `n` (from 1) of the screen.
  std::string row(int n);
  // Waits until the screen holds `text`; false (with the screen printed) when it never does.
  bool wait_for(const std::string& text);
  // Gives the window `columns` x `rows` (the program inside gets SIGWINCH).
  void resize(int columns, int rows);
};
