// program.cpp - starting a child program of the virtual PC, waiting for it, and reading how it
// ended.
//
// Every program of the system is started here, by the modules and by the host alike: directly
// (never through a shell), with the environment that hands it the image's descriptor and
// names its parent.  Its wait status becomes one exit status here, for every caller.
//
// A child must not outlive the program that started it, however that one ends (even by
// SIGKILL) and whatever the child is doing: each program asks the kernel for a signal at
// its parent's end (PR_SET_PDEATHSIG) when it joins the PC, and looks once whether the
// parent has already gone, since it may have ended before the request was made.  A chain
// (host, module, sibling) thus ends from its top, link by link.
#include "pc/program.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
std::atomic<void (*)()> signal_cleanup{nullptr};

void on_end_signal(int sig) {
  pc_run_signal_cleanup();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns: the program ends by the signal
}
}  // namespace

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
  // This process's environment with the parent entry naming this process.
  std::string parent = std::string(PC_PARENT_ENV) + "=" + std::to_string(getpid());
  std::vector<char*> environment;
  size_t name_length = strlen(PC_PARENT_ENV);
  for (char** entry = environ; *entry; entry++)
    if (strncmp(*entry, PC_PARENT_ENV, name_length) != 0 || (*entry)[name_length] != '=')
      environment.push_back(*entry);
  environment.push_back(parent.data());
  environment.push_back(nullptr);
  pid_t child;
  int failed = posix_spawn(&child, argv[0], &actions, &attributes, argv, environment.data());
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

void pc_follow_parent() {
  prctl(PR_SET_PDEATHSIG, PC_PARENT_GONE_SIGNAL);
  // The parent may have ended before the request: then this process has a new parent and
  // the one that started it is no more.
  const char* text = getenv(PC_PARENT_ENV);
  if (!text || !*text) return;
  char* end = nullptr;
  long parent = strtol(text, &end, 10);
  if (*end || parent <= 0) return;
  if (getppid() != static_cast<pid_t>(parent) && kill(static_cast<pid_t>(parent), 0) != 0 &&
      errno == ESRCH)
    _exit(3);
}

void pc_on_signal_end(void (*cleanup)()) {
  signal_cleanup = cleanup;
  struct sigaction action = {};
  action.sa_handler = cleanup ? on_end_signal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

void pc_run_signal_cleanup() {
  void (*cleanup)() = signal_cleanup.exchange(nullptr);
  if (cleanup) cleanup();
}
