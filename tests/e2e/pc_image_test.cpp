// The virtual PC's image in a hostile environment.  Its memory is reserved whole at the start,
// apart from /tmp: on a nearly full /tmp (a small tmpfs mounted in a mount namespace of the
// test's own) a run works and leaves /tmp as it found it, and a start that cannot get the
// memory (a hard file size limit below the image's size) says so in one line, status 2.  A
// write beyond the file size limit (RLIMIT_FSIZE) is a failed write, never the end of a
// program by SIGXFSZ: the host's copy of a pipe is told and removed, the viewer's index
// write on a far jump goes on, and its copy into a file is told.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <sys/stat.h>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
std::string mirda() { return sh_quote(bin_dir() + "/mirda"); }

// Where the old /tmp stays seen inside the namespace of in_small_tmp, so that programs built
// below /tmp (a clone in a temporary directory) can still be run there.
constexpr const char* OLD_TMP = "/mnt/mirda-old-tmp";

// The output of `script` run by sh in a mount namespace of its own whose /tmp is a fresh tmpfs
// of `kib` KiB, the old /tmp still seen at OLD_TMP (under a tmpfs of its own on /mnt), then
// "status=" and its exit status; "" when no such namespace can be had.
std::string in_small_tmp(int kib, const std::string& script) {
  std::string setup = std::string("mount -t tmpfs tmpfs /mnt && mkdir ") + OLD_TMP + " && mount --bind /tmp " +
                      OLD_TMP + " && mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs /tmp";
  std::string probe =
      shell("unshare -m --propagation private sh -c " + sh_quote(setup + " && echo mounted >&3") + " 3>&1 2>/dev/null");
  if (probe.find("mounted") == std::string::npos) return "";
  return shell("unshare -m --propagation private sh -c " + sh_quote(setup + " && " + script) + " 2>&1; echo status=$?");
}

// mirda as the namespace of in_small_tmp reaches it.
std::string mirda_in_small_tmp() {
  std::string bin = bin_dir();
  if (bin.rfind("/tmp/", 0) == 0) bin = OLD_TMP + bin.substr(4);
  return sh_quote(bin + "/mirda");
}

TEST(PcImage, ItsMemoryIsReservedApartFromANearlyFullTmp) {
  // The viewed file and a filler leave about 96 KiB of a 512 KiB /tmp: room for the run's
  // private directory and the viewer's index, not for the 1152 KiB image.  `ls` shows what the
  // run left in /tmp.
  const struct {
    const char* name;
    const char* limit;  // prlimit's options for the run, or ""
    const char* status;  // the run's exit status
    const char* text;    // in what it printed
  } cases[] = {
      {"a nearly full /tmp", "", "0", "     2 beta"},
      {"no memory to be had", "prlimit --fsize=100000 ", "2",
       "mirda: cannot reserve the virtual PC's memory (1152 KiB): File too large\n"},
  };
  for (const auto& c : cases) {
    std::string out = in_small_tmp(
        512, "printf 'alpha\\nbeta\\n' > /tmp/v.txt && head -c 420000 /dev/zero > /tmp/filler && " +
                 std::string(c.limit) + mirda_in_small_tmp() +
                 " --headless --keys '<Enter>' --dump screen SHOW /tmp/v.txt; echo run=$?; ls /tmp");
    if (out.empty()) GTEST_SKIP() << "a tmpfs cannot be mounted in a mount namespace here (unshare -m, mount)";
    EXPECT_NE(out.find("run=" + std::string(c.status) + "\n"), std::string::npos) << c.name << ":\n" << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << c.name << ":\n" << out;
    // Nothing but the test's two files stays in /tmp.
    EXPECT_NE(out.find("\nfiller\nv.txt\nstatus=0"), std::string::npos) << c.name << ":\n" << out;
  }
}

// A /tmp where the run's private directory cannot be made: the start says where and why, in
// one line, status 2.
TEST(PcImage, APrivateDirectoryThatCannotBeMadeIsTold) {
  std::string out = in_small_tmp(64, "mount -o remount,ro /tmp && " + mirda_in_small_tmp() +
                                         " --headless --keys '<Enter>' SHOW x; echo run=$?");
  if (out.empty()) GTEST_SKIP() << "a tmpfs cannot be mounted in a mount namespace here (unshare -m, mount)";
  EXPECT_NE(out.find("mirda: cannot make a directory in /tmp: Read-only file system\nrun=2\n"), std::string::npos)
      << out;
}

// Every page of the image is allocated when the PC starts, not when a store first touches it:
// the module a run starts (here a script in place of the viewer) finds the image it inherits
// taking room for its whole size.
TEST(PcImage, ItsMemoryIsAllocatedWholeAtTheStart) {
  std::string dir = test_dir();
  std::string system = dir + "/system";
  mkdir(system.c_str(), 0700);
  write_file(system + "/show",
             "#!/bin/sh\nstat -L -c 'size=%s allocated=%b*%B' /proc/self/fd/$MIRDA_PC_IMAGE_FD\n");
  chmod((system + "/show").c_str(), 0700);
  std::string out = shell(mirda() + " --headless --system " + sh_quote(system + "/") + " SHOW x 2>&1");
  long size = 0, blocks = 0, unit = 0;
  size_t at = out.find("size=");
  ASSERT_NE(at, std::string::npos) << out;
  ASSERT_EQ(sscanf(out.c_str() + at, "size=%ld allocated=%ld*%ld", &size, &blocks, &unit), 3) << out;
  EXPECT_EQ(size, 1152 * 1024) << out;
  EXPECT_GE(blocks * unit, size) << out;
}

TEST(PcImage, AWriteBeyondTheFileSizeLimitIsAWriteError) {
  std::string dir = test_dir();
  shell("seq 100000 > " + sh_quote(dir + "/long.txt"));
  // The pipe's copy outgrows 100000 bytes: told, removed, status 2.
  std::string out = shell("cd " + sh_quote(dir) + " && seq 100000 | prlimit --fsize=100000: " + mirda() +
                          " --headless --keys '<Enter>' SHOW - 2>&1; echo status=$?");
  EXPECT_NE(out.find("status=2"), std::string::npos) << out;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(out, found, std::regex("mirda: cannot write standard input to (/tmp/mirda-[A-Za-z0-9]{6})"
                                                       "/scratch/stdin\\.txt: File too large\n")))
      << out;
  EXPECT_FALSE(file_exists(found[1].str())) << "the private directory outlived the run";
  // The viewer's index of a jump to line 90000 outgrows 64 KiB: the viewer says once that it
  // cannot keep it (a key goes on) and goes on to its end.
  out = shell("cd " + sh_quote(dir) + " && prlimit --fsize=65536: " + mirda() + " --headless --scratch " +
              sh_quote(dir) + " --keys '<snap><Enter><Enter>' SHOW long.txt 90000 2>&1; echo status=$?");
  EXPECT_NE(out.find("/MIRDA.XXX: File too large (Press any key!)"), std::string::npos) << out;
  EXPECT_NE(out.find("--- exit 0\nstatus=0"), std::string::npos) << out;
  // A copy of 20000 lines outgrows it: the viewer tells the failed write and goes on.
  out = shell("cd " + sh_quote(dir) + " && prlimit --fsize=65536: " + mirda() + " --headless --scratch " +
              sh_quote(dir) + " --keys 'C1,20000<Enter>out.txt<Enter><snap><Enter><Enter>' SHOW long.txt 2>&1; " +
              "echo status=$?");
  RunResult r;
  r.out = out;
  EXPECT_TRUE(screen_has(r, "Cannot write file " + dir + "/out.txt !", "snap 1")) << out;
  EXPECT_TRUE(screen_has(r, "(File too large)", "snap 1")) << out;
  EXPECT_NE(out.find("--- exit 0\nstatus=0"), std::string::npos) << out;
}
}  // namespace
