// render.h - the text screen of the virtual PC turned into the bytes of one terminal frame.
//
// A shadow copy holds what the terminal shows; a frame carries only the cells that differ
// from it, with as few cursor moves and colour changes as it can, then puts the terminal's
// cursor where the BIOS cursor stands.  Characters are those of the set pc/charset shows (code
// page 437 unless another was selected; UTF-8 rows compacted), sent as UTF-8; an
// attribute's low nibble is the foreground and its high nibble the background, both CGA
// colours; bit 7 is taken as the bright background bit (no blinking), so all 16 background
// colours can be shown.
#pragma once
#include <cstdint>
#include <string>

// Forgets what the terminal shows: the next frame clears it and sends every cell.
void render_invalidate();
// Appends to `out` the bytes that bring the terminal from the shadow copy to `cells` (`rows`
// rows of 80 two-byte cells, character then attribute) with the cursor at BIOS position
// `cursor_position` (row in the high byte, column in the low, from 0) and BIOS shape
// `cursor_shape` (start line in the high byte, end line in the low).  Appends nothing when
// nothing changed.
void render_frame(const uint8_t* cells, int rows, uint16_t cursor_position,
                  uint16_t cursor_shape, std::string* out);
// render_frame for the screen of the mapped virtual PC (in a graphics mode, the text drawn on
// the graphics screen).
void render_pc_frame(std::string* out);
// Appends a frame that clears the terminal of `term_rows` x `term_columns` and says why the
// PC screen of `need_rows` rows is not shown: a terminal below 80 x 24, or one too small for
// the screen a running program keeps; then `note` (PC characters, say the PC's message line)
// after a blank row, when not empty.  Every piece is wrapped at the terminal's width.  The
// next render_frame redraws everything.
void render_too_small(int term_rows, int term_columns, int need_rows, std::string* out,
                      const std::string& note = "");
// The last row of the mapped PC's text screen (its message line) as PC characters, trailing
// blanks cut; empty in a graphics mode.
std::string render_pc_last_row();
// True when BIOS cursor shape `shape` shows a cursor (start line below 16, bit 5 clear).
bool render_cursor_visible(uint16_t shape);
// The SGR parameters ("3f;4b" or "9f;10b") of attribute byte `attribute`.
std::string render_colours(uint8_t attribute);
// The bytes that give the terminal its default colours, cursor and shape back.
const char* render_reset_sequence();
