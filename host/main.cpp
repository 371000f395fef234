// main.cpp - mirda's entry: reads the command line (one table for every mode), turns a
// terminal run without a terminal into a headless one, and hands the run to the start-up.
// Every failure comes back here as one line of text: "mirda: TEXT" on standard error, status 2.
//
// One source, two programs: mirda, linked without the window's and the picture's libraries
// (SDL2, SDL2_image, X11), which start-up would otherwise load for every run, and
// mirda-window (MIRDA_WINDOW_PROGRAM), the same host with display/window.  mirda hands a run
// with a picture (a picture window, or --picture in a headless run) to mirda-window in the
// system directory by exec, with the same arguments, before anything is made.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "host/launch.h"
#include "host/options.h"
#include "host/paths.h"

namespace {
int fail(const std::string& text) {
  fprintf(stderr, "mirda: %s\n", text.c_str());
  return 2;
}

#ifndef MIRDA_WINDOW_PROGRAM
constexpr const char* WINDOW_PROGRAM = "mirda-window";

// Becomes mirda-window with the same arguments; returns only when it cannot, with the reason.
std::string hand_to_window_program(char** argv) {
  std::string path = paths_with_separator(paths_system_directory()) + WINDOW_PROGRAM;
  fflush(nullptr);
  execv(path.c_str(), argv);
  return "cannot start " + path + " for the picture: " + strerror(errno);
}
#endif
}  // namespace

int main(int argc, char** argv) {
  // A standard stream that was closed is /dev/null, so no file of the run takes its number.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0) return 2;
  HostOptions options;
  std::string error;
  if (options_parse(argc, argv, &options, &error) < 0) return fail(error);
  if (options.help || options.version) {
    fputs(options.help ? options_usage().c_str() : options_version().c_str(), stdout);
    return 0;
  }
#ifndef MIRDA_WINDOW_PROGRAM
  if (!options.picture.empty()) return fail(hand_to_window_program(argv));
#endif
  // The host editor, in a terminal or run headless as in one, opens a FILE it is given.
  if (options.mode == MODE_TERMINAL || (options.mode == MODE_HEADLESS && options.host))
    options_find_field_file(&options);
  if (options.mode == MODE_TERMINAL) {
    if (!isatty(STDOUT_FILENO)) {
      fprintf(stderr, "mirda: standard output is not a terminal: running headless, printing the screen\n");
      options_to_headless(&options);
    } else if (!options.runner_only.empty()) {
      return fail("option " + options.runner_only + " is one of --headless only");
    }
  }
  int status = launch_run(options, &error);
  return status < 0 ? fail(error) : status;
}
