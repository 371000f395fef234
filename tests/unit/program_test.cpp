// How a child program ended, read from its real wait status: the exit status the callers get
// and the words the host shows for an end by signal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "pc/program.h"

namespace {
// Starts a child that ends by `how` (a signal when `by_signal`, else exit status `how`).
pid_t child_that_ends(bool by_signal, int how) {
  pid_t pid = fork();
  if (pid == 0) {
    if (by_signal) {
      signal(how, SIG_DFL);
      raise(how);
    }
    _exit(how);
  }
  return pid;
}

TEST(Program, EndBySignalIsToldInWordsAndAsStatus) {
  struct {
    bool by_signal;
    int how;
    int status;
    const char* text;
  } cases[] = {
      {false, 0, 0, ""},
      {false, 1, 1, ""},
      {false, 137, 137, ""},  // an exit status of 137 is not a signal
      {true, SIGKILL, 137, "ended by signal 9 (Killed)"},
      {true, SIGSEGV, 139, "ended by signal 11 (Segmentation fault)"},
      {true, SIGTERM, 143, "ended by signal 15 (Terminated)"},
  };
  for (const auto& c : cases) {
    pid_t pid = child_that_ends(c.by_signal, c.how);
    ASSERT_GT(pid, 0);
    int wait_status = -1;
    EXPECT_EQ(pc_wait_program(pid, &wait_status), c.status) << c.how;
    EXPECT_EQ(pc_end_text(wait_status), c.text) << c.how;
  }
}
}  // namespace
