// main.cpp - the viewer's program entry.
#include "show/viewer.h"

int main(int argc, char** argv) { return show_main(argc, argv); }
