// End-to-end tests of the recovery of unsaved changes: the host in a real terminal (a private
// tmux server) is ended by a signal it did not ask for while its edit field holds typed text;
// the text must be in a recovery file, standard error must say where, the next start in that
// directory must tell of it, and `mirda FILE` must open it.  Also when two ending signals
// come back to back, and when the terminal takes no more output (a pseudo-terminal this test
// stops reading), and when the text was typed in one burst with the key that runs a module or
// asks a question.  Two hosts on one field file: the second save asks first; a signal during
// a save leaves no temporary file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
std::string mirda() { return sh_quote(bin_dir() + "/mirda"); }

// The shell command that runs mirda with `args` in the background, puts its id into
// DIR/pid, and reports how it ended.
std::string runner(const std::string& dir, const std::string& args) {
  return "sh -c " + sh_quote("ulimit -c 0; cd " + sh_quote(dir) + " && " + mirda() + args + " & echo $! > " +
                             sh_quote(dir + "/pid") + "; wait $!; echo EXIT=$?; sleep 60");
}

// Waits until the host has drawn `text` and has had a moment to take it as a whole state.
bool typed(Tmux& t, const std::string& text) {
  if (!t.wait_for(text)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return true;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The private directory the host at `pid` holds open ("" when none).
std::string private_dir_of(const std::string& pid) {
  return trimmed(shell("ls -l /proc/" + pid + "/fd 2>/dev/null | grep -o '/tmp/mirda-[A-Za-z0-9]\\{6\\}' | head -1"));
}

// A saved edit field of one line, "*saved line", as the host writes it.
std::string saved_field() {
  auto record = [](std::string text) { return text + std::string(40 - text.size(), ' '); };
  return record("MIRDA27ED 40 1 0 S0") + record("*saved line") + record("") + record("END");
}

// The file a field kept through an end goes to, for the host at `pid` in `dir`.
std::string recovery_of(const std::string& dir, bool with_file, const std::string& pid) {
  return with_file ? dir + "/t.edt.recovered" : dir + "/mirda-field-" + pid + ".recovered";
}

// mirda on a pseudo-terminal of its own whose output this test stops reading when asked, as
// a hung terminal emulator or a stalled ssh link does.
struct StalledTerminal {
  int master = -1;
  pid_t pid = -1;
  std::string seen;  // what the host wrote while it was read

  StalledTerminal(const std::string& dir, const std::string& args) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    std::string slave = ptsname(master);
    struct winsize size = {25, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    std::string program = bin_dir() + "/mirda";
    pid = fork();
    if (pid == 0) {
      setsid();
      int fd = open(slave.c_str(), O_RDWR);
      ioctl(fd, TIOCSCTTY, 0);
      for (int i = 0; i < 3; i++) dup2(fd, i);
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm", 1);
      if (args.empty()) execl(program.c_str(), program.c_str(), nullptr);
      else execl(program.c_str(), program.c_str(), args.c_str(), nullptr);
      _exit(127);
    }
  }
  ~StalledTerminal() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }
  // Reads the host's output until it holds `text` (6 s at most).
  bool read_until(const std::string& text) {
    for (int i = 0; i < 600 && seen.find(text) == std::string::npos; i++) {
      char buffer[4096];
      fcntl(master, F_SETFL, O_NONBLOCK);
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) seen.append(buffer, static_cast<size_t>(n));
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen.find(text) != std::string::npos;
  }
  void type(const std::string& keys) { (void)!write(master, keys.data(), keys.size()); }
  // Fills the terminal's output buffer: resizes, each a whole frame, never read.
  void stall() {
    for (int i = 0; i < 200; i++) {
      struct winsize size = {static_cast<unsigned short>(25 + i % 20), 80, 0, 0};
      ioctl(master, TIOCSWINSZ, &size);
      kill(pid, SIGWINCH);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // How the host ended within `seconds`: its wait status, or -1 while it still runs.
  int ended(int seconds) {
    for (int i = 0; i < seconds * 100; i++) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
};
}  // namespace

// Each way of ending the host keeps the typed text; a field without a file goes into the data
// directory under the process's id, a field with a file beside it.
TEST(HostRecovery, UnsavedTextIsKeptOnEverySignalEnd) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* what;
    int sig;
    bool with_file;
  } cases[] = {
      {"hang-up", SIGHUP, false},      {"SIGTERM", SIGTERM, true}, {"SIGQUIT", SIGQUIT, false},
      {"SIGINT", SIGINT, false},       {"crash SIGSEGV", SIGSEGV, true},
      {"crash SIGABRT", SIGABRT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test_dir();
    std::string field;
    if (c.with_file) {
      // A saved field to open: made by the host itself (F3) in a first session.
      Tmux first("xterm", runner(dir, ""));
      ASSERT_TRUE(first.wait_for("F2=Run"));
      first.keys("'saved line' F3");
      ASSERT_TRUE(first.wait_for("Save the edit field as"));
      first.keys("'t.edt' Enter");
      ASSERT_TRUE(first.wait_for("Saved 1 lines to"));
      first.keys("F4");
      ASSERT_TRUE(first.wait_for("EXIT=0"));
      field = " t.edt";
    }
    Tmux t("xterm", runner(dir, field));
    ASSERT_TRUE(t.wait_for(c.with_file ? "Opened" : "F2=Run"));
    t.keys("Down 'kept through the end'");
    ASSERT_TRUE(typed(t, "     2 *kept through the end"));
    std::string pid = read_file(dir + "/pid");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    ASSERT_FALSE(pid.empty());
    kill(static_cast<pid_t>(std::stol(pid)), c.sig);
    ASSERT_TRUE(t.wait_for("EXIT=" + std::to_string(128 + c.sig)));
    std::string expected = c.with_file ? dir + "/t.edt.recovered" : dir + "/mirda-field-" + pid + ".recovered";
    std::string kept = read_file(expected);
    EXPECT_EQ(kept.rfind("MIRDA27ED ", 0), 0u) << expected << ":\n" << kept;
    EXPECT_NE(kept.find("*kept through the end"), std::string::npos) << kept;
    if (c.with_file) {
      EXPECT_NE(kept.find("*saved line"), std::string::npos) << kept;
      EXPECT_EQ(read_file(dir + "/t.edt").find("kept through"), std::string::npos) << "the saved file stays";
    }
    std::string screen = t.screen();
    for (char& ch : screen)
      if (ch == '\n') ch = ' ';
    std::string told = "mirda: the edit field's unsaved changes are kept in ";
    EXPECT_NE(screen.find(told.substr(0, 40)), std::string::npos) << t.screen();
  }
}

// The next start in the directory tells of the file (on standard error and on the message
// line); `mirda FILE` opens it with the text, and says no more of it.
TEST(HostRecovery, NextStartTellsOfTheFileAndOpensIt) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  std::string dir = test_dir();
  {
    Tmux t("xterm", runner(dir, ""));
    ASSERT_TRUE(t.wait_for("F2=Run"));
    t.keys("'line for later'");
    ASSERT_TRUE(typed(t, "     1 *line for later"));
    shell("kill -HUP $(cat " + sh_quote(dir + "/pid") + ")");
    ASSERT_TRUE(t.wait_for("EXIT=129"));
  }
  std::string name = shell("cd " + sh_quote(dir) + " && ls *.recovered");
  while (!name.empty() && name.back() == '\n') name.pop_back();
  ASSERT_EQ(name.rfind("mirda-field-", 0), 0u) << name;
  std::string path = dir + "/" + name;
  // A plain start there: the message line names the file.
  {
    Tmux t("xterm", runner(dir, ""));
    ASSERT_TRUE(t.wait_for("Unsaved changes of an earlier run are kept in"));
    t.keys("F4");
    ASSERT_TRUE(t.wait_for("EXIT=0"));
    std::string screen = t.screen();
    for (char& ch : screen)
      if (ch == '\n') ch = ' ';
    EXPECT_NE(screen.find("mirda: unsaved changes of an earlier run"), std::string::npos) << t.screen();
  }
  // The headless runner tells of it on standard error too.
  RunResult r = run_mirda({"--dump", "screen"}, dir);
  EXPECT_NE(r.err.find("mirda: unsaved changes of an earlier run are kept in " + path + " (mirda " + path +
                       " opens it)"),
            std::string::npos)
      << r.err;
  // mirda FILE opens it.
  Tmux t("xterm", runner(dir, " " + name));
  ASSERT_TRUE(t.wait_for("Opened " + path));
  EXPECT_EQ(t.row(2), "     1 *line for later");
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}

// Two ending signals back to back (a session manager's SIGTERM and SIGHUP): the first starts
// the one way out, which the second does not cut: the field is kept and told of, the host
// ends by the first signal, and the private directory goes.
TEST(HostRecovery, BackToBackSignalsEndOnceWithTheFieldKept) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* what;
    int first, second;
    bool with_file;
  } cases[] = {
      {"SIGTERM then SIGHUP", SIGTERM, SIGHUP, false},
      {"SIGHUP then SIGTERM", SIGHUP, SIGTERM, true},
      {"SIGINT twice", SIGINT, SIGINT, false},
      {"SIGQUIT then SIGTERM", SIGQUIT, SIGTERM, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test_dir();
    if (c.with_file) write_file(dir + "/t.edt", saved_field());
    Tmux t("xterm", runner(dir, c.with_file ? " t.edt" : ""));
    ASSERT_TRUE(t.wait_for(c.with_file ? "Opened" : "F2=Run"));
    t.keys("Down 'kept through the end'");
    ASSERT_TRUE(typed(t, "     2 *kept through the end"));
    std::string pid = trimmed(read_file(dir + "/pid"));
    ASSERT_FALSE(pid.empty());
    std::string held = private_dir_of(pid);
    ASSERT_NE(held, "");
    kill(static_cast<pid_t>(std::stol(pid)), c.first);
    kill(static_cast<pid_t>(std::stol(pid)), c.second);
    // Both may be pending at once, and the lower one is taken first: either ends the host.
    ASSERT_TRUE(t.wait_for("EXIT="));
    std::string status = t.screen().substr(t.screen().find("EXIT=") + 5);
    status = status.substr(0, status.find('\n'));
    EXPECT_TRUE(status == std::to_string(128 + c.first) || status == std::to_string(128 + c.second)) << status;
    std::string kept = read_file(recovery_of(dir, c.with_file, pid));
    EXPECT_NE(kept.find("*kept through the end"), std::string::npos) << kept;
    std::string screen = t.screen();
    for (char& ch : screen)
      if (ch == '\n') ch = ' ';
    EXPECT_NE(screen.find("mirda: the edit field's unsaved changes are kept in"), std::string::npos) << t.screen();
    EXPECT_FALSE(file_exists(held)) << held << " outlived the host";
  }
}

// A terminal that takes no more output (its buffer full) does not hold the way out: the
// recovery is written and the host ends by the signal, also when a second signal follows.
TEST(HostRecovery, AStalledTerminalDoesNotHoldTheEnd) {
  struct Case {
    const char* what;
    int first, second;  // second 0: none
    bool with_file;
  } cases[] = {
      {"SIGTERM", SIGTERM, 0, false},
      {"SIGTERM then SIGHUP", SIGTERM, SIGHUP, true},
      {"SIGHUP", SIGHUP, 0, true},
      {"SIGINT then SIGQUIT", SIGINT, SIGQUIT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test_dir();
    if (c.with_file) write_file(dir + "/t.edt", saved_field());
    StalledTerminal term(dir, c.with_file ? "t.edt" : "");
    ASSERT_GT(term.pid, 0);
    ASSERT_TRUE(term.read_until(c.with_file ? "Opened" : "F2=Run")) << term.seen;
    term.type("kept-on-a-stalled-terminal");
    // The 26 characters may come out over several frames (a busy machine): the cursor after
    // the last of them, row 2 column 9 + 26, tells that all were taken.
    ASSERT_TRUE(term.read_until("\33[2;35H")) << term.seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // taken as a whole state
    std::string pid = std::to_string(term.pid);
    std::string held = private_dir_of(pid);
    term.stall();
    kill(term.pid, c.first);
    if (c.second) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(term.pid, c.second);
    }
    int status = term.ended(5);
    ASSERT_NE(status, -1) << "the host still runs";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.first) << "status " << status;
    std::string kept = read_file(recovery_of(dir, c.with_file, pid));
    EXPECT_NE(kept.find("kept-on-a-stalled-terminal"), std::string::npos) << kept;
    EXPECT_FALSE(file_exists(held)) << held << " outlived the host";
  }
}

// Text typed in one burst (a paste, fast typing) and followed at once by a key that runs a
// module or asks a question is kept when the host is ended during that run or question: no
// pause between the keys came to hand the field over before.
TEST(HostRecovery, TextTypedInABurstIsKeptThroughTheRunOrQuestionAfterIt) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* what;
    const char* keys;
    const char* shown;  // what the screen shows once the run or question has begun
    const char* kept;
    int sig;
  } cases[] = {
      {"the viewer runs", "'SHOW t30.txt' F2", "SHOW: ENTER=Exit", "*SHOW t30.txt", SIGHUP},
      {"the help program runs", "'typed before help' F1", "HELP 1-", "*typed before help", SIGTERM},
      {"the quit question", "'typed then quit' F4", "Save them first", "*typed then quit", SIGHUP},
      {"the save's name", "'typed then saved' F3", "Save the edit field as", "*typed then saved", SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test_dir();
    std::string lines;
    for (int i = 1; i <= 30; i++) lines += "line " + std::to_string(i) + "\n";
    write_file(dir + "/t30.txt", lines);
    Tmux t("xterm", runner(dir, ""));
    ASSERT_TRUE(t.wait_for("F2=Run"));
    t.keys(c.keys);
    ASSERT_TRUE(typed(t, c.shown));
    std::string pid = trimmed(read_file(dir + "/pid"));
    ASSERT_FALSE(pid.empty());
    kill(static_cast<pid_t>(std::stol(pid)), c.sig);
    ASSERT_TRUE(t.wait_for("EXIT=" + std::to_string(128 + c.sig)));
    std::string kept = read_file(recovery_of(dir, false, pid));
    EXPECT_NE(kept.find(c.kept), std::string::npos) << kept;
  }
}

// Two hosts on one field file (a saved edit field, or a text): B, opened before A saved, asks
// before writing over A's save; N keeps A's text (and says why), Y writes B's.  A second F3 of
// A after its own save asks nothing.
TEST(HostRecovery, TwoHostsOnOneFileAskBeforeTheSecondSaveWritesOver) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* name;
    std::string text;
    const char* mark;  // what stands before a line's text in the file
  } files[] = {{"f.edt", saved_field(), "*"}, {"notes.txt", "a first line\n", "\n"}};
  for (const auto& f : files) {
    for (const char* answer : {"n", "y"}) {
      SCOPED_TRACE(std::string(f.name) + " " + answer);
      std::string dir = test_dir();
      write_file(dir + "/" + f.name, f.text);
      Tmux a("xterm", runner(dir, std::string(" ") + f.name)), b("xterm", runner(dir, std::string(" ") + f.name));
      ASSERT_TRUE(a.wait_for("Opened"));
      ASSERT_TRUE(b.wait_for("Opened"));
      a.keys("Down 'line of A' F3");
      ASSERT_TRUE(a.wait_for("Saved 2 lines to"));
      a.keys("Down 'more of A' F3");
      ASSERT_TRUE(a.wait_for("Saved 3 lines to"));
      b.keys("Down 'line of B' F3");
      ASSERT_TRUE(b.wait_for(std::string(f.name) + " changed since it was read. Write over it (Y/N) ?"));
      b.keys(answer);
      std::string text = read_file(dir + "/" + f.name);
      if (std::string(answer) == "n") {
        ASSERT_TRUE(b.wait_for(std::string("Not saved: ") + f.name + " was changed by another program."));
        EXPECT_NE(text.find(std::string(f.mark) + "line of A"), std::string::npos) << text;
        EXPECT_EQ(text.find(std::string(f.mark) + "line of B"), std::string::npos) << text;
      } else {
        ASSERT_TRUE(b.wait_for("Saved 2 lines to"));
        text = read_file(dir + "/" + f.name);
        EXPECT_NE(text.find(std::string(f.mark) + "line of B"), std::string::npos) << text;
      }
    }
  }
}

// A host ended by a signal while it gives the terminal back after F4 (held there through
// strace: the editor thread's fourth dup2 puts standard input back) removes its private
// directory all the same, and ends by the signal.
TEST(HostRecovery, ASignalWhileTheHostGivesTheTerminalBackRemovesItsPrivateDirectory) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (shell("strace -V >/dev/null 2>&1 && echo yes") != "yes\n") GTEST_SKIP() << "strace is not installed";
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    std::string dir = test_dir();
    std::string command = "cd " + sh_quote(dir) + " && strace -f -qq -o /dev/null -e trace=dup2 " +
                          "-e inject=dup2:delay_enter=3000000:when=4 " + mirda() + " & echo $! > " +
                          sh_quote(dir + "/pid") + "; wait; echo ENDED; sleep 60";
    Tmux t("xterm", "sh -c " + sh_quote(command));
    ASSERT_TRUE(t.wait_for("F2=Run"));
    std::string host = trimmed(shell("pgrep -P $(cat " + sh_quote(dir + "/pid") + ")"));
    ASSERT_NE(host, "");
    std::string held = private_dir_of(host);
    ASSERT_NE(held, "");
    t.keys("F4");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // in the held call
    ASSERT_EQ(kill(static_cast<pid_t>(std::stol(host)), sig), 0) << "the host ended before the signal";
    ASSERT_TRUE(t.wait_for("ENDED"));
    EXPECT_FALSE(file_exists(held)) << held << " outlived the host";
  }
}

// A host ended by a signal while F3 writes (held in a system call through strace) leaves no
// temporary file beside the field's file: held in the rename of a new file, or, for a file of
// two hard links, while the copy of its old text is written.  Held while the file itself is
// written in place, the copy of its old text stays, and standard error names it.
TEST(HostRecovery, ASignalDuringASaveLeavesNoTemporaryFile) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (shell("strace -V >/dev/null 2>&1 && echo yes") != "yes\n") GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* what;
    int sig;
    bool hard_links;
    const char* held;  // the system call held, and which of the editor thread's calls
    bool copy_kept;
  } cases[] = {
      {"rename, SIGTERM", SIGTERM, false, "rename:delay_enter=4000000", false},
      {"rename, SIGHUP", SIGHUP, false, "rename:delay_enter=4000000", false},
      // The editor thread's first ftruncate cuts the copy of the old text, the second the file
      // itself (the PC's image is given its room by fallocate).
      {"the copy of a file of hard links", SIGTERM, true, "ftruncate:delay_enter=4000000:when=1", false},
      {"the file of hard links itself", SIGHUP, true, "ftruncate:delay_enter=4000000:when=2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test_dir();
    write_file(dir + "/f.edt", saved_field());
    if (c.hard_links) {
      ASSERT_EQ(shell("cd " + sh_quote(dir) + " && ln f.edt g.edt && echo made"), "made\n");
    }
    std::string trace = std::string(c.held).substr(0, std::string(c.held).find(':'));
    std::string command = "cd " + sh_quote(dir) + " && strace -f -qq -o /dev/null -e trace=" + trace +
                          " -e inject=" + c.held + " " + mirda() + " f.edt & echo $! > " + sh_quote(dir + "/pid") +
                          "; wait; echo ENDED; sleep 60";
    Tmux t("xterm", "sh -c " + sh_quote(command));
    ASSERT_TRUE(t.wait_for("Opened"));
    t.keys("Down 'being saved' F3");
    std::string found;
    for (int i = 0; i < 300 && found.empty(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      found = trimmed(shell("ls " + sh_quote(dir) + " | grep saving-"));
    }
    ASSERT_NE(found, "") << "the save never began";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // in the held call
    std::string host = trimmed(shell("pgrep -P $(cat " + sh_quote(dir + "/pid") + ")"));
    ASSERT_NE(host, "");
    kill(static_cast<pid_t>(std::stol(host)), c.sig);
    ASSERT_TRUE(t.wait_for("ENDED"));
    std::string left = trimmed(shell("ls " + sh_quote(dir) + " | grep saving-"));
    std::string kept = read_file(dir + "/f.edt.recovered");
    EXPECT_NE(kept.find("*being saved"), std::string::npos) << kept;
    if (!c.copy_kept) {
      EXPECT_EQ(left, "");
      std::string text = read_file(dir + "/f.edt");
      EXPECT_TRUE(text.find("*saved line") != std::string::npos && text.find("being saved") == std::string::npos)
          << "the file is whole, with its old text: " << text;
      continue;
    }
    ASSERT_EQ(left, found);
    EXPECT_NE(read_file(dir + "/" + left).find("*saved line"), std::string::npos);
    EXPECT_EQ(read_file(dir + "/" + left).find("being saved"), std::string::npos);
    std::string screen = t.screen();
    std::erase(screen, '\n');
    EXPECT_NE(screen.find("mirda: a save was cut short: the old text of " + dir + "/f.edt is kept in " + dir + "/" +
                          left),
              std::string::npos)
        << t.screen();
  }
}
