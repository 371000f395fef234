// program.cpp - starting a child program of the virtual PC, waiting for it, and reading how it
// ended.
//
// Every program of the system is started here, by the modules and by the host alike: directly
// (never through a shell), with the environment that hands it the image's descriptor.  Its
// wait status becomes one exit status here, for every caller.
#include "pc/program.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

pid_t pc_start_program(char* const argv[], int flags) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (flags & PC_OWN_GROUP) {
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  }
  pid_t child;
  int failed = posix_spawn(&child, argv[0], &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed) {
    errno = failed;
    return -1;
  }
  return child;
}

int pc_exit_status(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return 128 + (WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0);
}

std::string pc_end_text(int wait_status) {
  if (!WIFSIGNALED(wait_status)) return "";
  int sig = WTERMSIG(wait_status);
  const char* name = sigdescr_np(sig);
  std::string text = "ended by signal " + std::to_string(sig);
  if (name) text += std::string(" (") + name + ")";
  return text;
}

int pc_wait_program(pid_t child, int* wait_status) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (wait_status) *wait_status = status;
  return pc_exit_status(status);
}

int pc_program_ended(pid_t child, int* status, int* wait_status) {
  int ws = 0;
  if (waitpid(child, &ws, WNOHANG) != child) return 0;
  *status = pc_exit_status(ws);
  if (wait_status) *wait_status = ws;
  return 1;
}

int pc_run_program(const char* path, const char* argument) {
  char* argv[3] = {const_cast<char*>(path), const_cast<char*>(argument), nullptr};
  pid_t child = pc_start_program(argv, 0);
  return child < 0 ? -1 : pc_wait_program(child);
}
