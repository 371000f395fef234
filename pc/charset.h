// charset.h - the character set the displays show the screen's bytes in and the keyboard types
// in: code page 437 (the default), another single-byte set, or UTF-8.
//
// Screen memory stays one byte a cell.  A single-byte set shows each byte as one character; UTF-8
// shows a valid multi-byte sequence in consecutive cells as its one character, the row
// compacted (charset_layout_row).  One set at a time for the process (plain globals), chosen
// before the display starts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int CHARSET_ROW_MAX = 80;  // cells of a row the layout takes
constexpr int CHARSET_KEY_BYTES_MAX = 4;

// Makes the set called `name` (case does not matter; "utf8" and "latin1" are taken too) the
// one shown: 1, or -1 with the reason in `error` (an unknown name lists the known ones).
int charset_select(const std::string& name, std::string* error);
// The name of the set shown ("cp437" until one is selected).
const char* charset_name();
// True when the set shown is UTF-8.
bool charset_is_utf8();
// The known names, comma separated, for messages and the help text.
std::string charset_names();
// The console font (a file of /usr/share/consolefonts) with the glyphs of the single-byte set
// shown; empty for UTF-8.
std::string charset_font();
// The Unicode character that byte `c` stands for in the single-byte set shown (in UTF-8, code
// page 437's: the set of a byte that is no part of a sequence).  0 shows as a blank, and the
// PC's glyphs of the control codes 1 to 31 and 127 stand where the set has none.
char32_t charset_to_unicode(uint8_t c);
// Appends the UTF-8 form of Unicode character `u` to `out`.
void charset_append_utf8(std::string* out, char32_t u);
// Writes into `out` the bytes a typed Unicode character `u` gives in the set shown: one byte
// in a single-byte set, the character's UTF-8 sequence in UTF-8.  Returns their count, 0 when
// the set has no such character.
int charset_key_bytes(char32_t u, uint8_t out[CHARSET_KEY_BYTES_MAX]);
// The bytes (2 to 4) of the UTF-8 sequence that lead byte `lead` begins; 0 for any other byte.
int charset_utf8_length(uint8_t lead);
// The length (2 to 4) of the valid UTF-8 multi-byte sequence at `bytes` (at most `length` of
// them), with its character in `code` when not null; 0 when none starts there.
int charset_utf8_sequence(const uint8_t* bytes, size_t length, char32_t* code);

// A row as the set shows it: `count` characters drawn in consecutive columns, then blanks
// from column `width` to the row's end.
struct CharsetGlyph {
  char32_t code;  // the Unicode character drawn
  uint8_t cell;   // the first cell it stands for
  uint8_t cells;  // cells it stands for (1, or a sequence's 2 to 4)
  uint8_t column; // where it is drawn
  uint8_t width;  // columns it takes: 1, 2 for a wide character, 0 for a combining mark drawn
                  // over the character before it (at that one's column)
};
struct CharsetRow {
  int count = 0, width = 0;
  CharsetGlyph glyph[CHARSET_ROW_MAX];
  uint8_t column_of[CHARSET_ROW_MAX];  // the column each cell's character is drawn at
};
// Lays out `cells` bytes (up to CHARSET_ROW_MAX) found `stride` bytes apart (2 for screen
// memory, 1 for text) in the set shown.  The cells of a combining mark's sequence have the
// column of the character it is drawn over.
void charset_layout_row(const uint8_t* bytes, int cells, int stride, CharsetRow* row);
// The row as the set shows it, in UTF-8: the characters, then the blanks of the saved columns.
std::string charset_row_text(const uint8_t* bytes, int cells, int stride);
