// Viewing standard input: `COMMAND | mirda SHOW` and `SHOW -`.  Headless, a table of inputs
// (text, CR LF text, an empty pipe, binary bytes) piped into the viewer, the copy gone after
// the run; colours, links and overstrikes taken out of the copy, or kept with --raw-input;
// without a terminal on standard output the bare form too; standard input that is a terminal
// refused.  In tmux: a thousand lines paged with the terminal's keys, a slow input that shows
// its progress and stops on Ctrl-C, and mirda as the pager of git log and of man.  Runs
// without a terminal ended by SIGTERM, SIGINT or SIGHUP leave no private directory.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <thread>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
std::string mirda() { return sh_quote(bin_dir() + "/mirda"); }

// The private copy's path on the command line of a printed screen ("" when there is none).
std::string viewed_path(const std::string& out) {
  std::smatch found;
  std::regex copy("/tmp/mirda-[A-Za-z0-9]{6}/scratch/stdin\\.txt");
  return std::regex_search(out, found, copy) ? found.str() : "";
}

TEST(HostPipe, HeadlessViewerReadsStandardInput) {
  std::string dir = test_dir();
  std::string binary;  // every byte value, the line feeds among them
  for (int i = 0; i < 4096; i++) binary += static_cast<char>((i * 7919) % 256);
  write_file(dir + "/binary", binary);
  const struct {
    const char* name;
    std::string feed;   // a shell command whose output is piped in
    const char* words;  // the command after mirda's options
    const char* keys;
    std::vector<std::pair<int, std::string>> rows;  // rows of the screen at the end
  } cases[] = {
      {"text", "printf 'alpha\\nbeta\\n'", "SHOW -", "<snap><Enter>", {{3, "     1 alpha"}, {4, "     2 beta"}}},
      {"CR LF lines", "printf 'one\\r\\ntwo\\r\\n'", "SHOW -", "<snap><Enter>", {{3, "     1 one"}, {4, "     2 two"}}},
      {"a start line", "seq 100", "show - 50", "<snap><Enter>", {{3, "    50 50"}}},
      {"the last page", "seq 1000", "SHOW -", "E<snap><Enter>", {{24, "  1000 1000"}}},
      {"an empty pipe", "true", "SHOW -", "x<snap><Enter>", {{3, ""}, {25, "SHOW: ENTER=Exit"}}},
      // The viewer warns, and after ENTER shows the bytes anyway.
      {"binary bytes", "cat binary", "SHOW -", "<snap><Enter><Enter>", {{20, "      Obviously not a text file!"}}},
  };
  for (const auto& c : cases) {
    std::string out = shell("cd " + sh_quote(dir) + " && " + c.feed + " | " + mirda() +
                            " --headless --keys '" + c.keys + "' " + c.words + " 2>&1; echo status=$?");
    EXPECT_NE(out.find("status=0"), std::string::npos) << c.name << ":\n" << out;
    RunResult r;
    r.out = out;
    for (const auto& [row, text] : c.rows) {
      std::string got = r.row(row, "snap 1");
      if (text.rfind("SHOW:", 0) == 0) got = got.substr(0, text.size());
      EXPECT_EQ(got, text) << c.name << ", row " << row << ":\n" << out;
    }
    std::string path = viewed_path(out);
    EXPECT_NE(path.find("/scratch/stdin.txt"), std::string::npos) << c.name << ": " << path;
    EXPECT_FALSE(file_exists(path)) << c.name << ": the copy outlived the run";
  }
}

// What a program sends a pager for a terminal is taken out of the copy: the viewer shows the
// text; --raw-input keeps the bytes as they came (the escape character shown as the PC's
// arrow, a backspace as its dot in a square).
TEST(HostPipe, FormattingIsTakenOutUnlessKept) {
  const struct {
    const char* name;
    const char* feed;     // printf's format
    const char* options;  // before the command
    const char* keys;
    std::vector<std::string> rows;  // rows 3 on
  } cases[] = {
      {"git's colours", "\\033[33mcommit 1a2b\\033[m\\n\\033[1;32m+added\\033[m\\n", "", "<snap><Enter>",
       {"     1 commit 1a2b", "     2 +added"}},
      {"man's overstrikes", "N\\bNA\\bAM\\bME\\bE\\n_\\bf_\\bi_\\bl_\\be\\n", "", "<snap><Enter>",
       {"     1 NAME", "     2 file"}},
      {"an OSC 8 link", "see \\033]8;;https://x.org\\033\\\\the site\\033]8;;\\033\\\\.\\n", "", "<snap><Enter>",
       {"     1 see the site."}},
      {"kept as it came", "\\033[33mcommit\\033[m\\nN\\bN\\n", "--raw-input ",
       "<Enter><snap><Enter>",  // past the viewer's warning
       {"     1 \u2190[33mcommit\u2190[m", "     2 N\u25d8N"}},
  };
  for (const auto& c : cases) {
    std::string out = shell("printf '" + std::string(c.feed) + "' | " + mirda() + " --headless " + c.options +
                            "--keys '" + c.keys + "' SHOW - 2>&1; echo status=$?");
    EXPECT_NE(out.find("status=0"), std::string::npos) << c.name << ":\n" << out;
    RunResult r;
    r.out = out;
    for (size_t i = 0; i < c.rows.size(); i++)
      EXPECT_EQ(r.row(static_cast<int>(i) + 3, "snap 1"), c.rows[i]) << c.name << ":\n" << out;
  }
}

TEST(HostPipe, BareShowWithoutATerminalAndATerminalAsInput) {
  // No terminal on standard output: `seq | mirda SHOW` runs headless and prints the screen.
  std::string out = shell("seq 30 | " + mirda() + " SHOW 2>/dev/null");
  RunResult r;
  r.out = out;
  EXPECT_EQ(r.row(3), "     1 1") << out;
  EXPECT_EQ(r.row(24), "    22 22") << out;
  // The explicit runner reads standard input only when asked with "-".
  std::string plain = shell("seq 30 | " + mirda() + " --headless --dump screen SHOW 2>&1");
  EXPECT_EQ(plain.find("stdin.txt"), std::string::npos) << plain;
  // An input that cannot be read is one line and status 2; a closed one is empty.
  std::string unreadable = shell(mirda() + " --headless SHOW - </ 2>&1; echo status=$?");
  EXPECT_EQ(unreadable, "mirda: cannot read standard input: Is a directory\nstatus=2\n");
  std::string closed = shell(mirda() + " --headless --keys '<Enter>' --dump screen SHOW - <&- 2>&1");
  EXPECT_NE(viewed_path(closed), "") << closed;
  EXPECT_NE(closed.find("\n--- exit 0\n"), std::string::npos) << closed;
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  // `SHOW -` with the terminal as standard input says what to do instead.
  Tmux t("xterm-256color", mirda() + " SHOW -; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(t.wait_for("EXIT=2"));
  EXPECT_NE(t.screen().find("mirda: SHOW - views standard input, which is the terminal here"), std::string::npos)
      << t.screen();
}

// seq 1000 | mirda SHOW in a terminal: the lines come from the pipe, the keys from the terminal.
TEST(HostPipe, TerminalPagesAPipeWithTheTerminalsKeys) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t("tmux-256color", "seq 1000 | " + mirda() + " SHOW; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(t.wait_for("     1 1\n"));
  EXPECT_NE(t.row(2).find("*SHOW /tmp/mirda-"), std::string::npos) << t.row(2);
  t.keys("E");
  ASSERT_TRUE(t.wait_for("  1000 1000\n"));
  EXPECT_EQ(t.row(24), "  1000 1000");
  t.keys("PgUp");
  ASSERT_TRUE(t.wait_for("   978 978\n"));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("F1=Help"));
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}

// A slow input shows how much came so far; Ctrl-C stops the copy and mirda ends with a word.
TEST(HostPipe, SlowInputShowsProgressAndStopsOnInterrupt) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t("xterm-256color", "(seq 200000; sleep 1; echo more; sleep 60) | " + mirda() + " SHOW; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(t.wait_for("mirda: reading standard input: 1.2 MiB (Ctrl-C stops)"));
  t.keys("C-c");
  ASSERT_TRUE(t.wait_for("EXIT=2"));
  EXPECT_NE(t.screen().find("\nmirda: reading standard input was interrupted\n"), std::string::npos) << t.screen();
}

// Quits the viewer and the host that a pager command started, and waits for the command's end.
void quit_pager(Tmux& t) {
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("F1=Help"));
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}

// True when the screen shows none of the bytes of a colour code, a link or an overstrike:
// the escape character (shown as an arrow), "[33m" and a backspace (a dot in a square).
bool plain_screen(const std::string& screen) {
  return screen.find("\u2190") == std::string::npos && screen.find("[m") == std::string::npos &&
         screen.find("\u25d8") == std::string::npos && screen.find("Obviously not a text file") == std::string::npos;
}

// git log of a small repository, its colours forced, with mirda as git's pager: by
// core.pager and by PAGER.
TEST(HostPipe, GitLogThroughTheViewer) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (shell("command -v git").empty()) GTEST_SKIP() << "git is not installed";
  std::string repo = test_dir();
  std::string git = "HOME=" + sh_quote(repo) + " GIT_CONFIG_NOSYSTEM=1 git -C " + sh_quote(repo) +
                    " -c user.name=Ann -c user.email=ann@example.org -c color.ui=always ";
  shell(git + "init -q && " + git + "commit -q --allow-empty -m 'first note' && " + git +
        "commit -q --allow-empty -m 'second note'");
  const std::string pagers[] = {git + "-c core.pager='" + bin_dir() + "/mirda SHOW -' log",
                                "PAGER='" + bin_dir() + "/mirda SHOW -' " + git + "log"};
  for (const std::string& command : pagers) {
    SCOPED_TRACE(command);
    Tmux t("xterm-256color", command + "; echo EXIT=$?; sleep 60");
    ASSERT_TRUE(t.wait_for("     1 commit "));
    ASSERT_TRUE(t.wait_for("second note"));
    std::string screen = t.screen();
    EXPECT_TRUE(plain_screen(screen)) << screen;
    EXPECT_NE(screen.find("     2 Author: Ann <ann@example.org>"), std::string::npos) << screen;
    EXPECT_NE(screen.find("first note"), std::string::npos) << screen;
    ASSERT_NO_FATAL_FAILURE(quit_pager(t));
  }
}

// man on a small page of the test's own, with mirda as MANPAGER and as PAGER: bold and
// underlined words come as plain text.
TEST(HostPipe, ManPageThroughTheViewer) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (shell("command -v man").empty()) GTEST_SKIP() << "man is not installed";
  std::string dir = test_dir();
  write_file(dir + "/notebook.1",
             ".TH NOTEBOOK 1\n.SH NAME\nnotebook \\- keeps notes\n.SH SYNOPSIS\n.B notebook\n.I file\n"
             ".SH DESCRIPTION\nWrites \\fBbold\\fR and \\fIunderlined\\fR words.\n");
  const std::string variables[] = {"MANPAGER", "PAGER"};
  for (const std::string& variable : variables) {
    SCOPED_TRACE(variable);
    Tmux t("xterm-256color", "MANWIDTH=70 " + variable + "='" + bin_dir() + "/mirda SHOW -' man -l " +
                                 sh_quote(dir + "/notebook.1") + "; echo EXIT=$?; sleep 60");
    ASSERT_TRUE(t.wait_for("notebook - keeps notes"));
    std::string screen = t.screen();
    EXPECT_TRUE(plain_screen(screen)) << screen;
    EXPECT_NE(screen.find(" NAME\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("notebook file"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Writes bold and underlined words."), std::string::npos) << screen;
    ASSERT_NO_FATAL_FAILURE(quit_pager(t));
  }
}
}  // namespace

namespace {
// The private directory a run holds, found through the open files of the run and of the
// program it started ("" when none is open).
std::string private_dir_of(const std::string& pid) {
  std::string found = shell("for p in " + pid + " $(pgrep -P " + pid + "); do ls -l /proc/$p/fd 2>/dev/null; done"
                            " | grep -o '/tmp/mirda-[A-Za-z0-9]\\{6\\}' | head -1");
  while (!found.empty() && found.back() == '\n') found.pop_back();
  return found;
}

// `s` without the line feeds at its end.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The private directory of the run whose id a shell writes into DIR/pid, once both are there
// (waiting up to 5 s): "" when none was seen; the id in *pid.
std::string wait_for_private_dir(const std::string& dir, std::string* pid) {
  std::string held;
  for (int i = 0; i < 200 && held.empty(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    *pid = trimmed(read_file(dir + "/pid"));
    if (!pid->empty()) held = private_dir_of(*pid);
  }
  return held;
}
}  // namespace

// A run without a terminal ended by a signal (a CI job's end, `timeout`) leaves no private
// directory and no program of its own running, with the copy of standard input or without
// one.  The run is held in the program it started: a tutorial that is a FIFO no one writes
// keeps it waiting in its open.
TEST(HostPipe, RunsEndedBySignalsLeaveNoPrivateDirectory) {
  const struct {
    const char* what;
    const char* command;  // after mirda, in the test's directory
    int sig;
  } cases[] = {
      {"piped, printing the screen, SIGTERM", "--play fifo SHOW - > out", SIGTERM},
      {"piped into the runner, SIGINT", "--headless --tutorial fifo --set tutorial_mode=2 SHOW -", SIGINT},
      {"the runner, SIGHUP", "--headless --tutorial fifo --set tutorial_mode=2 SHOW text", SIGHUP},
      {"the runner's host editor, SIGTERM", "--headless --host --play fifo", SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test_dir();
    write_file(dir + "/text", "a line\n");
    ASSERT_EQ(shell("mkfifo " + sh_quote(dir + "/fifo") + " && echo made"), "made\n");
    FifoWatch watch(dir + "/fifo", 30);  // the test fails rather than hangs
    // The run in the background of a shell that reports its end; its id in DIR/pid.
    std::string run = "cd " + sh_quote(dir) + " && (seq 1 5000 | " + mirda() + " " + c.command +
                      " 2>err & echo $! > pid; wait $!; echo $? > status) >/dev/null 2>&1 &";
    shell(run);
    std::string pid, held = wait_for_private_dir(dir, &pid);
    ASSERT_NE(held, "") << "no private directory seen";
    std::string children = shell("pgrep -P " + pid + " | tr '\\n' ' '");  // its host editor, or a module
    kill(static_cast<pid_t>(std::stol(pid)), c.sig);
    for (int i = 0; i < 200 && !file_exists(dir + "/status"); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(read_file(dir + "/status"), std::to_string(128 + c.sig) + "\n") << read_file(dir + "/err");
    EXPECT_FALSE(file_exists(held)) << held << " outlived the run";
    // No program of the run outlives it, not even one held in the FIFO's open.
    std::string left;
    for (int i = 0; i < 80; i++) {
      // An ended one may stay a zombie until the system's first process reaps it.
      left = shell("for p in " + children + "; do case $(ps -o stat= -p $p) in ''|Z*) ;; *) echo $p;; esac; done");
      if (left.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(left, "") << "programs of the run still running";
    if (!left.empty()) shell("kill -9 " + left + " 2>/dev/null");
    EXPECT_FALSE(watch.freed());
  }
}

// A run ended by SIGKILL can remove nothing; the end of a later run removes its private
// directory, once it is a minute old and no run holds it locked.  Kept: a directory a live
// run holds locked, another user's, a young one, and a link.
TEST(HostPipe, PrivateDirectoriesOfRunsThatHaveGoneAreRemovedLater) {
  std::string dir = test_dir();
  write_file(dir + "/text", "a line\n");
  ASSERT_EQ(shell("mkfifo " + sh_quote(dir + "/fifo") + " && echo made"), "made\n");
  FifoWatch watch(dir + "/fifo", 30);
  // A real run, held in its tutorial's open, then killed with all it started.
  shell("cd " + sh_quote(dir) + " && (" + mirda() +
        " --headless --tutorial fifo --set tutorial_mode=2 SHOW text 2>err & echo $! > pid) >/dev/null 2>&1");
  std::string pid, killed = wait_for_private_dir(dir, &pid);
  ASSERT_NE(killed, "") << "no private directory seen";
  shell("kill -9 " + pid + " $(pgrep -P " + pid + ") 2>/dev/null; sleep 0.2");
  // Made by hand: name -> how it is made (after mktemp -d /tmp/mirda-XXXXXX as $d).
  const struct {
    const char* what;
    const char* make;
    bool removed;
  } cases[] = {
      {"gone, a minute old", "touch -d '-2 min' $d", true},
      {"held by a live run", "(flock $d sleep 30 >/dev/null 2>&1 & echo $! > $d/holder) && touch -d '-2 min' $d", false},
      {"another user's", "chown nobody $d && touch -d '-2 min' $d", false},
      {"young", "true", false},
  };
  std::vector<std::string> made;
  for (const auto& c : cases)
    made.push_back(trimmed(shell("d=$(mktemp -d /tmp/mirda-XXXXXX) && " + std::string(c.make) + " && echo $d")));
  std::string link = trimmed(shell("mktemp -u /tmp/mirda-XXXXXX"));
  ASSERT_EQ(shell("ln -s " + made[0] + " " + link + " && echo linked"), "linked\n");
  shell("touch -d '-2 min' " + killed);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the flock of the held case
  RunResult r = run_mirda({"--keys", "<Enter>", "SHOW", "text"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(file_exists(killed)) << "the killed run's directory stayed";
  for (size_t i = 0; i < made.size(); i++)
    EXPECT_EQ(file_exists(made[i]), !cases[i].removed) << cases[i].what << ": " << made[i];
  EXPECT_TRUE(shell("test -L " + link + " && echo link") == "link\n") << "the link went";
  shell("kill $(cat " + made[1] + "/holder) 2>/dev/null; rm -rf " + made[0] + " " + made[1] + " " + made[2] + " " +
        made[3] + "; rm -f " + link);
}
