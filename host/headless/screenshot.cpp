// screenshot.cpp - the text screen drawn with console fonts and written as a PNG file.
//
// Keeps the fonts loaded for the run's picture: those of the character set shown
// (display/window/font: the set's console font from console-data, or Unifont's glyphs for
// UTF-8, with the PC's own font for what they lack); libpng encodes the picture in memory,
// which then replaces the named file whole (host/fieldfile), so a failed write keeps the
// picture that was there.  Each character is one glyph in its cell's attribute: the low four
// bits the foreground, the next three the background, bit 7 a bright background, as the
// terminal display shows them (nothing blinks).  A UTF-8 row is drawn compacted as the
// terminal shows it, a wide character over two cells, a combining mark's pixels over its
// character's cell, the saved columns blank at its end.  The cursor, when shown, covers the
// scan lines of its BIOS shape (an 8-line cell, scaled to the glyph's height) in the
// foreground colour, at the column its cell's character is drawn at.  Known limits: a graphics
// screen is not drawn (the picture is refused); a glyph the fonts lack shows blank.
#include "host/headless/screenshot.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/fieldfile.h"
#include "host/headless/dump.h"
#include "host/paths.h"
#include "pc/charset.h"
#include "pc/pc.h"

namespace {
constexpr int BIOS_CELL_LINES = 8;  // the cursor shape counts the scan lines of an 8-line cell

// The CGA's sixteen colours, as red, green, blue.
constexpr uint8_t CGA_COLOURS[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

CharsetFonts loaded_fonts;

int fail(std::string* error, const std::string& text) {
  *error = text;
  return -1;
}

uint8_t cell_byte(int row, int column, int which) {
  return pc_peek8(SCREEN_SEGMENT * 16u + static_cast<uint32_t>((row * SCREEN_COLUMNS + column) * 2 + which));
}

// libpng reports its errors here: the text is kept and the write given up.
void png_failed(png_structp png, png_const_charp text) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = text;
  png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// libpng's output: the picture's bytes appended to the string it was given.
void png_append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
}  // namespace

void screenshot_render(const ConsoleFont& font, std::vector<uint8_t>* rgb, int* width, int* height) {
  CharsetFonts fonts;
  fonts.main = font;
  screenshot_render_fonts(fonts, rgb, width, height);
}

void screenshot_render_fonts(const CharsetFonts& fonts, std::vector<uint8_t>* rgb, int* width, int* height) {
  const ConsoleFont& font = fonts.main;
  int rows = static_cast<int>(pc_control()->screen_rows);
  *width = SCREEN_COLUMNS * font.width;
  *height = rows * font.height;
  rgb->assign(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 3, 0);
  int stride = font.width * SCREEN_COLUMNS * 3;
  auto put = [&](int x, int y, const uint8_t* colour) {
    memcpy(rgb->data() + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 3, colour, 3);
  };
  auto background = [](uint8_t attribute) { return CGA_COLOURS[(attribute >> 4 & 0x07) | (attribute & 0x80 ? 0x08 : 0)]; };
  const uint8_t* screen = pc_mem(SCREEN_SEGMENT * 16u, SCREEN_COLUMNS * SCREEN_MAX_ROWS * 2);
  CharsetRow layout;
  for (int r = 0; r < rows; r++) {
    const uint8_t* row = screen + r * SCREEN_COLUMNS * 2;
    charset_layout_row(row, SCREEN_COLUMNS, 2, &layout);
    for (int g = 0; g < layout.count; g++) {
      const CharsetGlyph& glyph = layout.glyph[g];
      uint8_t attribute = row[glyph.cell * 2 + 1];
      const uint8_t* fg = CGA_COLOURS[attribute & 0x0F];
      const uint8_t* bg = background(attribute);
      const ConsoleFont* from = &font;
      int index = -1;
      font_find(fonts, glyph.code, row[glyph.cell * 2], &from, &index);
      if (glyph.width == 0) {  // a combining mark: its pixels over the character's cell
        for (int y = 0; y < font.height; y++)
          for (int x = 0; x < font.width; x++)
            if (font_pixel_in(*from, index, 1, x, y)) put(glyph.column * font.width + x, r * font.height + y, fg);
        continue;
      }
      int pixels = glyph.width * font.width;
      for (int y = 0; y < font.height; y++)
        for (int x = 0; x < pixels; x++)
          put(glyph.column * font.width + x, r * font.height + y,
              font_pixel_in(*from, index, glyph.width, x, y) ? fg : bg);
    }
    for (int c = layout.width; c < SCREEN_COLUMNS; c++)  // the columns a compacted row saved
      for (int y = 0; y < font.height; y++)
        for (int x = 0; x < font.width; x++) put(c * font.width + x, r * font.height + y, background(row[c * 2 + 1]));
  }
  if (!dump_cursor_visible()) return;
  int row, column;
  bios_get_cursor(&row, &column);
  if (row < 0 || row >= rows || column < 0 || column >= SCREEN_COLUMNS) return;
  uint16_t shape = pc_peek16(BDA_CURSOR_SHAPE);
  int start = shape >> 8 & 0x1F, end = shape & 0x1F;
  if (end >= BIOS_CELL_LINES) end = BIOS_CELL_LINES - 1;
  if (start > end) return;
  const uint8_t* colour = CGA_COLOURS[cell_byte(row, column, 1) & 0x0F];
  charset_layout_row(screen + row * SCREEN_COLUMNS * 2, SCREEN_COLUMNS, 2, &layout);
  int drawn = layout.column_of[column];
  for (int y = start * font.height / BIOS_CELL_LINES; y < (end + 1) * font.height / BIOS_CELL_LINES; y++)
    for (int x = 0; x < font.width; x++) put(drawn * font.width + x, row * font.height + y, colour);
}

int screenshot_prepare(std::string* error) { return font_load_for_charset(&loaded_fonts, error); }

int screenshot_write_png(const std::string& path, std::string* error) {
  if (pc_peek8(BDA_VIDEO_MODE) != VIDEO_MODE_TEXT) return fail(error, "--png: the screen is in a graphics mode");
  std::vector<uint8_t> rgb;
  int width, height;
  screenshot_render_fonts(loaded_fonts, &rgb, &width, &height);
  std::string why;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, png_failed, png_warned);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return fail(error, "cannot write " + path + ": out of memory");
  }
  std::vector<png_bytep> lines(static_cast<size_t>(height));
  for (int y = 0; y < height; y++) lines[static_cast<size_t>(y)] = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
  std::string bytes;  // the whole picture, then written at once
  volatile bool encoded = false;  // kept across libpng's long jump
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &bytes, png_append, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, lines.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    encoded = true;
  }
  png_destroy_write_struct(&png, &info);
  if (!encoded) return fail(error, "cannot write " + path + ": " + why);
  // A file (or a new name) is replaced whole, so a failed write leaves the picture that was
  // there; a device or pipe named (/dev/stdout) is written to as it is.
  struct stat target;
  if (stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode)) {
    if (fieldfile_replace(path, bytes, &why, nullptr) < 0) {
      if (!why.empty()) why[0] = static_cast<char>(tolower(static_cast<unsigned char>(why[0])));
      return fail(error, why);
    }
    return 1;
  }
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail(error, "cannot write " + path + ": " + strerror(errno));
  int written = paths_write_all(fd, bytes.data(), bytes.size());
  int saved = errno;
  if (close(fd) != 0 && written >= 0) {
    written = -1;
    saved = errno;
  }
  if (written < 0) return fail(error, "cannot write " + path + ": " + strerror(saved));
  return 1;
}
