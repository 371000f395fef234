// Terminal bytes that are no key, in a real terminal: mirda SHOW inside a private tmux server
// is sent sequences libtermkey alone crashes on (ESC [ . Z, the 8-bit CSI with ",R"), split
// and whole, and must go on paging and end normally.  And the terminal type's own description
// decides what a function key is: rxvt's Shift-F5 (ESC [ 28 ~) gives Alt-F5.  The terminal's
// own strings and reports, sent as it sends them, are no keys.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
std::string mirda() { return sh_quote(bin_dir() + "/mirda"); }

// The shell command that shows a file of 100 lines ("line 1" ...) with mirda SHOW, then says
// how mirda ended.
std::string show_hundred_lines() {
  std::string dir = test_dir(), text;
  for (int i = 1; i <= 100; i++) text += "line " + std::to_string(i) + "\n";
  write_file(dir + "/f.txt", text);
  return "cd " + sh_quote(dir) + " && " + mirda() + " SHOW f.txt; echo EXIT=$?; sleep 60";
}

class TerminalKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalKeys, SequencesNoKeyHasLeaveTheHostRunning) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t(GetParam(), show_hundred_lines());
  ASSERT_TRUE(t.wait_for("     1 line 1\n"));
  t.keys("-l " + sh_quote("\x1b[.Z"));
  t.keys("-H 9b 2c 52");  // the 8-bit CSI, ",R"
  t.keys("-l " + sh_quote("\x1b[>1R\x1b[~"));
  t.keys("PgDn");
  ASSERT_TRUE(t.wait_for("    23 line 23\n")) << "the viewer still takes keys";
  EXPECT_EQ(t.screen().find("EXIT="), std::string::npos);
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("F2=Run"));
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}

// The terminal's own answers and strings reach no module as keys: a title string (whose L
// would open "Lines to be loaded ?"), a colour query's answer in two pieces, a DCS string,
// mouse and focus reports, an 8-bit OSC; the viewer pages on after them.
TEST_P(TerminalKeys, TheTerminalsStringsAndReportsAreNoKeys) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t(GetParam(), show_hundred_lines());
  ASSERT_TRUE(t.wait_for("     1 line 1\n"));
  t.keys("-l " + sh_quote("\x1b]0;Lines to be loaded\x07"));
  t.keys("-l " + sh_quote("\x1b]11;rgb:00"));
  t.keys("-l " + sh_quote("00/0000/0000\x1b\\"));
  t.keys("-l " + sh_quote("\x1bP1$r0m\x1b\\\x1b[<0;10;5M\x1b[I\x1b[O"));
  t.keys("-H 9d 30 3b 4c 9c");  // an 8-bit OSC: "0;L" and ST
  t.keys("PgDn");
  ASSERT_TRUE(t.wait_for("    23 line 23\n")) << "the viewer still takes keys";
  EXPECT_EQ(t.screen().find("Lines to be loaded ?"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("EXIT="), std::string::npos);
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("F2=Run"));
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}

TEST_P(TerminalKeys, FunctionKeysFollowTheTerminalType) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t(GetParam(), "TERM=rxvt-unicode-256color " + mirda() +
                         " TESTMOD key key key; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(t.wait_for("F2=Run"));
  t.keys("-l " + sh_quote("\x1b[28~"));  // rxvt's Shift-F5
  ASSERT_TRUE(t.wait_for("key=179")) << "Shift-F5 gives Alt-F5";
  t.keys("-l " + sh_quote("\x1b[13^"));  // rxvt's Ctrl-F3
  ASSERT_TRUE(t.wait_for("key=177")) << "Ctrl-F3 gives Alt-F3";
  t.keys("z");
  ASSERT_TRUE(t.wait_for("F2=Run"));
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalKeys, ::testing::Values("tmux-256color", "screen"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });
}  // namespace
