// program.cpp - starting a child program of the virtual PC and reading how it ended.
//
// A child is started directly (never through a shell) with the environment that hands it the
// image's descriptor; its wait status is turned into one exit status here, for every caller.
#include "pc/program.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int pc_exit_status(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return 128 + (WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0);
}

int pc_run_program(const char* path, const char* argument) {
  char* argv[3] = {const_cast<char*>(path), const_cast<char*>(argument), nullptr};
  pid_t child;
  if (posix_spawn(&child, path, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return pc_exit_status(status);
}

