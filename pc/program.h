// program.h - starting a child program of the virtual PC, waiting for it, and reading how it
// ended.
#pragma once
#include <csignal>
#include <string>
#include <sys/types.h>

// Start flag: the child leads a process group of its own and its standard output goes to
// standard error (a runner whose standard output is only its dumps).
constexpr int PC_OWN_GROUP = 1;
// The environment entry that tells a child the id of the program that started it.
constexpr const char* PC_PARENT_ENV = "MIRDA_PC_PARENT";
// The signal a program of the PC gets when the program that started it ends.
constexpr int PC_PARENT_GONE_SIGNAL = SIGTERM;

// Starts argv[0] with `argv` (ended by a null) and this process's environment, which hands
// the child the image, with PC_PARENT_ENV set to this process; never through a shell.  The
// child's id, or -1 with errno set.
pid_t pc_start_program(char* const argv[], int flags);
// Waits for `child` to end: its exit status, or -1 when it cannot be waited for.  The wait
// status goes to `wait_status` when it is not null.
int pc_wait_program(pid_t child, int* wait_status = nullptr);
// 1 with the exit status in `status` when `child` has ended, 0 while it runs; the wait status
// goes to `wait_status` when it is not null.
int pc_program_ended(pid_t child, int* status, int* wait_status = nullptr);
// The exit status a wait status stands for: the program's own status, or 128 + the signal
// that ended it.
int pc_exit_status(int wait_status);
// How a program whose wait status is `wait_status` ended, when a signal ended it: "ended by
// signal 9 (Killed)"; empty for a program that exited by itself.
std::string pc_end_text(int wait_status);
// Starts `path` with argument 0 = path and argument 1 = `argument` (none when null) and waits
// for it.  Returns its exit status, or -1 when it could not run.
int pc_run_program(const char* path, const char* argument);
// Ties this program's life to the program that started it: when that one ends, busy or not,
// this one gets PC_PARENT_GONE_SIGNAL; when it has already gone, this one ends at once
// (status 3).  Called once when a program joins the PC.
void pc_follow_parent();
// A function run when a terminating signal (SIGTERM, SIGHUP, or the parent's end) ends this
// program, before it ends by that signal: async-signal-safe work only (such as removing a
// file of its own).  Null for none.
void pc_on_signal_end(void (*cleanup)());
// Runs the function given to pc_on_signal_end, when there is one (once).
void pc_run_signal_cleanup();
