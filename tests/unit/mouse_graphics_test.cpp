// Unit tests of the virtual PC's mouse driver and graphics library, on a PC in this process
// whose image has room for the frame buffers, and of the picture's size text.
#include <gtest/gtest.h>

#include "tests/unit/fixture.h"

#include <cstdlib>
#include <string>

#include "display/window/picture.h"
#include "pc/graphics.h"
#include "pc/mouse.h"
#include "pc/pc.h"

namespace {
// A fresh PC with room for a graphics mode of up to 640 x 480 pixels and two pages.
void make_pc() {
  const std::string& dir = unit_temp_dir();
  if (!pc_create(dir.c_str(), PC_FRAME_BASE + 2 * 640 * 480 * PC_FRAME_PIXEL_BYTES, PC_CLOCK_SELF, 25))
    abort();
}

std::string grid_row(int row) {
  std::string s;
  for (int c = 0; c < SCREEN_COLUMNS; c++) {
    uint8_t ch = pc_control()->gfx_text[row][c];
    s += ch ? static_cast<char>(ch) : ' ';
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

uint16_t read_buttons() {
  int16_t x, y;
  uint16_t b;
  mouse_get_state(&x, &y, &b);
  return b;
}
}  // namespace

TEST(MouseDriver, ResetAnswersOnlyWhenInstalledAndHidesTheCursor) {
  make_pc();
  ASSERT_TRUE(graphics_enter_mode(640, 350));
  mouse_install(false);
  uint16_t buttons = 0;
  EXPECT_EQ(mouse_reset(&buttons), 0);
  mouse_install(true);
  mouse_show();
  mouse_set_x_range(10, 20);
  EXPECT_EQ(mouse_reset(&buttons), MOUSE_INSTALLED);
  EXPECT_EQ(buttons, MOUSE_BUTTON_COUNT);
  EXPECT_FALSE(mouse_cursor_shown());
  int16_t x, y;
  uint16_t b;
  mouse_get_state(&x, &y, &b);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 175);
  mouse_move_to(5000, 5000);  // the reset gave the whole screen back
  mouse_get_state(&x, &y, &b);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 349);
}

TEST(MouseDriver, ShowAndHideKeepACounterThatNeverRisesAboveZero) {
  make_pc();
  mouse_install(true);
  mouse_reset(nullptr);
  // Each row: an operation ('s' show, 'h' hide) and whether the cursor shows after it.
  const struct { char op; bool shown; } rows[] = {
      {'s', true}, {'s', true}, {'h', false}, {'s', true}, {'h', false},
      {'h', false}, {'s', false}, {'s', true},
  };
  int step = 0;
  for (const auto& row : rows) {
    if (row.op == 's')
      mouse_show();
    else
      mouse_hide();
    EXPECT_EQ(mouse_cursor_shown(), row.shown) << "step " << step << " (" << row.op << ")";
    step++;
  }
}

TEST(MouseDriver, RangesClampThePositionAndAreSwappedWhenReversed) {
  make_pc();
  ASSERT_TRUE(graphics_enter_mode(640, 480));
  mouse_install(true);
  mouse_reset(nullptr);
  mouse_set_x_range(0, 640);
  mouse_set_y_range(480, 0);  // the wrong way round: 0 .. 480
  const struct { int x, y, want_x, want_y; } rows[] = {
      {0, 0, 0, 0},     {640, 480, 640, 480}, {641, 481, 640, 480},
      {-1, -1, 0, 0},   {100, 200, 100, 200},
  };
  for (const auto& row : rows) {
    mouse_move_to(row.x, row.y);
    int16_t x, y;
    uint16_t b;
    mouse_get_state(&x, &y, &b);
    EXPECT_EQ(x, row.want_x) << "moved to " << row.x << "," << row.y;
    EXPECT_EQ(y, row.want_y) << "moved to " << row.x << "," << row.y;
  }
  mouse_set_position(300, 300);
  mouse_set_x_range(0, 100);  // a narrower range pulls the cursor in
  int16_t x, y;
  uint16_t b;
  mouse_get_state(&x, &y, &b);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 300);
}

TEST(MouseDriver, ButtonsAndCursorShape) {
  make_pc();
  mouse_install(true);
  mouse_reset(nullptr);
  int16_t x, y;
  uint16_t b;
  for (int pressed : {0, MOUSE_LEFT, MOUSE_RIGHT, MOUSE_LEFT | MOUSE_RIGHT}) {
    mouse_set_buttons(pressed | 4);  // a middle button is not reported
    uint32_t polls = pc_control()->mouse_polls;
    mouse_get_state(&x, &y, &b);
    EXPECT_EQ(b, pressed);
    EXPECT_EQ(pc_control()->mouse_polls, polls + 1);
  }
  // A click that ends before the program reads the buttons is still seen, once.
  mouse_set_buttons(0);
  mouse_get_state(&x, &y, &b);
  mouse_set_buttons(MOUSE_RIGHT);
  mouse_set_buttons(0);
  mouse_get_state(&x, &y, &b);
  EXPECT_EQ(b, MOUSE_RIGHT);
  mouse_get_state(&x, &y, &b);
  EXPECT_EQ(b, 0);
  uint16_t masks[32];
  for (int i = 0; i < 32; i++) masks[i] = static_cast<uint16_t>(0x1111 * (i % 16));
  uint32_t generation = pc_control()->mouse_generation;
  mouse_set_graphics_cursor(8, 7, masks);
  EXPECT_NE(pc_control()->mouse_generation, generation);
  EXPECT_EQ(pc_control()->mouse_hot_x, 8);
  EXPECT_EQ(pc_control()->mouse_hot_y, 7);
  for (int i = 0; i < 32; i++) EXPECT_EQ(pc_control()->mouse_masks[i], masks[i]) << "word " << i;
}

TEST(MouseDriver, ClicksOneAfterTheOtherAreReadInTurnNotAsBothButtons) {
  make_pc();
  ASSERT_TRUE(graphics_enter_mode(640, 350));
  mouse_install(true);
  mouse_reset(nullptr);
  // A right click, then a left click, both before the program reads the buttons.
  mouse_set_buttons(MOUSE_RIGHT);
  mouse_set_buttons(0);
  mouse_set_buttons(MOUSE_LEFT);
  mouse_set_buttons(0);
  EXPECT_EQ(read_buttons(), MOUSE_RIGHT);
  EXPECT_EQ(read_buttons(), MOUSE_LEFT);
  EXPECT_EQ(read_buttons(), 0);
  // A press while the other button is held is both buttons, read once, then what is held.
  mouse_set_buttons(MOUSE_RIGHT);
  mouse_set_buttons(MOUSE_RIGHT | MOUSE_LEFT);
  mouse_set_buttons(0);
  EXPECT_EQ(read_buttons(), MOUSE_LEFT | MOUSE_RIGHT);
  EXPECT_EQ(read_buttons(), 0);
  mouse_set_buttons(MOUSE_RIGHT);
  EXPECT_EQ(read_buttons(), MOUSE_RIGHT);
  mouse_set_buttons(MOUSE_RIGHT | MOUSE_LEFT);  // the right press was read already
  EXPECT_EQ(read_buttons(), MOUSE_LEFT | MOUSE_RIGHT);
  mouse_set_buttons(0);
  EXPECT_EQ(read_buttons(), 0);
  // Many clicks are kept in order, and a reset forgets them.
  for (int i = 0; i < 5; i++) {
    mouse_set_buttons(i % 2 ? MOUSE_LEFT : MOUSE_RIGHT);
    mouse_set_buttons(0);
  }
  for (int i = 0; i < 5; i++) EXPECT_EQ(read_buttons(), i % 2 ? MOUSE_LEFT : MOUSE_RIGHT) << i;
  mouse_set_buttons(MOUSE_LEFT);
  mouse_set_buttons(0);
  mouse_reset(nullptr);
  EXPECT_EQ(read_buttons(), 0);
}

TEST(Graphics, PagesTheModeLacksAreRefused) {
  // Each row: a mode (0 x 0 for the text screen), and the pages it accepts.
  const struct { int width, height, pages; } rows[] = {{0, 0, 1}, {640, 350, 2}, {640, 480, 1}};
  for (const auto& row : rows) {
    make_pc();
    if (row.width) {
      ASSERT_TRUE(graphics_enter_mode(row.width, row.height));
    }
    GraphicsConfig config;
    graphics_get_config(&config);
    std::string mode = std::to_string(row.width) + "x" + std::to_string(row.height);
    EXPECT_EQ(config.x_pixels, row.width) << mode;
    EXPECT_EQ(config.y_pixels, row.height) << mode;
    EXPECT_EQ(config.pages, row.pages) << mode;
    EXPECT_EQ(graphics_set_active_page(0), 0) << mode;
    EXPECT_EQ(graphics_set_visible_page(1), row.pages == 2 ? 0 : -1) << mode;
    EXPECT_EQ(graphics_set_active_page(1), row.pages == 2 ? 0 : -1) << mode;
    EXPECT_EQ(pc_control()->gfx_visible_page, row.pages == 2 ? 1 : 0) << mode;
    EXPECT_EQ(graphics_set_visible_page(2), -1) << mode;
    EXPECT_EQ(graphics_set_visible_page(-1), -1) << mode;
  }
}

TEST(Graphics, ModesTheImageCannotHoldAreRefused) {
  make_pc();
  EXPECT_FALSE(graphics_enter_mode(1024, 768));  // more than the image has room for
  EXPECT_FALSE(graphics_enter_mode(0, 480));
  EXPECT_FALSE(graphics_enter_mode(GRAPHICS_MAX_SIDE + 1, 1));
  EXPECT_EQ(pc_peek8(BDA_VIDEO_MODE), VIDEO_MODE_TEXT);
  EXPECT_EQ(graphics_set_mode(VIDEO_MODE_GRAPHICS), -1) << "only text mode is set by a program";
}

TEST(Graphics, TextGoesToTheGridInTheTextColourAndModeThreeClearsIt) {
  make_pc();
  ASSERT_TRUE(graphics_enter_mode(640, 480));
  EXPECT_EQ(graphics_set_text_colour(14), 7);
  EXPECT_EQ(graphics_set_text_colour(31), 14);  // taken modulo 16
  EXPECT_EQ(graphics_get_text_colour(), 15);
  bios_set_cursor(0, 1);
  dos_printf("x=%3d y=%3d", 5, 470);
  EXPECT_EQ(grid_row(0), " x=  5 y=470");
  EXPECT_EQ(pc_control()->gfx_text_colour[0][1], 15);
  bios_set_cursor(24, 0);
  dos_puts("last\r\nnext");  // the line feed on the last row scrolls the grid
  EXPECT_EQ(grid_row(23), "last");
  EXPECT_EQ(grid_row(24), "next");
  EXPECT_EQ(graphics_set_mode(VIDEO_MODE_TEXT), 25);
  EXPECT_EQ(pc_peek8(BDA_VIDEO_MODE), VIDEO_MODE_TEXT);
  EXPECT_EQ(grid_row(23), "");
  GraphicsConfig config;
  graphics_get_config(&config);
  EXPECT_EQ(config.x_pixels, 0);
  EXPECT_EQ(config.y_pixels, 0);
  const uint8_t* cells = pc_mem(SCREEN_SEGMENT * 16u, 2 * SCREEN_COLUMNS);
  EXPECT_EQ(cells[0], ' ');
  EXPECT_EQ(cells[1], 7);
}

TEST(Picture, ASizeTooBigForAnIntegerIsRefusedNotWrappedRound) {
  // 2^32 + 1 wrapped round to 32 bits would read as 1.
  const char* rows[] = {"4294967297x10", "10x4294967297", "18446744073709551617x5",
                        "99999999999999999999999x99999999999999999999999", "4097x1"};
  for (const char* spec : rows) {
    Picture p;
    std::string error;
    EXPECT_FALSE(picture_load(spec, &p, &error)) << spec << " read as " << p.width << "x" << p.height;
    EXPECT_NE(error.find("each side must be 1 to"), std::string::npos) << spec << ": " << error;
  }
  Picture p;
  std::string error;
  ASSERT_TRUE(picture_load("4096x1", &p, &error)) << error;
  EXPECT_EQ(p.width, 4096);
  EXPECT_EQ(p.height, 1);
  EXPECT_FALSE(picture_load("12x", &p, &error));
  EXPECT_FALSE(picture_load("x12", &p, &error));
  EXPECT_FALSE(picture_load("1x2x3", &p, &error));
}
