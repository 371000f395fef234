// pointpick.cpp - the point digitizer: picks points off a picture on the graphics screen.
//
// A cross-hair mouse cursor follows the mouse; its position runs as "x=... y=..." in the top
// text row, with y counted from the bottom of the screen.  The right button takes a point and
// goes on (one point about every 1.3 seconds while it is held), the left button takes a last
// point and ends, both buttons end and return the screen to text mode.  The points go into a
// point file, one numbered line each; a run begun with the right button gets a header line.
//
// It keeps the point file (opened at the first point and kept open), the point counter, the
// selected cursor shape and the page shown.  It uses the virtual PC's mouse driver, the BIOS
// cursor and tick count, the console and the graphics library, nothing of the link layer.
// Every poll that finds nothing to do, and every step of the wait after a point, yields
// through the platform's idle step, so a resting program costs next to no processor.
// Known limits: the screen must already be in a graphics mode with the picture on it; on a
// text screen the program says so and ends.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "pc/graphics.h"
#include "pc/mouse.h"
#include "pc/pc.h"

namespace {
constexpr const char* DEFAULT_POINT_FILE = "piste.tmp";
constexpr const char* HEADER_LINE = "   No    x    y \n";
constexpr const char* POINT_LINE = "   %d    %d  %d \n";
constexpr const char* READOUT = "x=%3d y=%3d";
constexpr const char* OPEN_ERROR = "tiedostoa -- %s -- ei voi avata";
constexpr int READOUT_ROW = 0, READOUT_COLUMN = 1;
// Ticks to wait after a point taken with the right button: 1.35 seconds of ticks, cut.
constexpr int POINT_WAIT_TICKS = static_cast<int>(TICKS_PER_SECOND * 1.35);
constexpr uint16_t BUTTONS_LEFT = 1, BUTTONS_RIGHT = 2, BUTTONS_BOTH = 3;
constexpr int KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_TAB_SCAN = 15;
constexpr int SHAPE_CROSS = 1, SHAPE_TRIANGLES = 2;
constexpr int EXIT_DONE = 0, EXIT_TROUBLE = 1;

// The two cursor shapes: 16 screen-mask words (ANDed), then 16 cursor-mask words (XORed).
const uint16_t cursor_masks[2][2 * MOUSE_MASK_WORDS] = {
    {0xFF7F, 0xFE3F, 0xFE3F, 0xFE3F, 0xFE3F, 0xFF7F, 0xC3E1, 0x81C0,
     0xC3E1, 0xFF7F, 0xFE3F, 0xFE3F, 0xFE3F, 0xFE3F, 0xFF7F, 0xFFFF,
     0x0000, 0x0080, 0x0080, 0x0080, 0x0080, 0x0000, 0x0000, 0x3C1E,
     0x0000, 0x0000, 0x0080, 0x0080, 0x0080, 0x0080, 0x0000, 0x0000},
    {0xFFFF, 0xF007, 0xF007, 0xF80F, 0x9C1C, 0x8E38, 0x8770, 0x83E0,
     0x81C0, 0x83E0, 0x8770, 0x8E38, 0x9C1C, 0xF80F, 0xF007, 0xF007,
     0x0000, 0x0000, 0x07F0, 0x03E0, 0x01C0, 0x2082, 0x3006, 0x380E,
     0x3C1E, 0x380E, 0x3006, 0x2082, 0x01C0, 0x03E0, 0x07F0, 0x0000}};
const int16_t cursor_hot_spot[2][2] = {{8, 7}, {8, 8}};

const char* point_file_name = DEFAULT_POINT_FILE;
FILE* point_file = nullptr;
int file_open = 0;
uint16_t point_count = 0;
int mouse_ready = 0;
int cursor_shape = SHAPE_CROSS;
int shown_page = 0;
int start_text_colour = 0;
int16_t screen_width = 0, screen_height = 0;
int16_t mouse_x = 0, mouse_y = 0;  // the driver's position, read once each pass
uint16_t mouse_buttons = 0;
}  // namespace

// Gives the mouse driver the selected cursor shape.
void define_cursor() {
  int s = cursor_shape - 1;
  mouse_set_graphics_cursor(cursor_hot_spot[s][0], cursor_hot_spot[s][1], cursor_masks[s]);
}

// The program's y of driver position y: counted from the bottom edge.
int program_y(int16_t driver_y) { return screen_height - driver_y; }

// Writes the readout at the top text row.
void write_readout() {
  bios_set_cursor(READOUT_ROW, READOUT_COLUMN);
  dos_printf(READOUT, mouse_x, program_y(mouse_y));
}

// Ends the program as every ending but the one by both buttons does: the cursor hidden and
// the driver reset, the point file closed, the screen left in its graphics mode.
[[noreturn]] void common_exit(int status) {
  if (mouse_ready) {
    mouse_hide();
    mouse_reset(nullptr);
  }
  if (file_open) fclose(point_file);
  exit(status);
}

// Shows `message` (a format with the point file's name) at the top text row, waits for one
// key and ends.
[[noreturn]] void file_error(const char* message, int status) {
  bios_set_cursor(READOUT_ROW, READOUT_COLUMN);
  dos_printf(message, point_file_name);
  dos_read_char();
  common_exit(status);
}

// Creates the point file (emptied when it exists); on failure tells the user and ends.
void create_point_file() {
  point_file = fopen(point_file_name, "w");
  if (!point_file) file_error(OPEN_ERROR, EXIT_DONE);
}

// Writes `text` into the point file and hands it to the system at once, so that no point is
// lost whatever ends the program; a failed write is told and ends the program.
void write_point_file(const char* format, int number, int x, int y) {
  if (fprintf(point_file, format, number, x, y) < 0 || fflush(point_file) != 0)
    file_error("pointpick: cannot write the point file %s", EXIT_TROUBLE);
}

// Raises the point counter and writes the point at the mouse's position.
void write_point() {
  point_count++;
  write_point_file(POINT_LINE, point_count, mouse_x, program_y(mouse_y));
}

// Waits until the BIOS tick count has changed `count` times.
void wait_ticks(int count) {
  uint16_t last = static_cast<uint16_t>(pc_ticks());
  int changes = 0;
  while (changes < count) {
    pc_idle(IDLE_TIME);
    uint16_t now = pc_peek16(BDA_TICK_COUNT);
    if (now != last) {
      changes++;
      last = now;
    }
  }
}

// Makes `page` the page drawn on and shown, with the cursor redrawn on it; a page the mode
// lacks is refused by the library and the screen stays as it was.
void switch_page(int page) {
  mouse_hide();
  if (graphics_set_active_page(page) >= 0 && graphics_set_visible_page(page) >= 0)
    shown_page = page;
  define_cursor();
  mouse_show();
}

// Reads a whole decimal number from `text` into *value; -1 when it is not one.
int read_number(const char* text, int16_t* value) {
  char* end = nullptr;
  errno = 0;
  long n = strtol(text, &end, 10);
  if (end == text || *end || errno == ERANGE || n < INT16_MIN || n > INT16_MAX) return -1;
  *value = static_cast<int16_t>(n);
  return 1;
}

// Acts on one key; returns -1 when the key ends the program.
int act_on_key(int key) {
  switch (key) {
    case 'q':
    case 'Q':
      cursor_shape = SHAPE_CROSS;
      break;
    case 'w':
    case 'W':
      cursor_shape = SHAPE_TRIANGLES;
      break;
    case '1':
      switch_page(0);
      break;
    case '2':
      switch_page(1);
      break;
    case KEY_ENTER:
    case KEY_TAB_SCAN:
    case 'y':
    case 'Y':
    case 'n':
    case 'N':
    case '.':
    case KEY_BACKSPACE:
      return -1;
    default:
      break;
  }
  define_cursor();
  return 1;
}

int main(int argc, char** argv) {
  pc_require("pointpick");
  start_text_colour = graphics_get_text_colour();
  if (argc > 1) point_file_name = argv[1];
  cursor_shape = SHAPE_CROSS;
  int have_start = argc > 3;
  int16_t start_x = 0, start_y = 0;
  if (have_start && (read_number(argv[2], &start_x) < 0 || read_number(argv[3], &start_y) < 0)) {
    dos_printf("pointpick: the starting position must be two whole numbers, not %s %s\r\n",
               argv[2], argv[3]);
    common_exit(EXIT_TROUBLE);
  }

  if (mouse_reset(nullptr) != MOUSE_INSTALLED) {
    dos_read_char();
    common_exit(EXIT_DONE);
  }
  mouse_ready = 1;
  GraphicsConfig config;
  graphics_get_config(&config);
  screen_width = config.x_pixels;
  screen_height = config.y_pixels;
  if (screen_width <= 0 || screen_height <= 0) {
    dos_printf("pointpick: the screen is in a text mode; it needs a picture on a graphics "
               "screen\r\n");
    common_exit(EXIT_TROUBLE);
  }
  graphics_set_active_page(0);
  graphics_set_visible_page(0);
  shown_page = 0;
  if (!have_start) {
    start_x = static_cast<int16_t>(screen_width / 2);
    start_y = static_cast<int16_t>(screen_height / 2);
  }

  mouse_set_y_range(0, screen_height);
  mouse_set_x_range(0, screen_width);
  define_cursor();
  mouse_show();
  mouse_set_position(start_x, static_cast<int16_t>(screen_height - start_y));

  for (;;) {
    mouse_get_state(&mouse_x, &mouse_y, &mouse_buttons);
    write_readout();
    int busy = 0;
    if (dos_input_status()) {
      busy = 1;
      if (act_on_key(dos_read_char()) < 0) common_exit(EXIT_DONE);
    }
    if (mouse_buttons == BUTTONS_LEFT) {
      if (!file_open) {
        create_point_file();
        file_open = 1;
        write_readout();
      }
      write_point();
      common_exit(EXIT_DONE);
    }
    if (mouse_buttons == BUTTONS_RIGHT) {
      if (!file_open) {
        create_point_file();
        if (fputs(HEADER_LINE, point_file) < 0)
          file_error("pointpick: cannot write the point file %s", EXIT_TROUBLE);
        file_open = 1;
      }
      write_point();
      wait_ticks(POINT_WAIT_TICKS);
      busy = 1;
    }
    if (mouse_buttons == BUTTONS_BOTH) break;
    if (!busy) pc_idle(IDLE_INPUT);
  }

  mouse_hide();
  mouse_reset(nullptr);
  graphics_set_text_colour(start_text_colour);
  graphics_set_mode(VIDEO_MODE_TEXT);
  return EXIT_DONE;
}
