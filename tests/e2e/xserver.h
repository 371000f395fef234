// xserver.h - a virtual X server (Xvfb) and the processes started under it for the
// end-to-end tests of the picture window.
#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// True when `program` is found on the PATH.
bool have(const char* program);

// Starts `args` (found on the PATH) in `dir`, output thrown away; `fd_3` becomes its
// descriptor 3 when not -1.  The process id, or -1.
pid_t spawn(const std::vector<std::string>& args, const std::string& dir = "", int fd_3 = -1);

// Stops the processes a test started, however the test ends.
struct Stopper {
  std::vector<pid_t> pids;
  ~Stopper();
};

// Asks `done` every 50 ms for `ms` milliseconds and once more at the end; true as soon as it
// says yes.
bool wait_for(const std::function<bool()>& done, int ms);

struct XServer {
  pid_t pid = -1;       // -1 when the server could not be started
  std::string display;  // ":N", or "" when the server did not come up
};

// Starts a virtual X server of 640 x 480 pixels, whose process `stopper` stops; the server
// picks a free display and writes its number into a pipe when it is ready, and DISPLAY is
// set to it.
XServer start_xvfb(Stopper* stopper);

// The id of pointpick's visible window on the test's X server, waited for up to 5 s; "" when
// none shows.  Only a visible window counts: SDL may replace the first window it makes.
std::string pointpick_window();
