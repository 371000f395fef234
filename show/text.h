// text.h - the viewed file: opening and name completion, the three kinds of source behind one
// seek and read, the text check, tab expansion and the page display.
#pragma once
#include <cstdint>

constexpr int32_t OPEN_END_LINE = 2000000000;  // last_line until a plain file's end is met
constexpr int MAX_LINE_CHARS = 3999;           // a line this long or longer is refused
constexpr int LINE_BUFFER_SIZE = 32000;
constexpr int TEXT_NAME_SIZE = 4096;           // a completed name; a longer one is refused
constexpr int PAGE_ROW_SIZE = 96;              // room for one page row's text and its zero

enum FileKind : int16_t { PLAIN_TEXT = 0, SAVED_FIELD = 1, EDIT_FIELD = 2 };

// ---- Viewer state shared by the viewer's commands ----
extern int16_t file_kind;            // FileKind, negative when the open failed
extern char text_name[];             // the name, completed with its directory
extern int32_t next_line;            // the line the next read_text_line returns
extern int32_t last_line;            // the last line; OPEN_END_LINE while unknown
extern int32_t top_line;             // line in the first page row
extern int32_t rows_shown;           // page rows the last drawing filled
extern int16_t page_rows, page_top;  // page geometry
extern int16_t column_offset;        // characters hidden at the left
extern int32_t load_target;          // edit line the next loaded line goes to
extern int32_t record_width, record_count, special_record_count;
extern uint16_t* special_owner_table;
extern int32_t special_owner_count;
extern char line_buffer[LINE_BUFFER_SIZE];
extern int16_t tested_lines;

// ---- The viewed file's stream (kinds 0 and 1) ----
// True while the viewed file is open.
bool text_stream_open();
// The viewed file's descriptor (for reading with pread only), -1 when closed.
int text_stream_descriptor();
// The stream's position: the byte the next read takes.
int64_t text_stream_position();
// True when a read of the stream has met the end of the file.
bool text_stream_at_end();
// Puts the stream back at byte 0 (next_line is the caller's business).
void text_stream_rewind();
// Positions the stream at byte `offset`; clears the end-of-file state.
void text_stream_seek(int64_t offset);
// Reads up to `length` bytes at the stream's position; returns how many there were.
int64_t text_stream_read(char* out, int64_t length);
// Makes the bytes from `end` on read as the end of the file (-1: no limit), also those
// already buffered.
void text_stream_limit(int64_t end);
// True when descriptor `fd` is open on the viewed file (the same device and inode).
bool text_stream_is_file(int fd);
// The viewed file's size now, -1 when it is not open.
int64_t text_stream_size();
// The name the viewed stream was opened by.
const char* text_stream_name();
// Looks at the viewed file: 1 when it is as it was, 0 when it has become shorter, or has been
// removed or replaced, since the last look.  After a shrink the file is read afresh and the
// last line moves to its new end.  The next page drawn tells the change.
int text_check_file();
// Tells a change that text_check_file noticed, once, on the message line, and waits for a
// key; the message line is then cleared and the cursor goes back.
void text_tell_change();
// The errno of the last read of the viewed file that failed (a failed read is no end of the
// file), 0 when the last read did not fail; a seek clears it.
int text_stream_error();
// Tells the user that the viewed file could not be read (errno `error`): "Cannot read file
// NAME !" and the reason on new lines, then "Press any key!", and waits for a key.
void text_tell_not_read(int error);
// At a known end of a plain text file that has grown since the end was met: forgets the end
// (last_line is OPEN_END_LINE again) and puts the stream at the start of the old last line,
// so that reading goes on into what was added.  1 when it did, 0 when nothing has grown.
int text_read_on();
// Closes the stream (nothing when it is closed).
void text_stream_close();
// Opens `name` for reading as the viewed stream: true on success.
bool text_stream_reopen(const char* name);
// What text_stream_open_regular gives in *why for a name that is no regular file nor a
// directory (a FIFO, a device, a socket).
constexpr int TEXT_NOT_REGULAR = -1;
// Opens `name` as the viewed stream when it is a regular file, never waiting in the open:
// true, or false with *why the errno (EISDIR for a directory) or TEXT_NOT_REGULAR.
bool text_stream_open_regular(const char* name, int* why);

// ---- Opening, seeking, reading, drawing ----
// Completes text_name and opens it: the file kind, or -1 after telling the user.
int open_text_file();
// Positions the source so the next read returns `line` (or learns the end first): 1, or -1
// when the user stopped a scan, a line was too long or the file could not be read (told).
// A line whose start is not recorded (or whose record is lost) is found by reading from the
// nearest line before it whose start is known.
int seek_text_line(int32_t line);
// What read_text_line gives when the file could not be read (the buffer is then empty).
constexpr int READ_FAILED = -2;
// Reads line next_line into `buffer`: 0 or more, -1 when the line is too long (the buffer
// holds its first characters), READ_FAILED after telling that the file could not be read.
int read_text_line(char* buffer);
// The text check on one line of a plain file.
void check_text_line(const char* text);
// Expands tabs in place to stops every 8 columns; `text` has room for LINE_BUFFER_SIZE bytes
// and the result is cut there.
void expand_tabs(char* text);
// 1 when `text` holds only blanks (or nothing), else 0.
int is_blank(const char* text);
// Reads the owners of the special display line records of a saved edit-field file.
int read_special_owners();
// Draws the page from `line`: 1, or -1 after a failed seek or read (a failed seek has closed
// the viewed file).
int show_page(int32_t line);
// Formats the page row of line `line` from line_buffer into `out` (PAGE_ROW_SIZE bytes): the
// "%6ld " number, then window_columns + 1 characters from column_offset + 1 (blanks when the
// line is shorter), all cut at column window_columns + 8.  Returns the row's length.
int page_row_text(int32_t line, char* out);
