// commands.cpp - the viewer's S, C, D/d and F1 commands: search and jump, copy lines to a
// file, edit a shown line in place, and the help program.  (L is in show/load.cpp.)
//
// It keeps the answers that are offered again: the last search text and the last copy file,
// and the module's argument for the help program.
//
// The search reads lines as every reader of the viewed file does and records each line
// start it passes in the index.  For a plain text file it does so in large blocks: a block is
// read from the viewed stream, memchr finds the line ends, one memmem over the block finds
// the next place that holds the text, and memchr finds the next tab, carriage return or zero
// byte; only a line that holds one of those is rebuilt the way the line reader does it
// (carriage returns dropped, tabs expanded) and searched on its own.  A line too long for the
// reader, and the end of the file, are left to the line reader, which gives the message and
// finds the end; a read that fails is told and stops the search, as it stops the line
// reader.  After its first bytes a long search goes on with the worker threads of
// show/scan.cpp, which search whole chunks at once (search_parallel).  A key typed ahead is
// seen after the first line, as the user typed it; one typed during the search once per
// block or chunk.
// A copy that cannot be written whole (a full disk) cuts the target back to the size it had,
// so that it never ends in part of a line.
// Known limits: a search text holding a line feed can never match; the line edit refuses a
// line with a tab or a carriage return before or inside the shown part, since the shown
// characters then stand at other bytes of the file.
#include "show/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "link/link.h"
#include "link/module.h"
#include "link/reader.h"
#include "link/screen.h"
#include "link/tutorial.h"
#include "show/index.h"
#include "show/load.h"
#include "show/message.h"
#include "show/scan.h"
#include "show/text.h"

char search_text[51];
char copy_target[33];
char link_address_text[32];

namespace {
constexpr int EDIT_SEGMENT_CHARS = 72;      // the line edit offers at most this many characters
constexpr size_t SEARCH_BLOCK = 1 << 20;    // bytes the search reads at a time
constexpr size_t CARRY_SIZE = MAX_LINE_CHARS + 1;  // a longer line goes to the line reader
constexpr int16_t CHECKED_LINES = 10;       // the text check looks at this many lines
constexpr int64_t CHECK_MIN_LENGTH = 12;    // and at lines this long
constexpr char STOP_KEY = '.';
constexpr const char* HELP_FILE = "Q\\HLPT";
constexpr const char* HELP_PROGRAM = "HX.EXE";
constexpr const char* HELP_TOPIC = "SHOWKEYS";
constexpr size_t HELP_REQUEST_MAX = 255;
constexpr size_t PATH_SIZE = 1024;

char search_block[SEARCH_BLOCK];
char raw_line[LINE_BUFFER_SIZE];

bool is_stream() { return file_kind == PLAIN_TEXT || file_kind == SAVED_FIELD; }

// What the block search stopped at (BLOCK_FAILED: the file could not be read, told).
enum BlockResult { BLOCK_FOUND, BLOCK_LINE_READER, BLOCK_KEY, BLOCK_BUDGET, BLOCK_FAILED };

// The next place at or after `from` in [from, stop) that holds `byte`, or stop.
const char* next_byte(const char* from, const char* stop, char byte) {
  const void* p = memchr(from, byte, static_cast<size_t>(stop - from));
  return p ? static_cast<const char*>(p) : stop;
}

// The next place at or after `from` that holds the search text, or stop.
const char* next_match(const char* from, const char* stop, const char* text, size_t length) {
  const void* p = memmem(from, static_cast<size_t>(stop - from), text, length);
  return p ? static_cast<const char*>(p) : stop;
}

// Rebuilds the line [from, end) into line_buffer as the line reader does: carriage returns
// dropped, the text check on the first lines, tabs expanded.  False when the line is too long
// for the reader (the reader then gives the message).
bool rebuild_line(const char* from, const char* end) {
  int count = 0;
  for (const char* p = from; p < end; p++) {
    if (*p == '\r') continue;
    if (count >= MAX_LINE_CHARS) return false;
    line_buffer[count++] = *p;
  }
  // The reader refuses a line that fills all its MAX_LINE_CHARS places, too.
  if (count >= MAX_LINE_CHARS) return false;
  line_buffer[count] = 0;
  if (tested_lines < CHECKED_LINES) check_text_line(line_buffer);
  expand_tabs(line_buffer);
  return true;
}

// Searches the plain text file from line *line on in blocks.  Leaves *line at the line
// found, at the line the line reader has to take (a line too long, the end of the file, a
// line not in the index), at the line a waiting key stopped at, or, with a `budget` above 0,
// at the first line that begins `budget` bytes or more after the first; the stream stands
// at that line's start.  A key waiting at the start is seen after the first line; one typed
// later when the next block is read.
BlockResult search_blocks(const char* text, size_t length, int32_t* line, int64_t budget) {
  int64_t start = index_fetch(*line);  // file offset of search_block[0]
  if (start < 0) return BLOCK_LINE_READER;
  int64_t budget_end = budget > 0 ? start + budget : INT64_MAX;
  bool keys_waiting = dos_input_status();
  text_stream_seek(start);
  BlockResult result = BLOCK_LINE_READER;
  size_t filled = 0, at = 0;  // bytes in the block; start of line *line in it
  for (bool done = false; !done;) {
    if (at > 0) {  // keep the unfinished line at the front
      memmove(search_block, search_block + at, filled - at);
      filled -= at;
      start += static_cast<int64_t>(at);
      at = 0;
    }
    if (!keys_waiting) keys_waiting = dos_input_status();
    int64_t got = text_stream_read(search_block + filled, static_cast<int64_t>(SEARCH_BLOCK - filled));
    if (text_stream_error() != 0) {  // no end: what follows is not known
      text_tell_not_read(text_stream_error());
      result = BLOCK_FAILED;
      break;
    }
    if (got <= 0) break;  // the end: the rest is the last line, or nothing
    filled += static_cast<size_t>(got);
    const char* stop = search_block + filled;
    const char* cur = search_block;
    const char* match = next_match(cur, stop, text, length);
    const char* tab = next_byte(cur, stop, '\t');
    const char* cr = next_byte(cur, stop, '\r');
    const char* zero = next_byte(cur, stop, '\0');
    for (;;) {
      const char* eol = static_cast<const char*>(memchr(cur, '\n', static_cast<size_t>(stop - cur)));
      if (!eol) {
        // An unfinished line: read on, unless it is already too long for the reader.
        if (static_cast<size_t>(stop - cur) > static_cast<size_t>(MAX_LINE_CHARS) * 2) done = true;
        break;
      }
      if (*line >= last_line) {
        done = true;
        break;
      }
      if (tab < cur) tab = next_byte(cur, stop, '\t');
      if (cr < cur) cr = next_byte(cur, stop, '\r');
      if (zero < cur) zero = next_byte(cur, stop, '\0');
      if (match < cur) match = next_match(cur, stop, text, length);
      bool found;
      if (tab < eol || cr < eol || zero < eol) {
        if (!rebuild_line(cur, eol)) {
          done = true;
          break;
        }
        found = memmem(line_buffer, strlen(line_buffer), text, length) != nullptr;
      } else {
        if (eol - cur >= MAX_LINE_CHARS) {
          done = true;
          break;
        }
        if (tested_lines < CHECKED_LINES) {
          memcpy(line_buffer, cur, static_cast<size_t>(eol - cur));
          line_buffer[eol - cur] = 0;
          check_text_line(line_buffer);
        }
        found = match < eol;
      }
      if (found) {
        result = BLOCK_FOUND;
        done = true;
        break;
      }
      cur = eol + 1;
      at = static_cast<size_t>(cur - search_block);
      ++*line;
      index_store(*line, start + static_cast<int64_t>(at));
      if (keys_waiting && dos_input_status()) {
        result = BLOCK_KEY;
        done = true;
        break;
      }
      if (start + static_cast<int64_t>(at) >= budget_end) {
        result = BLOCK_BUDGET;
        done = true;
        break;
      }
    }
    if (!done) at = static_cast<size_t>(cur - search_block);
  }
  text_stream_seek(start + static_cast<int64_t>(at));
  next_line = *line;
  return result;
}

// The bytes of the line the parallel search is in, from the chunks it has passed so far,
// carriage returns left out (as the line reader leaves them out).
char carry[CARRY_SIZE];

// What the search of one line came to.
enum LineResult { LINE_PASSED, LINE_FOUND, LINE_TO_READER };

// Searches the line [from, end) of the file's bytes exactly as the line reader gives it.
LineResult search_exact_line(const char* from, const char* end, const char* text, size_t length) {
  if (!rebuild_line(from, end)) return LINE_TO_READER;  // too long: the reader tells the user
  return memmem(line_buffer, strlen(line_buffer), text, length) ? LINE_FOUND : LINE_PASSED;
}

// The state of a parallel search between chunks.
struct SearchState {
  int32_t line;         // the line the search is in
  int64_t line_start;   // where it starts in the file
  size_t carried;       // its bytes in `carry` so far
  bool carry_lost;      // it is too long for the line reader, which tells the user
  int32_t run_first;    // the piece's line starts passed: starts[0 .. run_count) are the
  int32_t run_count;    // starts of lines run_first .. run_first + run_count - 1
};

// Searches the lines piece `p` completes or holds; returns BLOCK_FOUND or BLOCK_LINE_READER
// when the search stops at st->line, BLOCK_FAILED when the piece could not be read whole (the
// caller tells it), or BLOCK_KEY to go on with the next piece.  The line starts it passes
// are left in st->run_first and st->run_count for the index.
BlockResult search_piece(const ScanPiece* p, const char* text, size_t length, SearchState* st) {
  st->run_first = st->line + 1;
  st->run_count = 0;
  auto bytes = [p](int64_t offset) { return p->data + (offset - p->base); };
  auto keep = [st](const char* from, const char* end) {
    for (const char* c = from; c < end && !st->carry_lost; c++) {
      if (*c == '\r') continue;
      if (st->carried >= static_cast<size_t>(MAX_LINE_CHARS)) {
        st->carry_lost = true;
        break;
      }
      carry[st->carried++] = *c;
    }
  };
  // The line that ends at the line feed before starts[k] is passed.
  auto pass = [p, st](int32_t k) {
    st->line++;
    st->line_start = p->starts[k];
    st->run_count = k + 1;
  };
  // A chunk that could not be read whole: the search stops in the line it is in.
  if (p->error != 0) return BLOCK_FAILED;
  if (p->count == 0) {
    keep(bytes(p->from), bytes(p->to));
    return p->end ? BLOCK_LINE_READER : BLOCK_KEY;
  }
  // The line that began before this piece (or at its start) ends at its first line feed.
  keep(bytes(p->from), bytes(p->starts[0] - 1));
  if (st->line >= last_line || st->carry_lost) return BLOCK_LINE_READER;
  LineResult r = search_exact_line(carry, carry + st->carried, text, length);
  if (r == LINE_FOUND) return BLOCK_FOUND;
  if (r == LINE_TO_READER) return BLOCK_LINE_READER;
  pass(0);
  st->carried = 0;
  // The lines between its line feeds: line k (from 1) is line base + k - 1 of the file.
  int32_t base = st->line;
  int32_t count = p->count;
  int64_t limit = static_cast<int64_t>(last_line) - base + 1;  // k of the line last_line
  int32_t match = count;  // k of the line that holds the text as it stands in the file
  if (p->match >= 0)
    match = static_cast<int32_t>(std::upper_bound(p->starts, p->starts + count, p->match) -
                                 p->starts);
  for (int32_t k = 1; k < count;) {
    if (!p->special) {
      // A run of lines that hold no tab, carriage return or zero byte: their text is their
      // bytes, so nothing before the first match, line too long or the last line stops it.
      int64_t stop = std::min<int64_t>({count, p->first_long, match, limit});
      if (tested_lines < CHECKED_LINES) {  // a line the text check looks at is read exactly
        int32_t c = k;
        while (c < stop && p->starts[c] - 1 - p->starts[c - 1] < CHECK_MIN_LENGTH) c++;
        stop = c;
      }
      if (stop > k) {
        st->line = base + static_cast<int32_t>(stop) - 1;
        st->line_start = p->starts[stop - 1];
        st->run_count = static_cast<int32_t>(stop);
        k = static_cast<int32_t>(stop);
      }
      if (k == count) break;
      if (k == limit || k == p->first_long) return BLOCK_LINE_READER;
      if (k == match) return BLOCK_FOUND;
    }
    if (st->line >= last_line) return BLOCK_LINE_READER;
    r = search_exact_line(bytes(p->starts[k - 1]), bytes(p->starts[k] - 1), text, length);
    if (r == LINE_FOUND) return BLOCK_FOUND;
    if (r == LINE_TO_READER) return BLOCK_LINE_READER;
    pass(k);
    k++;
  }
  // The bytes after the last line feed begin the next line.
  keep(bytes(p->starts[count - 1]), bytes(p->to));
  return p->end ? BLOCK_LINE_READER : BLOCK_KEY;
}

// As search_blocks, but the file is searched by the workers of show/scan.cpp, chunk by
// chunk in file order, after the serial search has passed its first bytes; a key is looked
// for once per chunk.  A line that holds a tab, a carriage return or a zero byte, the lines
// of a chunk that holds one, a line the text check is due on and the line that ends a chunk
// are searched as the line reader gives them; the last line, a line too long and the end of
// the file are left to the line reader.
BlockResult search_parallel(const char* text, size_t length, int32_t* line) {
  BlockResult r = search_blocks(text, length, line, scan_serial_bytes());
  if (r != BLOCK_BUDGET) return r;
  int64_t start = index_fetch(*line);
  if (start < 0) return BLOCK_LINE_READER;
  if (*line >= INT32_MAX ||
      scan_begin(text_stream_descriptor(), start, *line + 1, text, length, MAX_LINE_CHARS) < 0)
    return search_blocks(text, length, line, 0);
  SearchState st = {*line, start, 0, false, 0, 0};
  BlockResult result = BLOCK_KEY;
  int failure = 0;  // the errno of a piece that could not be read
  while (result == BLOCK_KEY) {
    ScanPiece* p;
    if (scan_next(&p)) {
      for (;;) {
        result = search_piece(p, text, length, &st);
        if (result == BLOCK_FAILED) failure = p->error;
        if (result != BLOCK_KEY || !p->cut) break;
        // The rest of a cut chunk goes into the same room: this part is recorded first.
        index_store_run(st.run_first, p->starts, st.run_count);
        scan_more(p);
      }
      scan_release_run(st.run_first, 0, st.run_count);
    }
    if (result == BLOCK_KEY && dos_input_status()) break;
  }
  scan_end();
  text_stream_seek(st.line_start);
  next_line = *line = st.line;
  if (result == BLOCK_FAILED) text_tell_not_read(failure);
  return result;
}

// The "#n" form: the line to show the page from.
int32_t jump_to_line(const char* number) {
  int32_t n = read_line_number(number);
  if (n > last_line) text_read_on();  // the file may have grown past its known end
  if (n > last_line) n = last_line - page_rows + 1;
  if (n < 1) n = 1;
  seek_text_line(n);
  int32_t last_page = last_line - page_rows + 1;
  if (n > last_line) return last_page;
  return next_line < last_page ? next_line : last_page;
}

// True when descriptor `fd` is open on the viewed file and the `span` bytes at `start` are
// still `shown`, at the start of a line: read from the file itself, not from what the viewer
// keeps buffered.
bool line_still_there(int fd, int64_t start, const char* shown, int span) {
  if (!text_stream_is_file(fd)) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_size < start + span) return false;
  static char fresh[LINE_BUFFER_SIZE + 1];
  int64_t from = start > 0 ? start - 1 : 0;  // the line feed before the line
  size_t length = static_cast<size_t>(start + span - from);
  if (length > sizeof fresh || pread(fd, fresh, length, from) != static_cast<ssize_t>(length))
    return false;
  if (start > 0 && fresh[0] != '\n') return false;
  return memcmp(fresh + (start - from), shown, static_cast<size_t>(span)) == 0;
}

// Opens the copy target for appending without waiting: a FIFO that nobody reads fails at
// once (ENXIO) instead of blocking the viewer for ever.  Null with errno set on failure.
FILE* open_copy_target(const char* path) {
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return nullptr;
  }
  FILE* out = fdopen(fd, "a");
  if (!out) {
    int saved = errno;
    close(fd);
    errno = saved;
  }
  return out;
}
}  // namespace

int32_t search_lines(const char* text, int32_t top) {
  if (text[0] == 0) return 0;
  if (text[0] == '#') return jump_to_line(text + 1);
  size_t length = strlen(text);
  bool blocks = file_kind == PLAIN_TEXT && strchr(text, '\n') == nullptr;
  int32_t i = top < 1 ? 1 : top + 1;
  for (;;) {
    if (dos_input_status() && wait_any_key() == STOP_KEY) return i;
    if (i > last_line) break;
    if (blocks) {
      BlockResult r = scan_threads() > 1 ? search_parallel(text, length, &i)
                                         : search_blocks(text, length, &i, 0);
      if (r == BLOCK_FOUND) return i;
      if (r == BLOCK_FAILED) return -1;
      if (r == BLOCK_KEY) continue;
      if (i > last_line) break;
    }
    if (seek_text_line(i) < 0) return i;
    if (i > last_line) break;
    int r = read_text_line(line_buffer);
    if (is_stream() && text_stream_at_end() && line_buffer[0] == 0) {
      last_line = i - 1;
      break;
    }
    if (r < 0) return -1;
    if (memmem(line_buffer, strlen(line_buffer), text, length)) return i;
    next_line = i + 1;
    if (is_stream()) index_store(i + 1, text_stream_position());
    i++;
  }
  if (is_stream() && text_stream_at_end()) {
    text_stream_rewind();
    next_line = 1;
  }
  return top;
}

int copy_lines(const char* range_text, const char* file_name) {
  if (range_text[0] == 0) return 1;
  LineRange range;
  read_line_range(range_text, &range);
  // A range to the known end or past it reads on when the file has grown since.
  if (range.last >= last_line && text_read_on()) read_line_range(range_text, &range);
  size_t skip = file_kind == PLAIN_TEXT ? 0 : 1;
  char path[PATH_SIZE];
  int n;
  if (strchr(file_name, ':') || file_name[0] == '/') {
    n = snprintf(path, sizeof path, "%s", file_name);
  } else {
    char directory[PATH_SIZE];
    far_text(data_path, directory, sizeof directory);
    n = snprintf(path, sizeof path, "%s%s", directory, file_name);
  }
  FILE* out = n < static_cast<int>(sizeof path) ? open_copy_target(path) : nullptr;
  if (!out) {
    write_textf("\nCannot open file %s !", path);
    if (n < static_cast<int>(sizeof path)) write_textf("\n(%s)", strerror(errno));
    press_any_key();
    return -1;
  }
  // Lines written into the index file would move every line the viewer finds by it.
  if (index_is_file(fileno(out))) {
    fclose(out);
    write_textf("\nCannot copy into the viewer's own index file %s !", path);
    press_any_key();
    return -1;
  }
  // A copy into the viewed file itself (by any name: a link, another path) copies the lines
  // that were there when it began: the reads end where the file ended then, so the copy never
  // reads what it writes.  The end learned that way is not the file's end afterwards.
  bool into_itself = is_stream() && text_stream_is_file(fileno(out));
  int32_t known_end = last_line;
  if (into_itself) text_stream_limit(text_stream_size());
  // A copy that cannot be written whole is taken back: the target is cut to this size again,
  // so that it never ends in part of a line.
  struct stat target;
  off_t size_before = fstat(fileno(out), &target) == 0 && S_ISREG(target.st_mode) ? target.st_size : -1;
  int result = 1;
  int write_error = 0;
  for (int32_t cur = range.first; cur <= range.last; cur++) {
    if (seek_text_line(cur) < 0) {
      result = -1;
      break;
    }
    if (cur > last_line) break;
    int r = read_text_line(line_buffer);
    if (is_stream() && text_stream_at_end() && line_buffer[0] == 0) {
      last_line = cur - 1;
      break;
    }
    if (r == READ_FAILED) {  // told; nothing of the line is known
      result = -1;
      break;
    }
    size_t length = strlen(line_buffer);
    const char* text = line_buffer + (length < skip ? length : skip);
    if (fputs(text, out) == EOF || fputc('\n', out) == EOF) {
      write_error = errno != 0 ? errno : EIO;
      break;
    }
    if (r < 0) {
      result = -1;
      break;
    }
    next_line = cur + 1;
    // A last line without a line feed, cut by the limit, has its end nowhere yet.
    if (is_stream() && !(into_itself && text_stream_at_end()))
      index_store(cur + 1, text_stream_position());
  }
  if (into_itself) {
    text_stream_limit(-1);
    if (known_end == OPEN_END_LINE && file_kind == PLAIN_TEXT) last_line = OPEN_END_LINE;
    text_stream_rewind();
    next_line = 1;
  }
  // A write may fail only when the buffer goes to the disk, at the end.
  if (write_error == 0 && fflush(out) != 0) write_error = errno != 0 ? errno : EIO;
  if (write_error != 0) {
    __fpurge(out);  // what is left in the buffer is not written by the close
    // Should the cut fail too, the reason told is still the first one.
    [[maybe_unused]] int cut = size_before >= 0 ? ftruncate(fileno(out), size_before) : 0;
  }
  if (fclose(out) != 0 && write_error == 0) write_error = errno != 0 ? errno : EIO;
  if (write_error != 0) {
    write_textf("\nCannot write file %s !", path);
    write_textf("\n(%s)", strerror(write_error));
    press_any_key();
    return -1;
  }
  return result;
}

void edit_shown_line(int32_t line) {
  // The line's start: from the index, or found again by reading when its record is lost.
  if (!text_stream_open() || seek_text_line(line) < 0 || line > last_line) return;
  int64_t start = text_stream_position();
  next_line = line;
  if (read_text_line(line_buffer) < 0) return;
  int length = static_cast<int>(strlen(line_buffer));
  int k = length - column_offset;
  if (k > EDIT_SEGMENT_CHARS) k = EDIT_SEGMENT_CHARS;
  if (k <= 0) {
    // Nothing of the line is shown: the segment is empty.  The prompt is still offered (and
    // takes its ENTER), but an answer in a field of no characters can change no byte.
    char empty[1] = {0};
    clear_message_line();
    set_cursor(window_rows + 2, 1);
    prompt_line(" Edit: ", empty, 0);
    return;
  }
  // The shown characters stand at the same bytes of the file only when no tab or carriage
  // return comes before them or among them.
  int span = column_offset + k;
  text_stream_seek(start);
  int64_t got = text_stream_read(raw_line, span);
  const char* end = static_cast<const char*>(memchr(raw_line, '\n', static_cast<size_t>(got)));
  size_t checked = end ? static_cast<size_t>(end - raw_line) : static_cast<size_t>(got);
  if (memchr(raw_line, '\t', checked) || memchr(raw_line, '\r', checked)) {
    message_line_notice("A tab or carriage return in this line: no edit in place! (Press any key!)");
    return;
  }
  if (got < span && text_stream_error() != 0) {
    message_line_error("Cannot read ", text_stream_name(), text_stream_error());
    return;
  }
  if (got < span) {  // the line as read has gone from the file
    message_line_notice("The file has changed since it was shown: no edit in place! (Press any key!)");
    return;
  }
  char kept[EDIT_SEGMENT_CHARS + 1];
  char answer[EDIT_SEGMENT_CHARS + 1];
  memcpy(kept, line_buffer + column_offset, static_cast<size_t>(k));
  kept[k] = 0;
  memcpy(answer, kept, static_cast<size_t>(k) + 1);
  clear_message_line();
  set_cursor(window_rows + 2, 1);
  prompt_line(" Edit: ", answer, k);
  size_t given = strlen(answer);
  memset(answer + given, ' ', static_cast<size_t>(EDIT_SEGMENT_CHARS) - given);
  answer[EDIT_SEGMENT_CHARS] = 0;
  if (memcmp(answer, kept, static_cast<size_t>(k)) == 0) return;  // the file stays as it is
  // A line end typed into the answer would split the line in the file and leave every line
  // number after it wrong.
  if (memchr(answer, '\n', static_cast<size_t>(k)) || memchr(answer, '\r', static_cast<size_t>(k))) {
    message_line_notice("A line end in the answer: no edit in place! (Press any key!)");
    return;
  }

  // The file is written only while it is still the one viewed and still holds the shown
  // line at its place: another program may have shortened, replaced or rewritten it.
  char name[TEXT_NAME_SIZE + 8];
  snprintf(name, sizeof name, "%s", text_stream_name());
  FILE* file = fopen(name, "r+");
  if (!file) {
    char reason[128];
    snprintf(reason, sizeof reason, " for writing: %s (Press any key!)", strerror(errno));
    message_line_notice("Cannot open ", name, reason);
    return;
  }
  if (!line_still_there(fileno(file), start, raw_line, span)) {
    fclose(file);
    message_line_notice("The file has changed since it was shown: no edit in place! (Press any key!)");
    return;
  }
  text_stream_close();
  bool written = fseek(file, start + column_offset, SEEK_SET) == 0 &&
                 fwrite(answer, 1, static_cast<size_t>(k), file) == static_cast<size_t>(k);
  int error = written ? 0 : errno;
  if (fclose(file) != 0 && error == 0) error = errno ? errno : EIO;
  if (error != 0) message_line_error("Cannot write ", name, error);
  if (!text_stream_reopen(name)) {
    write_textf("\nCannot open file %s again!", name);
    press_any_key();
  }
}

void show_help() {
  char system_directory[PATH_SIZE];
  far_text(system_path, system_directory, sizeof system_directory);
  std::string request = std::string(HELP_TOPIC) + ">" + system_directory + HELP_FILE;
  if (request.size() > HELP_REQUEST_MAX) request.resize(HELP_REQUEST_MAX);
  memcpy(pc_far_mem(help_request, request.size() + 1), request.c_str(), request.size() + 1);
  int16_t kept_column = cursor_column;
  cursor_column = 1;
  tutorial_close();  // the help program records or plays on from the viewer's place
  module_detach(link_address_text);
  std::string program = std::string(system_directory) + HELP_PROGRAM;
  pc_run_program(program.c_str(), link_address_text);
  tutorial_resume();
  cursor_column = kept_column;
  module_detach(link_address_text);
}
