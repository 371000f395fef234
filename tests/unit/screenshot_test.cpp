// The screen picture: console fonts read from PSF files of both versions, plain and gzipped,
// with and without a Unicode table, hostile files refused with a reason; cells drawn in the
// CGA colours with the bright-background bit and the cursor; and the PNG file read back.
#include <gtest/gtest.h>

#include <cstring>
#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "host/headless/screenshot.h"
#include "pc/charset.h"
#include "pc/pc.h"
#include "tests/unit/fixture.h"

namespace {
constexpr int GLYPH_HEIGHT = 16;
constexpr uint8_t TOP_ROW = 0xF0;  // the fixture glyphs: left half of the top row set

// A PSF1 font of 256 glyphs, each with TOP_ROW in row 0 and glyph number in row 1; with a
// table, glyph 5 stands for U+00C7 (PC character 128) and glyph 7 for U+2591 and a sequence.
std::string psf1(bool table) {
  std::string b = {0x36, 0x04, static_cast<char>(table ? 0x02 : 0x00), GLYPH_HEIGHT};
  for (int g = 0; g < 256; g++) {
    std::string glyph(GLYPH_HEIGHT, '\0');
    glyph[0] = static_cast<char>(TOP_ROW);
    glyph[1] = static_cast<char>(g);
    b += glyph;
  }
  if (table) {
    auto word = [&](uint16_t w) { b += static_cast<char>(w & 0xFF), b += static_cast<char>(w >> 8); };
    for (int g = 0; g < 256; g++) {
      if (g == 5) word(0x00C7);
      else if (g == 7) word(0x2591), word(0xFFFE), word(0x0041), word(0x0301);
      else if (g == 128) word(0x263A);  // glyph 128 shows PC character 1
      else if (g >= 32 && g < 127) word(static_cast<uint16_t>(g));
      word(0xFFFF);
    }
  }
  return b;
}

// A PSF2 font of `count` glyphs of 10 x 12 pixels, with a UTF-8 table when `table`.
std::string psf2(uint32_t count, bool table, uint32_t width = 10, uint32_t height = 12) {
  std::string b = {0x72, static_cast<char>(0xB5), 0x4A, static_cast<char>(0x86)};
  uint32_t bytes = (width + 7) / 8 * height;
  for (uint32_t v : {0u, 32u, table ? 1u : 0u, count, bytes, height, width})
    for (int i = 0; i < 4; i++) b += static_cast<char>(v >> (8 * i) & 0xFF);
  for (uint32_t g = 0; g < count; g++) b += std::string(bytes, static_cast<char>(g == 3 ? 0xFF : 0));
  if (table)
    for (uint32_t g = 0; g < count; g++) {
      if (g == 3) b += "\xC3\x87";  // U+00C7, PC character 128
      b += static_cast<char>(0xFF);
    }
  return b;
}

std::string write_font(const std::string& name, const std::string& bytes, bool gzipped) {
  std::string path = unit_temp_dir() + "/" + name;
  if (gzipped) {
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(out);
  } else {
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

TEST(Screenshot, FontsOfBothVersionsFindTheirGlyphs) {
  const struct {
    const char* name;
    std::string bytes;
    bool gzipped;
    int width, height;
    int glyph_of_128, glyph_of_a, glyph_of_1, glyph_of_176;
  } cases[] = {
      // Without a table a glyph is the character's number.
      {"plain.psf", psf1(false), false, 8, 16, 128, 'a', 1, 176},
      {"plain.psf.gz", psf1(false), true, 8, 16, 128, 'a', 1, 176},
      // With one, the table decides; characters it leaves out keep their number, and a
      // sequence (A with a combining accent) stands for no character.
      {"table.psf.gz", psf1(true), true, 8, 16, 5, 'a', 128, 7},
      {"v2.psfu", psf2(256, false), false, 10, 12, 128, 'a', 1, 176},
      {"v2table.psfu.gz", psf2(256, true), true, 10, 12, 3, 'a', 1, 176},
      {"v2small.psfu", psf2(100, false), false, 10, 12, -1, 'a', 1, -1},  // no glyph: blank
  };
  for (const auto& c : cases) {
    ConsoleFont font;
    std::string error;
    ASSERT_EQ(screenshot_font_load(write_font(c.name, c.bytes, c.gzipped), &font, &error), 1) << c.name << error;
    EXPECT_EQ(font.width, c.width) << c.name;
    EXPECT_EQ(font.height, c.height) << c.name;
    EXPECT_EQ(font.glyph_of[128], c.glyph_of_128) << c.name;
    EXPECT_EQ(font.glyph_of['a'], c.glyph_of_a) << c.name;
    EXPECT_EQ(font.glyph_of[1], c.glyph_of_1) << c.name;
    EXPECT_EQ(font.glyph_of[176], c.glyph_of_176) << c.name;
    EXPECT_EQ(font.glyph_of[0], font.glyph_of[' ']) << c.name << ": character 0 shows blank";
  }
}

TEST(Screenshot, HostileFontFilesAreRefused) {
  std::string good = psf1(true);
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "no PSF font"},
      {"text", "not a font at all\n", "no PSF font"},
      {"cut", good.substr(0, 4 + 100 * GLYPH_HEIGHT), "cut short"},
      {"zero-height", std::string{0x36, 0x04, 0x00, 0x00}, "header no font has"},
      {"huge-glyphs", psf2(4, false, 4000, 4000).substr(0, 64), "header no font has"},
      {"bad-size", [] {
         std::string b = psf2(4, false);
         b[20] = 99;  // bytes a glyph does not match width and height
         return b;
       }(), "header no font has"},
      {"cut-table", good.substr(0, good.size() - 7), nullptr},  // a cut table still reads
  };
  for (const auto& c : cases) {
    ConsoleFont font;
    std::string error;
    int result = screenshot_font_load(write_font(c.name, c.bytes, false), &font, &error);
    if (!c.reason) {
      EXPECT_EQ(result, 1) << c.name << ": " << error;
      continue;
    }
    EXPECT_EQ(result, -1) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  ConsoleFont font;
  std::string error;
  EXPECT_EQ(screenshot_font_load(unit_temp_dir() + "/no-such-font", &font, &error), -1);
  EXPECT_NE(error.find("cannot read the console font"), std::string::npos) << error;
}

// A gzipped font whose compressed data is damaged is refused with zlib's reason after the
// path, once, in plain words.
TEST(Screenshot, DamagedCompressedFontsTellZlibsReason) {
  std::string whole;
  {
    FILE* f = fopen(write_font("whole.psf.gz", psf1(true), true).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (int c; (c = fgetc(f)) != EOF;) whole += static_cast<char>(c);
    fclose(f);
  }
  ASSERT_GT(whole.size(), 20u);
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"crc.psf.gz", [&] {
         std::string b = whole;
         b[b.size() - 8] = static_cast<char>(b[b.size() - 8] ^ 0x55);  // the CRC of the trailer
         return b;
       }(), "incorrect data check"},
      {"cut.psf.gz", whole.substr(0, whole.size() / 2), "unexpected end of file"},
  };
  for (const auto& c : cases) {
    std::string damaged = write_font(c.name, c.bytes, false);
    ConsoleFont font;
    std::string error;
    EXPECT_EQ(screenshot_font_load(damaged, &font, &error), -1) << c.name;
    EXPECT_EQ(error, "cannot read the console font " + damaged + ": " + c.reason) << c.name;
  }
}

// The pixel at (x, y) of an RGB picture `width` pixels wide, as 0xRRGGBB.
uint32_t pixel(const std::vector<uint8_t>& rgb, int width, int x, int y) {
  size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return static_cast<uint32_t>(rgb[at]) << 16 | static_cast<uint32_t>(rgb[at + 1]) << 8 | rgb[at + 2];
}

void put_cell(int row, int column, uint8_t ch, uint8_t attribute) {
  uint32_t at = SCREEN_SEGMENT * 16u + static_cast<uint32_t>((row * SCREEN_COLUMNS + column) * 2);
  pc_poke8(at, ch);
  pc_poke8(at + 1, attribute);
}

TEST(Screenshot, CellsInCgaColoursWithBrightBackgroundsAndTheCursor) {
  make_test_pc();
  ConsoleFont font;
  std::string error;
  ASSERT_EQ(screenshot_font_load(write_font("cells.psf", psf1(false), false), &font, &error), 1) << error;
  put_cell(0, 0, 'A', 0x1E);   // yellow on blue
  put_cell(0, 1, 'B', 0xC1);   // blue on bright red: bit 7 is a bright background, no blink
  put_cell(2, 3, 'C', 0x07);   // the cursor's cell
  bios_set_cursor(2, 3);
  bios_set_cursor_shape(6, 7);  // an underline: the last quarter of the cell
  std::vector<uint8_t> rgb;
  int width, height;
  screenshot_render(font, &rgb, &width, &height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 25 * GLYPH_HEIGHT);
  const struct {
    int x, y;
    uint32_t colour;
    const char* what;
  } cases[] = {
      {0, 0, 0xFFFF55, "A: top row left half, foreground"},
      {4, 0, 0x0000AA, "A: top row right half, background"},
      {0, 2, 0x0000AA, "A: an empty row"},
      {8, 0, 0x0000AA, "B: foreground blue"},
      {12, 0, 0xFF5555, "B: bright red background"},
      {3 * 8 + 5, 2 * 16 + 11, 0x000000, "above the cursor"},
      {3 * 8 + 5, 2 * 16 + 12, 0xAAAAAA, "the cursor, in the cell's foreground"},
      {3 * 8 + 5, 2 * 16 + 15, 0xAAAAAA, "the cursor's last line"},
  };
  for (const auto& c : cases) EXPECT_EQ(pixel(rgb, width, c.x, c.y), c.colour) << c.what;
  // Glyph row 1 holds the character's number: 'A' is 0x41, bits 1 and 7 set.
  EXPECT_EQ(pixel(rgb, width, 1, 1), 0xFFFF55u);
  EXPECT_EQ(pixel(rgb, width, 7, 1), 0xFFFF55u);
  EXPECT_EQ(pixel(rgb, width, 0, 1), 0x0000AAu);
  // A hidden cursor draws nothing.
  bios_set_cursor_shape(CURSOR_HIDDEN_BIT, 0);
  screenshot_render(font, &rgb, &width, &height);
  EXPECT_EQ(pixel(rgb, width, 3 * 8 + 5, 2 * 16 + 15), 0x000000u);
}

// With the console-data font installed, the PNG file holds what the renderer draws.
TEST(Screenshot, PngFileReadsBackAsRendered) {
  std::string error;
  if (screenshot_prepare(&error) < 0) GTEST_SKIP() << error;
  make_test_pc();
  put_cell(5, 10, 0xB0, 0x4F);  // a shade block, white on red
  std::string path = unit_temp_dir() + "/screen.png";
  ASSERT_EQ(screenshot_write_png(path, &error), 1) << error;
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr)) << image.message;
  ConsoleFont font;
  ASSERT_EQ(screenshot_font_load(SCREENSHOT_FONT, &font, &error), 1) << error;
  std::vector<uint8_t> rgb;
  int width, height;
  screenshot_render(font, &rgb, &width, &height);
  EXPECT_EQ(static_cast<int>(image.width), width);
  EXPECT_EQ(static_cast<int>(image.height), height);
  EXPECT_TRUE(read == rgb) << "the file differs from the rendered screen";
  // The real font has the PC's light shade: both colours within the cell.
  bool fg = false, bg = false;
  for (int y = 5 * font.height; y < 6 * font.height; y++)
    for (int x = 10 * font.width; x < 11 * font.width; x++) {
      uint32_t p = pixel(rgb, width, x, y);
      fg = fg || p == 0xFFFFFF;
      bg = bg || p == 0xAA0000;
    }
  EXPECT_TRUE(fg && bg);
  EXPECT_EQ(screenshot_write_png(unit_temp_dir() + "/no-such-dir/x.png", &error), -1);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

// Reads the PNG file at `path` as RGB: true with the pixels and the size.
bool read_png(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb->assign(PNG_IMAGE_SIZE(image), 0);
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
}

// Unifont's glyph of `code` straight from its .hex file: 16 rows of 8 or 16 bits, leftmost
// pixel in the top bit of a 16-bit row; empty when the file has none.
std::vector<uint16_t> unifont_glyph(uint32_t code, int* wide) {
  FILE* f = fopen(FONT_UNIFONT, "r");
  std::vector<uint16_t> rows;
  if (!f) return rows;
  char line[256], want[16];
  snprintf(want, sizeof want, "%04X:", code);
  while (fgets(line, sizeof line, f))
    if (strncmp(line, want, strlen(want)) == 0) {
      const char* hex = line + strlen(want);
      size_t digits = strcspn(hex, "\r\n");
      *wide = digits == 64;
      for (size_t r = 0; r < 16; r++) {
        unsigned value = 0;
        sscanf(std::string(hex + r * digits / 16, digits / 16).c_str(), "%x", &value);
        rows.push_back(static_cast<uint16_t>(*wide ? value : value << 8));
      }
      break;
    }
  fclose(f);
  return rows;
}

// A UTF-8 row in the picture: each character is Unifont's glyph, drawn at its compacted column
// (a wide one over two cells, a combining accent over its letter, a variation selector not
// drawn, the 16-pixel glyph of a one-column character squeezed), the saved columns blank at
// the row's end, the cursor at its cell's drawn column.
TEST(Screenshot, Utf8RowIsDrawnWithUnifontsGlyphsCompacted) {
  std::string error;
  ASSERT_EQ(charset_select("utf-8", &error), 1) << error;
  struct Reset {
    ~Reset() {
      std::string e;
      charset_select("cp437", &e);
    }
  } reset;
  if (screenshot_prepare(&error) < 0) GTEST_SKIP() << error;
  make_test_pc();
  // "Café 中!", a decomposed "é" and a heart with its emoji selector: 19 bytes, 10 columns
  const std::string bytes = "Caf\xc3\xa9 \xe4\xb8\xad!e\xcc\x81\xe2\x9d\xa4\xef\xb8\x8f";
  for (int c = 0; c < 80; c++) put_cell(3, c, c < static_cast<int>(bytes.size()) ? static_cast<uint8_t>(bytes[static_cast<size_t>(c)]) : ' ', 0x1F);
  bios_set_cursor(3, 9);        // on '!', the tenth cell, drawn at column 7
  bios_set_cursor_shape(6, 7);
  std::string path = unit_temp_dir() + "/utf8.png";
  ASSERT_EQ(screenshot_write_png(path, &error), 1) << error;
  std::vector<uint8_t> rgb;
  int width, height;
  ASSERT_TRUE(read_png(path, &rgb, &width, &height));
  ASSERT_EQ(width, 640);
  const struct {
    uint32_t code;
    int column;
    uint32_t mark;  // a combining mark drawn over it, or 0
  } glyphs[] = {{'C', 0, 0}, {'a', 1, 0}, {'f', 2, 0}, {0xE9, 3, 0}, {' ', 4, 0}, {0x4E2D, 5, 0},
                {'!', 7, 0}, {'e', 8, 0x301}, {0x2764, 9, 0}, {' ', 10, 0}, {' ', 79, 0}};
  // A 16-pixel glyph row in 8 pixels: each pixel set where either of its two is.
  auto squeezed = [](uint16_t bits) {
    uint16_t out = 0;
    for (int b = 0; b < 8; b++)
      if (bits & (0xC000 >> (2 * b))) out = static_cast<uint16_t>(out | 0x8000 >> b);
    return out;
  };
  for (const auto& g : glyphs) {
    int wide = 0, mark_wide = 0;
    std::vector<uint16_t> rows = unifont_glyph(g.code, &wide);
    ASSERT_EQ(rows.size(), 16u) << "Unifont has U+" << std::hex << g.code;
    std::vector<uint16_t> mark = g.mark ? unifont_glyph(g.mark, &mark_wide) : std::vector<uint16_t>(16, 0);
    ASSERT_EQ(mark.size(), 16u) << "Unifont has U+" << std::hex << g.mark;
    int mismatches = 0;
    int columns = g.code == 0x4E2D ? 2 : 1;  // the heart's glyph is wide, the character is not
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < columns * 8; x++) {
        uint16_t bits = rows[static_cast<size_t>(y)];
        if (wide && columns == 1) bits = squeezed(bits);
        bool on = (bits | mark[static_cast<size_t>(y)]) & (0x8000 >> x);
        if (g.code == '!' && y >= 12) on = true;  // the underline cursor, in the foreground
        uint32_t want = on ? 0xFFFFFF : 0x0000AA;
        if (pixel(rgb, width, g.column * 8 + x, 3 * 16 + y) != want) mismatches++;
      }
    EXPECT_EQ(mismatches, 0) << "U+" << std::hex << g.code << " at column " << std::dec << g.column;
  }
}

// Every set has its fonts, of one cell size, and for each character it shows a glyph listed
// for that character: the set's console font, the PC's (the control codes' glyphs) or
// Unifont (the euro sign and the typographic marks the console fonts lack).
TEST(Screenshot, EverySetsFontsShowEveryByte) {
  std::string names = charset_names();
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find(", ", at);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(at, end - at), error;
    at = end + 2;
    ASSERT_EQ(charset_select(name, &error), 1) << error;
    CharsetFonts fonts;
    int loaded = font_load_for_charset(&fonts, &error);
    if (loaded < 0) {
      charset_select("cp437", &error);
      GTEST_SKIP() << error;
    }
    EXPECT_EQ(fonts.main.width, 8) << name;
    EXPECT_EQ(fonts.main.height, 16) << name;
    std::string missing;
    for (int c = 1; c < 256; c++) {
      char32_t u = charset_to_unicode(static_cast<uint8_t>(c));
      const ConsoleFont* font = nullptr;
      int glyph = -1;
      bool by_code = font_find(fonts, u, static_cast<uint8_t>(c), &font, &glyph) && font_glyph(*font, u) == glyph;
      if (!by_code) missing += " " + std::to_string(c);
    }
    EXPECT_EQ(missing, "") << name << ": bytes without a glyph of their character";
  }
  std::string error;
  charset_select("cp437", &error);
}
}  // namespace
