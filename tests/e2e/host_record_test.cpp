// A recording (--record) that cannot be written: the first failed write is told on the message
// line of the program that made it (the host editor or a module), with its reason, and again at
// the end on standard error, and the run ends with status 2; the file keeps the keys written
// before it and nothing after, though room may come back.  Onto /dev/full (no key can be
// written) and under a file size limit of three bytes (the fourth key fails, in the viewer).
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
TEST(HostRecord, AFailedWriteOfTheRecordingIsToldAndEndsIt) {
  std::string dir = test_dir();
  write_file(dir + "/f.txt", "one\ntwo\nthree\n");
  const struct {
    const char* name;
    const char* limit;    // prlimit's options for the run, or ""
    const char* record;   // the recording's file
    const char* keys;     // the first <snap> comes while the message waits for its key
    const char* reason;
    const char* kept;     // what the recording holds at the end
  } cases[] = {
      {"/dev/full", "", "/dev/full", "a<snap>bc<F4>n", "No space left on device", ""},
      {"a file size limit", "prlimit --fsize=3: ", "rec.tut", "NPNE<snap><Enter><Enter>x<F4>n", "File too large",
       "NPN"},
  };
  for (const auto& c : cases) {
    std::string command = c.name == std::string("/dev/full") ? "" : "SHOW f.txt";
    std::string out = shell("cd " + sh_quote(dir) + " && " + c.limit + sh_quote(bin_dir() + "/mirda") +
                            " --headless --host --record " + c.record + " --keys '" + c.keys +
                            "' --dump field " + command + " 2>&1; echo status=$?");
    RunResult r;
    r.out = out;
    EXPECT_TRUE(screen_has(r, std::string("Cannot write file ") + (c.record[0] == '/' ? "" : dir + "/") + c.record + " !",
                           "snap 1"))
        << c.name << ":\n" << out;
    EXPECT_TRUE(screen_has(r, std::string("(") + c.reason + ") The recording ends here.", "snap 1")) << c.name;
    EXPECT_TRUE(screen_has(r, "Press any key!", "snap 1")) << c.name;
    EXPECT_NE(out.find("status=2"), std::string::npos) << c.name << ":\n" << out;
    // Standard error is a pipe here: a file would be held to the size limit too.
    EXPECT_NE(out.find(std::string("\nmirda: cannot write the tutorial ") + c.record + ": " + c.reason +
                       "; it holds the keys up to that write only\n"),
              std::string::npos)
        << c.name << ":\n" << out;
    if (c.record[0] != '/') {
      EXPECT_EQ(read_file(dir + "/" + c.record), c.kept) << c.name;
    }
  }
}
}  // namespace
