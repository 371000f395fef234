// window_elsewhere.cpp - mirda's stand-ins for the picture window and the picture loader.
//
// mirda itself is linked without SDL2, SDL2_image and X11, so that a run in the terminal or a
// headless run does not load them: every run that shows a window or reads a picture is handed
// whole to the program mirda-window (host/main.cpp), which is the same host linked with
// display/window.  So these are never reached in mirda; should one be, it fails with a clear
// line instead of showing nothing.
#include <string>

#include "display/window/picture.h"
#include "display/window/window.h"

namespace {
constexpr const char* ELSEWHERE = "pictures and windows are shown by mirda-window, not by mirda";
}  // namespace

bool picture_load(const std::string&, Picture*, std::string* error) {
  *error = ELSEWHERE;
  return false;
}

size_t picture_image_size(const Picture&) { return 0; }

bool picture_install(const Picture&) { return false; }

int window_open(int, int, const std::string&, std::string* error) {
  *error = ELSEWHERE;
  return -1;
}

int window_show(pid_t, int*, int*) { return 0; }

void window_close() {}
