// index.h - the line offset index: for every line the viewer has passed, the byte offset at
// which it starts in the viewed file, kept in a scratch file of the run (MIRDA.XXX) for one run:
// 4 bytes a line, the offset's low 32 bits; the rest is kept in memory, which needs the starts
// to grow with the line number (as they do in one file; forget the lines of a file changed).
#pragma once
#include <cstdint>

// Creates and opens the index file in scratch_path (MIRDA.XXX, or a name of its own when
// another live run holds that): 1, or -1 after telling the user.
int index_create();
// Records that line `line` (1 or more) starts at byte `offset`; a start beyond the 1 TiB the
// index covers is not kept and counts as a failed write (index_failure is EFBIG).
void index_store(int32_t line, int64_t offset);
// Records that lines first .. first + count - 1 start at offsets[0 .. count - 1], in one
// write (lines below 1 are left out); first + count - 1 must fit into 32 bits.
void index_store_run(int32_t first, const int64_t* offsets, int32_t count);
// The two halves of index_store_run: the main thread first makes the run known (the highest
// line, the write buffer emptied), then any thread writes it (several threads at once, each
// its own run, are fine; a failed write is recorded for every thread); no fetch of the run's
// lines may come before the write has ended.
void index_reserve_run(int32_t first, int32_t count);
void index_write_run(int32_t first, const int64_t* offsets, int32_t count);
// As index_write_run, for one thread at a time (the scan's writer): the records may be held
// back to be written with the runs that follow, until index_gather_end, which writes them.
void index_gather_run(int32_t first, const int64_t* offsets, int32_t count);
void index_gather_end();
// The recorded start of line `line`, or -1 when it has none, or when its record is not known
// to have been written.
int64_t index_fetch(int32_t line);
// The nearest line at most `line` whose start index_fetch answers, 0 when there is none.
int32_t index_known_line(int32_t line);
// Forgets the records of lines `line` and after (the highest line is then at most line - 1).
void index_forget_from(int32_t line);
// The errno of the first index write (or read) that failed, 0 while none has.
int index_failure();
// Tells once, on the message line, that the index cannot be kept (and why), after a failure;
// waits for a key.  Nothing when nothing has failed or it has been told.
void index_tell_failure();
// Closes and removes the index file.
void index_delete();
// The highest line recorded so far.
int32_t index_highest_line();
// True when descriptor `fd` is open on the index file itself.
bool index_is_file(int fd);
