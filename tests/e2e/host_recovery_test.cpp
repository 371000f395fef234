// End-to-end tests of the recovery of unsaved changes: the host in a real terminal (a private
// tmux server) is ended by a signal it did not ask for while its edit field holds typed text;
// the text must be in a recovery file, standard error must say where, the next start in that
// directory must tell of it, and `mirda FILE` must open it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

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
