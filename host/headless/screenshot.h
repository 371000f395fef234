// screenshot.h - the text screen as a picture: each cell drawn with a Linux console font (a
// PSF file, read at run time) in the CGA colours, written as a PNG file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The console font the pictures use: the PC's own 8 x 16 font in the console-data package.
constexpr const char* SCREENSHOT_FONT = "/usr/share/consolefonts/default8x16.psf.gz";

// A console font: `glyph_of[c]` is the glyph that shows PC character c, each glyph `height`
// rows of `(width + 7) / 8` bytes, the leftmost pixel in the top bit.
struct ConsoleFont {
  int width = 0, height = 0;
  int glyph_bytes = 0;
  std::vector<uint8_t> glyphs;
  int glyph_of[256] = {};
};

// Reads the PSF font (version 1 or 2, gzip-compressed or not) at `path`: the glyph for each PC
// character is found through the font's Unicode table when it has one, else by its number.
// 1, or -1 with the reason in `error`.
int screenshot_font_load(const std::string& path, ConsoleFont* font, std::string* error);
// Draws the virtual PC's text screen (with its cursor, when shown) into `rgb`, three bytes a
// pixel, row by row; `width` and `height` get the picture's size.
void screenshot_render(const ConsoleFont& font, std::vector<uint8_t>* rgb, int* width, int* height);
// Loads SCREENSHOT_FONT for the picture written at the end: 1, or -1 with the reason (which
// names the package to install).
int screenshot_prepare(std::string* error);
// Writes the screen as a PNG file at `path` with the font screenshot_prepare loaded: 1, or -1
// with the reason.
int screenshot_write_png(const std::string& path, std::string* error);
