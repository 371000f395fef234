// Tutorials across the host editor, the viewer and the help program: a session recorded in
// a real terminal (tmux) is played back by the headless runner's host and by the terminal
// host, and every run saves the same edit field.  The session runs a command with the run
// key, pages, opens the viewer's help and pages in it, loads lines and saves: the run key and
// the help screen's keys are the ones a recording used to lose.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
constexpr char RUN_KEY_BYTE = 27;  // the host's run key as a tutorial file holds it
constexpr char COMMAND_BYTE = 1;   // begins a tutorial command
constexpr const char* NO_PAUSES = "\x01Tt1@";  // the player's own command: no pauses
constexpr int PLAYBACK_PATIENCE_S = 60;

std::string mirda() { return sh_quote(bin_dir() + "/mirda"); }

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; i++) text += "line " + std::to_string(i) + "\n";
  return text;
}

// A directory holding the file the session views.
std::string session_dir() {
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", numbered_lines(100));
  return dir;
}

// Plays `tutorial` in tmux in a fresh session directory until mirda ends (in real time, at
// the player's pace: up to a minute); the directory.
std::string play_in_tmux(const std::string& tutorial) {
  std::string dir = session_dir();
  Tmux t("tmux-256color", "cd " + sh_quote(dir) + " && " + mirda() + " --play " + sh_quote(tutorial) +
                              "; echo EXIT=$?; sleep 60");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(PLAYBACK_PATIENCE_S);
  while (t.screen().find("EXIT=") == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(t.wait_for("EXIT=0"));
  return dir;
}

TEST(HostTutorial, SessionRecordedInATerminalPlaysBackHeadlessAndInATerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  std::string recorded = session_dir();
  std::string tutorial = recorded + "/session.tut";
  {
    Tmux t("tmux-256color", "cd " + sh_quote(recorded) + " && " + mirda() + " --record " + sh_quote(tutorial) +
                                "; echo EXIT=$?; sleep 60");
    ASSERT_TRUE(t.wait_for("F2=Run"));
    t.keys("'SHOW notes.txt' F2");
    ASSERT_TRUE(t.wait_for("     1 line 1\n"));
    t.keys("PgDn");
    ASSERT_TRUE(t.wait_for("    23 line 23\n"));
    t.keys("F1");
    ASSERT_TRUE(t.wait_for("HELP 1-"));
    t.keys("PgDn");
    ASSERT_TRUE(t.wait_for("HELP 24-46"));
    t.keys("Escape");
    ASSERT_TRUE(t.wait_for("SHOW: ENTER=Exit"));
    t.keys("L");
    ASSERT_TRUE(t.wait_for("Lines to be loaded ?"));
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("SHOW: ENTER=Exit"));
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("F2=Run"));
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("Save the edit field as"));
    t.keys("'saved.edt' Enter");
    ASSERT_TRUE(t.wait_for("Saved "));
    t.keys("F4");
    ASSERT_TRUE(t.wait_for("EXIT=0"));
  }
  std::string saved = read_file(recorded + "/saved.edt");
  ASSERT_EQ(saved.substr(0, 9), "MIRDA27ED");
  std::string keys = read_file(tutorial);
  EXPECT_EQ(keys.find(COMMAND_BYTE), std::string::npos) << "the run key went into the file as a command byte";
  EXPECT_EQ(std::count(keys.begin(), keys.end(), RUN_KEY_BYTE), 1);
  EXPECT_NE(keys.find("\x90\x06\x80"), std::string::npos) << "F1, then PgDn and Esc in the help screen";

  // Headless: the runner's host plays the file to its end (F4), with no key from the script.
  std::string headless = session_dir();
  RunResult r = run_mirda({"--host", "--play", tutorial, "--dump", "field"}, headless);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(headless + "/saved.edt"), saved);
  auto field = r.section("field");
  ASSERT_GE(field.size(), 3u) << r.out;
  EXPECT_EQ(field[0], "1:*SHOW notes.txt");
  EXPECT_EQ(field[1], "2:*line 23") << "the lines of the page shown after the help were loaded";

  // In a terminal, at the player's own pace and once more without pauses.
  EXPECT_EQ(read_file(play_in_tmux(tutorial) + "/saved.edt"), saved);
  std::string fast = recorded + "/fast.tut";
  write_file(fast, NO_PAUSES + keys);
  EXPECT_EQ(read_file(play_in_tmux(fast) + "/saved.edt"), saved);
}

// Sessions recorded by the headless runner's host play back alike: the same field, the same
// saved file.  Ctrl-A runs the line as F2 does and is recorded as the run key too.
TEST(HostTutorial, HeadlessRecordingPlaysBackAlike) {
  const struct {
    const char* name;
    std::string keys;
  } cases[] = {
      {"run key", "SHOW notes.txt 50<F2><Enter><F3>f.edt<Enter><F4>"},
      {"Ctrl-A", "SHOW notes.txt 50<C-A>n<Enter><F3>f.edt<Enter><F4>"},
      {"help, search, load", "SHOW notes.txt<F2><F1><End><Enter>Sline 77<Enter>L<Enter><Enter><F3>f.edt<Enter><F4>"},
  };
  for (const auto& c : cases) {
    std::string dir = session_dir();
    RunResult rec = run_mirda({"--host", "--record", dir + "/k.tut", "--keys", c.keys, "--dump", "field"}, dir);
    ASSERT_EQ(rec.status, 0) << c.name << ": " << rec.err;
    std::string saved = read_file(dir + "/f.edt");
    ASSERT_FALSE(saved.empty()) << c.name << ":\n" << rec.out;
    std::string keys = read_file(dir + "/k.tut");
    EXPECT_EQ(keys.find(COMMAND_BYTE), std::string::npos) << c.name;
    std::string again = session_dir();
    RunResult play = run_mirda({"--host", "--play", dir + "/k.tut", "--dump", "field"}, again);
    ASSERT_EQ(play.status, 0) << c.name << ": " << play.err;
    EXPECT_EQ(play.section("field"), rec.section("field")) << c.name;
    EXPECT_EQ(read_file(again + "/f.edt"), saved) << c.name;
  }
}
}  // namespace
