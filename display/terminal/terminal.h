// terminal.h - the real terminal: the only part of the system that talks to it.
//
// The host editor opens it (raw mode, alternate screen, its standard streams moved off the
// terminal so no child program can write to it), starts the display thread, which shows
// the virtual PC's text screen and types the terminal's keys into the BIOS keyboard ring, and
// closes it again.  The terminal is given back on every way out: a normal end, SIGTERM,
// SIGHUP, SIGINT and SIGQUIT (the running module is ended and the process ends by the
// signal; the first such signal starts the one way out, later ones are ignored, and no step
// of it waits for a terminal that takes no output), a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: the same, from the handler),
// and across SIGTSTP/SIGCONT.  A resize redraws; a terminal too small for the screen is told so,
// with the PC's message line below (so a question the host asks there can be answered).
#pragma once
#include <string>
#include <sys/types.h>

// Frames a second the display aims at (at most; an unchanged screen sends nothing).
constexpr int TERMINAL_FRAMES_PER_SECOND = 40;

// Opens the controlling terminal in raw mode on the alternate screen and points standard
// input and output at /dev/null and standard error at `error_log` (nothing kept when null).
// Returns 1, or -1 with the reason in `error`.
int terminal_open(const char* error_log, std::string* error);
// Stops the display thread, puts the signal actions from before the open back, gives the
// terminal back as it was, restores the standard streams and copies the error log to standard
// error.  Safe to call twice.
void terminal_close();
// The terminal's size in rows and columns (25 x 80 when it cannot be asked).
void terminal_size(int* rows, int* columns);
// Starts the display thread: 1, or -1.  The PC screen's rows are read from the image at every
// frame (`screen_rows`, those at the start, is not needed).
int terminal_start(int screen_rows);
// The child program that a terminating signal ends too (0: none).
void terminal_set_child(pid_t child);
// How many times the terminal's size has changed since it was opened (a counter to compare).
unsigned terminal_resizes();
// A function run on an end by signal, after the terminal is given back (removes the private
// directory); null for none.
void terminal_on_signal_exit(void (*cleanup)());
// A function run in the signal handler of the first terminating signal, before anything
// else (the terminal may be stalled): async-signal-safe work only.  Null for none.
void terminal_on_signal_urgent(void (*urgent)());
// A function run in the handler of a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), after
// the terminal and the standard streams are given back: async-signal-safe work only.  Null
// for none.
void terminal_on_crash(void (*cleanup)());
