// text.cpp - the viewed file: name completion and opening, the three kinds of source (a plain
// text file, a saved edit-field file, the edit field itself) behind one seek and one read,
// the text check, tab expansion and the page display.
//
// The file is read through a stream of its own: a descriptor and a 1 MiB buffer, read with
// pread (the first read after the open takes 64 KiB: the first page needs little), so that
// the scan for a distant line finds line feeds with memchr and a line is copied in runs, not
// byte by byte.  A seek inside the buffered bytes keeps the buffer, so paging back over
// recently read lines costs no system call.  The end-of-file state follows the C library's:
// it is set when a read finds no more bytes and cleared by a seek.
//
// The scan for a distant line reads its first bytes here and hands a longer way to the worker
// threads of show/scan.cpp, which leave the index, next_line and the stream as this loop
// would.  A plain text file's end is known only once a read meets it; until then last_line is
// OPEN_END_LINE.  A read that fails is told ("Cannot read file NAME !" and the reason) and is
// no end: what follows stays unknown, and the command that read stops.  Every line start
// passed is stored in the line offset index, so a line once reached is reached again with one
// fetch and one seek; a line whose record is missing or lost (the index could not be written)
// is found by reading from the nearest line before it whose start is known, from the index or
// from the last line start the reading met (place_line), never from where next_line says.
// At a known end, the commands that go past it look at the file's size (text_read_on) and read
// on when it has grown.  Lines after line OPEN_END_LINE are not shown; reading that line when
// more text follows tells it once.  A file that becomes shorter, or is removed or replaced,
// while it is viewed is noticed at the next page drawn (or line scrolled or command asked
// for): that is told once on the message line, and the viewer goes on with what is left, read
// afresh.  Known limits: only regular files are shown; of a saved edit field's special display
// line records only the first 65536 are read (the host writes one an owner); a file rewritten
// in place with other text of the same length or longer is not noticed (the in-place edit
// checks the bytes it writes over itself).  The text check counts the bytes of valid UTF-8
// multi-byte sequences as text when the host's system parameter text says charset=utf-8.
#include "show/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/keys.h"
#include "link/link.h"
#include "link/lines.h"
#include "link/screen.h"
#include "pc/charset.h"
#include "pc/pc.h"
#include "show/index.h"
#include "show/message.h"
#include "show/scan.h"

int16_t file_kind = -1;
char text_name[TEXT_NAME_SIZE];
int32_t next_line = 1;
int32_t last_line = OPEN_END_LINE;
int32_t top_line = 1;
int32_t rows_shown = 0;
int16_t page_rows = 0, page_top = 1;
int16_t column_offset = 0;
int32_t load_target = 0;
int32_t record_width = 0, record_count = 0, special_record_count = 0;
uint16_t* special_owner_table = nullptr;
int32_t special_owner_count = 0;
char line_buffer[LINE_BUFFER_SIZE];
int16_t tested_lines = 0;

namespace {
constexpr size_t STREAM_BUFFER_SIZE = 1 << 20;
// The first read of a file opened takes this much: the first page needs only its first
// lines, and the buffer's pages are then made ready a little at a time.
constexpr size_t FIRST_READ_SIZE = 64 << 10;
constexpr const char* SAVED_FIELD_MARK = "MIRDA27ED";
constexpr int HEADER_BYTES = 128;
constexpr int HEADER_WORDS = 5;
constexpr uint8_t MISSING_BYTE = 255;                  // what a read beyond the end gives
// Special display line records read at most: one for each owner, a 16-bit edit line number.
constexpr int64_t MAX_SPECIAL_OWNERS = 1 << 16;
constexpr int CHECKED_LINES = 10;                      // the text check looks at this many
constexpr int CHECK_MIN_LENGTH = 12;
constexpr int CHECK_MAX_BAD = 15;
constexpr double CHECK_MIN_GOOD_SHARE = 0.9;
constexpr int16_t PAGE_SHADE = '4';
constexpr int16_t WARNING_SHADE = '8';
constexpr int TAB_WIDTH = 8;
constexpr const char* DEFAULT_EXTENSION = ".EDT";
constexpr int BIOS_SCROLL_UP = 6;                      // scroll_rows' direction that blanks

// ---- The stream ----
int text_stream = -1;  // the viewed file (a descriptor), -1 when closed
char stream_buffer[STREAM_BUFFER_SIZE];
int64_t stream_base = 0;   // file offset of stream_buffer[0]
size_t stream_fill = 0;    // bytes in the buffer
size_t stream_pos = 0;     // the next byte to take
bool stream_eof = false;
int stream_error = 0;      // errno of the last read that failed (not the end), 0 when none
int64_t end_seen_at = -1;  // the offset at which a read last found the end, -1 when none
bool stream_first_read = false;  // the next read is the first since the file was opened
int64_t stream_limit = -1; // bytes from here on read as the end of the file; -1: no limit
char viewed_path[TEXT_NAME_SIZE + 8];  // the name the viewed stream was opened by
int64_t viewed_size = 0;               // its size at the last look
bool gone_told = false;                // its removal (or replacement) has been noticed
const char* change_notice = nullptr;   // what a change noticed has still to tell the user
bool line_limit_told = false;          // the lines after OPEN_END_LINE have been told of
// The line start the reading has met last: line place_line begins at byte place_offset (line
// 1 at byte 0 until another is met).  Unlike next_line, which callers set as they go, it is
// only ever set where the stream was seen to stand at that line's start, so a line without a
// record is found by reading on from here or from the index, never from where next_line
// merely says.
int32_t place_line = 1;
int64_t place_offset = 0;

// Notes that line `line` begins at the stream's position.
void set_place(int32_t line) {
  place_line = line;
  place_offset = stream_base + static_cast<int64_t>(stream_pos);
}

// Forgets the places met: only line 1 at byte 0 is known.
void forget_places() {
  place_line = 1;
  place_offset = 0;
}

// Reads the bytes after the buffer into it; false (and the end-of-file state) at the end.
bool stream_refill() {
  stream_base += static_cast<int64_t>(stream_fill);
  stream_pos = stream_fill = 0;
  if (text_stream < 0) {
    stream_eof = true;
    return false;
  }
  size_t want = stream_first_read ? FIRST_READ_SIZE : STREAM_BUFFER_SIZE;
  stream_first_read = false;
  if (stream_limit >= 0) {
    int64_t room = stream_limit - stream_base;
    if (room < static_cast<int64_t>(want)) want = room > 0 ? static_cast<size_t>(room) : 0;
  }
  ssize_t n = 0;
  if (want > 0) {
    do {
      n = pread(text_stream, stream_buffer, want, stream_base);
    } while (n < 0 && errno == EINTR);
  }
  if (n < 0) {  // a failed read is no end: what follows is not known
    stream_error = errno != 0 ? errno : EIO;
    return false;
  }
  if (n == 0) {
    stream_eof = true;
    end_seen_at = stream_base;
    return false;
  }
  stream_error = 0;
  stream_fill = static_cast<size_t>(n);
  return true;
}

int64_t stream_size() {
  struct stat info;
  if (text_stream < 0 || fstat(text_stream, &info) != 0) return 0;
  return info.st_size;
}

bool is_stream_kind() { return file_kind == PLAIN_TEXT || file_kind == SAVED_FIELD; }

// The record count `claimed` by a saved edit-field file's header, held to the records of
// record_width bytes that begin in the file after its header: a header that claims more is
// not believed, so every reader meets the end where the file ends.
int32_t records_held(int32_t claimed) {
  int64_t size = stream_size();
  int64_t held = size > record_width ? (size - record_width + record_width - 1) / record_width : 0;
  return claimed < held ? claimed : static_cast<int32_t>(held);
}

// Tells the user that the viewed file could not be read (errno `error`), on a new line, then
// "Press any key!", and waits for a key.
void tell_user_not_read(int error) {
  write_textf("\nCannot read file %s !", viewed_path);
  write_textf("\n(%s)", strerror(error));
  press_any_key();
}

// Shows `before`, `name` and `after` on the message line and waits for a key; the cursor and
// the shade are given back, and the message line is cleared again.
void tell_on_message_line(const char* before, const char* name, const char* after) {
  int row, column;
  get_cursor(&row, &column);
  int16_t shade = current_shade;
  message_line_notice(before, name, after);
  clear_message_line();
  current_shade = shade;
  set_cursor(row, column);
}

// Shows a message on a new line, then "Press any key!", and waits for a key.
void tell_user_too_long() {
  write_textf("\nToo long line (more than %d characters)!", MAX_LINE_CHARS);
  press_any_key();
}

// Tells the user why the viewed file `name` could not be opened (`why` as
// text_stream_open_regular gives it), then "Press any key!", and waits for a key.
void tell_user_not_opened(const char* name, int why) {
  if (why == ENOENT || why == ENOTDIR) {
    write_textf("\nText file %s not found!", name);
  } else if (why == EISDIR) {
    write_textf("\nText file %s is a directory!", name);
  } else if (why == TEXT_NOT_REGULAR) {
    write_textf("\nText file %s is not a regular file!", name);
  } else {
    write_textf("\nCannot open file %s !", name);
    write_textf("\n(%s)", strerror(why));
  }
  press_any_key();
}

// Reads a header number as the standard decimal conversion to int does (blanks, a sign,
// digits up to another character); false when the digits do not fit into 32 bits.
bool header_number(const char* text, int32_t* value) {
  while (*text == ' ' || *text == '\t') text++;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') text++;
  int64_t n = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    n = n * 10 + (*text - '0');
    if (n > static_cast<int64_t>(INT32_MAX) + 1) return false;
  }
  if (negative) n = -n;
  if (n > INT32_MAX || n < INT32_MIN) return false;
  *value = static_cast<int32_t>(n);
  return true;
}

// True when one of the `length` bytes is not a carriage return.
bool holds_text(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (bytes[i] != '\r') return true;
  return false;
}

// The scan for a distant line: its outcomes.
constexpr int64_t SCAN_LIMIT = MAX_LINE_CHARS + 1;  // bytes without a line feed: too long
constexpr int SCAN_SERIAL = 0;        // no workers: the caller goes on by itself
constexpr int SCAN_REACHED = 1;       // next_line is the line asked for
constexpr int SCAN_STOPPED = 2;       // the user typed "."
constexpr int SCAN_TOO_LONG = 3;      // SCAN_LIMIT bytes without a line feed
constexpr int SCAN_END = 4;           // the file ended
constexpr int SCAN_FAILED = 5;        // a read failed (the errno in scan_failure)
int scan_failure = 0;
constexpr char STOP_KEY = '.';        // typed during a scan, it stops it

// The line starts a commit leaves for the index: starts[skip .. skip + count) are lines
// first .. first + count - 1.
struct Run {
  int32_t first, skip, count;
};

// Commits what piece `p` found: the line feeds up to line `line` (or up to a line too long);
// *run is set to their line starts beyond the highest recorded one.  *line_start is the start
// of line next_line.  Returns 0 to go on, or SCAN_REACHED, SCAN_TOO_LONG, SCAN_END.
int commit_lines(const ScanPiece* p, int32_t line, int64_t* line_start, bool* text_after,
                 Run* run) {
  *run = Run{0, 0, 0};
  if (p->error != 0) {  // nothing of a piece that could not be read whole is taken
    scan_failure = p->error;
    return SCAN_FAILED;
  }
  if (p->count > 0) {
    if (p->starts[0] - 1 - *line_start >= SCAN_LIMIT) return SCAN_TOO_LONG;
    int64_t take = p->first_long;  // feeds before the first line too long
    bool too_long = take < p->count;
    bool reached = false;
    if (static_cast<int64_t>(line) - next_line <= take) {
      take = static_cast<int64_t>(line) - next_line;
      reached = true;
      too_long = false;
    }
    // Lines up to the highest stored one all have their record already.
    int64_t skip = std::clamp<int64_t>(index_highest_line() - next_line, 0, take);
    *run = Run{static_cast<int32_t>(next_line + 1 + skip), static_cast<int32_t>(skip),
               static_cast<int32_t>(take - skip)};
    if (take > 0) {
      next_line = static_cast<int32_t>(next_line + take);
      *line_start = p->starts[take - 1];
    }
    if (reached) return SCAN_REACHED;
    if (too_long) return SCAN_TOO_LONG;
    *text_after = p->tail_text;
  } else if (p->tail_text) {
    *text_after = true;
  }
  if (p->to - *line_start >= SCAN_LIMIT) return SCAN_TOO_LONG;
  if (!p->end) return 0;
  end_seen_at = p->to;
  return SCAN_END;
}

// Scans the viewed stream with the workers from its position, which lies `counter` bytes
// into line next_line, towards line `line`; *text_after tells (and is left telling) whether
// bytes other than carriage returns follow the last line feed.  Stores every line start
// beyond the index's highest line, moves next_line and leaves the stream at the start of
// next_line (after SCAN_LIMIT bytes of it for SCAN_TOO_LONG).  Returns one of SCAN_*.
int scan_lines(int32_t line, int64_t counter, bool* text_after) {
  int64_t line_start = text_stream_position() - counter;
  if (next_line >= INT32_MAX ||
      scan_begin(text_stream_descriptor(), text_stream_position(), next_line + 1, nullptr, 0,
                 static_cast<int32_t>(SCAN_LIMIT)) < 0)
    return SCAN_SERIAL;
  int outcome = 0;
  while (outcome == 0) {
    ScanPiece* p;
    if (scan_next(&p)) {
      Run run;
      for (;;) {
        outcome = commit_lines(p, line, &line_start, text_after, &run);
        if (outcome != 0 || !p->cut) break;
        // The rest of a cut chunk goes into the same room: this part is written first.
        index_store_run(run.first, p->starts + run.skip, run.count);
        scan_more(p);
      }
      scan_release_run(run.first, run.skip, run.count);
    }
    // A key typed now is taken here; any other than "." is dropped, as at a line feed.
    if (outcome == 0 && dos_input_status()) {
      int key = dos_read_char();
      if (key == 0)
        dos_read_char();  // the scan code of an extended key, dropped with it
      else if (key == STOP_KEY)
        outcome = SCAN_STOPPED;
    }
  }
  scan_end();
  text_stream_seek(outcome == SCAN_TOO_LONG ? line_start + SCAN_LIMIT : line_start);
  return outcome;
}

// The scan from the stream's position, the start of line next_line, towards `line`.  The
// first bytes are scanned here; a longer way goes on with the workers of show/scan.cpp.  A
// key typed ahead is taken at the next line feed, one key a line feed, as the user typed
// them; a key typed while the scan runs is seen once per buffer (or chunk).
int scan_to_line(int32_t line) {
  int64_t counter = 0;        // bytes since the last line feed
  bool text_after = false;    // bytes other than carriage returns since the last line feed
  bool keys_waiting = dos_input_status();
  bool parallel = scan_threads() > 1;
  int64_t handover = text_stream_position() + scan_serial_bytes();
  int outcome = SCAN_SERIAL;
  while (next_line < line) {
    if (parallel && !keys_waiting && text_stream_position() >= handover) {
      outcome = scan_lines(line, counter, &text_after);
      if (outcome != SCAN_SERIAL) break;
      parallel = false;
    }
    if (stream_pos == stream_fill) {
      if (!keys_waiting) keys_waiting = dos_input_status();
      if (!stream_refill()) break;
    }
    const char* start = stream_buffer + stream_pos;
    size_t limit = stream_fill - stream_pos;
    if (static_cast<int64_t>(limit) > SCAN_LIMIT - counter)
      limit = static_cast<size_t>(SCAN_LIMIT - counter);
    const char* feed = static_cast<const char*>(memchr(start, '\n', limit));
    if (!feed) {
      if (!text_after) text_after = holds_text(start, limit);
      stream_pos += limit;
      counter += static_cast<int64_t>(limit);
      if (counter >= SCAN_LIMIT) break;
      continue;
    }
    stream_pos += static_cast<size_t>(feed - start) + 1;
    counter = 0;
    text_after = false;
    next_line++;
    // Lines up to the highest stored one all have their record already.
    if (next_line > index_highest_line()) index_store(next_line, text_stream_position());
    if (keys_waiting) {
      if (dos_input_status()) {
        int key = dos_read_char();
        if (key == 0)
          dos_read_char();  // the scan code of an extended key, dropped with it
        else if (key == '.') {
          set_place(next_line);
          return -1;
        }
      }
      keys_waiting = dos_input_status();
    }
  }
  if (outcome == SCAN_STOPPED || next_line == line) set_place(next_line);  // at its start
  if (outcome == SCAN_STOPPED) return -1;
  if (outcome == SCAN_TOO_LONG || counter >= SCAN_LIMIT) {
    tell_user_too_long();
    return -1;
  }
  if (outcome == SCAN_FAILED || (outcome == SCAN_SERIAL && stream_error != 0)) {
    int error = outcome == SCAN_FAILED ? scan_failure : stream_error;
    if (outcome == SCAN_SERIAL) text_stream_seek(text_stream_position() - counter);
    tell_user_not_read(error);
    return -1;
  }
  if (outcome == SCAN_END || (outcome == SCAN_SERIAL && stream_eof)) {
    last_line = text_after ? next_line : next_line - 1;
    text_stream_rewind();
    next_line = 1;
  }
  return 1;
}

// Reads one line of a plain text file into `buffer`: carriage returns dropped, at most
// MAX_LINE_CHARS characters stored.  Returns the count; the stream stands after the line
// feed, or just after the byte that found the line too long.
int read_plain_line(char* buffer) {
  int count = 0;
  for (;;) {
    if (stream_pos == stream_fill && !stream_refill()) break;
    const char* start = stream_buffer + stream_pos;
    size_t available = stream_fill - stream_pos;
    const char* feed = static_cast<const char*>(memchr(start, '\n', available));
    size_t segment = feed ? static_cast<size_t>(feed - start) : available;
    size_t i = 0;
    while (i < segment) {
      if (count >= MAX_LINE_CHARS) {  // this byte is read, but not stored
        stream_pos += i + 1;
        buffer[count] = 0;
        return count;
      }
      if (start[i] == '\r') {
        i++;
        continue;
      }
      const char* cr = static_cast<const char*>(memchr(start + i, '\r', segment - i));
      size_t run_end = cr ? static_cast<size_t>(cr - start) : segment;
      size_t take = run_end - i;
      if (take > static_cast<size_t>(MAX_LINE_CHARS - count))
        take = static_cast<size_t>(MAX_LINE_CHARS - count);
      memcpy(buffer + count, start + i, take);
      count += static_cast<int>(take);
      i += take;
    }
    stream_pos += segment;
    if (feed) {
      stream_pos++;
      break;
    }
  }
  buffer[count] = 0;
  return count;
}

// Puts the stream at the start of the nearest line at most `line` whose start is known, from
// the index or the last place met (line 1 at byte 0 when none is), and next_line there.
void restart_at_or_before(int32_t line) {
  for (;;) {
    int32_t known = index_known_line(line);
    if (place_line <= line && place_line >= known) break;
    if (known < 1) {
      text_stream_rewind();
      next_line = 1;
      return;
    }
    int64_t offset = index_fetch(known);
    if (offset >= 0) {
      text_stream_seek(offset);
      next_line = known;
      return;
    }
    // The record could not be read after all: it is lost now, so a nearer one is looked for.
  }
  text_stream_seek(place_offset);
  next_line = place_line;
}

// The part of line_buffer a page row shows: from column_offset + 1, or blanks.
const char* shown_part() {
  size_t length = strlen(line_buffer);
  if (column_offset < 0 || length < static_cast<size_t>(column_offset)) return blanks;
  return line_buffer + column_offset;
}

// The last screen column a page row may use.
int row_end_column() {
  int end = window_columns + 8;
  return end > SCREEN_COLUMNS ? SCREEN_COLUMNS : end;
}
}  // namespace

// ---- The stream ----

bool text_stream_open() { return text_stream >= 0; }

int text_stream_descriptor() { return text_stream; }

int64_t text_stream_position() { return stream_base + static_cast<int64_t>(stream_pos); }

bool text_stream_at_end() { return stream_eof; }

void text_stream_rewind() { text_stream_seek(0); }

void text_stream_seek(int64_t offset) {
  if (offset < 0) offset = 0;
  stream_eof = false;
  stream_error = 0;
  if (offset >= stream_base && offset <= stream_base + static_cast<int64_t>(stream_fill)) {
    stream_pos = static_cast<size_t>(offset - stream_base);
    return;
  }
  stream_base = offset;
  stream_pos = stream_fill = 0;
}

int64_t text_stream_read(char* out, int64_t length) {
  int64_t done = 0;
  while (done < length) {
    if (stream_pos == stream_fill && !stream_refill()) break;
    size_t take = stream_fill - stream_pos;
    if (static_cast<int64_t>(take) > length - done) take = static_cast<size_t>(length - done);
    memcpy(out + done, stream_buffer + stream_pos, take);
    stream_pos += take;
    done += static_cast<int64_t>(take);
  }
  return done;
}

void text_stream_limit(int64_t end) {
  stream_limit = end;
  // Bytes buffered beyond the limit are given up, so that no read takes them.
  if (end >= 0 && stream_base + static_cast<int64_t>(stream_fill) > end) {
    stream_fill = end > stream_base ? static_cast<size_t>(end - stream_base) : 0;
    if (stream_pos > stream_fill) stream_pos = stream_fill;
  }
}

bool text_stream_is_file(int fd) {
  struct stat viewed, other;
  return text_stream >= 0 && fstat(text_stream, &viewed) == 0 && fstat(fd, &other) == 0 &&
         viewed.st_dev == other.st_dev && viewed.st_ino == other.st_ino;
}

int64_t text_stream_size() { return text_stream >= 0 ? stream_size() : -1; }

void text_stream_close() {
  if (text_stream >= 0) close(text_stream);
  text_stream = -1;
  stream_base = 0;
  stream_pos = stream_fill = 0;
  stream_eof = false;
  stream_limit = -1;
  forget_places();  // what was met in the file closed says nothing of the next one
}

bool text_stream_reopen(const char* name) {
  int why;
  return text_stream_open_regular(name, &why);
}

bool text_stream_open_regular(const char* name, int* why) {
  text_stream_close();
  // O_NONBLOCK: the open of a FIFO without a writer returns at once instead of waiting.
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *why = errno;
    return false;
  }
  struct stat info;
  int failed = fstat(fd, &info) != 0 ? errno : 0;
  if (failed != 0 || !S_ISREG(info.st_mode)) {
    *why = failed != 0 ? failed : S_ISDIR(info.st_mode) ? EISDIR : TEXT_NOT_REGULAR;
    close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  text_stream = fd;
  stream_first_read = true;
  if (name != viewed_path) snprintf(viewed_path, sizeof viewed_path, "%s", name);
  viewed_size = info.st_size;
  gone_told = false;
  change_notice = nullptr;
  return true;
}

const char* text_stream_name() { return viewed_path; }

int text_check_file() {
  if (text_stream < 0) return 1;
  struct stat info, named;
  if (fstat(text_stream, &info) != 0) return 1;
  bool gone = info.st_nlink == 0 || stat(viewed_path, &named) != 0 ||
              named.st_dev != info.st_dev || named.st_ino != info.st_ino;
  if (info.st_size >= viewed_size) {
    viewed_size = info.st_size;
    if (!gone || gone_told) return 1;
    gone_told = true;
    change_notice = " was removed or replaced: it is shown as read (Press any key!)";
    return 0;
  }
  // Shorter: what was buffered is read again from the file, and the end moves to where the
  // file now ends.
  viewed_size = info.st_size;
  gone_told = gone_told || gone;
  forget_places();
  stream_base = text_stream_position();
  stream_pos = stream_fill = 0;
  stream_eof = false;
  if (file_kind == SAVED_FIELD) {
    record_count = records_held(record_count);
    last_line = record_count;
  } else if (index_fetch(index_highest_line()) >= viewed_size) {
    // The end is known again: the last line is the highest one that starts before the new end
    // (the line offsets grow with the line numbers).
    int32_t low = 1, high = index_highest_line();
    while (low < high) {
      int32_t middle = low + (high - low + 1) / 2;
      if (index_fetch(middle) < viewed_size)
        low = middle;
      else
        high = middle - 1;
    }
    last_line = viewed_size > 0 ? low : 0;
    end_seen_at = viewed_size;  // the end is here now: growing past it is reading on
    text_stream_rewind();
    next_line = 1;
  }
  change_notice = " is shorter now: what is left is shown (Press any key!)";
  return 0;
}

void text_tell_change() {
  if (!change_notice) return;
  const char* notice = change_notice;
  change_notice = nullptr;
  tell_on_message_line("", viewed_path, notice);
}

int text_stream_error() { return stream_error; }

void text_tell_not_read(int error) { tell_user_not_read(error); }

int text_read_on() {
  if (file_kind != PLAIN_TEXT || last_line == OPEN_END_LINE || !text_stream_open()) return 0;
  if (end_seen_at < 0 || stream_size() <= end_seen_at) return 0;
  // The last line may go on in what was added: its start is the last one kept, and the scan
  // goes on from there.
  int32_t from = last_line > 1 ? last_line : 1;
  int64_t start = index_fetch(from);
  if (start < 0) {
    from = 1;
    start = 0;
  }
  index_forget_from(from + 1);
  last_line = OPEN_END_LINE;
  end_seen_at = -1;
  text_stream_seek(start);
  next_line = from;
  set_place(from);  // a place met after the old last line's start may lie inside it now
  return 1;
}

// ---- Opening ----

int open_text_file() {
  line_limit_told = false;
  if (text_name[0] == '*') {
    record_width = line_length;
    record_count = edit_lines;
    return EDIT_FIELD;
  }
  // A name that holds a colon or begins with "/" is complete; others get a directory.
  size_t prefix_length = 0;
  char prefix[TEXT_NAME_SIZE];
  if (!strchr(text_name, ':') && text_name[0] != '/')
    prefix_length = far_text(text_name[0] == '.' ? dot_path : data_path, prefix, sizeof prefix);
  size_t name_length = strnlen(text_name, TEXT_NAME_SIZE);
  // A name is never cut (a cut name could open another file): a long one is refused whole.
  if (prefix_length + name_length >= static_cast<size_t>(TEXT_NAME_SIZE - 1)) {
    write_textf("\nFile name too long (more than %d characters)!", TEXT_NAME_SIZE - 2);
    press_any_key();
    return -1;
  }
  memmove(text_name + prefix_length, text_name, name_length + 1);
  memcpy(text_name, prefix, prefix_length);
  char work_name[TEXT_NAME_SIZE + 8];
  snprintf(work_name, sizeof work_name, "%s", text_name);
  size_t length = strlen(work_name);
  size_t tail = length < 4 ? length : 4;
  if (!memchr(work_name + length - tail, '.', tail))
    memcpy(work_name + length, DEFAULT_EXTENSION, strlen(DEFAULT_EXTENSION) + 1);
  if (!text_stream_reopen(work_name)) {
    int why;
    if (text_stream_open_regular(text_name, &why)) return PLAIN_TEXT;
    tell_user_not_opened(text_name, why);
    return -1;
  }
  char header[HEADER_BYTES + 1];
  int64_t got = text_stream_read(header, HEADER_BYTES);
  if (got < HEADER_BYTES && stream_error != 0) {
    tell_user_not_read(stream_error);
    text_stream_close();
    return -1;
  }
  for (int64_t i = got; i < HEADER_BYTES; i++) header[i] = static_cast<char>(MISSING_BYTE);
  header[HEADER_BYTES - 1] = 0;
  char* header_words[HEADER_WORDS];
  int16_t count = split_words(header, header_words, HEADER_WORDS);
  int32_t width = 0, records = 0, specials = 0;
  bool saved = count >= 3 && strcmp(header_words[0], SAVED_FIELD_MARK) == 0 &&
               header_number(header_words[1], &width) && header_number(header_words[2], &records);
  if (saved && count == HEADER_WORDS && header_words[4][0] == 'S')
    saved = header_number(header_words[4] + 1, &specials);
  // Numbers that cannot describe a file of records make it a plain text file; a record count
  // above OPEN_END_LINE would also carry the page's line numbers past the 32-bit range.
  if (saved && (width < 2 || width > LINE_BUFFER_SIZE - 1 || records < 0 ||
                records > OPEN_END_LINE || specials < 0))
    saved = false;
  if (!saved) {
    text_stream_rewind();
    return PLAIN_TEXT;
  }
  record_width = width;
  record_count = records_held(records);
  special_record_count = specials;
  read_special_owners();
  text_stream_rewind();
  return SAVED_FIELD;
}

int read_special_owners() {
  free(special_owner_table);
  special_owner_table = nullptr;
  special_owner_count = 0;
  int64_t position = (static_cast<int64_t>(record_count) + 2) * record_width;
  // No more records can be read than the file holds after the edit lines, nor more than
  // there are owners (a huge sparse file would be read for minutes into a table of gigabytes).
  int64_t size = stream_size();
  int64_t room = size > position ? (size - position + record_width - 1) / record_width : 0;
  int64_t entries = std::min<int64_t>({special_record_count, room, MAX_SPECIAL_OWNERS});
  special_owner_table =
      static_cast<uint16_t*>(malloc(static_cast<size_t>(entries > 0 ? entries : 1) * 2));
  if (!special_owner_table) return -1;
  while (special_owner_count < entries) {
    text_stream_seek(position);
    char mark[3];
    if (text_stream_read(mark, 3) < 3) {
      if (stream_error != 0) tell_user_not_read(stream_error);  // the shades after are not known
      break;
    }
    if (memcmp(mark, "END", 3) == 0) break;
    special_owner_table[special_owner_count++] = static_cast<uint16_t>(
        static_cast<uint8_t>(mark[0]) | static_cast<uint8_t>(mark[1]) << 8);
    position += record_width;
  }
  return 1;
}

// ---- Seeking and reading ----

int seek_text_line(int32_t line) {
  if (file_kind == SAVED_FIELD || file_kind == EDIT_FIELD) {
    if (line > record_count) line = record_count;
    if (line < 1) line = 1;
    next_line = line;
    if (file_kind == SAVED_FIELD) {
      if (!text_stream_open()) return -1;
      text_stream_seek(static_cast<int64_t>(line) * record_width);
    }
    return 1;
  }
  if (!text_stream_open()) return -1;
  int64_t offset = index_fetch(line);
  if (offset >= 0) {
    text_stream_seek(offset);
    next_line = line;
    set_place(line);
    return 1;
  }
  // No record (the line lies beyond the lines passed, or its record is lost): it is found by
  // reading from the nearest line before it whose start is known.
  restart_at_or_before(line);
  if (next_line < line) return scan_to_line(line);
  return 1;
}

int read_text_line(char* buffer) {
  if (file_kind == EDIT_FIELD) {
    read_edit_line(buffer, static_cast<uint16_t>(next_line));
    return 1;
  }
  if (file_kind == SAVED_FIELD) {
    int64_t got = text_stream_read(buffer, record_width);
    for (int64_t i = got; i < record_width; i++) buffer[i] = static_cast<char>(MISSING_BYTE);
    buffer[record_width] = 0;
    if (got < record_width && stream_error != 0) {
      tell_user_not_read(stream_error);
      return READ_FAILED;
    }
    return 1;
  }
  int64_t from = text_stream_position();
  int count = read_plain_line(buffer);
  // A line read whole from a known place: the next one begins where the read ended (a read
  // that met the end at once read no line).
  if (place_offset == from && text_stream_position() > from && count < MAX_LINE_CHARS &&
      stream_error == 0)
    set_place(place_line + 1);
  if (stream_error != 0) {  // the line is not known whole
    buffer[0] = 0;
    tell_user_not_read(stream_error);
    return READ_FAILED;
  }
  if (next_line == OPEN_END_LINE && !line_limit_told && text_stream_position() < stream_size()) {
    line_limit_told = true;
    tell_on_message_line("Only the first 2,000,000,000 lines of ", viewed_path,
                         " are shown (Press any key!)");
  }
  if (tested_lines < CHECKED_LINES) check_text_line(buffer);
  if (count >= MAX_LINE_CHARS) {
    tell_user_too_long();
    return -1;
  }
  expand_tabs(buffer);
  return 1;
}

void check_text_line(const char* text) {
  size_t n = strlen(text);
  if (n < static_cast<size_t>(CHECK_MIN_LENGTH)) return;
  tested_lines++;
  size_t good = 0;
  // Under charset=utf-8 the bytes of a valid multi-byte sequence are text too.
  bool utf8 = system_charset_utf8();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  for (size_t i = 0; i < n; i++) {
    auto c = bytes[i];
    int sequence = utf8 && c >= 0x80 ? charset_utf8_sequence(bytes + i, n - i, nullptr) : 0;
    if (sequence > 0) {
      good += static_cast<size_t>(sequence);
      i += static_cast<size_t>(sequence) - 1;
    } else if (c == '\t' || (c >= 31 && c <= 166)) {
      good++;
    }
  }
  if (static_cast<double>(good) / static_cast<double>(n) >= CHECK_MIN_GOOD_SHARE &&
      n - good <= static_cast<size_t>(CHECK_MAX_BAD))
    return;
  int row, column;
  get_cursor(&row, &column);
  int16_t shade = current_shade;
  set_cursor(window_rows - 5, 1);
  current_shade = WARNING_SHADE;
  write_text("\n----------------------------------------");
  write_text("\n      Obviously not a text file!        ");
  write_text("\n      Press ENTER!                      ");
  write_text("\n----------------------------------------");
  wait_any_key();
  tested_lines = CHECKED_LINES;
  current_shade = shade;
  set_cursor(row, column);
}

void expand_tabs(char* text) {
  static char work[LINE_BUFFER_SIZE];
  size_t n = strnlen(text, LINE_BUFFER_SIZE - 1);
  memcpy(work, text, n);
  size_t out = 0;
  for (size_t i = 0; i < n && out < LINE_BUFFER_SIZE - 1; i++) {
    if (work[i] != '\t') {
      text[out++] = work[i];
      continue;
    }
    size_t stop = out / TAB_WIDTH * TAB_WIDTH + TAB_WIDTH - 1;
    while (out <= stop && out < LINE_BUFFER_SIZE - 1) text[out++] = ' ';
  }
  text[out] = 0;
}

int is_blank(const char* text) {
  for (; *text; text++)
    if (*text != ' ') return 0;
  return 1;
}

// ---- The page ----

int page_row_text(int32_t line, char* out) {
  int n = snprintf(out, PAGE_ROW_SIZE, "%6ld ", static_cast<long>(line));
  int end = row_end_column();
  if (n > end) n = end > 0 ? end : 0;
  int room = window_columns + 1;
  if (room > end - n) room = end - n;
  if (room > PAGE_ROW_SIZE - 1 - n) room = PAGE_ROW_SIZE - 1 - n;
  const char* text = shown_part();
  int i = 0;
  for (; i < room && text[i]; i++) out[n + i] = text[i];
  out[n + i] = 0;
  return n + i;
}

int show_page(int32_t line) {
  set_cursor_shape(32, 32);
  if (is_stream_kind()) text_check_file();
  if (line < 1 || line > last_line) line = 1;
  set_cursor(page_top + 1, 1);
  // With keys typed ahead the page is not cleared first, so that they are taken quickly; the
  // rows the drawing does not reach are blanked at its end instead.
  bool cleared = false;
  if (!dos_input_status() && display_off == 0) {
    scroll_rows(page_top, window_rows, page_rows, BIOS_SCROLL_UP);
    cleared = true;
  }
  auto blank_rows_below = [cleared] {
    if (!cleared && display_off == 0 && rows_shown < page_rows)
      scroll_rows(page_top + rows_shown, window_rows, page_rows, BIOS_SCROLL_UP);
  };
  int32_t end = line + page_rows;
  if (end > last_line + 1) end = last_line + 1;
  rows_shown = 0;
  for (int32_t l = line; l < end; l++) {
    if (seek_text_line(l) < 0) {
      text_stream_close();
      return -1;
    }
    if (l > last_line) break;
    int r = read_text_line(line_buffer);
    if (is_stream_kind() && text_stream_at_end() && line_buffer[0] == 0) {
      last_line = l - 1;
      text_stream_rewind();
      next_line = 1;
      break;
    }
    if (r < 0) {
      blank_rows_below();
      text_tell_change();
      return -1;
    }
    char row_text[PAGE_ROW_SIZE];
    int n = page_row_text(l, row_text);
    int row, column;
    get_cursor(&row, &column);
    write_cells(row_text, n, PAGE_SHADE, row, 1);
    if (n < row_end_column()) write_cells(blanks, row_end_column() - n, PAGE_SHADE, row, n + 1);
    write_text("\n");
    rows_shown++;
    next_line = l + 1;
    if (is_stream_kind() && index_fetch(l + 1) < 0)
      index_store(l + 1, text_stream_position());
  }
  blank_rows_below();
  restore_cursor_shape();
  text_tell_change();
  return 1;
}
