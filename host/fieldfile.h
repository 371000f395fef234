// fieldfile.h - the saved edit-field file: the host editor writes it, the viewer and the
// host read it.
//
// The file is records of the line width, with no line ends: record 0 the header text
// "MIRDA27ED width count 0 S<n>", records 1 to count the edit lines (control column first),
// record count + 1 unused, then n special display line records (the owning line number in
// bytes 0 and 1, little endian, the slot's shades from byte 2), then a record beginning "END".
// Known limit of the format: a record keeps width - 2 shades, so the shades of a line's last
// two columns are not kept (they come back blank).
//
// Every file the host writes over goes through fieldfile_replace, which reaches the file a
// name leads to (through symbolic links), keeps every hard link's name showing the new text,
// leaves the old text whole when the write fails, and leaves no temporary file behind, also
// when the host is ended by a signal meanwhile (but for the copy of the old text of a file of
// hard links whose own write the end cut short: that copy stays, and is named).  A FileStamp
// taken when a file is read or written tells whether another program changed it since.
//
// A field may also be kept as a plain text file: one line a field line, its text columns
// without the control column, trailing blanks dropped, a line feed each.  Read back, tabs
// are expanded to stops every 8 columns and carriage returns dropped, as the viewer reads a
// text; a file the field cannot hold whole is refused, never cut.
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct HostConfig;

constexpr const char* FIELDFILE_MAGIC = "MIRDA27ED";
constexpr int FIELDFILE_MIN_WIDTH = 2;
constexpr int FIELDFILE_MAX_WIDTH = 255;
// The bytes of the edit field's segment: its lines and special display line slots together.
constexpr size_t FIELDFILE_SEGMENT_BYTES = 0xFFFF;
// The largest saved edit-field file a field can be read from: the segment's lines and special
// records, with the header, the unused record and the END record of the widest lines.
constexpr size_t FIELDFILE_MAX_BYTES = FIELDFILE_SEGMENT_BYTES + 3 * FIELDFILE_MAX_WIDTH;
constexpr int FIELDFILE_TAB_WIDTH = 8;  // tab stops of a text read into the field
// The ending of a replace's temporary file beside its file (mkstemp fills in the Xs).
constexpr const char* FIELDFILE_TEMPORARY_ENDING = ".saving-XXXXXX";

// An edit field as a saved file holds it.
struct FieldData {
  int width = 0;                                          // bytes a line, control column included
  std::vector<std::string> lines;                         // lines 1 on, `width` bytes each
  std::vector<std::pair<uint16_t, std::string>> specials;  // owner line, slot (`width` bytes)
};

// What a file was when it was read or written: another size, modification time or inode
// (or its coming or going) means another program changed it since.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
};

// The stamp of the file `path` leads to now (exists false when there is none).
FileStamp fieldfile_stamp(const std::string& path);
// True when the file of stamp `then` is not the file of stamp `now` any more.
bool fieldfile_changed(const FileStamp& then, const FileStamp& now);
// Puts `bytes` in place of the contents of the file `path` leads to (through symbolic links;
// a new file when there is none): written beside it and renamed over it, keeping its mode
// and owner, or, when it has more than one hard link, written in place once a copy of the
// old text is kept beside it (and put back when the write fails).  1, with the written
// file's stamp in `stamp` when not null, or -1 with a message in `error`; the old text is
// then whole and no temporary file stays.
int fieldfile_replace(const std::string& path, const std::string& bytes, std::string* error,
                      FileStamp* stamp = nullptr);
// An end by signal: waits a moment for a replace under way to finish, removes the temporary
// file of one that did not, and lets no replace start after.  Not for a signal handler.
// The name of the copy of a file's old text that stays because the file itself was being
// written in place (it may be half written), or "".
std::string fieldfile_abandon();
// True when `bytes` begin with a saved edit-field header (the magic word and two more).
bool fieldfile_is_saved_field(const std::string& bytes);
// The file's bytes for `field`: 1, or -1 with a message in `error`.
int fieldfile_encode(const FieldData& field, std::string* bytes, std::string* error);
// Reads a file's bytes: 1, or -1 with a message in `error`.
int fieldfile_decode(const std::string& bytes, FieldData* field, std::string* error);
// The number of special display lines whose last two shades are not blank (the format loses
// them).
int fieldfile_shades_cut(const FieldData& field);
// Writes `field` to `path` with fieldfile_replace: 1 (the stamp in `stamp` when not null), or
// -1 with a message.
int fieldfile_save(const std::string& path, const FieldData& field, std::string* error,
                   FileStamp* stamp = nullptr);
// Reads the saved edit field at `path` (at most FIELDFILE_MAX_BYTES; a larger file is
// refused): 1, or -1 with a message.
int fieldfile_load(const std::string& path, FieldData* field, std::string* error);
// fieldfile_decode of the `bytes` read from the file `path`, its name in the message; bytes
// past FIELDFILE_MAX_BYTES (read one more to know) refuse the file, naming the limit.
int fieldfile_decode_file(const std::string& path, const std::string& bytes, FieldData* field, std::string* error);

// Reads at most `limit` bytes from the start of `path` when it is a regular file, never
// waiting in the open (a FIFO without a writer): 1, with the file's stamp as it was opened in
// `stamp` when not null, or -1 with a message in `error`.
int fieldfile_read(const std::string& path, size_t limit, std::string* bytes, std::string* error,
                   FileStamp* stamp = nullptr);
// The host's edit field as it stands in the image: lines 1 to the last one in use.
void fieldfile_from_image(FieldData* field);
// Puts `field` into `config` (edit lines, slots, map, line width, and room for them): 1, or
// -1 with a message when it cannot fit into the edit field's segment.
int fieldfile_to_config(const FieldData& field, HostConfig* config, std::string* error);

// ---- The field as a plain text file ----

// True when a new file of the name `name` is saved as text: every name but one ending in
// ".edt" (in any case), the saved edit field's own extension.
bool fieldfile_text_name(const std::string& name);
// The text file's bytes for `field`: its lines up to the last one with text; `lost`, when
// given, gets the number of lines whose shades or control column mark the text cannot keep.
std::string fieldfile_encode_text(const FieldData& field, int* lost = nullptr);
// Reads a text into a field of lines `width` bytes wide (control column "*"): 1, or -1 with
// a message in `error` that names the limit and the line when a line is longer than the
// width - 1 text columns, or the lines are more than the field's segment holds, or a line
// holds a zero byte.  `name` is the file's name for the message.
int fieldfile_decode_text(const std::string& bytes, int width, const std::string& name, FieldData* field,
                          std::string* error);
// The most bytes a text file for a field `width` wide can have: every line full, with a
// carriage return and a line feed.
size_t fieldfile_text_max_bytes(int width);
// Reads the text file at `path` into a field `width` wide (fieldfile_decode_text; a file of
// more than fieldfile_text_max_bytes is refused): 1 (the file's stamp as it was read in
// `stamp` when not null), or -1 with a message.
int fieldfile_load_text(const std::string& path, int width, FieldData* field, std::string* error,
                        FileStamp* stamp = nullptr);
// Writes `field` to `path` as text (fieldfile_encode_text, then fieldfile_replace): the
// number of lines written (the written file's stamp in `stamp` when not null), or -1 with a
// message; `lost` as in fieldfile_encode_text.
int fieldfile_save_text(const std::string& path, const FieldData& field, int* lost, std::string* error,
                        FileStamp* stamp = nullptr);
