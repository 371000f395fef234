// font.cpp - console fonts and Unifont read into glyph tables.
//
// Keeps nothing: each load fills the caller's font.  A PSF font (version 1, as console-data
// ships them, or 2) is read through zlib, so a gzip-compressed file reads like a plain one;
// its Unicode table gives the glyph of each Unicode character (the first glyph that lists
// it) and of each PC character.  Unifont's .hex file gives a glyph for nearly every character
// of Unicode's first plane, East Asian ones 16 pixels wide.  A set's fonts are tried in turn
// for a character: its own, the PC's, Unifont.  Known limits: characters beyond the first
// plane have no glyph in Unifont's file; a glyph no font has shows blank; a character of one
// column whose Unifont glyph is 16 pixels wide (Arabic letters, some symbols) is squeezed
// into its cell.
#include "display/window/font.h"

#include <cerrno>
#include <cstring>
#include <zlib.h>

#include "pc/charset.h"
#include "pc/cp437.h"

namespace {
constexpr size_t FONT_MAX_BYTES = 1 << 20;  // far above any console font
constexpr uint8_t PSF1_MAGIC[2] = {0x36, 0x04};
constexpr uint8_t PSF1_MODE_512 = 0x01, PSF1_MODE_TABLE = 0x02, PSF1_MODE_SEQUENCES = 0x04;
constexpr uint16_t PSF1_SEPARATOR = 0xFFFF, PSF1_SEQUENCE = 0xFFFE;
constexpr uint8_t PSF2_MAGIC[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t PSF2_HAS_TABLE = 0x01;
constexpr uint8_t PSF2_SEPARATOR = 0xFF, PSF2_SEQUENCE = 0xFE;
constexpr int GLYPH_MAX_SIDE = 64;
// Characters that pick the look of the one before them and have no ink of their own.
constexpr char32_t VARIATION_SELECTORS_FIRST = 0xFE00, VARIATION_SELECTORS_LAST = 0xFE0F;
constexpr char32_t MONGOLIAN_SELECTORS_FIRST = 0x180B, MONGOLIAN_SELECTORS_LAST = 0x180D;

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
int read_font_file(const std::string& path, size_t limit, std::string* bytes, std::string* error) {
  std::string what = path.size() > 4 && path.compare(path.size() - 4, 4, ".hex") == 0 ? "the font " : "the console font ";
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return fail(error, "cannot read " + what + path + ": " + strerror(errno ? errno : ENOENT));
  char chunk[16384];
  int n;
  while ((n = gzread(in, chunk, sizeof chunk)) > 0) {
    bytes->append(chunk, static_cast<size_t>(n));
    if (bytes->size() > limit) {
      gzclose(in);
      return fail(error, what + path + " is too large to be one");
    }
  }
  // zlib's message (the system's error of a failed read, what is wrong with damaged
  // compressed data, a compressed file cut short) lives in the stream and goes with it:
  // taken first, after the path it begins with.
  int errnum = Z_OK;
  const char* said = gzerror(in, &errnum);
  if (n == 0 && errnum == Z_OK) {
    gzclose(in);
    return 1;
  }
  std::string why = said ? said : "";
  if (why.compare(0, path.size() + 2, path + ": ") == 0) why.erase(0, path.size() + 2);
  gzclose(in);
  return fail(error, "cannot read " + what + path + ": " + (why.empty() ? "damaged compressed data" : why));
}

// Glyph `glyph` shows Unicode code point `u`: notes it for the PC character that is u.
void note_glyph(ConsoleFont* font, bool* found, int glyph, char32_t u) {
  for (int c = 0; c < 256; c++)
    if (!found[c] && cp437_to_unicode(static_cast<uint8_t>(c)) == u) {
      font->glyph_of[c] = glyph;
      found[c] = true;
    }
  font->glyph_of_code.emplace(u, glyph);  // the first glyph that shows u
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


constexpr size_t UNIFONT_MAX_BYTES = 16 << 20;  // the whole first plane is under 4 MiB
constexpr int UNIFONT_HEIGHT = 16, UNIFONT_NARROW_DIGITS = 32, UNIFONT_WIDE_DIGITS = 64;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

int font_load_psf(const std::string& path, ConsoleFont* font, std::string* error) {
  std::string b;
  if (read_font_file(path, FONT_MAX_BYTES, &b, error) < 0) return -1;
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
  f.row_bytes = (f.width + 7) / 8;
  f.glyph_of[0] = f.glyph_of[' '];  // character 0 shows as a blank, as in the dumps
  *font = std::move(f);
  return 1;
}


int font_load_unifont(const std::string& path, ConsoleFont* font, std::string* error) {
  std::string b;
  if (read_font_file(path, UNIFONT_MAX_BYTES, &b, error) < 0) return -1;
  ConsoleFont f;
  f.width = 8;
  f.height = UNIFONT_HEIGHT;
  f.row_bytes = 2;
  f.glyph_bytes = UNIFONT_HEIGHT * 2;
  size_t at = 0;
  while (at < b.size()) {
    size_t end = b.find('\n', at);
    if (end == std::string::npos) end = b.size();
    size_t colon = b.find(':', at);
    if (colon != std::string::npos && colon < end) {
      uint32_t u = 0;
      bool good = colon > at && colon - at <= 6;
      for (size_t i = at; good && i < colon; i++) {
        int d = hex_digit(b[i]);
        good = d >= 0;
        u = u << 4 | static_cast<uint32_t>(d < 0 ? 0 : d);
      }
      size_t digits = end - colon - 1;
      if (digits > 0 && b[end - 1] == '\r') digits--;
      good = good && (digits == UNIFONT_NARROW_DIGITS || digits == UNIFONT_WIDE_DIGITS);
      std::vector<uint8_t> glyph(static_cast<size_t>(f.glyph_bytes), 0);
      int per_row = static_cast<int>(digits) / UNIFONT_HEIGHT / 2;  // bytes: 1 or 2
      for (int i = 0; good && i < static_cast<int>(digits); i += 2) {
        int hi = hex_digit(b[colon + 1 + static_cast<size_t>(i)]), lo = hex_digit(b[colon + 2 + static_cast<size_t>(i)]);
        good = hi >= 0 && lo >= 0;
        int byte = i / 2, row = byte / per_row, column = byte % per_row;
        if (good) glyph[static_cast<size_t>(row * 2 + column)] = static_cast<uint8_t>(hi << 4 | lo);
      }
      if (good && !f.glyph_of_code.count(u)) {
        int index = static_cast<int>(f.wide.size());
        f.glyphs.insert(f.glyphs.end(), glyph.begin(), glyph.end());
        f.wide.push_back(per_row == 2);
        f.glyph_of_code.emplace(u, index);
      }
    }
    at = end + 1;
  }
  if (f.wide.empty()) return fail(error, "the font " + path + " has no Unifont glyphs");
  for (int c = 0; c < 256; c++) f.glyph_of[c] = font_glyph(f, charset_to_unicode(static_cast<uint8_t>(c)));
  *font = std::move(f);
  return 1;
}

bool font_pixel(const ConsoleFont& font, int glyph, int x, int y) {
  if (glyph < 0 || x < 0 || y < 0 || y >= font.height) return false;
  if (x >= font.row_bytes * 8) return false;
  size_t at = static_cast<size_t>(glyph) * static_cast<size_t>(font.glyph_bytes) +
              static_cast<size_t>(y * font.row_bytes + x / 8);
  return at < font.glyphs.size() && (font.glyphs[at] & (0x80 >> (x % 8)));
}

bool font_pixel_in(const ConsoleFont& font, int glyph, int columns, int x, int y) {
  bool wide = glyph >= 0 && static_cast<size_t>(glyph) < font.wide.size() && font.wide[static_cast<size_t>(glyph)];
  if (!wide || columns >= 2) return font_pixel(font, glyph, x, y);
  return font_pixel(font, glyph, 2 * x, y) || font_pixel(font, glyph, 2 * x + 1, y);
}

int font_glyph(const ConsoleFont& font, char32_t u) {
  auto found = font.glyph_of_code.find(u);
  return found == font.glyph_of_code.end() ? -1 : found->second;
}

int font_load_for_charset(CharsetFonts* fonts, std::string* error) {
  std::string why;
  if (charset_is_utf8()) {
    if (font_load_unifont(FONT_UNIFONT, &fonts->main, &why) < 0) {
      *error = why + " (the Debian package unifont has it)";
      return -1;
    }
  } else if (font_load_psf(FONT_CONSOLE_DIR + charset_font(), &fonts->main, &why) < 0) {
    *error = why + " (the Debian package console-data has it)";
    return -1;
  }
  fonts->has_pc = fonts->has_extra = false;
  if (std::string(FONT_CONSOLE_DIR) + charset_font() == FONT_PC) return 1;
  // The PC's font for the control codes' glyphs and the bytes shown as in code page 437.
  if (font_load_psf(FONT_PC, &fonts->pc, &why) < 0) {
    *error = why + " (the Debian package console-data has it)";
    return -1;
  }
  fonts->has_pc = fonts->pc.height == fonts->main.height && fonts->pc.width == fonts->main.width;
  if (charset_is_utf8()) return 1;
  // Unifont for the set's characters that neither console font has, when there are any; a
  // system without it shows those blank.
  bool lacking = false;
  for (int c = 1; c < 256 && !lacking; c++) {
    char32_t u = charset_to_unicode(static_cast<uint8_t>(c));
    lacking = font_glyph(fonts->main, u) < 0 && !(fonts->has_pc && font_glyph(fonts->pc, u) >= 0);
  }
  fonts->has_extra = lacking && font_load_unifont(FONT_UNIFONT, &fonts->extra, &why) > 0 &&
                     fonts->extra.height == fonts->main.height;
  return 1;
}

bool font_find(const CharsetFonts& fonts, char32_t u, uint8_t c, const ConsoleFont** font, int* glyph) {
  if ((u >= VARIATION_SELECTORS_FIRST && u <= VARIATION_SELECTORS_LAST) ||
      (u >= MONGOLIAN_SELECTORS_FIRST && u <= MONGOLIAN_SELECTORS_LAST)) {
    *font = &fonts.main;
    *glyph = -1;
    return false;
  }
  const ConsoleFont* order[3] = {&fonts.main, fonts.has_pc ? &fonts.pc : nullptr,
                                 fonts.has_extra ? &fonts.extra : nullptr};
  for (const ConsoleFont* f : order)
    if (f && (*glyph = font_glyph(*f, u)) >= 0) {
      *font = f;
      return true;
    }
  // Code page 437's font gives the glyph of the byte's number to a character its table leaves
  // out (a font without a table is in its set's order).
  *font = &fonts.main;
  *glyph = fonts.has_pc ? -1 : fonts.main.glyph_of[c];
  return *glyph >= 0;
}
