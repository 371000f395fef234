// mirda as a command-line tool: --help, -h, --version and an unknown option, as a person
// types them; and an installed tree in a temporary prefix: only mirda on the PATH, the
// programs of the system found in their private directory by the installed mirda (headless
// and in a real terminal, the help file included), and a manual page that renders and names
// every option of the usage text.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
std::string mirda() { return sh_quote(bin_dir() + "/mirda"); }

// Runs `command` through the shell with standard input from /dev/null: what it printed on
// standard output, on standard error, and its exit status.
struct Ran {
  std::string out, err;
  int status;
};

Ran run(const std::string& command) {
  std::string dir = test_dir();
  std::string status = shell(command + " </dev/null >" + sh_quote(dir + "/out") + " 2>" +
                             sh_quote(dir + "/err") + "; echo $?");
  return {read_file(dir + "/out"), read_file(dir + "/err"), std::stoi(status)};
}

// The names in directory `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The long option names ("--keys") the usage text lists, one per table row.
std::set<std::string> usage_options(const std::string& usage) {
  std::set<std::string> names;
  for (size_t at = usage.find("\n  --"); at != std::string::npos; at = usage.find("\n  --", at + 1)) {
    size_t start = at + 3, end = usage.find_first_of(" ,\n", start);
    names.insert(usage.substr(start, end - start));
  }
  return names;
}

TEST(HostCommandLine, HelpVersionAndUnknownOptions) {
  Ran help = run(mirda() + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* part : {"usage: mirda", "Modes:", "Commands", "Examples:", "  --headless", "  --keys SCRIPT"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  Ran h = run(mirda() + " -h");
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out, help.out);
  Ran version = run(mirda() + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("mirda ") + MIRDA_VERSION + "\n");
  const struct {
    const char* args;
    const char* err;
  } refused[] = {
      {"--frobnicate", "mirda: unknown option --frobnicate (mirda --help lists the options)\n"},
      {"-x SHOW notes.txt", "mirda: unknown option -x (mirda --help lists the options)\n"},
      {"--headless -q SHOW", "mirda: unknown option -q (mirda --help lists the options)\n"},
      {"--rows", "mirda: option --rows needs a value\n"},
  };
  for (const auto& c : refused) {
    Ran r = run(mirda() + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
}

// An empty host names F1 on its message line; F1 pages the host's topic (the keys, then the
// commands with their examples) and Esc gives the field back as it was.
TEST(HostHelp, F1ShowsTheHostsTopicAndComesBack) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t("tmux-256color", mirda() + "; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(t.wait_for(" F1=Help  F2=Run line"));
  t.keys("abc F1");
  ASSERT_TRUE(t.wait_for("mirda - the host editor"));
  ASSERT_TRUE(t.wait_for("HELP 1-23/"));
  for (const char* line : {"    F2, Ctrl-A     run the cursor line as a command", "    F4, Ctrl-Q     quit",
                           "    SHOW name [line]"})
    EXPECT_NE(t.screen().find(line), std::string::npos) << line << "\n" << t.screen();
  t.keys("End");
  ASSERT_TRUE(t.wait_for("Example: mirda --picture plot.png pointpick pts.txt"));
  for (const char* line : {"Example: INSERT 3", "Example: DELETE 2"})
    EXPECT_NE(t.screen().find(line), std::string::npos) << line << "\n" << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.wait_for(" F1=Help"));
  EXPECT_EQ(t.row(2), "     1 *abc");
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("unsaved changes"));
  t.keys("n");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}

// One install, checked every way: what lies where, the installed mirda running SHOW headless
// and in tmux (its help file found too), the host's own help, and the manual page.
TEST(HostCommandLine, InstalledTreeRunsFromItsOwnDirectory) {
  std::string prefix = test_dir() + "/prefix";
  std::string log = shell(sh_quote(MIRDA_CMAKE) + " --install " + sh_quote(MIRDA_BUILD_DIR) + " --prefix " +
                          sh_quote(prefix) + " 2>&1; echo status=$?");
  ASSERT_NE(log.find("status=0"), std::string::npos) << log;
  EXPECT_EQ(names_in(prefix + "/bin"), std::vector<std::string>{"mirda"});
  EXPECT_EQ(names_in(prefix + "/libexec/mirda"),
            (std::vector<std::string>{"HX.EXE", "KLIN.EXE", "Q", "delete", "insert", "mirda-window", "pointpick",
                                      "show"}));
  EXPECT_EQ(read_file(prefix + "/libexec/mirda/Q/HLPT"), read_file(std::string(MIRDA_SOURCE_DIR) + "/siblings/HLPT"));
  EXPECT_EQ(names_in(prefix + "/libexec/mirda/Q"), (std::vector<std::string>{"HLPT", "README.md", "TOUR"}));
  std::string installed = sh_quote(prefix + "/bin/mirda");
  EXPECT_EQ(run(installed + " --version").out, std::string("mirda ") + MIRDA_VERSION + "\n");

  // Headless, from another directory: the viewer and its help program come from libexec.
  std::string dir = test_dir(), text;
  for (int i = 1; i <= 60; i++) text += "line " + std::to_string(i) + "\n";
  write_file(dir + "/notes.txt", text);
  Ran shown = run("cd " + sh_quote(dir) + " && " + installed +
                  " --headless --keys 'E<snap><F1><snap><Esc><Enter>' --dump screen SHOW notes.txt");
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("    60 line 60"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("SHOW - the text viewer"), std::string::npos) << shown.out;  // the help file
  // A run with a picture is handed to the installed mirda-window.
  Ran pictured = run("cd " + sh_quote(dir) + " && " + installed +
                     " --headless --picture 64x48 --keys '<Enter>' --dump graphics --program pointpick -- pts.txt");
  EXPECT_EQ(pictured.status, 0) << pictured.err;
  EXPECT_NE(pictured.out.find("--- graphics"), std::string::npos) << pictured.out;
  // The guided tour plays from the installed tree to its end.
  Ran tour = run("cd " + sh_quote(dir) + " && " + installed + " --headless --tour --keys '<wait 300><F4>n' --dump field");
  EXPECT_EQ(tour.status, 0) << tour.err;
  EXPECT_NE(tour.out.find("--- exit 0"), std::string::npos) << tour.out;
  // A program that is not there is looked for in libexec/mirda only.
  Ran missing = run(installed + " --headless --dump screen NOSUCH");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("there is no program nosuch in " + prefix + "/libexec/mirda/"), std::string::npos)
      << missing.err;

  // In a terminal: the viewer pages, its help shows, the host's own help shows, F4 quits.
  if (have_tmux()) {
    Tmux t("xterm-256color", "cd " + sh_quote(dir) + " && " + installed + " SHOW notes.txt; echo EXIT=$?; sleep 60");
    ASSERT_TRUE(t.wait_for("     1 line 1\n"));
    t.keys("E");
    ASSERT_TRUE(t.wait_for("    60 line 60\n"));
    t.keys("F1");
    ASSERT_TRUE(t.wait_for("SHOW - the text viewer"));
    ASSERT_TRUE(t.wait_for("HELP 1-"));
    t.keys("Escape");
    ASSERT_TRUE(t.wait_for("SHOW: ENTER=Exit"));
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("F1=Help"));
    t.keys("F1");
    ASSERT_TRUE(t.wait_for("mirda - the host editor"));
    ASSERT_TRUE(t.wait_for("HELP 1-"));
    t.keys("Escape");
    ASSERT_TRUE(t.wait_for("F1=Help"));
    t.keys("F4");
    ASSERT_TRUE(t.wait_for("EXIT=0"));
  }

  // The manual page renders without a warning and names every option of the usage text.
  std::string page = prefix + "/share/man/man1/mirda.1";
  ASSERT_TRUE(file_exists(page));
  if (shell("groff -v >/dev/null 2>&1 && echo yes") == "yes\n") {
    EXPECT_EQ(shell("groff -man -Tutf8 -ww -z " + sh_quote(page) + " 2>&1"), "");
    std::string rendered = shell("groff -man -Tascii -P-cbou " + sh_quote(page) + " 2>/dev/null");
    EXPECT_NE(rendered.find(std::string("mirda ") + MIRDA_VERSION), std::string::npos);
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "KEYS", "OPTIONS", "FILES", "EXAMPLES"})
      EXPECT_NE(rendered.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    for (const std::string& option : usage_options(run(installed + " --help").out))
      EXPECT_NE(rendered.find(option), std::string::npos) << option << " is missing from the manual page";
  }
}
}  // namespace
