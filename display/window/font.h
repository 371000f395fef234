// font.h - the glyphs the window and the screen pictures draw text with: Linux console fonts
// (PSF, as console-data ships them) and GNU Unifont's glyphs (its .hex file), read at run time,
// and the fonts each character set takes.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Where console-data and unifont put their fonts.
constexpr const char* FONT_CONSOLE_DIR = "/usr/share/consolefonts/";
// The PC's own 8 x 16 font, code page 437, in the console-data package.
constexpr const char* FONT_PC = "/usr/share/consolefonts/default8x16.psf.gz";
// Unifont's 8 x 16 and 16 x 16 glyphs of Unicode's first plane, in the unifont package.
constexpr const char* FONT_UNIFONT = "/usr/share/unifont/unifont.hex";

// A font: `glyph_of[c]` is the glyph that shows PC character c and `glyph_of_code` the glyph
// of a Unicode character; each glyph is `height` rows of `row_bytes` bytes, the leftmost
// pixel in the top bit; a glyph marked in `wide` is two cells wide.
struct ConsoleFont {
  int width = 0, height = 0;  // a cell's pixels
  int glyph_bytes = 0, row_bytes = 1;
  std::vector<uint8_t> glyphs;
  int glyph_of[256] = {};
  std::unordered_map<char32_t, int> glyph_of_code;
  std::vector<bool> wide;  // empty when no glyph is wide
};

// Reads the PSF font (version 1 or 2, gzip-compressed or not) at `path`: the glyph for each PC
// character is found through the font's Unicode table when it has one, else by its number.
// 1, or -1 with the reason in `error`.
int font_load_psf(const std::string& path, ConsoleFont* font, std::string* error);
// Reads a Unifont .hex file (lines "CODE:32 or 64 hex digits") at `path` into 8 x 16 cells,
// the 64-digit glyphs wide: 1, or -1 with the reason.
int font_load_unifont(const std::string& path, ConsoleFont* font, std::string* error);
// True when pixel (`x`, `y`) of glyph `glyph` of `font` is set (x up to 15 for a wide glyph).
bool font_pixel(const ConsoleFont& font, int glyph, int x, int y);
// As font_pixel, for the glyph drawn `columns` cells wide: a two-cell glyph of a character
// that takes one cell is squeezed into it, a pixel set where either of its two is.
bool font_pixel_in(const ConsoleFont& font, int glyph, int columns, int x, int y);
// The glyph of `font` for Unicode character `u`, or -1.
int font_glyph(const ConsoleFont& font, char32_t u);

// The fonts of the character set pc/charset shows: `main` (the set's console font, or Unifont
// for UTF-8), `pc`, the PC's font, for what the main one lacks, and `extra`, Unifont, for what
// a single-byte set shows and both lack (the euro sign, typographic marks).
struct CharsetFonts {
  ConsoleFont main, pc, extra;
  bool has_pc = false, has_extra = false;
};
// Loads the fonts of the set shown: 1, or -1 with the reason, which names the package.
int font_load_for_charset(CharsetFonts* fonts, std::string* error);
// The font and glyph that show Unicode character `u` (in code page 437, a character no font's
// table lists: the glyph of byte `c`); false when no font has one, and for a variation
// selector, which only picks its character's look (Unifont draws it as a labelled box).
bool font_find(const CharsetFonts& fonts, char32_t u, uint8_t c, const ConsoleFont** font, int* glyph);
