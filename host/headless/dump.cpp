// dump.cpp - text views of the image for the headless runner and the tests.  In a graphics
// mode the screen view shows the text rows that were drawn on the graphics screen, and the
// graphics view the mode, its pages and the mouse driver's state.  The screen view is code
// page 437 whatever --charset says; the shown view is the screen in the set pc/charset shows.
#include "host/headless/dump.h"

#include <cstdio>

#include "pc/charset.h"
#include "pc/cp437.h"
#include "host/state.h"
#include "link/link.h"
#include "pc/pc.h"

namespace {
// Only the space character is stripped. In UTF-8 that byte never occurs inside a longer sequence,
// so trimming after conversion cannot cut a character in half. A blank row becomes an empty
// string, and the callers still print its newline.
void trim_right(std::string* s) {
  while (!s->empty() && s->back() == ' ') s->pop_back();
}

// The row loops index a block requested for SCREEN_MAX_ROWS rows, so screen_rows must not exceed
// that.
int rows() { return static_cast<int>(pc_control()->screen_rows); }
}  // namespace

bool dump_cursor_visible() {
  // The high byte is the cursor's first scan line: 0x0607 gives start 6, which can show, while
  // 0x1000 gives 16 and counts as hidden.
  uint16_t shape = pc_peek16(BDA_CURSOR_SHAPE);
  int start = shape >> 8;
  return !(start & CURSOR_HIDDEN_BIT) && start < 16;
}

std::string dump_screen() {
  std::string out = "--- screen\n";
  bool graphics = pc_peek8(BDA_VIDEO_MODE) != VIDEO_MODE_TEXT;
  const uint8_t* cells = pc_mem(SCREEN_SEGMENT * 16u, SCREEN_COLUMNS * SCREEN_MAX_ROWS * 2);
  for (int r = 0; r < rows(); r++) {
    std::string line;
    for (int c = 0; c < SCREEN_COLUMNS; c++) {
      // Text memory holds a character and an attribute per cell, so with 80 columns row 2, column
      // 5 lies at byte (2 * 80 + 5) * 2 = 330. The graphics rows hold characters alone and need no
      // doubling.
      uint8_t ch = graphics ? pc_control()->gfx_text[r][c] : cells[(r * SCREEN_COLUMNS + c) * 2];
      // A zero byte becomes a space, so trailing zeros are trimmed like blanks.
      charset_append_utf8(&line, cp437_to_unicode(ch == 0 ? ' ' : ch));
    }
    trim_right(&line);
    out += line + "\n";
  }
  int row, column;
  bios_get_cursor(&row, &column);
  out += "cursor=" + std::to_string(row + 1) + "," + std::to_string(column + 1) +
         (dump_cursor_visible() && !graphics ? " visible\n" : " hidden\n");
  return out;
}

std::string dump_shown() {
  std::string out = "--- shown\n";
  bool graphics = pc_peek8(BDA_VIDEO_MODE) != VIDEO_MODE_TEXT;
  const uint8_t* cells = pc_mem(SCREEN_SEGMENT * 16u, SCREEN_COLUMNS * SCREEN_MAX_ROWS * 2);
  int row, column;
  bios_get_cursor(&row, &column);
  for (int r = 0; r < rows(); r++) {
    const uint8_t* bytes = graphics ? pc_control()->gfx_text[r] : cells + r * SCREEN_COLUMNS * 2;
    // The stride lets the charset functions step over the attribute bytes of text memory.
    int stride = graphics ? 1 : 2;
    std::string line = charset_row_text(bytes, SCREEN_COLUMNS, stride);
    trim_right(&line);
    out += line + "\n";
    // The bounds check guards the column_of lookup; a cursor outside the row keeps its BIOS
    // column. Only one row can match, so the column is mapped at most once.
    if (r == row && column >= 0 && column < SCREEN_COLUMNS) {
      CharsetRow layout;
      charset_layout_row(bytes, SCREEN_COLUMNS, stride, &layout);
      column = layout.column_of[column];
    }
  }
  out += "cursor=" + std::to_string(row + 1) + "," + std::to_string(column + 1) +
         (dump_cursor_visible() && !graphics ? " visible\n" : " hidden\n");
  return out;
}

std::string dump_attrs() {
  std::string out = "--- attrs\n";
  const uint8_t* cells = pc_mem(SCREEN_SEGMENT * 16u, SCREEN_COLUMNS * SCREEN_MAX_ROWS * 2);
  for (int r = 0; r < rows(); r++) {
    char hex[4];
    for (int c = 0; c < SCREEN_COLUMNS; c++) {
      // The + 1 picks the attribute byte; two digits and the terminator fit in hex.
      snprintf(hex, sizeof hex, "%02X", cells[(r * SCREEN_COLUMNS + c) * 2 + 1]);
      out += hex;
    }
    out += "\n";
  }
  return out;
}

std::string dump_field() {
  std::string out = "--- field\n";
  int lines = state_value(ENTRY_EDIT_LINES);
  auto text_of = [](const std::string& line) {
    std::string s;
    // The cast keeps codes above 127 from turning negative where char is signed.
    for (char ch : line) charset_append_utf8(&s, cp437_to_unicode(ch == 0 ? ' ' : static_cast<uint8_t>(ch)));
    trim_right(&s);
    return s;
  };
  // Stays 0 when no line qualifies, and then only the heading is printed.
  int last = 0;
  for (int line = 1; line <= lines; line++) {
    std::string text = state_line(line);
    bool empty = true;
    // Index 0 is not looked at, and a zero byte ends the check.
    for (size_t i = 1; i < text.size() && text[i]; i++)
      if (text[i] != ' ') empty = false;
    if (!empty || state_special_line_of(line) != 0) last = line;
  }
  for (int line = 1; line <= last; line++) {
    out += std::to_string(line) + ":" + text_of(state_line(line)) + "\n";
    // A nonzero slot is itself a line number for state_line; its text follows under the owning
    // line's number, marked "$".
    if (uint16_t slot = state_special_line_of(line))
      out += std::to_string(line) + "$" + text_of(state_line(slot)) + "\n";
  }
  return out;
}

std::string dump_vars() {
  std::string out = "--- vars\n";
  for (int entry = 0; entry < LINK_ENTRIES; entry++)
    if (link_written_back[entry])
      out += state_entry_name(entry) + "=" + std::to_string(state_value(entry)) + "\n";
  return out;
}

std::string dump_graphics() {
  PcControl* c = pc_control();
  std::string out = "--- graphics\n";
  auto line = [&](const char* name, long value) {
    out += std::string(name) + "=" + std::to_string(value) + "\n";
  };
  // The mode comes from the BIOS data area, the other values from the control block; nothing here
  // depends on a graphics mode being set.
  line("mode", pc_peek8(BDA_VIDEO_MODE));
  line("width", c->gfx_width);
  line("height", c->gfx_height);
  line("pages", c->gfx_pages);
  line("active_page", c->gfx_active_page);
  line("visible_page", c->gfx_visible_page);
  line("text_colour", c->text_colour);
  line("mouse_present", c->mouse_present);
  line("mouse_shown", c->mouse_shown);
  line("mouse_x", c->mouse_x);
  line("mouse_y", c->mouse_y);
  line("mouse_hot_x", c->mouse_hot_x);
  line("mouse_hot_y", c->mouse_hot_y);
  return out;
}
