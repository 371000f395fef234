// fieldfile.h - the saved edit-field file: the host editor writes it, the viewer and the
// host read it.
//
// The file is records of the line width, with no line ends: record 0 the header text
// "MIRDA27ED width count 0 S<n>", records 1 to count the edit lines (control column first),
// record count + 1 unused, then n special display line records (the owning line number in
// bytes 0 and 1, little endian, the slot's shades from byte 2), then a record beginning "END".
// Known limit of the format: a record keeps width - 2 shades, so the shades of a line's last
// two columns are not kept (they come back blank).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct HostConfig;

constexpr const char* FIELDFILE_MAGIC = "MIRDA27ED";
constexpr int FIELDFILE_MIN_WIDTH = 2;
constexpr int FIELDFILE_MAX_WIDTH = 255;

// An edit field as a saved file holds it.
struct FieldData {
  int width = 0;                                          // bytes a line, control column included
  std::vector<std::string> lines;                         // lines 1 on, `width` bytes each
  std::vector<std::pair<uint16_t, std::string>> specials;  // owner line, slot (`width` bytes)
};

// True when `bytes` begin with a saved edit-field header (the magic word and two more).
bool fieldfile_is_saved_field(const std::string& bytes);
// The file's bytes for `field`: 1, or -1 with a message in `error`.
int fieldfile_encode(const FieldData& field, std::string* bytes, std::string* error);
// Reads a file's bytes: 1, or -1 with a message in `error`.
int fieldfile_decode(const std::string& bytes, FieldData* field, std::string* error);
// The number of special display lines whose last two shades are not blank (the format loses
// them).
int fieldfile_shades_cut(const FieldData& field);
// Writes `field` to `path` through a temporary file in the same directory, so a failed save
// leaves the old file whole: 1, or -1 with a message.
int fieldfile_save(const std::string& path, const FieldData& field, std::string* error);
// Reads the file at `path`: 1, or -1 with a message.
int fieldfile_load(const std::string& path, FieldData* field, std::string* error);
// Reads at most `limit` bytes from the start of `path` when it is a regular file, never
// waiting in the open (a FIFO without a writer): 1, or -1 with a message in `error`.
int fieldfile_read(const std::string& path, size_t limit, std::string* bytes, std::string* error);
// The host's edit field as it stands in the image: lines 1 to the last one in use.
void fieldfile_from_image(FieldData* field);
// Puts `field` into `config` (edit lines, slots, map, line width, and room for them): 1, or
// -1 with a message when it cannot fit into the edit field's segment.
int fieldfile_to_config(const FieldData& field, HostConfig* config, std::string* error);
