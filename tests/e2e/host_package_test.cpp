// mirda as it reaches a user's system: a second build that has nothing to do does nothing
// (./run.sh then prints no build line); the bash completion that cmake --install puts where
// bash-completion looks, loaded by bash and asked for words as a Tab would (complete -p, a
// table of command lines); and the Debian package that cpack makes, unpacked and its mirda
// run, its dependencies those of the linked libraries, lintian without an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
constexpr const char* COMPLETION = "/share/bash-completion/completions/mirda";

// The words the completion offers for the command line `line` (the last word being
// completed, "" for a new one), in `dir`, with `bin` first on the PATH; sorted, one a line.
std::string completions(const std::string& script, const std::string& bin, const std::string& dir,
                        const std::vector<std::string>& line) {
  std::string words;
  for (const std::string& w : line) words += " " + sh_quote(w);
  std::string program =
      "source " + sh_quote(script) + "\n"
      "COMP_WORDS=(" + words + ")\n"
      "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
      "_mirda\n"
      "[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
  return shell("cd " + sh_quote(dir) + " && PATH=" + sh_quote(bin) + ":$PATH bash -c " + sh_quote(program) + " 2>&1");
}

// The build tree the tests run in was just built: no step of it is out of date (the help
// file's copy once always was).
TEST(HostPackage, BuiltTreeHasNothingToDo) {
  if (shell("command -v ninja").empty()) GTEST_SKIP() << "ninja is not installed";
  if (!file_exists(std::string(MIRDA_BUILD_DIR) + "/build.ninja")) GTEST_SKIP() << "not a ninja build";
  EXPECT_EQ(shell("cd " + sh_quote(MIRDA_BUILD_DIR) + " && ninja -n 2>&1"), "ninja: no work to do.\n");
}

TEST(HostPackage, BashCompletionWhereBashCompletionLooks) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  std::string prefix = test_dir() + "/prefix";
  std::string log = shell(sh_quote(MIRDA_CMAKE) + " --install " + sh_quote(MIRDA_BUILD_DIR) + " --prefix " +
                          sh_quote(prefix) + " 2>&1; echo status=$?");
  ASSERT_NE(log.find("status=0"), std::string::npos) << log;
  std::string script = prefix + COMPLETION;
  ASSERT_TRUE(file_exists(script)) << log;
  EXPECT_EQ(shell("bash -c " + sh_quote("source " + sh_quote(script) + "; complete -p mirda")),
            "complete -F _mirda mirda\n");

  std::string dir = test_dir();
  write_file(dir + "/notes.txt", "a\n");
  write_file(dir + "/north.edt", "b\n");
  shell("mkdir " + sh_quote(dir + "/nested"));
  const struct {
    std::vector<std::string> line;
    const char* offered;
  } cases[] = {
      {{"mirda", "--d"}, "--data\n--default-file\n--dot\n--dump\n"},
      {{"mirda", "--raw"}, "--raw-input\n"},
      {{"mirda", "--data", "n"}, "nested\n"},
      {{"mirda", "--dump", "s"}, "screen\nshown\n"},
      {{"mirda", "--play", "no"}, "north.edt\nnotes.txt\n"},
      {{"mirda", "S"}, "SHOW\n"},
      {{"mirda", "--data", "nested", "not"}, "notes.txt\n"},
      {{"mirda", "n"}, "nested\nnorth.edt\nnotes.txt\n"},
      {{"mirda", "SHOW", "-"}, "-\n"},
      {{"mirda", "show", "no"}, "north.edt\nnotes.txt\n"},
      {{"mirda", "SHOW", "notes.txt", ""}, ""},
      {{"mirda", "--rows", ""}, ""},
      {{"mirda", "SHOW", "--"}, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& w : c.line) shown += w + " ";
    EXPECT_EQ(completions(script, prefix + "/bin", dir, c.line), c.offered) << shown;
  }
}

// The package built as ./run.sh --deb builds it, unpacked into a directory, and the mirda in
// it run there: headless, the viewer and its help file found in the package's own libexec.
TEST(HostPackage, DebianPackageUnpacksAndRuns) {
  std::string cmake = MIRDA_CMAKE;
  std::string cpack = cmake.substr(0, cmake.rfind('/') + 1) + "cpack";
  if (shell("command -v dpkg-deb && command -v dpkg-shlibdeps").empty()) GTEST_SKIP() << "dpkg-dev is not installed";
  std::string out = test_dir();
  std::string log = shell(sh_quote(cpack) + " -G DEB --config " + sh_quote(std::string(MIRDA_BUILD_DIR) + "/CPackConfig.cmake") +
                          " -B " + sh_quote(out) + " 2>&1; echo status=$?");
  ASSERT_NE(log.find("status=0"), std::string::npos) << log;
  std::string deb = out + "/mirda_" + MIRDA_VERSION + "_amd64.deb";
  if (!file_exists(deb)) deb = shell("ls " + sh_quote(out) + "/mirda_*.deb | head -1"), deb.pop_back();
  ASSERT_TRUE(file_exists(deb)) << log;

  std::string depends = shell("dpkg-deb -f " + sh_quote(deb) + " Depends");
  // libtermkey and unibilium are linked in where their archives are installed, so they need
  // not be named; the others are shared.
  for (const char* library : {"libsdl2-2.0-0", "libpng16-16", "libc6"})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in: " << depends;
  std::string files = shell("dpkg-deb -c " + sh_quote(deb));
  for (const char* file : {"./usr/bin/mirda", "./usr/libexec/mirda/show", "./usr/libexec/mirda/Q/HLPT",
                           "./usr/share/man/man1/mirda.1.gz", "./usr/share/bash-completion/completions/mirda",
                           "./usr/share/doc/mirda/copyright", "./usr/share/doc/mirda/changelog.gz"})
    EXPECT_NE(files.find(std::string(file) + "\n"), std::string::npos) << file << " in:\n" << files;

  std::string root = test_dir() + "/root";
  ASSERT_EQ(shell("dpkg-deb -x " + sh_quote(deb) + " " + sh_quote(root) + " 2>&1; echo $?"), "0\n");
  std::string mirda = sh_quote(root + "/usr/bin/mirda");
  EXPECT_EQ(shell(mirda + " --version"), std::string("mirda ") + MIRDA_VERSION + "\n");
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", "packed line 1\npacked line 2\n");
  std::string shown = shell("cd " + sh_quote(dir) + " && " + mirda +
                            " --headless --keys '<F1><snap><Esc><Enter>' --dump screen SHOW notes.txt 2>&1");
  EXPECT_NE(shown.find("     2 packed line 2"), std::string::npos) << shown;
  EXPECT_NE(shown.find("SHOW - the text viewer"), std::string::npos) << shown;  // its help file
  std::string missing = shell(mirda + " --headless NOSUCH 2>&1");
  EXPECT_NE(missing.find("there is no program nosuch in " + root + "/usr/libexec/mirda/"), std::string::npos)
      << missing;

  if (shell("command -v lintian").empty()) GTEST_SKIP() << "lintian is not installed: the package is not checked";
  std::string lint = "\n" + shell("lintian " + sh_quote(deb) + " 2>&1; echo status=$?");
  EXPECT_EQ(lint.find("\nE: "), std::string::npos) << lint;
  EXPECT_NE(lint.rfind("status=0"), std::string::npos) << lint;
}
}  // namespace
