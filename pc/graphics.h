// graphics.h - the graphics screen of the virtual PC and the small graphics library the
// programs use on it: the video configuration, the active and visible page, the text colour,
// setting a video mode.  Text written by the BIOS teletype in a graphics mode is kept in the
// control block's text grid (with its colours), so that a display (or a screen dump) can
// draw it over the picture.  Pages are frames of 4-byte pixels (0x00RRGGBB) from
// PC_FRAME_BASE on, page p at PC_FRAME_BASE + p x width x height x 4.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int GRAPHICS_MAX_PAGES = 2;
constexpr int GRAPHICS_MAX_SIDE = 4096;        // pixels, for either side of a graphics mode
constexpr int GRAPHICS_COLOURS = 16;
constexpr int GRAPHICS_CELL_WIDTH = 8;         // pixels of one text cell on a graphics screen
constexpr int GRAPHICS_CELL_HEIGHT = 16;
// A 16-colour page of a VGA fits twice into its 64 KiB planes up to this many pixels (640 x
// 350 does, 640 x 480 does not); the virtual PC gives a mode two pages on the same terms.
constexpr uint32_t GRAPHICS_TWO_PAGE_PIXELS = 4u * 65536u;

// The video configuration: pixels 0 on a text screen.
struct GraphicsConfig {
  int16_t x_pixels, y_pixels;
  int16_t text_columns, text_rows;
  int16_t colours;
  int16_t pages;
  int16_t mode;
};

// ---- The library, as a program calls it ----
// Fills `config` with the current mode's configuration.
void graphics_get_config(GraphicsConfig* config);
// Makes `page` the page drawn on; returns the page it was, or -1 (and nothing changes) when
// the mode has no such page.
int graphics_set_active_page(int page);
// Makes `page` the page shown; the previous page, or -1 when the mode has no such page.
int graphics_set_visible_page(int page);
// The text colour (0 to 15) that text is drawn in.
int graphics_get_text_colour();
// Sets the text colour (taken modulo 16); returns the previous one.
int graphics_set_text_colour(int colour);
// Sets a video mode.  Only VIDEO_MODE_TEXT can be set by a program: it leaves the graphics
// mode and clears the text screen.  Returns the mode's text rows, or -1 for another mode.
int graphics_set_mode(int mode);

// ---- Text drawn by the BIOS teletype ----
// Draws character `c` at text row `row`, column `column` (from 0) of the graphics screen, in
// the current text colour.
void graphics_put_char(int row, int column, uint8_t c);
// Scrolls the graphics screen's text up by one row.
void graphics_scroll_text();

// ---- For whoever starts the PC ----
// Pages a graphics mode of width x height pixels has (1 or 2).
int graphics_pages_for(int width, int height);
// Bytes of image a graphics mode of width x height pixels needs, frame buffers included.
size_t graphics_image_size(int width, int height);
// Enters a graphics mode of width x height pixels (its pages as graphics_pages_for says):
// page 0 active and visible, the text grid empty.  False when the sides are out of range or
// the image is too small for the pages.
bool graphics_enter_mode(int width, int height);
// Linear address of page `page` of the current mode (no check).
uint32_t graphics_page_address(int page);
