// The renderer's bytes fed into an emulated terminal (libvterm) and compared cell by cell
// with the cells they came from: glyph, foreground, background; then the cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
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

// ---- Character sets: a row's bytes as the terminal shows them, the cursor, the keys typed ----
#include "display/terminal/termkeys.h"
#include "pc/charset.h"

namespace {
// Selects `name` for a test and code page 437 again at its end, whatever happens.
struct CharsetScope {
  explicit CharsetScope(const char* name) {
    std::string error;
    EXPECT_EQ(charset_select(name, &error), 1) << name << ": " << error;
  }
  ~CharsetScope() {
    std::string error;
    charset_select("cp437", &error);
  }
};

// Row `row` of the terminal as UTF-8, wide characters once, a cell's combining marks after
// its character, trailing blanks cut.
std::string utf8_row(Terminal& t, int row, int columns = COLUMNS) {
  std::string s;
  for (int c = 0; c < columns; c++) {
    VTermScreenCell cell;
    vterm_screen_get_cell(t.screen, VTermPos{row, c}, &cell);
    charset_append_utf8(&s, cell.chars[0] ? cell.chars[0] : U' ');
    for (int k = 1; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[0] && cell.chars[k]; k++)
      charset_append_utf8(&s, cell.chars[k]);
    if (cell.width == 2) c++;
  }
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The bytes the keys decoded from terminal bytes `typed` give.
std::string typed_bytes(const std::string& typed) {
  termkeys_open("xterm-256color");
  termkeys_feed(typed.data(), typed.size());
  std::string bytes;
  PcKey key;
  for (int r; (r = termkeys_next(&key, 1)) == 1;) bytes += static_cast<char>(key.ascii);
  termkeys_close();
  return bytes;
}

struct SetRow {
  const char* set;
  std::string bytes;     // the row's cells from column 0
  std::string shown;     // what the terminal shows, trailing blanks cut
  int cursor_cell, cursor_column;
  const char* typed;     // a character typed, as the terminal sends it (UTF-8)
  std::string typed_gives;
};

// A set's own characters, the PC's glyphs for 1 and 127, and a byte the set lacks (as in code
// page 437).  UTF-8: sequences as one character, a wide one in two columns, a stray
// continuation byte, a sequence cut at the row's end, an overlong form; combining marks on
// the letter before them (the cursor on a mark stands on its letter), also two and also at
// the row's end, but not at the row's start, and a zero-width space is no mark.
const SetRow set_rows[] = {
    {"cp437", "\x01\x7f\x82\x9c\xa5\xb0\xc1\xd5\xe9\xfe", "\u263a\u2302\u00e9\u00a3\u00d1\u2591\u2534\u2552\u0398\u25a0",
     4, 4, "\u00e9", "\x82"},
    {"cp850", "\x01\x7f\x82\x9c\xa5\xb0\xc1\xd5\xe9\xfe", "\u263a\u2302\u00e9\u00a3\u00d1\u2591\u2534\u0131\u00da\u25a0",
     4, 4, "\u00e9", "\x82"},
    {"cp852", "\x01\x7f\x82\x9c\xa5\xb0\xc1\xd5\xe9\xfe", "\u263a\u2302\u00e9\u0165\u0105\u2591\u2534\u0147\u00da\u25a0",
     4, 4, "\u0105", "\xa5"},
    {"cp866", "\x01\x7f\x82\x9c\xa5\xb0\xc1\xd5\xe9\xfe", "\u263a\u2302\u0412\u042c\u0435\u2591\u2534\u2552\u0449\u25a0",
     4, 4, "\u00e9", ""},  // a character the set lacks gives nothing
    {"cp1252", "\x01\x7f\x82\x81\xa5\xb0\xc1\xd5\xe9\xfe", "\u263a\u2302\u201a\u00fc\u00a5\u00b0\u00c1\u00d5\u00e9\u00fe",
     4, 4, "\u20ac", "\x80"},
    {"iso-8859-1", "\x01\x7f\x82\x9c\xa5\xb0\xc1\xd5\xe9\xfe", "\u263a\u2302\u00e9\u00a3\u00a5\u00b0\u00c1\u00d5\u00e9\u00fe",
     4, 4, "\u00e9", "\xe9"},
    {"iso-8859-15", "\x01\x7f\x82\xa4\xa5\xb0\xc1\xd5\xe9\xfe", "\u263a\u2302\u00e9\u20ac\u00a5\u00b0\u00c1\u00d5\u00e9\u00fe",
     4, 4, "\u20ac", "\xa4"},
    {"koi8-r", "\x01\x7f\x82\x9c\xa5\xb0\xc1\xd5\xe9\xfe", "\u263a\u2302\u250c\u00b0\u2554\u255f\u0430\u0443\u0418\u0427",
     4, 4, "\u0430", "\xc1"},
    {"utf-8", "Caf\xc3\xa9 cr\xc3\xa8me", "Caf\u00e9 cr\u00e8me", 7, 6, "\u00f6", "\xc3\xb6"},
    {"utf-8", "\xe4\xb8\xad|x", "\u4e2d|x", 3, 2, "\u4e2d", "\xe4\xb8\xad"},
    {"utf-8", "a\xa9" "b\xc0\xaf" "c\xed\xa0\x80", "a\u2310b\u2514\u00bbc\u03c6\u00e1\u00c7", 4, 4, "\u20ac", "\xe2\x82\xac"},
    {"utf-8", std::string(78, 'x') + "\xc3\xa9", std::string(78, 'x') + "\u00e9", 79, 78, "x", "x"},
    {"utf-8", std::string(79, 'x') + "\xc3", std::string(79, 'x') + "\u251c", 79, 79, "\u00e9", "\xc3\xa9"},
    {"utf-8", "cafe\xcc\x81 cre\xcc\x80me", "cafe\u0301 cre\u0300me", 5, 3, "\u0301", "\xcc\x81"},
    {"utf-8", "Vie\xcc\xa3\xcc\x82t!", "Vie\u0323\u0302t!", 7, 3, "t", "t"},
    {"utf-8", std::string(77, 'x') + "e\xcc\x81", std::string(77, 'x') + "e\u0301", 79, 77, "x", "x"},
    {"utf-8", "\xcc\x81" "a\xe2\x80\x8b" "b", "\u2560\u00fca\u0393\u00c7\u00efb", 2, 2, "x", "x"},
};

TEST(RenderCharset, EachSetShowsItsCharactersPlacesTheCursorAndTypesItsBytes) {
  for (const SetRow& s : set_rows) {
    CharsetScope scope(s.set);
    const int rows = 25, row = 3;
    std::vector<uint8_t> cells(static_cast<size_t>(rows) * COLUMNS * 2);
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
    for (size_t c = 0; c < s.bytes.size(); c++) cells[(row * COLUMNS + c) * 2] = static_cast<uint8_t>(s.bytes[c]);
    Terminal t(rows);
    render_invalidate();
    std::string frame;
    render_frame(cells.data(), rows, position(row, s.cursor_cell), UNDERLINE, &frame);
    for (unsigned char b : frame) ASSERT_TRUE(b >= 32 || b == 0x1b) << s.set << ": control byte " << int(b);
    t.feed(frame);
    EXPECT_EQ(utf8_row(t, row), s.shown) << s.set << " row " << s.bytes;
    EXPECT_EQ(t.cursor().row, row) << s.set;
    EXPECT_EQ(t.cursor().col, s.cursor_column) << s.set << " cursor on cell " << s.cursor_cell;
    EXPECT_EQ(typed_bytes(s.typed), s.typed_gives) << s.set << " typed " << s.typed;
  }
}

// A UTF-8 row sent again after one cell changed: the whole row follows, the columns a sequence
// no longer saves come back, and the rows around it are not sent.
TEST(RenderCharset, AChangedUtf8RowIsSentWholeAndOnlyIt) {
  CharsetScope scope("utf-8");
  const int rows = 25;
  std::vector<uint8_t> cells(static_cast<size_t>(rows) * COLUMNS * 2);
  for (size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = 'a' + static_cast<uint8_t>(i / 2 / COLUMNS % 26);
    cells[i + 1] = 0x1E;
  }
  std::string word = "cr\xc3\xa8me";
  for (size_t c = 0; c < word.size(); c++) cells[(5 * COLUMNS + c) * 2] = static_cast<uint8_t>(word[c]);
  Terminal t(rows);
  render_invalidate();
  std::string frame;
  render_frame(cells.data(), rows, position(0, 0), UNDERLINE, &frame);
  t.feed(frame);
  EXPECT_EQ(utf8_row(t, 5), "cr\xc3\xa8me" + std::string(74, 'f'));
  VTermScreenCell saved;
  vterm_screen_get_cell(t.screen, VTermPos{5, 79}, &saved);
  EXPECT_TRUE(saved.chars[0] == 0 || saved.chars[0] == U' ') << "the saved column is blank";
  EXPECT_EQ(VTERM_COLOR_IS_INDEXED(&saved.bg) ? saved.bg.indexed.idx : -1, ansi_index(1)) << "in its cell's colours";
  cells[(5 * COLUMNS + 3) * 2] = 'x';  // the sequence broken: two PC characters again
  frame.clear();
  render_frame(cells.data(), rows, position(0, 0), UNDERLINE, &frame);
  EXPECT_LT(frame.size(), 200u) << "one row, not the screen";
  t.feed(frame);
  EXPECT_EQ(utf8_row(t, 5), "cr\u251cxme" + std::string(74, 'f'));
  EXPECT_EQ(utf8_row(t, 4), std::string(80, 'e'));
}

// The too-small message's note (the PC's message line) in UTF-8 reads as the row would.
TEST(RenderCharset, TooSmallNoteInUtf8) {
  CharsetScope scope("utf-8");
  Terminal t(20, 60);
  std::string frame;
  render_too_small(20, 60, 24, &frame, "Saved caf\xc3\xa9.edt");
  t.feed(frame);
  EXPECT_EQ(utf8_row(t, 3, 60), "Saved caf\u00e9.edt");
}

// Code page 437's table is not made by converting each byte with iconv, as the other sets'
// are: it must be what that conversion gives, the C library's IBM437 for every byte it has a
// printable character for, and the PC's glyphs elsewhere; also after another set was shown.
TEST(RenderCharset, CodePage437IsTheLibrarysIbm437) {
  for (const char* before : {"cp437", "koi8-r"}) {
    CharsetScope other(before);
    CharsetScope scope("cp437");
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int compared = 0;
    for (int c = 1; c < 256; c++) {
      char in = static_cast<char>(c);
      unsigned char out[8] = {};
      char* in_p = &in;
      char* out_p = reinterpret_cast<char*>(out);
      size_t in_left = 1, out_left = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1)) continue;
      char32_t u = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
      char32_t shown = charset_to_unicode(static_cast<uint8_t>(c));
      if (u < 0x20 || u == 0x7F) {
        EXPECT_EQ(shown, cp437_to_unicode(static_cast<uint8_t>(c))) << before << ": byte " << c;
      } else {
        EXPECT_EQ(shown, u) << before << ": byte " << c;
        compared++;
      }
      uint8_t typed[CHARSET_KEY_BYTES_MAX];
      EXPECT_EQ(charset_key_bytes(shown, typed), 1) << before << ": byte " << c << " can be typed";
    }
    iconv_close(cd);
    EXPECT_EQ(compared, 255 - 32) << before << ": every byte but the control codes";
  }
}

// The length of a UTF-8 sequence told by its lead byte: none for ASCII, continuation bytes,
// the overlong leads C0 and C1 and the leads beyond U+10FFFF.
TEST(RenderCharset, Utf8LeadBytesTellTheirLength) {
  const struct {
    uint8_t lead;
    int length;
  } cases[] = {{0x41, 0}, {0x80, 0}, {0xBF, 0}, {0xC0, 0}, {0xC1, 0}, {0xC2, 2}, {0xDF, 2},
               {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 0}, {0xFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(charset_utf8_length(c.lead), c.length) << int(c.lead);
}

// Names: the known ones in any case and spelling, a few aliases, and an unknown one refused
// with the list.
TEST(RenderCharset, NamesAndAliases) {
  struct {
    const char* name;
    int result;
    const char* selected;
  } cases[] = {
      {"UTF8", 1, "utf-8"},          {"utf-8", 1, "utf-8"},          {"Latin1", 1, "iso-8859-1"},
      {"ISO_8859-15", 1, "iso-8859-15"}, {"KOI8R", 1, "koi8-r"},     {"cp437", 1, "cp437"},
      {"ebcdic", -1, "cp437"},       {"", -1, "cp437"},             {"\x1b[2Jx", -1, "cp437"},
  };
  for (const auto& c : cases) {
    CharsetScope reset("cp437");
    std::string error;
    EXPECT_EQ(charset_select(c.name, &error), c.result) << c.name;
    EXPECT_STREQ(charset_name(), c.selected) << c.name;
    if (c.result < 0) {
      EXPECT_NE(error.find("utf-8"), std::string::npos) << "the known names are listed: " << error;
      EXPECT_EQ(error.find('\x1b'), std::string::npos) << "no control code in the message";
    }
  }
}
}  // namespace
