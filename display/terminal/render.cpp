// render.cpp - image cells to terminal bytes.
//
// Keeps the shadow copy of the screen, the colours last set and the cursor last shown.  A
// frame hides the cursor while it writes, moves only when the next changed cell is not the
// one the terminal's cursor stands on, sets colours only when they change, and ends with the
// cursor shown at the BIOS position when the BIOS shape shows one.  Known limits: the screen
// is 80 columns at the terminal's top left; the cursor's shape is either a block (three scan
// lines or more) or an underline.
// The characters are those of the set pc/charset shows.  A single-byte set sends only the
// changed cells; in UTF-8 a row with any changed cell is sent whole, as charset_layout_row
// lays it out (its sequences drawn as one character each, a combining mark right after its
// character, the saved columns blank at the end in the attributes of their cells), and the
// cursor stands at the column its cell's character is drawn at.
#include "display/terminal/render.h"

#include <algorithm>
#include <cstring>

#include "pc/charset.h"
#include "pc/pc.h"

namespace {
constexpr int CELL_BYTES = 2;
constexpr int SCREEN_BYTES = SCREEN_COLUMNS * SCREEN_MAX_ROWS * CELL_BYTES;
constexpr int CURSOR_START_LIMIT = 16;  // a start line of 16 or more shows no cursor
constexpr int BLOCK_LINES = 3;          // a shape this tall or taller is a block
constexpr uint8_t ATTRIBUTE_NORMAL = 0x07;

// CGA colour number (blue = 1, green = 2, red = 4) to the ANSI colour number (red = 1,
// green = 2, blue = 4).
const int ansi_of_cga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t shadow[SCREEN_BYTES];
bool shadow_valid = false;
int shadow_rows = 0;
int shown_cursor_row = -1, shown_cursor_column = -1;
int shown_visible = -1;  // -1 unknown
int shown_block = -1;

void append_number(std::string* out, int n) { *out += std::to_string(n); }

void move_to(std::string* out, int row, int column) {
  *out += "\x1b[";
  append_number(out, row + 1);
  *out += ';';
  append_number(out, column + 1);
  *out += 'H';
}

// Appends the character PC byte `c` shows as in a single-byte set.
void append_byte(std::string* out, uint8_t c) { charset_append_utf8(out, charset_to_unicode(c)); }

// Appends `length` PC characters as the set shows them (UTF-8: a row at a time, compacted).
void append_text(std::string* out, const uint8_t* text, size_t length) {
  if (!charset_is_utf8()) {
    for (size_t i = 0; i < length; i++) append_byte(out, text[i]);
    return;
  }
  for (size_t at = 0; at < length; at += CHARSET_ROW_MAX) {
    size_t n = std::min(length - at, static_cast<size_t>(CHARSET_ROW_MAX));
    *out += charset_row_text(text + at, static_cast<int>(n), 1);
  }
}

// Sets the colours of `attribute` unless they are the ones last set.
void set_colours(std::string* out, int* last, uint8_t attribute) {
  if (attribute == *last) return;
  *last = attribute;
  *out += "\x1b[" + render_colours(attribute) + "m";
}

// Sends row `r` of `cells` whole, laid out as UTF-8 shows it; the terminal's cursor is left
// where the wrap is pending.
void send_utf8_row(const uint8_t* cells, int r, std::string* out, int* attribute) {
  const uint8_t* row = cells + r * SCREEN_COLUMNS * CELL_BYTES;
  CharsetRow layout;
  charset_layout_row(row, SCREEN_COLUMNS, CELL_BYTES, &layout);
  move_to(out, r, 0);
  for (int g = 0; g < layout.count; g++) {
    const CharsetGlyph& glyph = layout.glyph[g];
    // A combining mark follows its character at once, in that one's colours.
    if (glyph.width > 0) set_colours(out, attribute, row[glyph.cell * CELL_BYTES + 1]);
    charset_append_utf8(out, glyph.code);
  }
  for (int c = layout.width; c < SCREEN_COLUMNS; c++) {
    set_colours(out, attribute, row[c * CELL_BYTES + 1]);
    *out += ' ';
  }
}

// The column the character of cell (`row`, `column`) is drawn at.
int drawn_column(const uint8_t* cells, int row, int column) {
  if (!charset_is_utf8()) return column;
  CharsetRow layout;
  charset_layout_row(cells + row * SCREEN_COLUMNS * CELL_BYTES, SCREEN_COLUMNS, CELL_BYTES, &layout);
  return layout.column_of[column];
}
}  // namespace

std::string render_colours(uint8_t attribute) {
  int fg = attribute & 0x0F, bg = attribute >> 4 & 0x0F;
  std::string s;
  append_number(&s, fg < 8 ? 30 + ansi_of_cga[fg] : 90 + ansi_of_cga[fg - 8]);
  s += ';';
  append_number(&s, bg < 8 ? 40 + ansi_of_cga[bg] : 100 + ansi_of_cga[bg - 8]);
  return s;
}

bool render_cursor_visible(uint16_t shape) {
  int start = shape >> 8;
  return !(start & CURSOR_HIDDEN_BIT) && start < CURSOR_START_LIMIT;
}

const char* render_reset_sequence() { return "\x1b[0m\x1b[0 q\x1b[?25h"; }

void render_invalidate() {
  shadow_valid = false;
  shown_visible = -1;
  shown_block = -1;
  shown_cursor_row = shown_cursor_column = -1;
}

void render_frame(const uint8_t* cells, int rows, uint16_t cursor_position,
                  uint16_t cursor_shape, std::string* out) {
  if (rows < 1) rows = 1;
  if (rows > SCREEN_MAX_ROWS) rows = SCREEN_MAX_ROWS;
  size_t start_size = out->size();
  bool full = !shadow_valid || shadow_rows != rows;
  if (full) {
    *out += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
    shown_visible = 0;
  }
  int term_row = -1, term_column = -1;  // where the terminal's cursor stands, -1 unknown
  int attribute = -1;                   // colours last set in this frame
  bool utf8 = charset_is_utf8();
  for (int r = 0; r < rows; r++) {
    if (utf8) {
      size_t at = static_cast<size_t>(r) * SCREEN_COLUMNS * CELL_BYTES, length = SCREEN_COLUMNS * CELL_BYTES;
      if (!full && memcmp(cells + at, shadow + at, length) == 0) continue;
      if (shown_visible != 0) {
        *out += "\x1b[?25l";
        shown_visible = 0;
      }
      send_utf8_row(cells, r, out, &attribute);
      memcpy(shadow + at, cells + at, length);
      term_row = r;
      term_column = -1;
      continue;
    }
    for (int c = 0; c < SCREEN_COLUMNS; c++) {
      int i = (r * SCREEN_COLUMNS + c) * CELL_BYTES;
      if (!full && cells[i] == shadow[i] && cells[i + 1] == shadow[i + 1]) continue;
      if (shown_visible != 0) {
        *out += "\x1b[?25l";
        shown_visible = 0;
      }
      if (term_row != r || term_column != c) move_to(out, r, c);
      set_colours(out, &attribute, cells[i + 1]);
      append_byte(out, cells[i]);
      shadow[i] = cells[i];
      shadow[i + 1] = cells[i + 1];
      term_row = r;
      term_column = c + 1 < SCREEN_COLUMNS ? c + 1 : -1;  // past the edge the wrap is pending
    }
  }
  shadow_valid = true;
  shadow_rows = rows;

  int row = cursor_position >> 8, column = cursor_position & 0xFF;
  if (row >= rows) row = rows - 1;
  if (column >= SCREEN_COLUMNS) column = SCREEN_COLUMNS - 1;
  column = drawn_column(cells, row, column);
  bool visible = render_cursor_visible(cursor_shape);
  int lines = (cursor_shape & 0x1F) - (cursor_shape >> 8 & 0x1F) + 1;
  int block = lines >= BLOCK_LINES ? 1 : 0;
  if (out->size() != start_size) shown_cursor_row = -1;  // the writes moved the cursor
  if (visible) {
    if (row != shown_cursor_row || column != shown_cursor_column) {
      move_to(out, row, column);
      shown_cursor_row = row;
      shown_cursor_column = column;
    }
    if (block != shown_block) {
      *out += block ? "\x1b[2 q" : "\x1b[4 q";
      shown_block = block;
    }
    if (shown_visible != 1) {
      *out += "\x1b[?25h";
      shown_visible = 1;
    }
  } else if (shown_visible != 0) {
    *out += "\x1b[?25l";
    shown_visible = 0;
  }
}

void render_pc_frame(std::string* out) {
  int rows = static_cast<int>(pc_control()->screen_rows);
  if (rows < 1 || rows > SCREEN_MAX_ROWS) rows = 25;
  const uint8_t* cells = pc_mem(SCREEN_SEGMENT * 16u, SCREEN_BYTES);
  if (pc_peek8(BDA_VIDEO_MODE) != VIDEO_MODE_TEXT) {
    // A graphics screen cannot be shown here: show the text written on it.
    static uint8_t text[SCREEN_BYTES];
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < SCREEN_COLUMNS; c++) {
        int i = (r * SCREEN_COLUMNS + c) * CELL_BYTES;
        uint8_t ch = pc_control()->gfx_text[r][c];
        text[i] = ch ? ch : ' ';
        text[i + 1] = ATTRIBUTE_NORMAL;
      }
    render_frame(text, rows, pc_peek16(BDA_CURSOR_POS0), CURSOR_HIDDEN_BIT << 8, out);
    return;
  }
  render_frame(cells, rows, pc_peek16(BDA_CURSOR_POS0), pc_peek16(BDA_CURSOR_SHAPE), out);
}

void render_too_small(int term_rows, int term_columns, int need_rows, std::string* out,
                      const std::string& note) {
  render_invalidate();
  *out += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
  std::string size = std::to_string(term_columns) + " x " + std::to_string(term_rows);
  std::string text;
  if (term_columns >= SCREEN_COLUMNS && term_rows >= SCREEN_MIN_ROWS)
    text = "The terminal is " + size + "; the program that runs keeps its screen of 80 x " +
           std::to_string(need_rows) + " until it ends. Please make the terminal larger or end the program.";
  else
    text = "The terminal is " + size + "; mirda needs at least 80 x " +
           std::to_string(SCREEN_MIN_ROWS) + ". Please make it larger.";
  // Wrapped at the terminal's width, from the top left; the note after one blank row.
  int width = term_columns > 1 ? term_columns : 1;
  int row = 0;
  auto put = [&](const std::string& line) {  // PC characters
    for (size_t at = 0; at < line.size() && row < term_rows; row++) {
      size_t end = std::min(line.size(), at + static_cast<size_t>(width));
      if (end < line.size()) {  // broken at the last blank that fits, when there is one
        size_t blank = line.rfind(' ', end);
        if (blank != std::string::npos && blank > at) end = blank;
      }
      move_to(out, row, 0);
      append_text(out, reinterpret_cast<const uint8_t*>(line.data()) + at, end - at);
      at = end;
      while (at < line.size() && line[at] == ' ') at++;
    }
  };
  put(text);
  if (note.empty()) return;
  row++;
  put(note);
}

std::string render_pc_last_row() {
  if (pc_peek8(BDA_VIDEO_MODE) != VIDEO_MODE_TEXT) return "";
  int rows = static_cast<int>(pc_control()->screen_rows);
  if (rows < 1 || rows > SCREEN_MAX_ROWS) rows = 25;
  const uint8_t* cells = pc_mem(SCREEN_SEGMENT * 16u + static_cast<uint32_t>((rows - 1) * SCREEN_COLUMNS * CELL_BYTES),
                                SCREEN_COLUMNS * CELL_BYTES);
  std::string text;
  for (int c = 0; c < SCREEN_COLUMNS; c++) text += static_cast<char>(cells[c * CELL_BYTES]);
  size_t end = text.find_last_not_of(" \0");
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}
