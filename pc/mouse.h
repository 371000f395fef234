// mouse.h - the mouse driver of the virtual PC (interrupt 33h) and its hardware side.
//
// The driver's state lives in the control block, so the program (which calls the driver)
// and the display (which moves the mouse and presses its buttons) share it.  Coordinates
// are the driver's: in the graphics modes of this PC one unit is one pixel.
#pragma once
#include <cstdint>

constexpr uint16_t MOUSE_INSTALLED = 0xFFFF;    // function 0's AX when a driver answers
constexpr uint16_t MOUSE_BUTTON_COUNT = 2;      // function 0's BX
constexpr int MOUSE_LEFT = 1, MOUSE_RIGHT = 2;  // bits of the button state
constexpr int MOUSE_MASK_WORDS = 16;            // words in each of the two cursor masks
constexpr int MOUSE_CURSOR_SIZE = 16;           // the graphics cursor is 16 x 16 pixels

// ---- The driver, as a program calls it ----
// Function 0: resets the driver and tells whether one is installed.  Returns MOUSE_INSTALLED
// (with the button count in *buttons when not null), or 0 when there is no driver.  A reset
// hides the cursor (show counter -1), puts it in the screen's centre, sets the ranges to the
// whole screen and the default arrow cursor with hot spot 0, 0.
uint16_t mouse_reset(uint16_t* buttons);
// Function 1: raises the show counter (never above 0); the cursor shows at 0.
void mouse_show();
// Function 2: lowers the show counter; the cursor is hidden below 0.
void mouse_hide();
// Function 3: the position (CX, DX) and the button state (BX: bit 0 left, bit 1 right); a
// button pressed since the last call counts as down this once, even if released since;
// separate clicks since then are reported one a call, in the order they came.
void mouse_get_state(int16_t* x, int16_t* y, uint16_t* buttons);
// Function 4: moves the cursor to x, y, clamped to the ranges.
void mouse_set_position(int16_t x, int16_t y);
// Function 7: horizontal range minimum .. maximum (swapped when given the wrong way round);
// the position is clamped into it.
void mouse_set_x_range(int16_t minimum, int16_t maximum);
// Function 8: the same for the vertical range.
void mouse_set_y_range(int16_t minimum, int16_t maximum);
// Function 9: the graphics cursor: hot spot (BX, CX) and 32 mask words (ES:DX), the 16
// screen-mask words (ANDed) then the 16 cursor-mask words (XORed), top row first, most
// significant bit leftmost.  Here the masks come as a pointer into the program's memory.
void mouse_set_graphics_cursor(int16_t hot_x, int16_t hot_y, const uint16_t* masks);

// ---- The hardware side, for displays and the runner ----
// Installs a driver (present) or none; the ranges become the current screen.
void mouse_install(bool present);
// True when a driver is installed.
bool mouse_present();
// The mouse moved to driver position x, y (clamped to the ranges).
void mouse_move_to(int x, int y);
// The buttons are now `buttons` (bit 0 left, bit 1 right).
void mouse_set_buttons(int buttons);
// True when the cursor is shown (show counter 0).
bool mouse_cursor_shown();
