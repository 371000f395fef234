// screenshot.h - the text screen as a picture: each character drawn with the fonts of the
// character set shown (console fonts, Unifont for UTF-8, read at run time) in the CGA colours,
// written as a PNG file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "display/window/font.h"

// The console font of code page 437's pictures: the PC's own 8 x 16 font in console-data.
constexpr const char* SCREENSHOT_FONT = FONT_PC;

// Reads the PSF font at `path` (display/window/font's font_load_psf).
inline int screenshot_font_load(const std::string& path, ConsoleFont* font, std::string* error) {
  return font_load_psf(path, font, error);
}
// Draws the virtual PC's text screen (with its cursor, when shown) into `rgb`, three bytes a
// pixel, row by row, in the character set shown with `fonts`; `width` and `height` get the
// picture's size (the cells of `fonts.main`).
void screenshot_render_fonts(const CharsetFonts& fonts, std::vector<uint8_t>* rgb, int* width, int* height);
// screenshot_render_fonts with `font` alone.
void screenshot_render(const ConsoleFont& font, std::vector<uint8_t>* rgb, int* width, int* height);
// Loads the fonts of the character set shown for the picture written at the end: 1, or -1
// with the reason (which names the package to install).
int screenshot_prepare(std::string* error);
// Writes the screen as a PNG file at `path` with the font screenshot_prepare loaded: 1, or -1
// with the reason.
int screenshot_write_png(const std::string& path, std::string* error);
