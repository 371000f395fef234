// Unit tests of the picture's size text and of the mouse driver's kept clicks.
#include <gtest/gtest.h>

#include "tests/unit/fixture.h"

#include <cstdlib>
#include <string>

#include "host/picture.h"
#include "pc/graphics.h"
#include "pc/mouse.h"
#include "pc/pc.h"

namespace {
void make_pc() {
  const std::string& dir = unit_temp_dir();
  if (!pc_create(dir.c_str(), PC_FRAME_BASE + 2 * 640 * 350 * PC_FRAME_PIXEL_BYTES, PC_CLOCK_SELF, 25))
    abort();
}

uint16_t read_buttons() {
  int16_t x, y;
  uint16_t b;
  mouse_get_state(&x, &y, &b);
  return b;
}
}  // namespace

TEST(ReviewPicture, ASizeTooBigForAnIntegerIsRefusedNotWrappedRound) {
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

TEST(ReviewPicture, ClicksOneAfterTheOtherAreReadInTurnNotAsBothButtons) {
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
