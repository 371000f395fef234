// x11.cpp - the picture window's watch on its X11 window.
//
// SDL gives no event for a window destroyed by another client, and Xlib's default error
// handler ends the process at the first request on such a window (SDL's own handler passes
// errors on to it).  So, when SDL runs on X11, this file asks for the raw X events (a
// DestroyNotify of the window comes as an SDL_SYSWMEVENT) and puts in an error handler that
// notes a BadWindow or BadDrawable as the window being lost and lets every error pass without
// ending anything.  Xlib's handler is global to the process and SDL loads the same libX11 that
// this file links.  Known limits: a lost connection to the X server (an I/O error) still ends
// the process as Xlib does.
#include "display/window/x11.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace {
Display* display = nullptr;
Window watched = 0;
bool lost = false;
unsigned long errors = 0;  // X errors taken (for a look in a debugger)

int on_x_error(Display*, XErrorEvent* error) {
  errors++;
  if (error->error_code == BadWindow || error->error_code == BadDrawable) lost = true;
  return 0;
}
}  // namespace

void x11_watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  display = info.info.x11.display;
  watched = info.info.x11.window;
  lost = false;
  XSetErrorHandler(on_x_error);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool x11_destroyed(const SDL_Event& event) {
  if (!display || event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == watched) lost = true;
  return lost;
}

bool x11_window_lost() { return display && lost; }

void x11_sync() {
  if (display) XSync(display, False);
}

void x11_forget() {
  display = nullptr;
  watched = 0;
  lost = false;
}
