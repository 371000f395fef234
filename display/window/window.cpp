// window.cpp - the picture window, the display of a graphics screen.  Once the host has made
// a virtual PC in real time with the picture as page 0 of a graphics mode of the picture's
// size and has started the program, this file shows the screen in an SDL2 window: the visible
// page, the text rows the BIOS teletype wrote (the control block's text grid, 8 x 16 cells in
// their colours on black), and the mouse cursor drawn from the driver's masks and hot spot
// (screen mask ANDed, cursor mask XORed, on every colour bit as on every plane).  Mouse
// motion, buttons and keys go to the mouse driver and the BIOS keyboard ring.  The window
// closes when the program sets text mode 3 or ends.  A close request (the close button, a
// window manager's delete, a signal SDL turns into a quit, the window destroyed from outside)
// ends the program as its own way out does: both buttons are pressed for it; a program that
// has not ended two seconds later (longer than pointpick's wait after a point) gets an Enter
// key, and one that still runs two seconds after that is ended with SIGTERM.  SDL's own messages (and those of the libraries below it) never
// reach the user: its log goes nowhere and standard error is closed while it starts.
//
// A click shorter than the program's poll is kept by the mouse driver until the program reads
// the buttons, so no click is lost.  The window's last pixel column and row stand for the edges
// of the driver's ranges, so that the program's range ends (which lie one beyond the last
// pixel) can be reached.  The text rows are drawn with the fonts of the character set shown
// (display/window/font), a UTF-8 row compacted as the terminal shows it.  Known limits: the
// screen is redrawn when the control block says it changed (and
// once a second besides), not on every frame-buffer store.
#include "display/window/window.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "display/window/font.h"
#include "display/window/x11.h"
#include "pc/charset.h"
#include "pc/graphics.h"
#include "pc/mouse.h"
#include "pc/pc.h"

namespace {
constexpr uint32_t REDRAW_EVERY_MS = 1000;
constexpr int EVENT_WAIT_MS = 10;
constexpr uint32_t ALL_BITS = 0x00FFFFFF;
constexpr uint32_t CLOSE_KEY_AFTER_MS = 2000;   // after a close request: an Enter key
constexpr uint32_t CLOSE_TERM_AFTER_MS = 4000;  // and then SIGTERM
constexpr uint8_t ENTER_ASCII = 13, ENTER_SCAN = 0x1C;

// The 16 text colours, as a colour adapter shows them.
const uint32_t palette[GRAPHICS_COLOURS] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

CharsetFonts fonts;  // the glyphs of the text rows, in the character set shown

// The (ASCII, scan) pair a PC keyboard gives for a key that makes no text, or false.
bool special_key(const SDL_Keysym& key, uint8_t* ascii, uint8_t* scan) {
  static const struct { SDL_Keycode code; uint8_t ascii, scan; } keys[] = {
      {SDLK_RETURN, 13, 0x1C}, {SDLK_KP_ENTER, 13, 0x1C}, {SDLK_BACKSPACE, 8, 0x0E},
      {SDLK_ESCAPE, 27, 0x01}, {SDLK_TAB, 9, 0x0F},        {SDLK_UP, 0, 0x48},
      {SDLK_DOWN, 0, 0x50},    {SDLK_LEFT, 0, 0x4B},       {SDLK_RIGHT, 0, 0x4D},
      {SDLK_HOME, 0, 0x47},    {SDLK_END, 0, 0x4F},        {SDLK_PAGEUP, 0, 0x49},
      {SDLK_PAGEDOWN, 0, 0x51}, {SDLK_INSERT, 0, 0x52},    {SDLK_DELETE, 0, 0x53},
  };
  for (const auto& k : keys)
    if (key.sym == k.code) {
      *ascii = k.ascii;
      *scan = k.scan;
      if (k.code == SDLK_TAB && (key.mod & KMOD_SHIFT)) *ascii = 0;  // Shift-Tab
      return true;
    }
  if (key.sym >= SDLK_F1 && key.sym <= SDLK_F10) {
    *ascii = 0;
    *scan = static_cast<uint8_t>(0x3B + (key.sym - SDLK_F1));
    return true;
  }
  if ((key.mod & KMOD_CTRL) && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    *ascii = static_cast<uint8_t>(key.sym - SDLK_a + 1);
    *scan = 0;
    return true;
  }
  return false;
}

// Types the characters of a piece of UTF-8 text.
void type_text(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    char32_t u = *p;
    int extra = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
    u = extra == 3 ? u & 0x07 : extra == 2 ? u & 0x0F : extra == 1 ? u & 0x1F : u;
    p++;
    for (int k = 0; k < extra && *p; k++, p++) u = u << 6 | (*p & 0x3F);
    uint8_t bytes[CHARSET_KEY_BYTES_MAX];
    int n = charset_key_bytes(u, bytes);
    for (int i = 0; i < n; i++) bios_key_push(bytes[i], 0);
  }
}

struct Screen {
  int width = 0, height = 0;
  int edge_x = 1, edge_y = 1;  // picture pixels under the window's last column and row
  std::vector<uint32_t> canvas;
};

// Draws the text grid over the canvas, each row laid out in the character set shown.
void draw_text(Screen* s) {
  PcControl* c = pc_control();
  int rows = s->height / GRAPHICS_CELL_HEIGHT;
  if (rows > SCREEN_MAX_ROWS) rows = SCREEN_MAX_ROWS;
  int columns = s->width / GRAPHICS_CELL_WIDTH;
  if (columns > SCREEN_COLUMNS) columns = SCREEN_COLUMNS;
  CharsetRow layout;
  for (int r = 0; r < rows; r++) {
    charset_layout_row(c->gfx_text[r], SCREEN_COLUMNS, 1, &layout);
    for (int g = 0; g < layout.count; g++) {
      const CharsetGlyph& glyph = layout.glyph[g];
      if (!c->gfx_text[r][glyph.cell]) continue;  // nothing written there
      uint32_t fg = palette[c->gfx_text_colour[r][glyph.cell] & (GRAPHICS_COLOURS - 1)];
      const ConsoleFont* font = nullptr;
      int index = -1;
      font_find(fonts, glyph.code, c->gfx_text[r][glyph.cell], &font, &index);
      // A combining mark (no width) sets its pixels over its character's cell.
      int pixels = std::min(std::max<int>(glyph.width, 1) * GRAPHICS_CELL_WIDTH,
                            (columns - glyph.column) * GRAPHICS_CELL_WIDTH);
      for (int y = 0; y < GRAPHICS_CELL_HEIGHT; y++) {
        int font_y = font ? y * font->height / GRAPHICS_CELL_HEIGHT : 0;
        uint32_t* out = &s->canvas[static_cast<size_t>(r * GRAPHICS_CELL_HEIGHT + y) * s->width +
                                   glyph.column * GRAPHICS_CELL_WIDTH];
        for (int x = 0; x < pixels; x++) {
          bool on = font && font_pixel_in(*font, index, std::max<int>(glyph.width, 1),
                                          x * font->width / GRAPHICS_CELL_WIDTH, font_y);
          if (on || glyph.width > 0) out[x] = on ? fg : 0;
        }
      }
    }
  }
}

// Draws the mouse cursor over the canvas: screen mask ANDed, cursor mask XORed.
void draw_cursor(Screen* s) {
  if (!mouse_cursor_shown()) return;
  PcControl* c = pc_control();
  int left = c->mouse_x - c->mouse_hot_x, top = c->mouse_y - c->mouse_hot_y;
  for (int row = 0; row < MOUSE_CURSOR_SIZE; row++) {
    int y = top + row;
    if (y < 0 || y >= s->height) continue;
    uint16_t screen_mask = c->mouse_masks[row], cursor_mask = c->mouse_masks[MOUSE_MASK_WORDS + row];
    for (int col = 0; col < MOUSE_CURSOR_SIZE; col++) {
      int x = left + col;
      if (x < 0 || x >= s->width) continue;
      uint32_t& p = s->canvas[static_cast<size_t>(y) * s->width + x];
      uint16_t bit = static_cast<uint16_t>(0x8000 >> col);
      p = (p & ((screen_mask & bit) ? ALL_BITS : 0)) ^ ((cursor_mask & bit) ? ALL_BITS : 0);
    }
  }
}

void redraw(Screen* s, SDL_Renderer* renderer, SDL_Texture* texture) {
  PcControl* c = pc_control();
  int page = c->gfx_visible_page;
  if (page < 0 || page >= static_cast<int>(c->gfx_pages)) page = 0;
  size_t bytes = s->canvas.size() * PC_FRAME_PIXEL_BYTES;
  memcpy(s->canvas.data(), pc_mem(graphics_page_address(page), bytes), bytes);
  draw_text(s);
  draw_cursor(s);
  SDL_UpdateTexture(texture, nullptr, s->canvas.data(), s->width * 4);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

// What the window last showed; a redraw is due when any of it changed.
struct Shown {
  uint32_t gfx = 0, mouse = 0;
  int32_t x = -1, y = -1, page = -1, shown = -2;
  bool operator==(const Shown&) const = default;
};

Shown current_look() {
  PcControl* c = pc_control();
  return {__atomic_load_n(&c->gfx_generation, __ATOMIC_ACQUIRE),
          __atomic_load_n(&c->mouse_generation, __ATOMIC_ACQUIRE), c->mouse_x, c->mouse_y,
          c->gfx_visible_page, c->mouse_shown};
}

// Driver position of picture pixel `pixel` on a side of `size` pixels, of which the window's
// last pixel shows the last `edge`: that window pixel stands for the range's end.
int driver_position(int pixel, int size, int edge) { return pixel >= size - edge ? INT16_MAX : pixel; }

// SDL's log goes nowhere: the window's failures come back as our own one-line reasons.
void drop_log(void*, int, SDL_LogPriority, const char*) {}

// Standard error pointed at /dev/null while SDL and the libraries it loads start, and back.
class QuietStderr {
 public:
  QuietStderr() {
    fflush(stderr);
    saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
  ~QuietStderr() {
    if (saved < 0) return;
    dup2(saved, 2);
    close(saved);
  }

 private:
  int saved = -1;
};

Screen screen;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
}  // namespace

int window_open(int width, int height, const std::string& title, std::string* error) {
  const char* no_display = "cannot open a window: there is no display (DISPLAY or WAYLAND_DISPLAY is not set)";
  auto set = [](const char* name) { return getenv(name) && *getenv(name); };
  if (!set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    *error = no_display;
    return -1;
  }
  SDL_LogSetOutputFunction(drop_log, nullptr);
  QuietStderr quiet;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    return -1;
  }
  // Without a display SDL falls back to a driver that shows nothing: a window nobody can see
  // or click into would wait for ever.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy") || !strcmp(driver, "evdev")) &&
      !(asked && !strcmp(asked, driver))) {
    SDL_Quit();
    *error = no_display;
    return -1;
  }
  Screen& s = screen;
  s = Screen();
  s.width = width;
  s.height = height;
  s.canvas.assign(static_cast<size_t>(s.width) * static_cast<size_t>(s.height), 0);
  // A picture larger than the display is shown scaled down to fit it, or its edges could
  // not be reached with the mouse; the renderer's logical size keeps events in picture pixels.
  int window_width = s.width, window_height = s.height;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
      (s.width > usable.w || s.height > usable.h)) {
    double scale = std::min(static_cast<double>(usable.w) / s.width,
                            static_cast<double>(usable.h) / s.height);
    window_width = std::max(1, static_cast<int>(s.width * scale));
    window_height = std::max(1, static_cast<int>(s.height * scale));
    s.edge_x = (s.width + window_width - 1) / window_width;
    s.edge_y = (s.height + window_height - 1) / window_height;
  }
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                            window_width, window_height, SDL_WINDOW_RESIZABLE);
  renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, s.width, s.height)
                     : nullptr;
  if (!texture) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    window_close();
    return -1;
  }
  std::string why;
  if (font_load_for_charset(&fonts, &why) < 0) {
    *error = "cannot open a window: " + why;
    window_close();
    return -1;
  }
  x11_watch(window);
  SDL_RenderSetLogicalSize(renderer, s.width, s.height);  // mouse events come in picture pixels
  SDL_ShowCursor(SDL_DISABLE);  // the driver's cursor is the only one
  SDL_StartTextInput();
  return 1;
}

int window_show(pid_t child, int* status, int* wait_status) {
  Screen& s = screen;
  int buttons = 0;
  Shown last;
  uint32_t drawn_at = 0;
  bool closing = false, key_sent = false, term_sent = false;
  uint32_t closed_at = 0;
  // A close request: the program is ended as its own way out ends it (both buttons).
  auto close_request = [&] {
    if (closing) return;
    closing = true;
    closed_at = SDL_GetTicks();
    if (!x11_window_lost()) SDL_HideWindow(window);
    mouse_set_buttons(MOUSE_LEFT | MOUSE_RIGHT);
  };
  for (;;) {
    if (pc_program_ended(child, status, wait_status)) return 1;
    if (pc_peek8(BDA_VIDEO_MODE) == VIDEO_MODE_TEXT) return 0;  // the program left the picture
    if (closing && !key_sent && SDL_GetTicks() - closed_at >= CLOSE_KEY_AFTER_MS) {
      bios_key_push(ENTER_ASCII, ENTER_SCAN);  // a program waiting for a key gets one
      key_sent = true;
    }
    if (closing && !term_sent && SDL_GetTicks() - closed_at >= CLOSE_TERM_AFTER_MS) {
      kill(child, SIGTERM);
      term_sent = true;
    }
    SDL_Event e;
    bool expose = false;
    if (SDL_WaitEventTimeout(&e, EVENT_WAIT_MS)) {
      do {
        if (x11_destroyed(e)) close_request();
        if (closing) continue;  // the window takes nothing more
        switch (e.type) {
          case SDL_QUIT:
            close_request();
            break;
          case SDL_MOUSEMOTION:
            mouse_move_to(driver_position(e.motion.x, s.width, s.edge_x),
                          driver_position(e.motion.y, s.height, s.edge_y));
            break;
          case SDL_MOUSEBUTTONDOWN:
          case SDL_MOUSEBUTTONUP: {
            int bit = e.button.button == SDL_BUTTON_LEFT    ? MOUSE_LEFT
                      : e.button.button == SDL_BUTTON_RIGHT ? MOUSE_RIGHT
                                                            : 0;
            mouse_move_to(driver_position(e.button.x, s.width, s.edge_x),
                          driver_position(e.button.y, s.height, s.edge_y));
            buttons = e.type == SDL_MOUSEBUTTONDOWN ? buttons | bit : buttons & ~bit;
            mouse_set_buttons(buttons);
            break;
          }
          case SDL_TEXTINPUT:
            type_text(e.text.text);
            break;
          case SDL_KEYDOWN: {
            uint8_t ascii, scan;
            if (special_key(e.key.keysym, &ascii, &scan)) bios_key_push(ascii, scan);
            break;
          }
          case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_request();
            expose = true;
            break;
          default:
            break;
        }
      } while (SDL_PollEvent(&e));
    }
    if (x11_window_lost()) close_request();
    if (closing) continue;
    Shown look = current_look();
    if (expose || !(look == last) || SDL_GetTicks() - drawn_at >= REDRAW_EVERY_MS) {
      redraw(&s, renderer, texture);
      last = look;
      drawn_at = SDL_GetTicks();
    }
  }
}

void window_close() {
  // A window destroyed from outside is left as it is: SDL would send requests for it while it
  // closes, and take their errors with Xlib's handler again, which ends the process.  The
  // server frees what is left when the process ends.
  bool lost = x11_window_lost();
  x11_sync();  // errors of requests sent so far come to the watcher's handler
  if (!lost) {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
  }
  x11_forget();
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  if (!lost) {
    QuietStderr quiet;
    SDL_Quit();
  }
}
