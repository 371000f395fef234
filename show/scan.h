// scan.h - the parallel reading of the viewed file: worker threads take it chunk by chunk,
// find its line feeds (and, for the search, the text), write their line starts to the index
// and hand their findings to the main thread in file order.  The viewer's scan for a distant line (text.cpp) and its search
// (commands.cpp) are built on them.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Settings (tests make the chunks small so that their edges fall everywhere) ----
extern int64_t scan_chunk_bytes;    // bytes a worker reads at a time
extern int scan_thread_limit;       // workers (1 to 8); 0: one per processor, at most 6
extern bool scan_vector;            // false: plain memchr even where AVX2 is there
extern void (*scan_commit_hook)();  // called after each chunk the main thread gave back
extern void (*scan_write_hook)(int64_t chunk);  // called by the writer before each run
extern bool scan_writes_backwards;  // the runs the writer takes at once written last first

// What a worker found in a chunk of the file, for the bytes at file offsets from .. to - 1.
// Line feed k (from 0) is at starts[k] - 1; the line "between feeds" k (from 1) runs from
// starts[k - 1] to the feed before starts[k].
struct ScanPiece {
  const char* data;         // the chunk's bytes; data[0] is at file offset base (a scan
                            // without text keeps them only for a cut chunk: else null)
  int64_t base, length;     // its offset and the bytes read (fewer than a chunk: the end)
  int64_t from, to;         // the bytes looked at; to is the chunk's end unless cut
  int64_t* starts;          // the offset after each line feed found
  int32_t count;            // how many
  int32_t first_long;       // first k of a line between feeds with long_limit bytes or more,
                            // count when none
  bool tail_text;           // a byte other than a carriage return after the last feed (in the
                            // whole piece when it has none)
  bool special;             // search: a tab, carriage return or zero byte between the feeds
  int64_t match;            // search: offset of the first place between the feeds that holds
                            // the text, -1 when none
  bool cut;                 // the room for starts was full: the chunk goes on at `to`
  bool end;                 // the file ends at `to`
  int error;                // the errno of a read that failed in the chunk (it then holds only
                            // what was read before, and is no end), 0 when none
};

// Workers a parallel pass would use; 1 means: stay on the serial path.
int scan_threads();
// Bytes the serial path reads before it hands the rest of a long way to the workers.
int64_t scan_serial_bytes();
// Starts the workers on descriptor `fd` from offset `origin`, where the line starting after
// the first line feed is line `first_line`; with a `text` of `length` bytes they also look
// for it.  1, or -1 when no workers could be started (or the file holds too little beyond
// `origin` to be worth them).
int scan_begin(int fd, int64_t origin, int32_t first_line, const char* text, size_t length,
               int32_t long_limit);
// The next chunk in file order: 1 with *piece set, or 0 when it is not ready after a few
// milliseconds (the caller looks at the keyboard and asks again).
int scan_next(ScanPiece** piece);
// Looks at the rest of a cut piece: the piece then describes the bytes from its old `to`.
void scan_more(ScanPiece* piece);
// Gives the chunk of the last scan_next back to the workers.
void scan_release();
// The same, with its line starts starts[skip .. skip + count) committed as lines first ..
// first + count - 1: they are made the index's (index_reserve_run) and their records are
// written by the pass's writer thread, when it has not written them already.
void scan_release_run(int32_t first, int32_t skip, int32_t count);
// Stops the workers and waits for them, and for every committed run to be written.
void scan_end();
