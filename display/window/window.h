// window.h - the window front-end: a program of the system on a graphics screen that shows a
// picture (mirda --picture FILE PROGRAM [ARGS...]).
#pragma once

// The front-end's entry with mirda's arguments; returns the program's exit status, or 2 when
// it could not be started.
int window_main(int argc, char** argv);
