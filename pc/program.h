// program.h - starting a child program of the virtual PC and reading how it ended.
#pragma once
// ---- Programs ----
// Starts `path` with argument 0 = path and argument 1 = `argument` (none when null), never
// through a shell, and waits for it.  Returns its exit status (128 + the signal when a signal
// ended it), or -1 when it could not run.
int pc_run_program(const char* path, const char* argument);
// The exit status a wait status stands for: the program's own status, or 128 + the signal
// that ended it.
int pc_exit_status(int wait_status);
