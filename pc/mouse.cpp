// mouse.cpp - the mouse driver.  Position, ranges, show counter, masks and hot spot are
// fields of the control block; the display writes position and buttons, the program calls
// the driver functions.  Each field is one aligned word written atomically, so neither side
// ever sees half a value; a position clamped by one side while the other moves it may land
// one step late, which a mouse cannot tell.  A program polls the buttons (function 3), and a
// click can be shorter than its poll: so a button pressed since the last read is reported
// down once, even when it is up again, and no click is lost (clicks that come one after the
// other are reported one a read, not merged into both buttons).  Known limits: no mickey counts,
// no press and release counters (functions 5 and 6), no text cursor, no event handler.
#include "pc/mouse.h"

#include <utility>

#include "pc/image.h"

namespace {
// The arrow a driver shows after a reset: screen mask then cursor mask.
const uint16_t default_arrow[2 * MOUSE_MASK_WORDS] = {
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
    0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC7F,
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
    0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};

int32_t load(const int32_t* field) { return __atomic_load_n(field, __ATOMIC_ACQUIRE); }
void store(int32_t* field, int32_t value) { __atomic_store_n(field, value, __ATOMIC_RELEASE); }

int32_t clamp(int32_t value, int32_t minimum, int32_t maximum) {
  return value < minimum ? minimum : value > maximum ? maximum : value;
}

void clamp_position() {
  PcControl* c = pc_control();
  store(&c->mouse_x, clamp(load(&c->mouse_x), load(&c->mouse_xmin), load(&c->mouse_xmax)));
  store(&c->mouse_y, clamp(load(&c->mouse_y), load(&c->mouse_ymin), load(&c->mouse_ymax)));
}

// The clicks not yet read are a queue in one word: two bits each (the buttons down at that
// click, never 0), the oldest in the lowest bits.  Clicks in turn stay apart, so a right
// click and then a left one before the next read are read as right, then left, never as both
// buttons at once; a press while another button is held joins that click.
constexpr int CLICK_BITS = 2, CLICKS_KEPT = 15;

int click_count(uint32_t queue) {
  int n = 0;
  while (n < CLICKS_KEPT && (queue >> (CLICK_BITS * n) & 3)) n++;
  return n;
}

void keep_click(int32_t* field, int32_t buttons, bool joins) {
  int32_t old = load(field), next;
  do {
    auto queue = static_cast<uint32_t>(old);
    int n = click_count(queue);
    if (joins && n > 0)
      queue |= static_cast<uint32_t>(buttons) << (CLICK_BITS * (n - 1));
    else if (n < CLICKS_KEPT)
      queue |= static_cast<uint32_t>(buttons) << (CLICK_BITS * n);
    next = static_cast<int32_t>(queue);
  } while (!__atomic_compare_exchange_n(field, &old, next, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE));
}

int32_t take_click(int32_t* field) {
  int32_t old = load(field), next;
  do next = static_cast<int32_t>(static_cast<uint32_t>(old) >> CLICK_BITS);
  while (!__atomic_compare_exchange_n(field, &old, next, false, __ATOMIC_ACQ_REL,
                                      __ATOMIC_ACQUIRE));
  return old & 3;
}

void look_changed() { __atomic_add_fetch(&pc_control()->mouse_generation, 1, __ATOMIC_SEQ_CST); }

// The whole screen in driver units: the graphics mode's pixels, or 640 x 200 on a text screen
// (8 units a column and a row, as drivers count them there).
void screen_ranges(int32_t* width, int32_t* height) {
  PcControl* c = pc_control();
  *width = c->gfx_width ? static_cast<int32_t>(c->gfx_width) : 640;
  *height = c->gfx_height ? static_cast<int32_t>(c->gfx_height) : 200;
}

void set_ranges_to_screen() {
  PcControl* c = pc_control();
  int32_t width, height;
  screen_ranges(&width, &height);
  store(&c->mouse_xmin, 0);
  store(&c->mouse_xmax, width - 1);
  store(&c->mouse_ymin, 0);
  store(&c->mouse_ymax, height - 1);
}
}  // namespace

uint16_t mouse_reset(uint16_t* buttons) {
  PcControl* c = pc_control();
  if (!load(&c->mouse_present)) return 0;
  set_ranges_to_screen();
  int32_t width, height;
  screen_ranges(&width, &height);
  store(&c->mouse_x, width / 2);
  store(&c->mouse_y, height / 2);
  store(&c->mouse_shown, -1);
  store(&c->mouse_latched, 0);
  mouse_set_graphics_cursor(0, 0, default_arrow);
  if (buttons) *buttons = MOUSE_BUTTON_COUNT;
  return MOUSE_INSTALLED;
}

void mouse_show() {
  PcControl* c = pc_control();
  if (load(&c->mouse_shown) < 0) store(&c->mouse_shown, load(&c->mouse_shown) + 1);
  look_changed();
}

void mouse_hide() {
  PcControl* c = pc_control();
  store(&c->mouse_shown, load(&c->mouse_shown) - 1);
  look_changed();
}

void mouse_get_state(int16_t* x, int16_t* y, uint16_t* buttons) {
  PcControl* c = pc_control();
  *x = static_cast<int16_t>(load(&c->mouse_x));
  *y = static_cast<int16_t>(load(&c->mouse_y));
  int32_t latched = take_click(&c->mouse_latched);
  *buttons = static_cast<uint16_t>((load(&c->mouse_buttons) | latched) & (MOUSE_LEFT | MOUSE_RIGHT));
  __atomic_add_fetch(&c->mouse_polls, 1, __ATOMIC_SEQ_CST);
}

void mouse_set_position(int16_t x, int16_t y) { mouse_move_to(x, y); }

namespace {
// Sets one axis's range (the ends in either order) and keeps the position inside it.
void set_range(int32_t* low, int32_t* high, int16_t minimum, int16_t maximum) {
  if (minimum > maximum) std::swap(minimum, maximum);
  store(low, minimum);
  store(high, maximum);
  clamp_position();
}
}  // namespace

void mouse_set_x_range(int16_t minimum, int16_t maximum) {
  PcControl* c = pc_control();
  set_range(&c->mouse_xmin, &c->mouse_xmax, minimum, maximum);
}

void mouse_set_y_range(int16_t minimum, int16_t maximum) {
  PcControl* c = pc_control();
  set_range(&c->mouse_ymin, &c->mouse_ymax, minimum, maximum);
}

void mouse_set_graphics_cursor(int16_t hot_x, int16_t hot_y, const uint16_t* masks) {
  PcControl* c = pc_control();
  for (int i = 0; i < 2 * MOUSE_MASK_WORDS; i++)
    __atomic_store_n(&c->mouse_masks[i], masks[i], __ATOMIC_RELEASE);
  store(&c->mouse_hot_x, hot_x);
  store(&c->mouse_hot_y, hot_y);
  look_changed();
}

void mouse_install(bool present) {
  PcControl* c = pc_control();
  store(&c->mouse_present, present ? 1 : 0);
  store(&c->mouse_shown, -1);
  set_ranges_to_screen();
  int32_t width, height;
  screen_ranges(&width, &height);
  store(&c->mouse_x, width / 2);
  store(&c->mouse_y, height / 2);
  store(&c->mouse_buttons, 0);
  store(&c->mouse_latched, 0);
}

bool mouse_present() { return load(&pc_control()->mouse_present) != 0; }

void mouse_move_to(int x, int y) {
  PcControl* c = pc_control();
  store(&c->mouse_x, clamp(x, load(&c->mouse_xmin), load(&c->mouse_xmax)));
  store(&c->mouse_y, clamp(y, load(&c->mouse_ymin), load(&c->mouse_ymax)));
}

void mouse_set_buttons(int buttons) {
  PcControl* c = pc_control();
  int32_t now = buttons & (MOUSE_LEFT | MOUSE_RIGHT);
  int32_t before = __atomic_exchange_n(&c->mouse_buttons, now, __ATOMIC_ACQ_REL);
  if (now & ~before) keep_click(&c->mouse_latched, now, before != 0);
}

bool mouse_cursor_shown() {
  PcControl* c = pc_control();
  return load(&c->mouse_present) && load(&c->mouse_shown) >= 0;
}
