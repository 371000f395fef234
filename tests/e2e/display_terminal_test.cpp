// The whole program in a real terminal: mirda runs inside a private tmux server, keys are
// typed with send-keys and the screen is read with capture-pane.  The host runs in real time,
// so each check waits (briefly) until the screen shows what it should.  Under job control, in
// an interactive shell, a stopped mirda sent on in the background must leave the terminal to
// the shell, and take it back when it is brought to the foreground again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
std::string mirda() { return sh_quote(bin_dir() + "/mirda"); }

class TerminalHost : public ::testing::TestWithParam<const char*> {};

// Quits the host with F4, answering N (drop them) when `unsaved` changes make it ask first,
// and waits for the shell to report mirda's end with status 0.
void quit(Tmux& t, bool unsaved = false) {
  t.keys("F4");
  if (unsaved) {
    ASSERT_TRUE(t.wait_for("unsaved changes"));
    t.keys("n");
  }
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}

// Runs a module from the command line, comes back, runs a second command typed on another
// line, saves the field, quits, and opens the saved field again.
TEST_P(TerminalHost, RunsModulesEditsSavesAndReopens) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  std::string command = mirda() + " TESTMOD print hello key; echo EXIT=$?; sleep 60";
  Tmux t(GetParam(), command);
  ASSERT_TRUE(t.wait_for("     1 *helloOD print"));  // the module writes over the command
  t.keys("x");
  ASSERT_TRUE(t.wait_for("     1 *TESTMOD print hello key\n"));  // the host's screen again
  // A second command on line 3, run with the run key; the module's key comes from tmux.
  t.keys("Down Down 'TESTMOD print again key' F2");
  ASSERT_TRUE(t.wait_for("again keyagain"));
  t.keys("y");
  ASSERT_TRUE(t.wait_for("     3 *TESTMOD print again key\n"));
  EXPECT_EQ(t.row(2), "     1 *TESTMOD print hello key");
  // Save under a name, quit, and open the file again.
  t.keys("F3");
  ASSERT_TRUE(t.wait_for("Save the edit field as"));
  t.keys("'t.edt' Enter");
  ASSERT_TRUE(t.wait_for("Saved 3 lines to"));
  ASSERT_NO_FATAL_FAILURE(quit(t));
  ASSERT_TRUE(file_exists(t.dir + "/t.edt"));
  EXPECT_EQ(read_file(t.dir + "/t.edt").substr(0, 9), "MIRDA27ED");

  Tmux again(GetParam(), "cd " + sh_quote(t.dir) + " && " + mirda() + " t.edt; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(again.wait_for("Opened"));
  EXPECT_EQ(again.row(2), "     1 *TESTMOD print hello key");
  EXPECT_EQ(again.row(4), "     3 *TESTMOD print again key");
  again.keys("End ' more'");
  ASSERT_NO_FATAL_FAILURE(quit(again, true));
}

// mirda SHOW FILE: the viewer pages with the terminal's keys, ENTER goes back to the host,
// and a second SHOW typed on another line starts at the line it names.
TEST_P(TerminalHost, ShowPagesAFileAndComesBack) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  std::string dir = test_dir(), text;
  for (int i = 1; i <= 100; i++) text += "line " + std::to_string(i) + "\n";
  write_file(dir + "/notes.txt", text);
  Tmux t(GetParam(), "cd " + sh_quote(dir) + " && " + mirda() + " SHOW notes.txt; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(t.wait_for("     1 line 1\n"));
  EXPECT_EQ(t.row(2), "     1 *SHOW notes.txt");
  t.keys("PgDn");
  ASSERT_TRUE(t.wait_for("    23 line 23\n"));
  EXPECT_EQ(t.row(3), "    23 line 23");
  t.keys("Down");
  ASSERT_TRUE(t.wait_for("    45 line 45\n"));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("F2=Run"));
  EXPECT_EQ(t.row(3), "     2 *");
  t.keys("Down 'SHOW notes.txt 50' F2");
  ASSERT_TRUE(t.wait_for("    50 line 50\n"));
  EXPECT_EQ(t.row(4), "    50 line 50") << "the page begins below the command line";
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("F2=Run"));
  ASSERT_NO_FATAL_FAILURE(quit(t, true));
}

// Ctrl-C, Ctrl-Z and Ctrl-S are keys, Alt-F3 and its Ctrl-F3 fallback reach the module.
TEST_P(TerminalHost, ControlKeysAndAltFKeysReachTheModule) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t(GetParam(), mirda() + " TESTMOD key key key key key key key; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(t.wait_for("F2=Run"));
  t.keys("C-c");
  ASSERT_TRUE(t.wait_for("key=3"));
  t.keys("C-z C-s M-F3 C-F3 Escape");
  ASSERT_TRUE(t.wait_for("key=128"));
  std::string s = t.screen();
  EXPECT_NE(s.find("key=26"), std::string::npos) << s;
  EXPECT_NE(s.find("key=19"), std::string::npos) << s;
  size_t alt = s.find("key=177");
  ASSERT_NE(alt, std::string::npos) << s;
  EXPECT_NE(s.find("key=177", alt + 1), std::string::npos) << "Ctrl-F3 gives Alt-F3:\n" << s;
  t.keys("z");
  ASSERT_TRUE(t.wait_for("     1 *TESTMOD key key"));
  ASSERT_NO_FATAL_FAILURE(quit(t));
}

// SIGTERM gives the terminal back in its old settings, while a module runs.
TEST_P(TerminalHost, TerminalIsGivenBackOnSigterm) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  std::string dir = test_dir();
  Tmux t(GetParam(), "sh -c " + sh_quote(mirda() + " TESTMOD key & echo $! > " + sh_quote(dir + "/pid") +
                                       "; wait $!; echo EXIT=$?; stty -a | tr ' ' '\\n' | grep -x -- '-*icanon'"
                                       "; sleep 60"));
  ASSERT_TRUE(t.wait_for("F2=Run"));
  std::string pid = read_file(dir + "/pid");
  ASSERT_FALSE(pid.empty());
  shell("kill -TERM " + pid);
  ASSERT_TRUE(t.wait_for("EXIT=143"));
  std::string s = t.screen();
  EXPECT_NE(s.find("\nicanon"), std::string::npos) << "canonical mode is back:\n" << s;
  EXPECT_EQ(s.find("F2=Run"), std::string::npos) << "the alternate screen is left:\n" << s;
}

// A window narrower than 80 columns gets the message; wide enough again, the screen is back.
TEST_P(TerminalHost, TooSmallMessageUntilTheWindowIsLargeEnough) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t(GetParam(), mirda() + "; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(t.wait_for("F2=Run"));
  shell("tmux -S " + sh_quote(t.socket) + " resize-window -x 60 -y 25");
  ASSERT_TRUE(t.wait_for("needs at least 80"));
  shell("tmux -S " + sh_quote(t.socket) + " resize-window -x 80 -y 25");
  // The message shows the host's message line too: the window's first line tells the
  // screen is back.
  ASSERT_TRUE(t.wait_for("     1 *\n"));
  ASSERT_TRUE(t.wait_for("F2=Run"));
  EXPECT_EQ(t.screen().find("needs at least"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(quit(t));
}

// mirda --charset utf-8 SHOW on a UTF-8 file: the row reads as the file's text, a search for
// a word typed with a non-ASCII letter finds it, L loads the line, F3 saves it, and the saved
// field holds the file's own bytes.
TEST_P(TerminalHost, Utf8FileIsShownSearchedLoadedAndSavedAsItsBytes) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  setenv("LC_ALL", "C.UTF-8", 1);  // tmux passes UTF-8 through only in a UTF-8 locale
  const std::string line = "Caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e";
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", "first line\nsecond line\n" + line + "\nlast line\n");
  Tmux t(GetParam(), "cd " + sh_quote(dir) + " && " + mirda() + " --charset utf-8 SHOW notes.txt; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(t.wait_for("     3 " + line + "\n"));
  EXPECT_EQ(t.screen().find("Obviously not a text file!"), std::string::npos);
  t.keys("S 'cr\xc3\xa8me' Enter");
  ASSERT_TRUE(t.wait_for("last line"));
  EXPECT_EQ(t.row(3), "     3 " + line) << "the found line at the top";
  t.keys("L");
  ASSERT_TRUE(t.wait_for("Lines to be loaded ? 3,4"));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("S=Search"));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("F2=Run"));
  EXPECT_EQ(t.row(3), "     2 *" + line);
  t.keys("F3");
  ASSERT_TRUE(t.wait_for("Save the edit field as"));
  t.keys("'saved.edt' Enter");
  ASSERT_TRUE(t.wait_for("Saved 3 lines to"));
  ASSERT_NO_FATAL_FAILURE(quit(t));
  std::string saved = read_file(dir + "/saved.edt");
  EXPECT_NE(saved.find(line + " "), std::string::npos) << "the saved line holds the file's bytes";
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalHost, ::testing::Values("tmux-256color", "screen"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Without a terminal, mirda WORD... runs as the headless runner would and prints the screen.
TEST(TerminalHostWithoutTerminal, RunsHeadlessWithANote) {
  std::string dir = test_dir();
  std::string out = shell("cd " + sh_quote(dir) + " && " + mirda() + " TESTMOD print hello 2>" +
                          sh_quote(dir + "/err") + " </dev/null | cat");
  EXPECT_NE(out.find("--- screen"), std::string::npos) << out;
  EXPECT_NE(out.find("     1 *hello"), std::string::npos) << out;
  std::string err = read_file(dir + "/err");
  EXPECT_NE(err.find("not a terminal"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// mirda FIFO, one word naming a FIFO, never waits in an open for a writer: the word is a
// command like any other, with a terminal or without one.
TEST_P(TerminalHost, OneWordNamingAFifoDoesNotWait) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t(GetParam(), "mkfifo pipe && " + mirda() + " pipe; echo EXIT=$?; sleep 60");
  FifoWatch watch(t.dir + "/pipe");
  ASSERT_TRUE(t.wait_for("     1 *pipe"));
  EXPECT_FALSE(watch.freed()) << "the host waited for a writer of the FIFO";
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}

TEST(TerminalHostWithoutTerminal, OneWordNamingAFifoDoesNotWait) {
  std::string dir = test_dir();
  ASSERT_EQ(shell("mkfifo " + sh_quote(dir + "/pipe") + " && echo made"), "made\n");
  FifoWatch watch(dir + "/pipe");
  std::string out = shell("cd " + sh_quote(dir) + " && " + mirda() + " pipe 2>&1 </dev/null | cat");
  EXPECT_FALSE(watch.freed()) << "the runner waited for a writer of the FIFO";
  EXPECT_NE(out.find("there is no program pipe"), std::string::npos) << out;
}

// Stopped with SIGTSTP and sent on with bg, mirda runs in the background without the
// terminal: the shell's screen and cooked mode stay; fg gives mirda its screen back.
TEST(TerminalHostJobControl, BackgroundJobLeavesTheTerminalToTheShell) {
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
