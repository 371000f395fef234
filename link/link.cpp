// link.cpp - the host editor's link table: its entries copied in and written back, the
// address text, the splitting of a text into words.
//
// The table is read entry by entry through the virtual PC's bounds-checked memory, so a bad
// pointer ends the module with a message instead of a stray write.  Unused value entries are
// copied too and, where the table says so, written back unchanged.
#include "link/link.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// These widths must match link_kind: link_read_table and link_write_back cast the untyped address
// from value_variable to int16_t or int32_t by the entry's kind alone. Widening a variable here
// without changing its kind would leave half of it unset.
int16_t line_length, edit_lines, cursor_row, first_line, field_lines, window_rows;
int16_t cursor_column, first_column, text_columns, window_columns;
int16_t tutorial_mode, tutorial_delay, tutorial_key_display, tutorial_display_flag;
int32_t tutorial_position;
char blanks[256];
int16_t special_lines_max, special_line_slots;
int16_t display_type, current_shade, message_top_row, break_on_space, display_off;
int16_t alarm_count, delay_unit;
int32_t delay_calibration;

far_ptr edit_buffer, data_path, dot_path, default_text_file, tutorial_file;
far_ptr special_line_map, system_parameters, help_request, key_names, screen_memory;
far_ptr shade_table, scratch_path, system_path, header_name, cursor_shape;

// Both arrays are indexed by entry number. A pointer entry leaves its link_copy element at zero,
// since only value entries are fetched through their pointers.
far_ptr link_pointer[LINK_ENTRIES];
int32_t link_copy[LINK_ENTRIES];

namespace {
constexpr LinkKind P = LINK_POINTER, V = LINK_VALUE16, W = LINK_VALUE32;
}  // namespace

// The position in the list is the entry number, so an insertion shifts everything after it. The
// two W entries are 19 and 63, the tutorial position and the delay calibration.
const LinkKind link_kind[LINK_ENTRIES] = {
    P, V, V, V, V, V, V, V, V, V,  // 0-9
    V, P, P, P, V, P, V, V, V, W,  // 10-19
    P, V, V, V, V, P, P, P, P, P,  // 20-29
    P, V, V, P, V, V, V, V, P, P,  // 30-39
    P, P, P, V, V, V, V, V, V, P,  // 40-49
    P, P, V, P, P, V, V, V, P, P,  // 50-59
    V, P, V, W, V,                 // 60-64
};

// Only value entries may be true here, because link_write_back stores 16 or 32 bits through the
// pointer. A module's change to a variable whose flag is false, such as edit_lines, is not carried
// back by that function.
const bool link_written_back[LINK_ENTRIES] = {
    false, false, false, true,  true,  true,  true,  true,  true,  true,   // 0-9
    true,  false, false, false, true,  false, true,  true,  true,  true,   // 10-19
    false, false, true,  false, true,  false, false, false, false, false,  // 20-29
    false, false, false, false, false, false, false, false, false, false,  // 30-39
    false, false, false, false, false, false, false, true,  true,  false,  // 40-49
    false, false, false, false, false, false, false, true,  false, false,  // 50-59
    true,  false, true,  true,  false,                                     // 60-64
};

namespace {
// The module variable that holds the copy of a value entry, or null for the unused ones.
void* value_variable(int entry) {
  // A new case needs a variable of the width that link_kind gives for the entry. Entries that fall
  // to the default live in link_copy alone.
  switch (entry) {
    case ENTRY_LINE_LENGTH: return &line_length;
    case ENTRY_EDIT_LINES: return &edit_lines;
    case ENTRY_CURSOR_ROW: return &cursor_row;
    case ENTRY_FIRST_LINE: return &first_line;
    case ENTRY_FIELD_LINES: return &field_lines;
    case ENTRY_WINDOW_ROWS: return &window_rows;
    case ENTRY_CURSOR_COLUMN: return &cursor_column;
    case ENTRY_FIRST_COLUMN: return &first_column;
    case ENTRY_TEXT_COLUMNS: return &text_columns;
    case ENTRY_WINDOW_COLUMNS: return &window_columns;
    case ENTRY_TUTORIAL_MODE: return &tutorial_mode;
    case ENTRY_TUTORIAL_DELAY: return &tutorial_delay;
    case ENTRY_TUTORIAL_KEY_DISPLAY: return &tutorial_key_display;
    case ENTRY_TUTORIAL_DISPLAY_FLAG: return &tutorial_display_flag;
    case ENTRY_TUTORIAL_POSITION: return &tutorial_position;
    case ENTRY_SPECIAL_LINES_MAX: return &special_lines_max;
    case ENTRY_SPECIAL_LINE_SLOTS: return &special_line_slots;
    case ENTRY_DISPLAY_TYPE: return &display_type;
    case ENTRY_CURRENT_SHADE: return &current_shade;
    case ENTRY_MESSAGE_TOP_ROW: return &message_top_row;
    case ENTRY_BREAK_ON_SPACE: return &break_on_space;
    case ENTRY_DISPLAY_OFF: return &display_off;
    case ENTRY_ALARM_COUNT: return &alarm_count;
    case ENTRY_DELAY_UNIT: return &delay_unit;
    case ENTRY_DELAY_CALIBRATION: return &delay_calibration;
    default: return nullptr;
  }
}

// Null means that the entry has no named variable; its far pointer can still be found in
// link_pointer.
far_ptr* pointer_variable(int entry) {
  switch (entry) {
    case ENTRY_EDIT_BUFFER: return &edit_buffer;
    case ENTRY_DATA_PATH: return &data_path;
    case ENTRY_DOT_PATH: return &dot_path;
    case ENTRY_DEFAULT_TEXT_FILE: return &default_text_file;
    case ENTRY_TUTORIAL_FILE: return &tutorial_file;
    case ENTRY_SPECIAL_LINE_MAP: return &special_line_map;
    case ENTRY_SYSTEM_PARAMETERS: return &system_parameters;
    case ENTRY_HELP_REQUEST: return &help_request;
    case ENTRY_KEY_NAMES: return &key_names;
    case ENTRY_SCREEN_MEMORY: return &screen_memory;
    case ENTRY_SHADE_TABLE: return &shade_table;
    case ENTRY_SCRATCH_PATH: return &scratch_path;
    case ENTRY_SYSTEM_PATH: return &system_path;
    case ENTRY_HEADER_NAME: return &header_name;
    case ENTRY_CURSOR_SHAPE: return &cursor_shape;
    default: return nullptr;
  }
}

// The table's address from the text, or the end of the module when it is none.
far_ptr table_address(const char* address_text) {
  far_ptr address = 0;
  // The parse must come first, as it sets the address tested next. The sum is made in 64 bits so
  // that it cannot wrap round and pass. The table takes 65 * 4 = 260 bytes, and one that ends
  // exactly at PC_REAL_SIZE is accepted.
  if (!address_text || !parse_address_text(address_text, &address) ||
      static_cast<uint64_t>(far_linear(address)) + LINK_ENTRIES * 4 > PC_REAL_SIZE) {
    fprintf(stderr, "module: \"%s\" is not the address of a link table\n",
            address_text ? address_text : "");
    exit(2);
  }
  return address;
}
}  // namespace

// On failure `address` is left untouched. The unsigned arithmetic gives the wrap-around:
// "4294967297" yields 1, and "-1" yields 0xFFFFFFFF.
bool parse_address_text(const char* text, far_ptr* address) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') p++;
  bool negative = false;
  // Either sign is consumed, but only a minus sets the flag. A second sign then fails the digit
  // test below.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
  while (*p == ' ' || *p == '\t' || *p == '\n') p++;
  if (*p) return false;
  *address = negative ? 0u - value : value;
  return true;
}

void link_read_table(const char* address_text) {
  pc_require("module");
  far_ptr table = table_address(address_text);
  for (int entry = 0; entry < LINK_ENTRIES; entry++) {
    // Each table slot is four bytes wide, so entry 19 is read at offset 76.
    far_ptr p = pc_peek32(far_linear(far_add(table, static_cast<uint32_t>(entry) * 4)));
    link_pointer[entry] = p;
    if (link_kind[entry] == LINK_POINTER) {
      if (far_ptr* variable = pointer_variable(entry)) *variable = p;
      // A pointer entry's target is not read here; the module follows the pointer itself when it
      // needs the data.
      continue;
    }
    void* variable = value_variable(entry);
    if (link_kind[entry] == LINK_VALUE32) {
      auto value = static_cast<int32_t>(pc_peek32(far_linear(p)));
      link_copy[entry] = value;
      if (variable) *static_cast<int32_t*>(variable) = value;
    } else {
      // The cast keeps the sign when the value is widened into link_copy: a host word of 0xFFFF
      // becomes -1 there.
      auto value = static_cast<int16_t>(pc_peek16(far_linear(p)));
      link_copy[entry] = value;
      if (variable) *static_cast<int16_t*>(variable) = value;
    }
  }
}

// Needs an earlier link_read_table, or the zeros of the unfilled variables would go out to the
// host. The target pointers are read from the table again, not taken from link_pointer.
void link_write_back(const char* address_text) {
  far_ptr table = table_address(address_text);
  for (int entry = 0; entry < LINK_ENTRIES; entry++) {
    if (!link_written_back[entry]) continue;
    far_ptr p = pc_peek32(far_linear(far_add(table, static_cast<uint32_t>(entry) * 4)));
    void* variable = value_variable(entry);
    if (link_kind[entry] == LINK_VALUE32) {
      // The variable wins because the module may have changed it since attach, while link_copy
      // still holds the value read then. Entries without a variable get that old value back.
      int32_t value = variable ? *static_cast<int32_t*>(variable) : link_copy[entry];
      pc_poke32(far_linear(p), static_cast<uint32_t>(value));
    } else {
      int16_t value = variable ? *static_cast<int16_t*>(variable)
                               : static_cast<int16_t>(link_copy[entry]);
      pc_poke16(far_linear(p), static_cast<uint16_t>(value));
    }
  }
}

// The words are pointers into `text`, so it must outlive `word_list`. "copy a,,b" gives "copy",
// "a" and "b": a run of separators makes no empty word.
int16_t split_words(char* text, char** word_list, int16_t max_words) {
  size_t length = strlen(text);
  int16_t count = 0;
  bool inside = false;
  for (size_t i = 0; i < length; i++) {
    bool separator = text[i] == ' ' || text[i] == ',';
    if (!separator && !inside) {
      // Reached with a limit of 0, where it returns before anything is stored in `word_list`.
      if (count >= max_words) return max_words;
      word_list[count] = text + i;
      inside = true;
    } else if (separator && inside) {
      // Only the first separator after a word is overwritten, which ends that word in place.
      text[i] = 0;
      inside = false;
      // A word is counted when it closes. With a limit of 2, "a b c" stops at the blank after "b"
      // and leaves "c" unsplit.
      if (++count == max_words) return max_words;
    }
  }
  // A word that runs to the end of the text is still open here; the text's own zero terminates it.
  if (inside) count++;
  return count;
}

size_t far_text(far_ptr p, char* out, size_t size) {
  if (size == 0) return 0;
  // One byte is held back for the zero. With size 5, "ABCDEF" is stored as "ABCD" and 4 is
  // returned, so a result of size - 1 can mean that the text was cut.
  size_t length = pc_far_strnlen(p, size - 1);
  memcpy(out, pc_far_mem(p, length), length);
  out[length] = 0;
  return length;
}
