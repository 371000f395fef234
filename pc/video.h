// video.h - the video BIOS of the virtual PC (interrupt 10h, text page 0): cursor, cursor
// shape, scrolling, and the CGA status port.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/image.h"

// ---- Video BIOS (interrupt 10h), page 0 of the text screen ----
void bios_set_cursor(int row, int column);     // function 02h, counted from 0
void bios_get_cursor(int* row, int* column);   // function 03h, counted from 0
void bios_set_cursor_shape(int start, int end);  // function 01h
// Functions 06h (up) and 07h (down): scroll rows top..bottom, columns left..right (from 0) by
// `lines`, new rows blank in `attribute`; 0 lines (or more than the rectangle) clears it.
void bios_scroll(int function, int lines, uint8_t attribute, int top, int left, int bottom,
                 int right);
// Reads an I/O port; only the CGA status port answers (its retrace bits toggle), others 0FFh.
uint8_t pc_inport(uint16_t port);
// The text rows of the screen (24 to 50; 25 when the control block holds no sound value).
int bios_screen_rows();
// Gives the text screen `rows` rows (kept within 24 to 50), as a mode set with another
// character height would; the cells stay where they are.  Returns the rows set.
int bios_set_screen_rows(int rows);
