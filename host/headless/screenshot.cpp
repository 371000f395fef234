// screenshot.cpp - the text screen drawn with a console font and written as a PNG file.
//
// Keeps the font loaded for the run's picture.  The font is a Linux console font in PSF
// format (version 1, as console-data ships them, or 2), read through zlib so a gzip-compressed
// file reads like a plain one; libpng writes the picture.  Each cell is one glyph in the
// cell's attribute: the low four bits the foreground, the next three the background, bit 7 a
// bright background, as the terminal display shows them (nothing blinks).  The cursor, when
// shown, covers the scan lines of its BIOS shape (an 8-line cell, scaled to the glyph's
// height) in the foreground colour.  Known limits: a graphics screen is not drawn (the
// picture is refused); a glyph the font lacks shows blank.
#include "host/headless/screenshot.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <zlib.h>

#include "host/headless/dump.h"
#include "pc/cp437.h"
#include "pc/pc.h"

namespace {
constexpr size_t FONT_MAX_BYTES = 1 << 20;  // far above any console font
constexpr uint8_t PSF1_MAGIC[2] = {0x36, 0x04};
constexpr uint8_t PSF1_MODE_512 = 0x01, PSF1_MODE_TABLE = 0x02, PSF1_MODE_SEQUENCES = 0x04;
constexpr uint16_t PSF1_SEPARATOR = 0xFFFF, PSF1_SEQUENCE = 0xFFFE;
constexpr uint8_t PSF2_MAGIC[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t PSF2_HAS_TABLE = 0x01;
constexpr uint8_t PSF2_SEPARATOR = 0xFF, PSF2_SEQUENCE = 0xFE;
constexpr int GLYPH_MAX_SIDE = 64;
constexpr int BIOS_CELL_LINES = 8;  // the cursor shape counts the scan lines of an 8-line cell

// The CGA's sixteen colours, as red, green, blue.
constexpr uint8_t CGA_COLOURS[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

ConsoleFont loaded_font;

int fail(std::string* error, const std::string& text) {
  *error = text;
  return -1;
}

uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// Reads the whole file at `path`, gunzipped when it is compressed: 1, or -1.
int read_font_file(const std::string& path, std::string* bytes, std::string* error) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return fail(error, "cannot read the console font " + path + ": " + strerror(errno ? errno : ENOENT));
  char chunk[16384];
  int n;
  while ((n = gzread(in, chunk, sizeof chunk)) > 0) {
    bytes->append(chunk, static_cast<size_t>(n));
    if (bytes->size() > FONT_MAX_BYTES) {
      gzclose(in);
      return fail(error, "the console font " + path + " is too large to be one");
    }
  }
  int errnum = Z_OK;
  const char* why = n < 0 ? gzerror(in, &errnum) : nullptr;
  gzclose(in);
  if (n < 0) return fail(error, "cannot read the console font " + path + ": " + (why ? why : "read error"));
  return 1;
}

// Glyph `glyph` shows Unicode code point `u`: notes it for the PC character that is u.
void note_glyph(ConsoleFont* font, bool* found, int glyph, char32_t u) {
  for (int c = 0; c < 256; c++)
    if (!found[c] && cp437_to_unicode(static_cast<uint8_t>(c)) == u) {
      font->glyph_of[c] = glyph;
      found[c] = true;
    }
}

// The Unicode table of a PSF1 font from byte `at`: the glyph of each PC character.
void read_psf1_table(const std::string& b, size_t at, int count, ConsoleFont* font, bool* found) {
  int glyph = 0;
  bool in_sequence = false;
  for (; at + 1 < b.size() && glyph < count; at += 2) {
    uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    if (v == PSF1_SEPARATOR) {
      glyph++;
      in_sequence = false;
    } else if (v == PSF1_SEQUENCE) {
      in_sequence = true;  // combining sequences do not stand for one PC character
    } else if (!in_sequence) {
      note_glyph(font, found, glyph, v);
    }
  }
}

// The Unicode table of a PSF2 font (UTF-8 texts) from byte `at`.
void read_psf2_table(const std::string& b, size_t at, int count, ConsoleFont* font, bool* found) {
  int glyph = 0;
  bool in_sequence = false;
  while (at < b.size() && glyph < count) {
    auto c = static_cast<uint8_t>(b[at]);
    if (c == PSF2_SEPARATOR) {
      glyph++;
      in_sequence = false;
      at++;
      continue;
    }
    if (c == PSF2_SEQUENCE) {
      in_sequence = true;
      at++;
      continue;
    }
    int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || at + static_cast<size_t>(extra) >= b.size()) {
      at++;  // a stray continuation byte, or a text cut at the end
      continue;
    }
    char32_t u = extra == 0 ? c : static_cast<char32_t>(c & (0x3F >> extra));
    for (int i = 1; i <= extra; i++) u = u << 6 | (static_cast<uint8_t>(b[at + static_cast<size_t>(i)]) & 0x3F);
    if (!in_sequence) note_glyph(font, found, glyph, u);
    at += static_cast<size_t>(extra) + 1;
  }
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
}  // namespace

int screenshot_font_load(const std::string& path, ConsoleFont* font, std::string* error) {
  std::string b;
  if (read_font_file(path, &b, error) < 0) return -1;
  int count = 0;
  size_t glyph_start = 0;
  bool has_table = false, psf1 = false;
  ConsoleFont f;
  if (b.size() >= 4 && memcmp(b.data(), PSF1_MAGIC, 2) == 0) {
    auto mode = static_cast<uint8_t>(b[2]);
    psf1 = true;
    f.width = 8;
    f.height = static_cast<uint8_t>(b[3]);
    count = mode & PSF1_MODE_512 ? 512 : 256;
    has_table = (mode & (PSF1_MODE_TABLE | PSF1_MODE_SEQUENCES)) != 0;
    glyph_start = 4;
    f.glyph_bytes = f.height;
  } else if (b.size() >= 32 && memcmp(b.data(), PSF2_MAGIC, 4) == 0) {
    uint32_t header = le32(b, 8), flags = le32(b, 12), length = le32(b, 16), bytes = le32(b, 20);
    uint32_t height = le32(b, 24), width = le32(b, 28);
    if (width < 1 || width > GLYPH_MAX_SIDE || height < 1 || height > GLYPH_MAX_SIDE || length < 1 ||
        length > 65536 || bytes != (width + 7) / 8 * height || header < 32 || header > b.size())
      return fail(error, "the console font " + path + " has a header no font has");
    f.width = static_cast<int>(width);
    f.height = static_cast<int>(height);
    f.glyph_bytes = static_cast<int>(bytes);
    count = static_cast<int>(length);
    has_table = (flags & PSF2_HAS_TABLE) != 0;
    glyph_start = header;
  } else {
    return fail(error, "the console font " + path + " is no PSF font");
  }
  if (f.height < 1 || f.height > GLYPH_MAX_SIDE)
    return fail(error, "the console font " + path + " has a header no font has");
  size_t glyph_end = glyph_start + static_cast<size_t>(count) * static_cast<size_t>(f.glyph_bytes);
  if (glyph_end > b.size()) return fail(error, "the console font " + path + " is cut short");
  f.glyphs.assign(b.begin() + static_cast<std::ptrdiff_t>(glyph_start), b.begin() + static_cast<std::ptrdiff_t>(glyph_end));
  // Without a table (or for a character the table leaves out) the glyph is the one of the
  // character's number: console fonts are in the PC's order.
  bool found[256] = {};
  if (has_table) {
    if (psf1)
      read_psf1_table(b, glyph_end, count, &f, found);
    else
      read_psf2_table(b, glyph_end, count, &f, found);
  }
  for (int c = 0; c < 256; c++)
    if (!found[c]) f.glyph_of[c] = c < count ? c : -1;
  f.glyph_of[0] = f.glyph_of[' '];  // character 0 shows as a blank, as in the dumps
  *font = std::move(f);
  return 1;
}

void screenshot_render(const ConsoleFont& font, std::vector<uint8_t>* rgb, int* width, int* height) {
  int rows = static_cast<int>(pc_control()->screen_rows);
  *width = SCREEN_COLUMNS * font.width;
  *height = rows * font.height;
  rgb->assign(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 3, 0);
  int stride = font.width * SCREEN_COLUMNS * 3;
  auto put = [&](int x, int y, const uint8_t* colour) {
    memcpy(rgb->data() + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 3, colour, 3);
  };
  int row_bytes = (font.width + 7) / 8;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < SCREEN_COLUMNS; c++) {
      uint8_t ch = cell_byte(r, c, 0), attribute = cell_byte(r, c, 1);
      const uint8_t* fg = CGA_COLOURS[attribute & 0x0F];
      const uint8_t* bg = CGA_COLOURS[(attribute >> 4 & 0x07) | (attribute & 0x80 ? 0x08 : 0)];
      int glyph = font.glyph_of[ch];
      for (int y = 0; y < font.height; y++)
        for (int x = 0; x < font.width; x++) {
          bool on = false;
          if (glyph >= 0) {
            size_t at = static_cast<size_t>(glyph) * static_cast<size_t>(font.glyph_bytes) +
                        static_cast<size_t>(y * row_bytes + x / 8);
            on = at < font.glyphs.size() && (font.glyphs[at] & (0x80 >> (x % 8)));
          }
          put(c * font.width + x, r * font.height + y, on ? fg : bg);
        }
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
  for (int y = start * font.height / BIOS_CELL_LINES; y < (end + 1) * font.height / BIOS_CELL_LINES; y++)
    for (int x = 0; x < font.width; x++) put(column * font.width + x, row * font.height + y, colour);
}

int screenshot_prepare(std::string* error) {
  if (screenshot_font_load(SCREENSHOT_FONT, &loaded_font, error) < 0) {
    *error += " (the Debian package console-data has it)";
    return -1;
  }
  return 1;
}

int screenshot_write_png(const std::string& path, std::string* error) {
  if (pc_peek8(BDA_VIDEO_MODE) != VIDEO_MODE_TEXT) return fail(error, "--png: the screen is in a graphics mode");
  std::vector<uint8_t> rgb;
  int width, height;
  screenshot_render(loaded_font, &rgb, &width, &height);
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return fail(error, "cannot write " + path + ": " + strerror(errno));
  std::string why;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, png_failed, png_warned);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    fclose(out);
    return fail(error, "cannot write " + path + ": out of memory");
  }
  std::vector<png_bytep> lines(static_cast<size_t>(height));
  for (int y = 0; y < height; y++) lines[static_cast<size_t>(y)] = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
  volatile bool written = false;  // kept across libpng's long jump
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, lines.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  if (fclose(out) != 0 && written) {
    why = strerror(errno);
    written = false;
  }
  if (!written) return fail(error, "cannot write " + path + ": " + why);
  return 1;
}
