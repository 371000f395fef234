// window.h - the picture window: a graphics screen of the virtual PC shown in a window, with
// the mouse and the keys going to the mouse driver and the BIOS keyboard ring.
#pragma once
#include <string>
#include <sys/types.h>

// Opens a window of `width` x `height` picture pixels (scaled down to fit the display) titled
// `title`, for the graphics screen of the mapped PC: 1, or -1 with the reason in `error`.
int window_open(int width, int height, const std::string& title, std::string* error);
// Shows the screen and hands on the window's events until `child` ends (1, its exit status in
// `status`, its wait status in `wait_status` when not null) or the program sets text mode (0).
// A close request ends the child as both mouse buttons do (a key, then SIGTERM, for a child
// that does not end by them).
int window_show(pid_t child, int* status, int* wait_status = nullptr);
// Closes the window (and SDL; a window destroyed from outside is only forgotten, SDL left as
// it is until the process ends); safe after a failed window_open.
void window_close();
