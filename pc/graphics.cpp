// graphics.cpp - the graphics screen and the graphics library.  The mode's size, its pages,
// the active and visible page and the text colour are fields of the control block, so the
// display that shows the screen sees them.  Teletype text goes into the text grid, not into
// the frame buffer: the picture window draws the grid over the visible page and the
// headless dump prints it.  Known limits: one text grid for both pages; the library draws no
// lines or shapes (the programs draw nothing but text); only mode 3 can be set by a program,
// a graphics mode is entered by whoever starts the PC with a picture.
#include "pc/graphics.h"

#include <cstring>

#include "pc/image.h"
#include "pc/video.h"

namespace {
constexpr int TEXT_COLOUR_DEFAULT = 7;

bool in_graphics() { return pc_peek8(BDA_VIDEO_MODE) != VIDEO_MODE_TEXT; }

void screen_changed() { __atomic_add_fetch(&pc_control()->gfx_generation, 1, __ATOMIC_SEQ_CST); }

bool page_exists(int page) {
  PcControl* c = pc_control();
  return in_graphics() ? page >= 0 && page < static_cast<int>(c->gfx_pages) : page == 0;
}
}  // namespace

void graphics_get_config(GraphicsConfig* config) {
  PcControl* c = pc_control();
  bool graphics = in_graphics();
  config->x_pixels = graphics ? static_cast<int16_t>(c->gfx_width) : 0;
  config->y_pixels = graphics ? static_cast<int16_t>(c->gfx_height) : 0;
  config->text_columns = SCREEN_COLUMNS;
  config->text_rows = static_cast<int16_t>(c->screen_rows);
  config->colours = GRAPHICS_COLOURS;
  config->pages = graphics ? static_cast<int16_t>(c->gfx_pages) : 1;
  config->mode = pc_peek8(BDA_VIDEO_MODE);
}

int graphics_set_active_page(int page) {
  if (!page_exists(page)) return -1;
  PcControl* c = pc_control();
  int previous = c->gfx_active_page;
  __atomic_store_n(&c->gfx_active_page, page, __ATOMIC_RELEASE);
  return previous;
}

int graphics_set_visible_page(int page) {
  if (!page_exists(page)) return -1;
  PcControl* c = pc_control();
  int previous = c->gfx_visible_page;
  __atomic_store_n(&c->gfx_visible_page, page, __ATOMIC_RELEASE);
  pc_poke8(BDA_ACTIVE_PAGE, static_cast<uint8_t>(page));
  screen_changed();
  return previous;
}

int graphics_get_text_colour() { return pc_control()->text_colour; }

int graphics_set_text_colour(int colour) {
  PcControl* c = pc_control();
  int previous = c->text_colour;
  c->text_colour = colour & (GRAPHICS_COLOURS - 1);
  return previous;
}

int graphics_set_mode(int mode) {
  if (mode != VIDEO_MODE_TEXT) return -1;
  PcControl* c = pc_control();
  c->gfx_width = c->gfx_height = 0;
  c->gfx_pages = 1;
  c->gfx_active_page = c->gfx_visible_page = 0;
  memset(c->gfx_text, 0, sizeof c->gfx_text);
  memset(c->gfx_text_colour, 0, sizeof c->gfx_text_colour);
  uint8_t* screen = pc_mem(SCREEN_SEGMENT * 16u, SCREEN_COLUMNS * SCREEN_MAX_ROWS * 2);
  for (int i = 0; i < SCREEN_COLUMNS * SCREEN_MAX_ROWS; i++) {
    screen[2 * i] = ' ';
    screen[2 * i + 1] = TEXT_COLOUR_DEFAULT;
  }
  bios_set_cursor(0, 0);
  pc_poke8(BDA_ACTIVE_PAGE, 0);
  __atomic_store_n(pc_mem(BDA_VIDEO_MODE, 1), VIDEO_MODE_TEXT, __ATOMIC_RELEASE);
  screen_changed();
  return static_cast<int>(c->screen_rows);
}

void graphics_put_char(int row, int column, uint8_t c) {
  if (row < 0 || row >= SCREEN_MAX_ROWS || column < 0 || column >= SCREEN_COLUMNS) return;
  PcControl* control = pc_control();
  auto colour = static_cast<uint8_t>(control->text_colour & (GRAPHICS_COLOURS - 1));
  // The readout is rewritten many times a second; only a real change wakes the display.
  if (control->gfx_text[row][column] == c && control->gfx_text_colour[row][column] == colour)
    return;
  control->gfx_text[row][column] = c;
  control->gfx_text_colour[row][column] = colour;
  screen_changed();
}

void graphics_scroll_text() {
  PcControl* control = pc_control();
  memmove(control->gfx_text[0], control->gfx_text[1],
          sizeof control->gfx_text - sizeof control->gfx_text[0]);
  memset(control->gfx_text[SCREEN_MAX_ROWS - 1], 0, sizeof control->gfx_text[0]);
  memmove(control->gfx_text_colour[0], control->gfx_text_colour[1],
          sizeof control->gfx_text_colour - sizeof control->gfx_text_colour[0]);
  memset(control->gfx_text_colour[SCREEN_MAX_ROWS - 1], 0, sizeof control->gfx_text_colour[0]);
  screen_changed();
}

int graphics_pages_for(int width, int height) {
  uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  return pixels <= GRAPHICS_TWO_PAGE_PIXELS ? 2 : 1;
}

size_t graphics_image_size(int width, int height) {
  return PC_FRAME_BASE + static_cast<size_t>(graphics_pages_for(width, height)) *
                             static_cast<size_t>(width) * static_cast<size_t>(height) *
                             PC_FRAME_PIXEL_BYTES;
}

bool graphics_enter_mode(int width, int height) {
  if (width < 1 || height < 1 || width > GRAPHICS_MAX_SIDE || height > GRAPHICS_MAX_SIDE)
    return false;
  if (pc_size() < graphics_image_size(width, height)) return false;
  PcControl* c = pc_control();
  c->gfx_width = static_cast<uint32_t>(width);
  c->gfx_height = static_cast<uint32_t>(height);
  c->gfx_pages = static_cast<uint32_t>(graphics_pages_for(width, height));
  c->gfx_active_page = c->gfx_visible_page = 0;
  memset(c->gfx_text, 0, sizeof c->gfx_text);
  memset(c->gfx_text_colour, 0, sizeof c->gfx_text_colour);
  bios_set_cursor(0, 0);
  pc_poke8(BDA_ACTIVE_PAGE, 0);
  __atomic_store_n(pc_mem(BDA_VIDEO_MODE, 1), VIDEO_MODE_GRAPHICS, __ATOMIC_RELEASE);
  screen_changed();
  return true;
}

uint32_t graphics_page_address(int page) {
  PcControl* c = pc_control();
  return PC_FRAME_BASE + static_cast<uint32_t>(page) * c->gfx_width * c->gfx_height *
                             PC_FRAME_PIXEL_BYTES;
}
