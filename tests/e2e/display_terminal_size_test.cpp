// The host in terminals of many sizes, inside a private tmux server: the screen takes the
// terminal's rows (24 to 50) and follows a resize while the host has it; a module keeps the
// rows it started with and the host lays itself out again when it ends; below 80 x 24 a
// message stays on the screen, with the host's message line under it, and only the quit keys
// act (asking about unsaved changes as F4 always does).  A module ended by a signal is told on
// the host's message line.  The viewer and the help program on the smallest screen (24 rows)
// run through the headless runner.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
constexpr const char* HINTS = "F2=Run line";
constexpr const char* SMALL = "mirda needs at least";

std::string mirda() { return sh_quote(bin_dir() + "/mirda"); }

std::vector<std::string> rows_of(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

// The row (from 1) that holds `text`, 0 when none does.
int row_with(Tmux& t, const std::string& text) {
  std::vector<std::string> rows = rows_of(t.screen());
  for (size_t i = 0; i < rows.size(); i++)
    if (rows[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
  return 0;
}

// Waits until the hints line stands on row `row`, the last row of a screen of that size.
bool hints_on_row(Tmux& t, int row) {
  for (int tries = 0; tries < 200; tries++) {
    if (row_with(t, HINTS) == row) return true;
    shell("sleep 0.03");
  }
  ADD_FAILURE() << "the hints line is not on row " << row << ":\n" << t.screen();
  return false;
}

std::string numbered_lines(int n) {
  std::string text;
  for (int i = 1; i <= n; i++) text += "line " + std::to_string(i) + "\n";
  return text;
}

// A terminal of 80 x 24 is enough: the window has 22 edit lines, the viewer pages by the
// page below the command line.
TEST(TerminalSize, EightyByTwentyFourRunsTheHostAndTheViewer) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", numbered_lines(100));
  Tmux t("tmux-256color", "cd " + sh_quote(dir) + " && " + mirda() + " SHOW notes.txt; echo EXIT=$?; sleep 60",
         80, 24);
  ASSERT_TRUE(t.wait_for("    21 line 21\n"));
  ASSERT_TRUE(t.wait_for("SHOW: ENTER=Exit"));
  EXPECT_EQ(row_with(t, "SHOW: ENTER=Exit"), 24) << t.screen();
  EXPECT_EQ(t.row(23), "    21 line 21") << "21 page rows below the command line";
  EXPECT_EQ(t.screen().find(SMALL), std::string::npos);
  t.keys("PgDn");
  ASSERT_TRUE(t.wait_for("    42 line 42\n"));
  EXPECT_EQ(t.row(3), "    22 line 22");
  t.keys("Enter");
  ASSERT_TRUE(hints_on_row(t, 24));
  EXPECT_EQ(t.row(23), "    22 *");
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}

// Started at 100 x 30 the window has 28 lines; shrunk to 26 rows it keeps the cursor's line
// in view, grown to 40 it shows 38 lines.
TEST(TerminalSize, TheHostFollowsAResize) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t("tmux-256color", mirda() + "; echo EXIT=$?; sleep 60", 100, 30);
  ASSERT_TRUE(hints_on_row(t, 30));
  EXPECT_EQ(t.row(29), "    28 *");
  // The cursor to line 28, the window's last, and a mark there.
  for (int i = 1; i < 28; i++) t.keys("Down");
  t.keys("'here'");
  ASSERT_TRUE(t.wait_for("    28 *here"));
  t.resize(100, 26);
  ASSERT_TRUE(hints_on_row(t, 26));
  EXPECT_EQ(t.row(25), "    28 *here") << "the cursor's line stays in the window:\n" << t.screen();
  EXPECT_EQ(t.row(2), "     5 *");
  t.resize(100, 40);
  ASSERT_TRUE(hints_on_row(t, 40));
  EXPECT_EQ(t.row(39), "    42 *") << t.screen();
  EXPECT_EQ(t.row(25), "    28 *here");
  t.keys("'!'");  // the cursor is still on its line
  ASSERT_TRUE(t.wait_for("    28 *here!"));
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("unsaved changes"));
  t.keys("n");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}

// Below 80 x 24 the message stays and keys other than the quit keys do nothing; each quit
// key ends the host.
TEST(TerminalSize, BelowEightyByTwentyFourTheQuitKeysEndTheHost) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* quit : {"F4", "C-q", "C-c"}) {
    Tmux t("tmux-256color", mirda() + "; echo EXIT=$?; sleep 60", 60, 20);
    ASSERT_TRUE(t.wait_for(SMALL)) << quit;
    ASSERT_TRUE(t.wait_for("F4, Ctrl-Q or Ctrl-C quits.")) << quit;
    t.keys("x y Escape F2 Enter");
    t.keys(quit);
    ASSERT_TRUE(t.wait_for("EXIT=0")) << quit << " ends the host without a question: nothing was typed";
  }
}

// With unsaved changes the quit from the message asks first, on the message line shown
// under it; keys typed while the terminal was too small changed nothing.
TEST(TerminalSize, TooSmallQuitAsksAboutUnsavedChanges) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t("tmux-256color", mirda() + "; echo EXIT=$?; sleep 60", 80, 24);
  ASSERT_TRUE(hints_on_row(t, 24));
  t.keys("'abc'");
  ASSERT_TRUE(t.wait_for("     1 *abc"));
  t.resize(60, 20);
  ASSERT_TRUE(t.wait_for(SMALL));
  t.keys("'xyz' Down");
  t.resize(80, 24);
  ASSERT_TRUE(hints_on_row(t, 24));
  EXPECT_EQ(t.row(2), "     1 *abc") << "keys typed unseen must not edit";
  t.resize(60, 20);
  ASSERT_TRUE(t.wait_for(SMALL));
  t.keys("C-q");
  ASSERT_TRUE(t.wait_for("unsaved changes"));
  t.keys("Escape");  // go on: the message is back
  ASSERT_TRUE(t.wait_for("F4, Ctrl-Q or Ctrl-C quits."));
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("unsaved changes"));
  t.keys("y");
  ASSERT_TRUE(t.wait_for("Save the edit field as"));
  t.keys("'kept.edt' Enter");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
  EXPECT_NE(read_file(t.dir + "/kept.edt").find("abc"), std::string::npos);
}

// A module keeps the rows it started with while the terminal shrinks (the message says so
// and shows its prompt line), keys still reach it, and the host takes the new size when it
// ends.
TEST(TerminalSize, ATerminalThatShrinksWhileAModuleRuns) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", numbered_lines(200));
  Tmux t("tmux-256color", "cd " + sh_quote(dir) + " && " + mirda() + " SHOW notes.txt; echo EXIT=$?; sleep 60",
         80, 40);
  ASSERT_TRUE(t.wait_for("    37 line 37\n"));
  ASSERT_TRUE(t.wait_for("SHOW: ENTER=Exit"));
  EXPECT_EQ(row_with(t, "SHOW: ENTER=Exit"), 40);
  t.resize(80, 30);
  ASSERT_TRUE(t.wait_for("keeps its screen of 80 x 40"));
  EXPECT_NE(t.screen().find("SHOW: ENTER=Exit"), std::string::npos) << t.screen();
  t.resize(50, 12);  // smaller still
  ASSERT_TRUE(t.wait_for(SMALL));
  t.resize(80, 30);
  ASSERT_TRUE(t.wait_for("keeps its screen of 80 x 40"));
  t.keys("PgDn");
  t.keys("Enter");
  ASSERT_TRUE(hints_on_row(t, 30));
  EXPECT_EQ(t.row(2), "     1 *SHOW notes.txt");
  EXPECT_EQ(t.row(29), "    28 *");
  // The next run starts with the new size.
  t.keys("F2");
  ASSERT_TRUE(t.wait_for("    27 line 27\n"));
  ASSERT_TRUE(t.wait_for("SHOW: ENTER=Exit"));
  EXPECT_EQ(row_with(t, "SHOW: ENTER=Exit"), 30);
  t.keys("Enter");
  ASSERT_TRUE(hints_on_row(t, 30));
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}
}  // namespace

namespace {
// The host's process id, from the file its shell wrote.
std::string read_pid(const std::string& path) {
  std::string pid = read_file(path);
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid;
}

// A module killed from outside, or one that crashes: the host's message line names the
// program and the signal, the field is as it was, and the host goes on.
TEST(ModuleEndedBySignal, TheHostSaysSoAndKeepsItsField) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", numbered_lines(100));
  Tmux t("tmux-256color", "cd " + sh_quote(dir) + " && sh -c " +
                              sh_quote(mirda() + " & echo $! > pid; wait $!; echo EXIT=$?; sleep 60"));
  ASSERT_TRUE(t.wait_for(HINTS));
  t.keys("'keep me' Down Home 'SHOW notes.txt' F2");
  ASSERT_TRUE(t.wait_for("SHOW: ENTER=Exit"));
  std::string host = read_pid(dir + "/pid");
  ASSERT_FALSE(host.empty());
  std::string show = read_pid("/proc/" + host + "/task/" + host + "/children");
  ASSERT_FALSE(show.empty());
  ASSERT_NE(read_file("/proc/" + show + "/cmdline").find("/show"), std::string::npos) << show;
  shell("kill -KILL " + show);
  ASSERT_TRUE(t.wait_for("show ended by signal 9 (Killed)"));
  EXPECT_EQ(t.row(2), "     1 *keep me");
  EXPECT_EQ(t.row(3), "     2 *SHOW notes.txt");
  EXPECT_EQ(t.row(4), "     3 *") << "the page is gone: the host drew its window again";
  // It goes on: a module that crashes is told the same way.
  t.keys("Down Home 'TESTMOD crash' F2");
  ASSERT_TRUE(t.wait_for("testmod ended by signal 11 (Segmentation fault)"));
  EXPECT_EQ(t.row(2), "     1 *keep me");
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("unsaved changes"));
  t.keys("n");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}
}  // namespace

namespace {
// The smallest screen, 24 rows (a window of 22): the viewer's page below the command line or,
// with the command on one of the last rows, over the whole window, and the help program's
// pages, each laid out by the window's rows.
TEST(SmallestScreen, ViewerAndHelpLayOutTwentyTwoWindowRows) {
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", numbered_lines(100));
  struct {
    std::vector<std::string> options;
    const char* keys;
    int row;
    const char* text;  // on screen row `row`
  } cases[] = {
      {{}, "", 23, "    21 line 21"},
      {{}, "<PgDn>", 3, "    22 line 22"},
      {{}, "<PgDn>", 24, "SHOW: ENTER=Exit"},
      {{"--set", "cursor_row=20"}, "", 2, "     1 line 1"},
      {{"--set", "cursor_row=20"}, "", 23, "    22 line 22"},
      {{"--set", "cursor_row=20"}, "<PgDn>", 2, "    23 line 23"},
      {{}, "<F1>", 24, "HELP 1-22/"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--rows", "24"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--keys", c.keys, "--dump", "screen", "SHOW", "notes.txt"});
    RunResult r = run_mirda(args, dir);
    EXPECT_EQ(r.row(c.row).substr(0, std::string(c.text).size()), c.text)
        << c.keys << " row " << c.row << ":\n" << r.out;
    EXPECT_EQ(r.section("screen").size(), 24u + 1) << "24 rows and the cursor line";
  }
}
}  // namespace

// The command of mirda's command line waits while the terminal is below 80 x 24: the message
// stays alone (no viewer behind it), the quit keys end the host, and once the terminal is
// made large enough the command runs.
TEST(TerminalSize, TheCommandWaitsForALargeEnoughTerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* quit : {"F4", "C-q", "C-c", ""}) {
    SCOPED_TRACE(*quit ? quit : "made larger");
    std::string dir = test_dir();
    write_file(dir + "/t30.txt", numbered_lines(30));
    Tmux t("tmux-256color", "cd " + sh_quote(dir) + " && " + mirda() + " SHOW t30.txt; echo EXIT=$?; sleep 60", 60, 20);
    ASSERT_TRUE(t.wait_for(SMALL));
    ASSERT_TRUE(t.wait_for("F4, Ctrl-Q or Ctrl-C quits."));
    t.keys("x Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(t.screen().find("line 1"), std::string::npos) << "the viewer ran behind the message:\n" << t.screen();
    EXPECT_EQ(t.screen().find("SHOW:"), std::string::npos) << t.screen();
    if (*quit) {
      t.keys(quit);
      ASSERT_TRUE(t.wait_for("EXIT=0"));
      continue;
    }
    t.resize(80, 25);
    ASSERT_TRUE(t.wait_for("     1 line 1"));
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for(HINTS));
    t.keys("F4");
    ASSERT_TRUE(t.wait_for("EXIT=0"));
  }
}
