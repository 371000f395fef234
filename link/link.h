// link.h - the link table and module start-up: attach, detach, the command words.
//
// The host editor hands a module the address of a table of 65 far pointers to its variables.
// Attach copies the value entries into the module's variables of the same names and keeps the
// pointer entries; detach writes the 21 written-back values through their pointers.  The
// current edit line is copied into `command_line` and split into `words`.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

constexpr int LINK_ENTRIES = 65;
constexpr int MAX_WORDS = 24;

// Entry numbers of the link table.
enum LinkEntry : int {
  ENTRY_EDIT_BUFFER = 0, ENTRY_LINE_LENGTH = 1, ENTRY_EDIT_LINES = 2, ENTRY_CURSOR_ROW = 3,
  ENTRY_FIRST_LINE = 4, ENTRY_FIELD_LINES = 5, ENTRY_WINDOW_ROWS = 6, ENTRY_CURSOR_COLUMN = 7,
  ENTRY_FIRST_COLUMN = 8, ENTRY_TEXT_COLUMNS = 9, ENTRY_WINDOW_COLUMNS = 10,
  ENTRY_DATA_PATH = 11, ENTRY_DOT_PATH = 12, ENTRY_DEFAULT_TEXT_FILE = 13,
  ENTRY_TUTORIAL_MODE = 14, ENTRY_TUTORIAL_FILE = 15, ENTRY_TUTORIAL_DELAY = 16,
  ENTRY_TUTORIAL_KEY_DISPLAY = 17, ENTRY_TUTORIAL_DISPLAY_FLAG = 18,
  ENTRY_TUTORIAL_POSITION = 19, ENTRY_SPECIAL_LINE_MAP = 20, ENTRY_SPECIAL_LINES_MAX = 21,
  ENTRY_SPECIAL_LINE_SLOTS = 23, ENTRY_SYSTEM_PARAMETERS = 25, ENTRY_HELP_REQUEST = 26,
  ENTRY_KEY_NAMES = 27, ENTRY_DISPLAY_TYPE = 37, ENTRY_SCREEN_MEMORY = 38,
  ENTRY_SHADE_TABLE = 40, ENTRY_CURRENT_SHADE = 43, ENTRY_MESSAGE_TOP_ROW = 44,
  ENTRY_BREAK_ON_SPACE = 45, ENTRY_SCRATCH_PATH = 49, ENTRY_SYSTEM_PATH = 54,
  ENTRY_DISPLAY_OFF = 56, ENTRY_ALARM_COUNT = 57, ENTRY_HEADER_NAME = 58,
  ENTRY_CURSOR_SHAPE = 59, ENTRY_DELAY_UNIT = 62, ENTRY_DELAY_CALIBRATION = 63,
};

// What an entry points to.
enum LinkKind : uint8_t { LINK_POINTER, LINK_VALUE16, LINK_VALUE32 };
// The kind of every entry, and whether detach writes it back.
extern const LinkKind link_kind[LINK_ENTRIES];
extern const bool link_written_back[LINK_ENTRIES];

// ---- The module's copies of the value entries ----
extern int16_t line_length, edit_lines, cursor_row, first_line, field_lines, window_rows;
extern int16_t cursor_column, first_column, text_columns, window_columns;
extern int16_t tutorial_mode, tutorial_delay, tutorial_key_display, tutorial_display_flag;
extern int32_t tutorial_position;
extern int16_t special_lines_max, special_line_slots;
extern int16_t display_type, current_shade, message_top_row, break_on_space, display_off;
extern int16_t alarm_count, delay_unit;
extern int32_t delay_calibration;

// ---- The pointer entries, kept as far pointers ----
extern far_ptr edit_buffer, data_path, dot_path, default_text_file, tutorial_file;
extern far_ptr special_line_map, system_parameters, help_request, key_names, screen_memory;
extern far_ptr shade_table, scratch_path, system_path, header_name, cursor_shape;

// Every entry's far pointer as attach found it, and the copy of every value entry (the
// entries no module uses are kept here only).
extern far_ptr link_pointer[LINK_ENTRIES];
extern int32_t link_copy[LINK_ENTRIES];

extern char blanks[256];  // 255 blanks and a terminating zero, filled by module_attach

// Reads an address text as the standard decimal long conversion does (blanks and tabs, an
// optional sign, digits; 32-bit wrap-around).  Returns false for a text that is not such a
// number (no digits, or anything but blanks after them).
bool parse_address_text(const char* text, far_ptr* address);
// Converts the address text and copies the table: pointer entries kept, value entries into
// the variables of their names.  A text that is no address of a table inside the image ends
// the module (status 2).
void link_read_table(const char* address_text);
// Converts the address text again and writes the 21 written-back entries.
void link_write_back(const char* address_text);
// Splits `text` in place at blanks and commas into at most `max_words` words.
int16_t split_words(char* text, char** word_list, int16_t max_words);
// Copies the zero-terminated host text at `p` into `out` (at most size - 1 characters and a
// zero); returns its length.
size_t far_text(far_ptr p, char* out, size_t size);
