// launch.h - one start-up for every run of mirda: the host editor in a terminal, the headless
// runner and the picture window.
//
// A run makes a private directory (removed on every way out), creates the virtual PC's image
// in it, builds the host's state (the link table and its variables) unless a picture window
// runs a program that is no module, finds the program in the system directory, starts it,
// waits for it and turns its end into an exit status.  The modes differ only by the options
// they pass and by what shows the PC meanwhile.
#pragma once
#include <string>

#include "host/options.h"

// Runs mirda as `options` ask: the exit status of the run, or -1 with one line in `error`.
int launch_run(const HostOptions& options, std::string* error);
