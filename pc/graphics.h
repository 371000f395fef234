// graphics.h - the graphics screen of the virtual PC: text drawn by the BIOS teletype in a
// graphics mode.  The characters are kept in the control block's text grid so that a
// front-end (or a screen dump) can draw them over the picture.
#pragma once
#include <cstdint>

// Draws character `c` at text row `row`, column `column` (from 0) of the graphics screen.
void graphics_put_char(int row, int column, uint8_t c);
// Scrolls the graphics screen's text up by one row.
void graphics_scroll_text();
