// window.h - drawing the host editor's edit window as the host editor shows it: line labels,
// control column, text from the window's first column, shades from special display lines.
#pragma once

// Draws the window rows for edit lines first_line on, then puts the cursor on the host's
// cursor position.
void redraw_window();
// Draws edit line `line` on screen row line - first_line + 2 with `width` text characters.
void draw_window_line(int line, int width);
