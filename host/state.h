// state.h - the host editor's state in the virtual PC: the link table and every variable and
// object it points to, built in the memory image at fixed places.
//
// Layout: the table and the small objects in the host's data segment (HOST_DATA_SEGMENT),
// the edit field with its special display line slots in a segment of its own, the special
// line map in another, the screen at B800:0000.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"

constexpr uint16_t HOST_DATA_SEGMENT = 0x0800;   // link table, values, texts, tables
constexpr uint16_t HOST_FIELD_SEGMENT = 0x2000;  // the edit buffer (at most 64 KiB)
constexpr uint16_t HOST_MAP_SEGMENT = 0x3000;    // the special line map
constexpr int HELP_REQUEST_SIZE = 256;
constexpr int KEY_NAME_SIZE = 16;
constexpr int HOST_MAX_LINE_LENGTH = 255;  // characters of an edit line, control column included

// What the host puts into its variables.
struct HostConfig {
  int32_t value[65] = {};            // value entries by entry number
  std::string data_path, dot_path, scratch_path, system_path;  // each ends in "/"
  std::string default_text_file, tutorial_file, header_name;
  std::string system_parameters;     // lines name=value
  std::vector<std::string> field;    // edit lines from 1, control column first
  std::vector<std::string> slots;    // special display line slots from 0 (empty: free)
  std::vector<uint16_t> map;         // special line map words from line 1
  bool identity_shades = false;      // shade_table[s] = s
  int screen_rows = 25;
};

// Fills `config` with the defaults for a screen of `rows` rows.
void state_defaults(HostConfig* config, int rows);
// Checks the values of `config` against what the modules can take (line_length 2 to 255,
// the window inside the screen, the cursor inside the window, counts positive, the field in
// one segment): 1, or -1 with the first value that is wrong, and why, in `error`.
int state_check_config(const HostConfig& config, std::string* error);
// The entry number of a value entry's name (also entryNN), or -1.
int state_entry_by_name(const std::string& name);
// The name of a value entry (entryNN for the unnamed ones).
std::string state_entry_name(int entry);
// Builds the table and its objects in the image: the table's far pointer, or 0 with the reason
// in `error` (when given) when the field or the texts do not fit.
far_ptr state_build(const HostConfig& config, std::string* error = nullptr);
// The table's address as the decimal text a module gets as argument 1.
std::string state_address_text();
// The host's value of a value entry, read through the table.
int32_t state_value(int entry);
// Sets the host's value of a value entry through the table.
void state_set_value(int entry, int32_t value);
// Puts `command` on edit line `line` from column 1, the rest of the text blank, the control
// column kept.
void state_put_command(int line, const std::string& command);
// Edit line `line` (control column first), or slot line, as it stands in the image.
std::string state_line(int line);
// The map word of edit line `line`.
uint16_t state_special_line_of(int line);
