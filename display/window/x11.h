// x11.h - what the picture window needs of X11 itself: a window destroyed from outside (by a
// window manager or `xdotool windowclose`) is noticed and its X errors are kept from ending
// the process, so the window can end its program in the usual way.
#pragma once
#include <SDL2/SDL.h>

// Watches `window` when SDL shows it through X11 (nothing otherwise): its destruction is
// reported, and X errors no longer end the process.
void x11_watch(SDL_Window* window);
// True when `event` (an SDL_SYSWMEVENT) tells that the watched window was destroyed.
bool x11_destroyed(const SDL_Event& event);
// True when an X request found the watched window (or its drawable) gone.
bool x11_window_lost();
// Waits until the X server has answered every request sent so far, so that the errors they
// cause are taken by the watcher's handler (call before SDL closes the display).
void x11_sync();
// Stops watching (the handler stays: errors after the window is gone are only counted).
void x11_forget();
