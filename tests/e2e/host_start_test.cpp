// End-to-end tests of what a run of mirda costs before and after its program: the libraries
// it loads, and how the headless runner learns of its program's end.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/run.h"

// A terminal or headless run loads no library of the window or the picture; mirda-window,
// which shows them, does.
TEST(HostStart, MirdaLoadsNoWindowLibraries) {
  struct Case {
    const char* program;
    bool window;
  };
  for (const Case& c : {Case{"mirda", false}, Case{"mirda-window", true}}) {
    // The dynamic loader lists what the program needs, and runs nothing of it.
    std::string loaded = shell("LD_TRACE_LOADED_OBJECTS=1 '" + bin_dir() + "/" + c.program + "'");
    ASSERT_NE(loaded.find("libc.so"), std::string::npos) << c.program << ":\n" << loaded;
    for (const char* library : {"libSDL2-2", "libSDL2_image", "libX11"})
      EXPECT_EQ(loaded.find(library) != std::string::npos, c.window)
          << c.program << ", " << library << ":\n" << loaded;
  }
}

// The runner sleeps until its program's next idle step or its end, and never waits for a
// sleep to run out: traced, no wait of the run ends by its time limit.
TEST(HostStart, RunnerSeesTheEndOfItsProgramAtOnce) {
  std::string dir = test_dir();
  write_file(dir + "/one.txt", "one line\n");
  struct Case {
    const char* keys;
    const char* why;
  };
  for (const Case& c : {Case{"<Enter>", "the viewer ends after a key"},
                        Case{"<Down><Down><Enter>", "keys, then the end"}}) {
    std::string trace = dir + "/futex.txt";
    // The leak checker of a sanitizer build cannot work under a tracer: it stays out.
    std::string out = shell("cd '" + dir + "' && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=futex -e status=failed -o '" +
                            trace + "' '" + bin_dir() + "/mirda' --headless --data '" + dir +
                            "/' --keys '" + c.keys + "' --dump screen SHOW one.txt");
    ASSERT_NE(out.find("--- exit 0"), std::string::npos) << c.why << ":\n" << out;
    std::string failed = read_file(trace);
    EXPECT_EQ(failed.find("ETIMEDOUT"), std::string::npos) << c.why << ":\n" << failed;
  }
}
