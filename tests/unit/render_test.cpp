// The renderer's bytes fed into an emulated terminal (libvterm) and compared cell by cell
// with the cells they came from: glyph, foreground, background; then the cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <vterm.h>

#include "pc/cp437.h"
#include "display/terminal/render.h"

namespace {
constexpr int COLUMNS = 80;

// Colour names in the CGA's order and in the terminal's (ANSI) order.
const char* const cga_names[8] = {"black", "blue", "green", "cyan", "red", "magenta", "brown", "grey"};
const char* const ansi_names[8] = {"black", "red", "green", "brown", "blue", "magenta", "cyan", "grey"};

int ansi_index(int cga) {
  int base = cga & 7;
  for (int i = 0; i < 8; i++)
    if (strcmp(ansi_names[i], cga_names[base]) == 0) return i + (cga & 8);
  return -1;
}

struct Terminal {
  VTerm* vt;
  VTermScreen* screen;
  bool cursor_visible = true;
  int cursor_shape = 0;

  explicit Terminal(int rows, int columns = COLUMNS) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    static VTermScreenCallbacks callbacks = {};
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      auto* t = static_cast<Terminal*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) t->cursor_visible = value->boolean;
      if (prop == VTERM_PROP_CURSORSHAPE) t->cursor_shape = value->number;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  ~Terminal() { vterm_free(vt); }
  void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  VTermPos cursor() {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    return pos;
  }
};

// Every cell of the terminal against the image cells; failures name the cell and what it got.
void expect_same(Terminal& t, const std::vector<uint8_t>& cells, int rows) {
  int failures = 0;
  for (int r = 0; r < rows && failures < 10; r++)
    for (int c = 0; c < COLUMNS && failures < 10; c++) {
      uint8_t ch = cells[(r * COLUMNS + c) * 2], attr = cells[(r * COLUMNS + c) * 2 + 1];
      VTermScreenCell cell;
      vterm_screen_get_cell(t.screen, VTermPos{r, c}, &cell);
      uint32_t want = ch == 0 ? U' ' : cp437_to_unicode(ch);
      uint32_t got = cell.chars[0] ? cell.chars[0] : U' ';
      int fg = VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
      int bg = VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
      int want_fg = ansi_index(attr & 15), want_bg = ansi_index(attr >> 4);
      if (got != want || fg != want_fg || bg != want_bg) {
        failures++;
        ADD_FAILURE() << "cell " << r + 1 << "," << c + 1 << " char " << int(ch) << " attr " << int(attr)
                      << ": got U+" << std::hex << got << " fg " << std::dec << fg << " bg " << bg
                      << ", want U+" << std::hex << want << " fg " << std::dec << want_fg << " bg " << want_bg;
      }
    }
}

std::vector<uint8_t> pattern(int rows, int salt) {
  std::vector<uint8_t> cells(static_cast<size_t>(rows) * COLUMNS * 2);
  for (int i = 0; i < rows * COLUMNS; i++) {
    cells[i * 2] = static_cast<uint8_t>(i + salt);
    cells[i * 2 + 1] = static_cast<uint8_t>(i * 7 + salt);
  }
  return cells;
}

constexpr uint16_t position(int row, int column) { return static_cast<uint16_t>(row << 8 | column); }
constexpr uint16_t UNDERLINE = 0x0607, BLOCK = 0x0007, HIDDEN_BIT5 = 0x2607, HIDDEN_16 = 0x1010;

TEST(Render, EveryCharacterAndAttributeReachesTheTerminal) {
  for (int rows : {25, 50}) {
    Terminal t(rows);
    std::vector<uint8_t> cells = pattern(rows, 0);
    render_invalidate();
    std::string frame;
    render_frame(cells.data(), rows, position(0, 0), UNDERLINE, &frame);
    for (unsigned char b : frame)
      ASSERT_TRUE(b >= 32 || b == 0x1b) << "control byte " << int(b) << " in the frame";
    t.feed(frame);
    expect_same(t, cells, rows);
  }
}

TEST(Render, OnlyChangedCellsAreSentAndTheResultStaysExact) {
  const int rows = 25;
  Terminal t(rows);
  std::vector<uint8_t> cells = pattern(rows, 3);
  render_invalidate();
  std::string frame;
  render_frame(cells.data(), rows, position(0, 0), UNDERLINE, &frame);
  t.feed(frame);

  frame.clear();
  render_frame(cells.data(), rows, position(0, 0), UNDERLINE, &frame);
  EXPECT_EQ(frame, "") << "an unchanged screen sends nothing";

  // Three cells far apart, one of them the last cell of the screen, and a run of five.
  auto set = [&](int r, int c, uint8_t ch, uint8_t attr) {
    cells[(r * COLUMNS + c) * 2] = ch;
    cells[(r * COLUMNS + c) * 2 + 1] = attr;
  };
  set(0, 0, 'A', 0x1E);
  set(12, 40, 0xB0, 0x8F);
  set(24, 79, 0x01, 0x70);
  for (int c = 10; c < 15; c++) set(5, c, 'x', 0x4F);
  set(7, 7, cells[(7 * COLUMNS + 7) * 2], 0x2A);  // the colour alone changes
  set(8, 8, 'Z', cells[(8 * COLUMNS + 8) * 2 + 1]);  // the character alone changes
  frame.clear();
  render_frame(cells.data(), rows, position(0, 0), UNDERLINE, &frame);
  EXPECT_LT(frame.size(), 160u) << "ten changed cells should not resend the screen";
  t.feed(frame);
  expect_same(t, cells, rows);
}

TEST(Render, CursorFollowsTheBiosPositionAndShape) {
  const int rows = 25;
  Terminal t(rows);
  std::vector<uint8_t> cells = pattern(rows, 1);
  render_invalidate();
  const struct { uint16_t pos, shape; bool visible; int vterm_shape; } steps[] = {
      {position(4, 9), UNDERLINE, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {position(24, 79), BLOCK, true, VTERM_PROP_CURSORSHAPE_BLOCK},
      {position(3, 3), HIDDEN_BIT5, false, 0},
      {position(3, 3), HIDDEN_16, false, 0},
      {position(10, 0), UNDERLINE, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
  };
  for (const auto& s : steps) {
    std::string frame;
    render_frame(cells.data(), rows, s.pos, s.shape, &frame);
    t.feed(frame);
    EXPECT_EQ(t.cursor_visible, s.visible) << "shape " << std::hex << s.shape;
    if (!s.visible) continue;
    VTermPos p = t.cursor();
    EXPECT_EQ(p.row, s.pos >> 8);
    EXPECT_EQ(p.col, s.pos & 0xFF);
    EXPECT_EQ(t.cursor_shape, s.vterm_shape) << "shape " << std::hex << s.shape;
  }
  // A cell change while the cursor shows leaves it where the BIOS has it.
  cells[0] = 'Q';
  std::string frame;
  render_frame(cells.data(), rows, position(10, 0), UNDERLINE, &frame);
  t.feed(frame);
  EXPECT_TRUE(t.cursor_visible);
  EXPECT_EQ(t.cursor().row, 10);
  EXPECT_EQ(t.cursor().col, 0);
}

TEST(Render, WiderTerminalIsClearedAndTooSmallMessageIsFollowedByAFullRedraw) {
  const int rows = 25;
  Terminal t(30, 100);
  t.feed("\x1b[1;1Hjunk everywhere\x1b[28;90Hmore junk");
  std::string frame;
  render_too_small(20, 60, rows, &frame);
  t.feed(frame);
  VTermScreenCell cell;
  vterm_screen_get_cell(t.screen, VTermPos{0, 0}, &cell);
  EXPECT_EQ(cell.chars[0], U'T') << "the too-small message starts at the top left";

  std::vector<uint8_t> cells = pattern(rows, 5);
  frame.clear();
  render_frame(cells.data(), rows, position(0, 0), UNDERLINE, &frame);
  t.feed(frame);
  expect_same(t, cells, rows);
  vterm_screen_get_cell(t.screen, VTermPos{27, 91}, &cell);
  EXPECT_TRUE(cell.chars[0] == 0 || cell.chars[0] == U' ') << "outside the PC screen is blank";
}
}  // namespace

namespace {
// The text of terminal row `row`, trailing blanks cut.
std::string row_text(Terminal& t, int row, int columns) {
  std::string s;
  for (int c = 0; c < columns; c++) {
    VTermScreenCell cell;
    vterm_screen_get_cell(t.screen, VTermPos{row, c}, &cell);
    char32_t u = cell.chars[0] ? cell.chars[0] : U' ';
    s += u < 128 ? static_cast<char>(u) : '?';
  }
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// What the too-small message says, by the terminal's size and the screen a program keeps,
// wrapped at blanks, and the note (PC characters) after a blank row.
TEST(Render, TooSmallMessageSaysWhyAndShowsTheNote) {
  struct {
    int rows, columns, need;
    std::vector<std::string> expected;  // the rows from the top
  } cases[] = {
      {20, 60, 24, {"The terminal is 60 x 20; mirda needs at least 80 x 24.", "Please make it larger.", "",
                    "F4 quits \xC4 really"}},
      {30, 80, 40, {"The terminal is 80 x 30; the program that runs keeps its screen of 80 x 40 until",
                    "it ends. Please make the terminal larger or end the program.", "", "F4 quits \xC4 really"}},
      {4, 20, 24, {"The terminal is 20 x", "4; mirda needs at", "least 80 x 24.", "Please make it"}},
  };
  for (const auto& c : cases) {
    Terminal t(c.rows, c.columns);
    std::string frame;
    render_too_small(c.rows, c.columns, c.need, &frame, "F4 quits \xC4 really");
    t.feed(frame);
    for (size_t r = 0; r < c.expected.size(); r++) {
      std::string want = c.expected[r];
      for (char& ch : want)
        if (static_cast<unsigned char>(ch) >= 128) ch = '?';
      EXPECT_EQ(row_text(t, static_cast<int>(r), c.columns), want) << c.columns << " x " << c.rows << " row " << r;
    }
  }
}
}  // namespace
