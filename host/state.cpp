// state.cpp - builds the host editor's link table and variables in the memory image.
//
// Small objects are laid out one after another in the host's data segment by a bump
// allocator; the edit field and the map get segments of their own so that their 16-bit
// offsets can use the whole segment.  Nothing here is freed: the image lives as long as the
// virtual PC.
#include "host/state.h"

#include <cstdint>
#include <cstring>

#include "link/link.h"

namespace {
// Set by state_build and read by set_entry, entry_pointer and, through them, the accessors at the
// end, which therefore need a build first.
far_ptr table_address = 0;
uint32_t data_top = 0;  // next free offset in the data segment
bool data_full = false;  // an allocation found no room: the build fails at its end

// Room for `bytes` in the data segment, zeroed.  When there is none, `data_full` is set and
// the null pointer comes back (what is stored through it lands in the unused interrupt table
// of a PC that is given up anyway).
far_ptr allocate(uint32_t bytes) {
  // Rounds the offset up to a multiple of four, so a data_top of 13 places the next object at 16.
  uint32_t offset = (data_top + 3) & ~3u;
  // Failure is sticky: once one request has found no room, a later, smaller one is refused too, so
  // the build can ask freely and test data_full once. The bound also keeps the offset within the
  // 16 bits of a far pointer.
  if (data_full || offset + bytes > 0xFFFF) {
    data_full = true;
    return 0;
  }
  data_top = offset + bytes;
  // A second build starts again at offset 0 over the old objects, so the zeroing matters: texts
  // get their end zero from it, and unset table entries read as null.
  memset(pc_mem(HOST_DATA_SEGMENT * 16u + offset, bytes), 0, bytes);
  return make_far(HOST_DATA_SEGMENT, static_cast<uint16_t>(offset));
}

// `room` is a minimum, not a limit: "F2" with a room of 16 takes 16 bytes, while a text of 20
// characters takes 21. The extra bytes stay zero and end the text.
far_ptr allocate_text(const std::string& text, uint32_t room = 0) {
  uint32_t bytes = static_cast<uint32_t>(text.size()) + 1;
  if (room > bytes) bytes = room;
  far_ptr p = allocate(bytes);
  // A text has no fixed length and could run past the interrupt table, so it is not copied through
  // the null pointer.
  if (!data_full) memcpy(pc_mem(far_linear(p), text.size()), text.data(), text.size());
  return p;
}

// Entry n lies n * 4 bytes into the table, so entry 43 is at byte 172. table_address must be set
// before the first call.
void set_entry(int entry, far_ptr p) {
  pc_poke32(far_linear(table_address) + static_cast<uint32_t>(entry) * 4, p);
}

// Gives 0 for an entry not yet set, because the table starts zeroed; the last loop of state_build
// relies on this to find pointers still without a target.
far_ptr entry_pointer(int entry) {
  return pc_peek32(far_linear(table_address) + static_cast<uint32_t>(entry) * 4);
}

struct Named {
  const char* name;
  int entry;
};
// Read both ways, by state_entry_by_name and state_entry_name. The numbers must agree with the
// ENTRY_ constants, or state_check_config would report a wrong value under another entry's name.
// Value entries not listed go by entryNN.
const Named value_names[] = {
    {"line_length", 1}, {"edit_lines", 2}, {"cursor_row", 3}, {"first_line", 4},
    {"field_lines", 5}, {"window_rows", 6}, {"cursor_column", 7}, {"first_column", 8},
    {"text_columns", 9}, {"window_columns", 10}, {"tutorial_mode", 14},
    {"tutorial_delay", 16}, {"tutorial_key_display", 17}, {"tutorial_display_flag", 18},
    {"tutorial_position", 19}, {"special_lines_max", 21}, {"special_line_slots", 23},
    {"display_type", 37}, {"current_shade", 43}, {"message_top_row", 44},
    {"break_on_space", 45}, {"display_off", 56}, {"alarm_count", 57}, {"delay_unit", 62},
    {"delay_calibration", 63},
};

// The default attribute of every shade code, in CGA colours.
uint8_t default_attribute(int shade) {
  // The single cases win over the ranges in the default branch: '7' is 0x70 from its case, while
  // '3' falls through to the digit rule and gets 0x08 + 3 = 0x0B.
  switch (shade) {
    case ' ': return 0x07;  // normal text: grey on black
    case '1': return 0x1E;  // questions: yellow on blue
    case '2': return 0x03;  // line labels: cyan
    case '4': return 0x1F;  // viewer page rows: white on blue
    case '5': return 0x4F;  // warnings and the alarm: white on red
    case '7': return 0x70;  // message line: black on grey
    case '8': return 0x2F;  // column status: white on green
    case '{': return 0x0A;
    case '}': return 0x0C;
    default:
      if (shade >= '0' && shade <= '9') return static_cast<uint8_t>(0x08 + (shade - '0') % 8);
      // Seven bright colours on black, 0x09 to 0x0F, used in turn: 'A' gives 0x09, 'G' 0x0F, and
      // 'H' starts again at 0x09.
      if (shade >= 'A' && shade <= 'Z') return static_cast<uint8_t>(0x09 + (shade - 'A') % 7);
      // White on the backgrounds 1 to 7 in turn: 'c' gives 0x10 + 2 * 0x10 + 0x0F = 0x3F. The
      // highest result is 0x7F, so the top bit, which can mean blinking, stays clear.
      if (shade >= 'a' && shade <= 'z') return static_cast<uint8_t>(0x10 + (shade - 'a') % 7 * 0x10 + 0x0F);
      return 0x07;
  }
}

// The display name of key code `code` (a name that begins with a blank is the key's own
// character).
std::string default_key_name(int code) {
  // 27 is the host's run key as a tutorial file holds it (host/editor.h).
  static const struct { int code; const char* name; } names[] = {
      {1, "F2"}, {2, "PgUp"}, {5, "Ctrl-End"}, {6, "PgDn"}, {8, "BackSpace"}, {9, "Tab"},
      {11, "Home"}, {12, "Alt-F7"}, {13, "ENTER"}, {14, "Alt-F9"}, {18, "Ins"},
      {23, "Alt-F10"}, {26, "Alt-F6"}, {27, "F2"}, {28, "Right"}, {29, "Left"},
      {30, "Up"}, {31, "Down"}, {32, "Space"}, {127, "Del"}, {128, "Esc"}, {144, "F1"}, {176, "F6"},
      {177, "Alt-F3"}, {178, "F8"}, {179, "Alt-F5"}, {180, "F3"}, {181, "F5"}, {182, "F7"},
      {183, "F4"}, {186, "End"}, {220, "Shift-Tab"},
  };
  // The list is searched before the Ctrl rule, so code 9 is "Tab" and not "Ctrl-I".
  for (const auto& n : names)
    if (n.code == code) return n.name;
  if (code == 0) return "None";
  // Control codes count from '@', so 3 gives "Ctrl-C". Code 0 is answered before this, or it would
  // be called "Ctrl-@".
  if (code < 32) return "Ctrl-" + std::string(1, static_cast<char>('@' + code));
  return " ";
}
}  // namespace

// Sets only the entries and texts named here; whatever else `config` already holds is kept, so
// this belongs before any settings of the caller's own.
void state_defaults(HostConfig* config, int rows) {
  HostConfig& c = *config;
  c.screen_rows = rows;
  int32_t* v = c.value;
  // With 400 edit lines and 100 slots this makes 81 * 500 = 40500 bytes, within the one segment
  // the field may use.
  v[ENTRY_LINE_LENGTH] = 81;
  v[ENTRY_EDIT_LINES] = 400;
  v[ENTRY_CURSOR_ROW] = 1;
  v[ENTRY_FIRST_LINE] = 1;
  v[ENTRY_FIELD_LINES] = 400;
  // The header line and the message line take the other two rows: 25 rows leave a window of 23.
  v[ENTRY_WINDOW_ROWS] = rows - 2;
  v[ENTRY_CURSOR_COLUMN] = 1;
  v[ENTRY_FIRST_COLUMN] = 1;
  v[ENTRY_TEXT_COLUMNS] = 80;
  v[ENTRY_WINDOW_COLUMNS] = 72;
  v[ENTRY_TUTORIAL_MODE] = 0;
  v[ENTRY_TUTORIAL_DELAY] = 5;
  v[ENTRY_TUTORIAL_KEY_DISPLAY] = 0;
  v[ENTRY_SPECIAL_LINES_MAX] = 100;
  v[ENTRY_SPECIAL_LINE_SLOTS] = 100;
  v[ENTRY_DISPLAY_TYPE] = 0;
  v[ENTRY_CURRENT_SHADE] = ' ';
  v[ENTRY_MESSAGE_TOP_ROW] = 2;
  v[ENTRY_BREAK_ON_SPACE] = 1;
  v[ENTRY_DISPLAY_OFF] = 0;
  v[ENTRY_ALARM_COUNT] = 0;
  v[ENTRY_DELAY_UNIT] = 100;
  v[ENTRY_DELAY_CALIBRATION] = 0;
  c.header_name = "MIRDA";
  c.default_text_file = "README";
}

int state_check_config(const HostConfig& c, std::string* error) {
  const int32_t* v = c.value;
  int rows = c.screen_rows;
  // One row a value: its entry, its lowest and highest value, and the rule in words.
  struct Limit {
    int entry;
    // Both ends are allowed. A row whose bound comes from another value stands after the row that
    // checks that value, so the first error reported is the cause and not its consequence.
    int64_t low, high;
    const char* why;
  };
  const Limit limits[] = {
      {ENTRY_LINE_LENGTH, 2, HOST_MAX_LINE_LENGTH, "the control column and at most 254 text columns"},
      {ENTRY_TEXT_COLUMNS, 1, v[ENTRY_LINE_LENGTH] - 1, "line_length - 1 at most"},
      {ENTRY_EDIT_LINES, 1, 0xFFFF, "a count of lines"},
      {ENTRY_SPECIAL_LINE_SLOTS, 0, 0xFFFF, "a count of slots"},
      {ENTRY_SPECIAL_LINES_MAX, 0, v[ENTRY_SPECIAL_LINE_SLOTS], "special_line_slots at most"},
      {ENTRY_FIELD_LINES, 1, v[ENTRY_EDIT_LINES], "edit_lines at most"},
      {ENTRY_WINDOW_ROWS, 1, rows - 2, "window_rows + 2 at most the screen's rows"},
      {ENTRY_WINDOW_COLUMNS, 1, SCREEN_COLUMNS - 8, "window_columns + 8 at most 80"},
      {ENTRY_FIRST_LINE, 1, v[ENTRY_EDIT_LINES], "a line of the edit field"},
      {ENTRY_CURSOR_ROW, 1, v[ENTRY_WINDOW_ROWS], "a row of the window"},
      {ENTRY_FIRST_COLUMN, 1, v[ENTRY_TEXT_COLUMNS], "a text column"},
      {ENTRY_CURSOR_COLUMN, 1, v[ENTRY_WINDOW_COLUMNS], "a column of the window"},
      {ENTRY_MESSAGE_TOP_ROW, 1, v[ENTRY_WINDOW_ROWS] + 2, "a row down to the message line"},
      {ENTRY_CURRENT_SHADE, 0, 255, "a shade code"},
      {ENTRY_TUTORIAL_MODE, 0, 2, "0 off, 1 recording, 2 playback"},
      {ENTRY_TUTORIAL_POSITION, 0, INT32_MAX, "an offset in the tutorial file"},
  };
  int64_t current = static_cast<int64_t>(v[ENTRY_FIRST_LINE]) + v[ENTRY_CURSOR_ROW] - 1;
  if (v[ENTRY_CURSOR_ROW] < 1 || current < 1 || current > v[ENTRY_EDIT_LINES]) {
    *error = "the current edit line (first_line + cursor_row - 1) lies outside the edit field";
    return -1;
  }
  for (const Limit& l : limits) {
    int64_t value = v[l.entry];
    if (value >= l.low && value <= l.high) continue;
    // The bounds can leave nothing to choose: a screen of 2 rows gives window_rows 1 to 0, and the
    // message then says so instead of printing an empty range.
    std::string name = state_entry_name(l.entry);
    *error = name + " is " + std::to_string(value) + ": it takes " +
             (l.high < l.low ? std::string("no value here")
                             : std::to_string(l.low) + " to " + std::to_string(l.high)) +
             " (" + l.why + ")";
    return -1;
  }
  // The loop has already bounded both counts by 65535, so their sum fits in 32 bits; the product
  // needs 64. A width of 255 with 257 lines and slots is exactly 65535 and still passes.
  int64_t bytes = static_cast<int64_t>(v[ENTRY_LINE_LENGTH]) * (v[ENTRY_EDIT_LINES] + v[ENTRY_SPECIAL_LINE_SLOTS]);
  if (bytes > 0xFFFF) {
    *error = "the edit field, line_length x (edit_lines + special_line_slots) = " +
             std::to_string(bytes) + " bytes, does not fit into one segment of 65535";
    return -1;
  }
  return 1;
}

int state_entry_by_name(const std::string& name) {
  for (const auto& n : value_names)
    if (name == n.name) return n.entry;
  // The digits are required: "entry" alone is unknown. Leading zeros are accepted, so "entry007"
  // is entry 7.
  if (name.rfind("entry", 0) == 0 && name.size() > 5) {
    int entry = 0;
    for (size_t i = 5; i < name.size(); i++) {
      if (name[i] < '0' || name[i] > '9') return -1;
      entry = entry * 10 + (name[i] - '0');
      // Tested after each digit, so a long row of digits is refused before `entry` can overflow.
      if (entry >= LINK_ENTRIES) return -1;
    }
    // Pointer entries are refused, since a number set by name would make no sense as an address.
    return link_kind[entry] == LINK_POINTER ? -1 : entry;
  }
  return -1;
}

// For a value entry the result can be given back to state_entry_by_name; for a pointer entry that
// function refuses it.
std::string state_entry_name(int entry) {
  for (const auto& n : value_names)
    if (n.entry == entry) return n.name;
  return "entry" + std::to_string(entry);
}

// Repeats only the checks that keep the field inside its segment; the other limits are left to
// state_check_config. A new build overwrites the previous one at the same places, and after a
// failure the table may be only partly filled.
far_ptr state_build(const HostConfig& c, std::string* error) {
  auto fail = [&](const char* text) -> far_ptr {
    if (error) *error = text;
    return 0;
  };
  data_top = 0;
  data_full = false;
  // Comes before everything else because set_entry writes into it.
  table_address = allocate(LINK_ENTRIES * 4);
  const int32_t* v = c.value;
  // Value entries: four bytes each, whatever their width.
  for (int entry = 0; entry < LINK_ENTRIES; entry++) {
    // Pointer entries stay null here and are filled further down.
    if (link_kind[entry] == LINK_POINTER) continue;
    far_ptr p = allocate(4);
    // The low half comes first in PC memory, so a 16-bit reader at the same address gets the low
    // word of the value.
    pc_poke32(far_linear(p), static_cast<uint32_t>(v[entry]));
    set_entry(entry, p);
  }
  // The edit field and its slots.
  int width = v[ENTRY_LINE_LENGTH];
  int lines = v[ENTRY_EDIT_LINES], slots = v[ENTRY_SPECIAL_LINE_SLOTS];
  if (width < 2 || width > 255 || lines < 1 || slots < 0 ||
      static_cast<int64_t>(width) * (lines + slots) > 0xFFFF)
    return fail("the edit field does not fit into one segment");
  far_ptr field = make_far(HOST_FIELD_SEGMENT, 0);
  uint8_t* buffer = pc_mem(far_linear(field), 0x10000);
  // Slots that get no text below keep these zeros, which leaves them free.
  memset(buffer, 0, 0x10000);
  for (int line = 1; line <= lines; line++) {
    uint8_t* text = buffer + (line - 1) * width;
    memset(text, ' ', static_cast<size_t>(width));
    text[0] = '*';
    if (static_cast<size_t>(line) <= c.field.size()) {
      const std::string& given = c.field[static_cast<size_t>(line) - 1];
      memcpy(text, given.data(), given.size() < static_cast<size_t>(width) ? given.size()
                                                                           : static_cast<size_t>(width));
    }
  }
  // Slots follow the last edit line without a gap, so slot k can be read as line lines + 1 + k:
  // with 400 lines of 81, slot 0 is at 32400 and is state_line(401).
  for (int k = 0; k < slots; k++) {
    uint8_t* text = buffer + (lines + k) * width;
    if (static_cast<size_t>(k) < c.slots.size() && !c.slots[static_cast<size_t>(k)].empty()) {
      const std::string& given = c.slots[static_cast<size_t>(k)];
      memset(text, ' ', static_cast<size_t>(width));
      memcpy(text, given.data(), given.size() < static_cast<size_t>(width) ? given.size()
                                                                           : static_cast<size_t>(width));
    }
  }
  set_entry(ENTRY_EDIT_BUFFER, field);
  far_ptr map = make_far(HOST_MAP_SEGMENT, 0);
  memset(pc_mem(far_linear(map), 0x10000), 0, 0x10000);
  // Words are indexed by line number from 1, so map[0] goes to byte 2 and word 0 stays zero. Words
  // beyond the last edit line are dropped. The field check limits the lines to 32767, so the last
  // word still lies inside the segment.
  for (size_t i = 0; i < c.map.size() && static_cast<int>(i) < lines; i++)
    pc_poke16(far_linear(map) + static_cast<uint32_t>(i + 1) * 2, c.map[i]);
  set_entry(ENTRY_SPECIAL_LINE_MAP, map);
  // Texts.
  set_entry(ENTRY_DATA_PATH, allocate_text(c.data_path));
  set_entry(ENTRY_DOT_PATH, allocate_text(c.dot_path));
  set_entry(ENTRY_DEFAULT_TEXT_FILE, allocate_text(c.default_text_file));
  set_entry(ENTRY_TUTORIAL_FILE, allocate_text(c.tutorial_file));
  set_entry(ENTRY_SCRATCH_PATH, allocate_text(c.scratch_path));
  set_entry(ENTRY_SYSTEM_PATH, allocate_text(c.system_path));
  set_entry(ENTRY_HEADER_NAME, allocate_text(c.header_name));
  set_entry(ENTRY_SYSTEM_PARAMETERS, allocate_text(c.system_parameters));
  set_entry(ENTRY_HELP_REQUEST, allocate(HELP_REQUEST_SIZE));
  // Tables.
  far_ptr shades = allocate(256);
  for (int s = 0; s < 256; s++)
    pc_poke8(far_linear(shades) + static_cast<uint32_t>(s),
             c.identity_shades ? static_cast<uint8_t>(s) : default_attribute(s));
  set_entry(ENTRY_SHADE_TABLE, shades);
  far_ptr shape = allocate(4);
  pc_poke16(far_linear(shape), 6);
  pc_poke16(far_linear(shape) + 2, 7);
  set_entry(ENTRY_CURSOR_SHAPE, shape);
  far_ptr names = allocate(256 * 4);
  for (int code = 0; code < 256; code++) {
    // Each code has a buffer of its own, even where names repeat, so changing one leaves the
    // others alone. The pointers take 1024 bytes and the names 256 * 16 = 4096.
    far_ptr name = allocate_text(default_key_name(code), KEY_NAME_SIZE);
    pc_poke32(far_linear(names) + static_cast<uint32_t>(code) * 4, name);
  }
  set_entry(ENTRY_KEY_NAMES, names);
  set_entry(ENTRY_SCREEN_MEMORY, make_far(SCREEN_SEGMENT, 0));
  // The pointers no module uses point at a harmless word of their own.
  for (int entry = 0; entry < LINK_ENTRIES; entry++)
    if (link_kind[entry] == LINK_POINTER && entry_pointer(entry) == 0) set_entry(entry, allocate(4));
  if (data_full) return fail("host data segment is full");
  return table_address;
}

// The table is the first object in a fixed segment, so this text is the same after every
// successful build.
std::string state_address_text() { return std::to_string(table_address); }

int32_t state_value(int entry) {
  far_ptr p = entry_pointer(entry);
  if (link_kind[entry] == LINK_VALUE32) return static_cast<int32_t>(pc_peek32(far_linear(p)));
  // The cast to a signed 16-bit number keeps negatives: a stored 0xFFFF comes back as -1.
  return static_cast<int16_t>(pc_peek16(far_linear(p)));
}

// `entry` must be a value entry; for a pointer entry this would overwrite the start of the object
// it points to. A 16-bit entry has only its low word written, and the upper two bytes keep what
// the build put there, so state_value ignores them.
void state_set_value(int entry, int32_t value) {
  far_ptr p = entry_pointer(entry);
  if (link_kind[entry] == LINK_VALUE32)
    pc_poke32(far_linear(p), static_cast<uint32_t>(value));
  else
    pc_poke16(far_linear(p), static_cast<uint16_t>(value));
}

// `line` counts from 1 and is not checked against the field. The result is a copy of exactly
// line_length characters, trailing blanks included.
std::string state_line(int line) {
  int width = state_value(ENTRY_LINE_LENGTH);
  far_ptr field = entry_pointer(ENTRY_EDIT_BUFFER);
  const uint8_t* text = pc_mem(far_linear(field) + static_cast<uint32_t>((line - 1) * width),
                               static_cast<size_t>(width));
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(width));
}

void state_put_command(int line, const std::string& command) {
  int width = state_value(ENTRY_LINE_LENGTH);
  far_ptr field = entry_pointer(ENTRY_EDIT_BUFFER);
  uint8_t* text = pc_mem(far_linear(field) + static_cast<uint32_t>((line - 1) * width),
                         static_cast<size_t>(width));
  // Blanking first removes the rest of a longer old text. The copy starts after the control column
  // and stops at the line's end, so at width 81 a command keeps at most 80 characters and cannot
  // reach the next line.
  memset(text + 1, ' ', static_cast<size_t>(width - 1));
  memcpy(text + 1, command.data(),
         command.size() < static_cast<size_t>(width - 1) ? command.size()
                                                         : static_cast<size_t>(width - 1));
}

uint16_t state_special_line_of(int line) {
  return pc_peek16(far_linear(entry_pointer(ENTRY_SPECIAL_LINE_MAP)) +
                   static_cast<uint32_t>(line) * 2);
}
