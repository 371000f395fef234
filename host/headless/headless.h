// headless.h - the headless runner (mirda --headless): runs a program of the system from a
// key script in virtual time and prints the screen, the edit field and the values.
#pragma once

// The runner's entry with mirda's arguments; returns the process exit status.
int headless_main(int argc, char** argv);
