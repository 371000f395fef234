// charset_fuzz.cpp - a screen row laid out in a character set: the first byte picks the set
// (UTF-8 for the even ones, else one of the single-byte sets), the next at most 80 bytes are
// the row.  Invariants: the characters cover the cells in order, each drawn right after the
// one before, one or two columns wide, or a combining mark of no width in the column of the
// character before it, never beyond its first cell; a character of several
// cells is UTF-8 alone and is exactly the UTF-8 form of those cells' bytes; and the text sent
// to a terminal is valid UTF-8 without a control code.
#include <string>
#include <vector>

#include "pc/charset.h"
#include "tests/fuzz/fuzz.h"

namespace {
std::vector<std::string> set_names() {
  std::vector<std::string> names;
  std::string all = charset_names();
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find(", ", at);
    if (end == std::string::npos) end = all.size();
    names.push_back(all.substr(at, end - at));
    at = end + 2;
  }
  return names;
}

// True when `text` is valid UTF-8 holding no control code (C0, DEL or C1).
bool clean_utf8(const std::string& text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    char32_t u = p[i];
    int n = p[i] < 0x80 ? 1 : charset_utf8_sequence(p + i, text.size() - i, &u);
    if (n == 0 || u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::vector<std::string> names = set_names();
  std::string error;
  const std::string& name = data[0] % 2 == 0 ? std::string("utf-8") : names[data[0] / 2 % names.size()];
  FUZZ_CHECK(charset_select(name, &error) == 1);
  int cells = static_cast<int>(size - 1 > CHARSET_ROW_MAX ? CHARSET_ROW_MAX : size - 1);
  const uint8_t* row = data + 1;
  CharsetRow layout;
  charset_layout_row(row, cells, 1, &layout);
  int cell = 0, column = 0;
  for (int g = 0; g < layout.count; g++) {
    const CharsetGlyph& glyph = layout.glyph[g];
    // A combining mark stands over the character before it, in that one's column.
    int at = glyph.width == 0 && g > 0 ? layout.glyph[g - 1].column : column;
    FUZZ_CHECK(glyph.cell == cell && glyph.column == at);
    FUZZ_CHECK(glyph.width <= 2 && (glyph.width > 0 || (g > 0 && glyph.cells > 1)));
    FUZZ_CHECK(glyph.cells >= 1 && glyph.cells <= 4 && glyph.column + glyph.width <= glyph.cell + glyph.cells);
    if (glyph.cells > 1 || glyph.width != 1) {
      FUZZ_CHECK(charset_is_utf8());
      std::string encoded;
      charset_append_utf8(&encoded, glyph.code);
      FUZZ_CHECK(encoded == std::string(reinterpret_cast<const char*>(row + cell), glyph.cells));
    } else {
      FUZZ_CHECK(glyph.code == charset_to_unicode(row[cell]));
    }
    for (int k = 0; k < glyph.cells; k++) FUZZ_CHECK(layout.column_of[cell + k] == glyph.column);
    cell += glyph.cells;
    column += glyph.width;
  }
  FUZZ_CHECK(cell == cells && column == layout.width && layout.width <= cells);
  std::string text = charset_row_text(row, cells, 1);
  FUZZ_CHECK(clean_utf8(text));
  charset_select("cp437", &error);
  return 0;
}
