// index.cpp - the line offset index: the start of every line the viewer has passed, as one
// 4-byte little-endian record per line in a scratch file (record L at (L-1) x 4): the low 32
// bits of the offset, which for a file under 2 GiB is the whole offset as a signed 32-bit
// number.
//
// The high part is kept in memory: line starts only grow with the line number in a given
// file, so for each 4 GiB step h = 1, 2, ... it is enough to know the lowest line stored whose
// start lies at or beyond h x 2^32 (step_first, lowered by every store, atomics because the
// scan's writer thread stores runs too).  A fetch of line L adds h x 2^32 for the highest step
// whose first line is at most L; every line stored in a step holds its first line at most at
// itself, and no line of a lower step is stored in a higher one.  Forgetting lines forgets the
// steps that begin at or beyond them.  The table covers files up to INDEX_STEPS x 4 GiB: a
// line starting beyond that is taken as a record not written (index_lost, below), so the
// viewer reads such lines from the last one known and tells the user once.
//
// Readers store the start of line L + 1 right after reading line L, so the records come
// mostly in ascending order; they are gathered in a write buffer and written in one call when
// the buffer is full or a store or fetch falls outside it.  A fetch of a record still in the
// buffer is answered from the buffer.  The parallel scan hands over whole runs of records (a
// chunk's line starts): a run goes to the file in one write, after the buffer.  Such a run
// may be written by a worker thread (index_write_run), several at once and in any order, once
// the main thread has reserved it (index_reserve_run); the main thread reads no record of it
// before that write is done.  The scan's one writer gathers the runs instead
// (index_gather_run): consecutive runs go into one buffer, written in blocks that begin and
// end at multiples of 64 KiB in the file, which the system takes at about half the cost of
// the same records written run by run, each run beginning and ending inside a page; the rest
// is written when the writer ends (index_gather_end), before the pass does.  The scan's
// writer also writes runs beyond the highest line before they are reserved: records the
// index does not count yet, of lines the write buffer never holds during a scan.  Giving a
// large file's blocks and pages back takes the system a while at its last close (about 15 ms
// for 100 MB): so the name goes at once, and a short-lived child process that holds the last
// descriptor closes it, while the viewer ends without waiting for that.
//
// Every write is checked.  A write that fails or stops short (a full disk, a file size limit)
// lowers index_lost, an atomic minimum of the lines whose record is not known to be in the
// file: no fetch at or beyond it is answered from the file, so a hole or a record left out is
// never taken for a line start; the viewer finds such a line again by reading from the
// nearest line before it that is known (index_known_line), and tells the user once.
//
// The file is private to the run: MIRDA.XXX in the scratch directory, held by a lock
// (flock) for as long as the run lives, so that two runs sharing a scratch directory never
// share an index.  When another live run holds MIRDA.XXX, a name of its own is made
// (MIRDA-??????.XXX, created exclusively).  It is made without following a symbolic link,
// mode 0600, emptied only once it is held, and removed with unlink at the end, also when a
// terminating signal (or the end of the program that started the viewer) ends it.
//
// Known limits: the buffer holds one run of consecutive lines; once records are lost, lines
// beyond the lost one are found by reading each time they are wanted, as long as the run lasts;
// lines that start beyond INDEX_STEPS x 4 GiB (1 TiB) are never indexed.
#include "show/index.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/link.h"
#include "link/screen.h"
#include "show/message.h"

namespace {
constexpr const char* INDEX_FILE_NAME = "MIRDA.XXX";
constexpr const char* OTHER_FILE_NAME = "MIRDA-XXXXXX.XXX";  // when a live run holds the first
constexpr int OTHER_NAME_SUFFIX = 4;                          // ".XXX" after the six made up
constexpr int INDEX_NAME_SIZE = PATH_MAX;       // the scratch directory and the file name
constexpr int RECORD_BYTES = 4;                 // the low 32 bits of an offset, little-endian
constexpr int STEP_BITS = 32;                   // the part of an offset a record holds
constexpr int INDEX_STEPS = 256;                // steps of 4 GiB covered: files up to 1 TiB
constexpr int32_t BUFFER_RECORDS = 16384;       // 64 KiB of records written at once
constexpr int32_t RUN_RECORDS = 16384;          // 64 KiB of a run's records made at once
constexpr off_t LARGE_INDEX = 16 << 20;         // a larger file is closed by a child
constexpr size_t GATHER_BLOCK = 64 * 1024;      // the scan writer's writes end on multiples
constexpr size_t GATHER_BYTES = 4 * GATHER_BLOCK;  // records it gathers at most

int index_file = -1;  // the open index file (a descriptor), -1 when none
char index_name[INDEX_NAME_SIZE];
int32_t index_highest = 0;

// The write buffer: records of lines buffer_first .. buffer_first + buffer_count - 1.
uint8_t buffer[BUFFER_RECORDS * RECORD_BYTES];
int32_t buffer_first = 0;
int32_t buffer_count = 0;

// The lowest line whose record is not known to be in the file (INT32_MAX while every write
// has succeeded), and the errno of the first failure; both written by any writing thread.
std::atomic<int32_t> index_lost{INT32_MAX};
std::atomic<int> index_error{0};
bool failure_told = false;

// step_first[h]: the lowest line stored whose start is at or beyond h x 2^32 (INT32_MAX when
// none is); [0] is unused.  Lowered by any storing thread.
std::atomic<int32_t> step_first[INDEX_STEPS];

// Lowers the atomic `to` to `line` when that is lower.
void lower_to(std::atomic<int32_t>& to, int32_t line) {
  int32_t seen = to.load();
  while (line < seen && !to.compare_exchange_weak(seen, line)) {
  }
}

// Records that the record of `line` (and maybe later ones) is not known to be in the file.
void record_loss(int32_t line, int error) {
  lower_to(index_lost, line);
  int none = 0;
  index_error.compare_exchange_strong(none, error != 0 ? error : EIO);
}

// Records that line `line` starts in step `step` (the offset's high part, below INDEX_STEPS):
// it is the first line of that step and of the ones below it, unless a lower one is known.
void note_step(int32_t line, int64_t step) {
  for (int64_t h = step; h >= 1; h--) {
    if (step_first[h].load() <= line) break;  // and so are the steps below it
    lower_to(step_first[h], line);
  }
}

// The high part of line `line`'s start: h x 2^32 for the highest step begun at most at it.
int64_t step_base(int32_t line) {
  int64_t h = 0;
  while (h + 1 < INDEX_STEPS && step_first[h + 1].load() <= line) h++;
  return h << STEP_BITS;
}

// True when `offset` lies beyond what the step table covers (or is negative).
bool beyond_steps(int64_t offset) {
  return offset < 0 || (offset >> STEP_BITS) >= INDEX_STEPS;
}

off_t record_position(int32_t line) { return static_cast<off_t>(line - 1) * RECORD_BYTES; }

void put_record(uint8_t* out, int64_t offset) {
  auto value = static_cast<uint32_t>(offset);  // the low part: the step is kept in memory
  if constexpr (std::endian::native == std::endian::little) {
    memcpy(out, &value, RECORD_BYTES);
  } else {
    for (int i = 0; i < RECORD_BYTES; i++) out[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The start of line `line` whose record is `in`: its low part and the step it lies in.
int64_t get_record(const uint8_t* in, int32_t line) {
  uint32_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    memcpy(&value, in, RECORD_BYTES);
  } else {
    for (int i = 0; i < RECORD_BYTES; i++) value |= static_cast<uint32_t>(in[i]) << (8 * i);
  }
  return step_base(line) + value;
}

// Writes `length` bytes of records, the first of line `first`, to the file, in as few calls
// as the system allows.  A failed or short write records the first line not written whole.
void write_records(const uint8_t* p, size_t length, int32_t first) {
  off_t at = record_position(first);
  size_t done = 0;
  while (done < length) {
    ssize_t n = pwrite(index_file, p + done, length - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      record_loss(static_cast<int32_t>(first + static_cast<int64_t>(done / RECORD_BYTES)),
                  n < 0 ? errno : ENOSPC);
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// Lines from `first` on that are worth writing: none at or beyond a lost record, which no
// fetch takes from the file any more.
int32_t worth_writing(int32_t first, int32_t count) {
  int32_t lost = index_lost.load();
  if (first >= lost) return 0;
  return lost - first < count ? lost - first : count;
}

// Writes the buffered records to the file and empties the buffer.
void flush_buffer() {
  int32_t count = buffer_count > 0 && index_file >= 0 ? worth_writing(buffer_first, buffer_count) : 0;
  if (count > 0)
    write_records(buffer, static_cast<size_t>(count) * RECORD_BYTES, buffer_first);
  buffer_count = 0;
}

bool in_buffer(int32_t line) {
  return buffer_count > 0 && line >= buffer_first && line - buffer_first < buffer_count;
}

// The scan writer's gathered records: lines gather_first .. in gather[0 .. gather_bytes).
uint8_t gather[GATHER_BYTES];
size_t gather_bytes = 0;
int32_t gather_first = 0;

// Writes the gathered records up to the last multiple of GATHER_BLOCK in the file (`all`:
// every one of them) and keeps the rest.
void gather_flush(bool all) {
  if (gather_bytes == 0) return;
  auto start = static_cast<size_t>(record_position(gather_first));
  size_t end = start + gather_bytes;
  size_t cut = all ? end : end - end % GATHER_BLOCK;
  if (cut <= start) return;
  size_t n = cut - start;  // whole records: start and GATHER_BLOCK are multiples of a record
  auto lines = static_cast<int32_t>(n / RECORD_BYTES);
  int32_t count = index_file >= 0 ? worth_writing(gather_first, lines) : 0;
  if (count > 0) write_records(gather, static_cast<size_t>(count) * RECORD_BYTES, gather_first);
  memmove(gather, gather + n, gather_bytes - n);
  gather_bytes -= n;
  gather_first += lines;
}

// Adds `length` bytes of records, the first of line `first`, to the gathered ones (written
// first when these do not follow them).
void gather_records(const uint8_t* p, size_t length, int32_t first) {
  if (gather_bytes > 0 &&
      first != gather_first + static_cast<int32_t>(gather_bytes / RECORD_BYTES))
    gather_flush(true);
  while (length > 0) {
    if (gather_bytes == 0) gather_first = first;
    size_t take = std::min(length, GATHER_BYTES - gather_bytes);
    memcpy(gather + gather_bytes, p, take);
    gather_bytes += take;
    p += take;
    length -= take;
    first += static_cast<int32_t>(take / RECORD_BYTES);
    if (gather_bytes == GATHER_BYTES) gather_flush(false);
  }
}

// Puts the records of the `n` line starts at `offsets` into `out` and tells whether all of
// them lie in step `step` (when not, `out` is to be made again line by line).  No branch in
// the loop, so that the compiler makes it a vector at a time.
bool records_in_step(const int64_t* offsets, int32_t n, int64_t step, uint8_t* out) {
  uint64_t differ = 0;
  for (int32_t i = 0; i < n; i++) {
    auto value = static_cast<uint64_t>(offsets[i]);
    differ |= (value >> STEP_BITS) ^ static_cast<uint64_t>(step);
    put_record(out + static_cast<size_t>(i) * RECORD_BYTES, static_cast<int64_t>(value));
  }
  return differ == 0;
}

// Makes the records of lines first .. first + count - 1 (first at least 1) from their
// starts and hands them to `emit` a block at a time; a start beyond the steps ends the run
// there (that line and the ones after it count as lost).
void make_records(int32_t first, const int64_t* offsets, int32_t count,
                  void (*emit)(const uint8_t*, size_t, int32_t)) {
  uint8_t records[RUN_RECORDS * RECORD_BYTES];  // a buffer of its own: any thread may call this
  int64_t step = -1;  // the step of the line before, none yet
  for (int32_t done = 0; done < count;) {
    int32_t n = count - done < RUN_RECORDS ? count - done : RUN_RECORDS;
    if (step < 0 && !beyond_steps(offsets[done])) {  // the run begins in this step
      step = offsets[done] >> STEP_BITS;
      note_step(first + done, step);
    }
    if (step < 0 || !records_in_step(offsets + done, n, step, records)) {
      for (int32_t i = 0; i < n; i++) {
        int64_t offset = offsets[done + i];
        if (offset >> STEP_BITS != step) {  // a new step begins here
          if (beyond_steps(offset)) {  // this line and the ones after it are not indexed
            if (i > 0) emit(records, static_cast<size_t>(i) * RECORD_BYTES, first + done);
            record_loss(first + done + i, EFBIG);
            return;
          }
          step = offset >> STEP_BITS;
          note_step(first + done + i, step);
        }
        put_record(records + static_cast<size_t>(i) * RECORD_BYTES, offset);
      }
    }
    emit(records, static_cast<size_t>(n) * RECORD_BYTES, first + done);
    done += n;
  }
}

// Closes descriptor `fd`; a large file's last close is left to a child process of its own
// (holding no other descriptor), so that giving its space back holds nothing up here.
void close_index(int fd) {
  struct stat info;
  if (fstat(fd, &info) == 0 && info.st_size >= LARGE_INDEX) {
    pid_t child = fork();
    if (child == 0) {
      if (fd > 0) close_range(0, static_cast<unsigned>(fd) - 1, 0);
      close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
      close(fd);
      _exit(0);
    }
  }
  close(fd);
}

// Removes the index file on an end by signal (async-signal-safe: one unlink).
void remove_on_signal() {
  if (index_file >= 0) unlink(index_name);
}
}  // namespace

namespace {
// True when `fd` is a regular file that the name `path` still stands for.
bool still_named(int fd, const char* path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lstat(path, &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Takes the lock of the index file `fd` (named `path`) without waiting and empties it: true
// when it is this run's now.  False when another live run holds it (or it cannot be held).
bool hold(int fd, const char* path) {
  return flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, path) && ftruncate(fd, 0) == 0 &&
         fchmod(fd, 0600) == 0;
}

// Opens the index file in directory `scratch` (index_name is set): MIRDA.XXX when no live run
// holds it, another new name when one does.  The descriptor, or -1 with errno set.
int open_index(const char* scratch) {
  int fd = open(index_name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ELOOP) return -1;  // a symbolic link is never followed, nor passed by
  if (fd >= 0) {
    if (hold(fd, index_name)) return fd;
    close(fd);
  }
  // Taken (or no regular file, or not ours to open): a name nobody has, made here
  // exclusively; no other run looks for it, so it needs no lock.  When that fails too, the
  // user is told of the usual name.
  char first[INDEX_NAME_SIZE];
  memcpy(first, index_name, sizeof first);
  int made = snprintf(index_name, sizeof index_name, "%s%s", scratch, OTHER_FILE_NAME);
  fd = made > 0 && made < INDEX_NAME_SIZE ? mkostemps(index_name, OTHER_NAME_SUFFIX, O_CLOEXEC)
                                          : -1;  // O_EXCL, mode 0600
  if (fd < 0) memcpy(index_name, first, sizeof first);
  return fd;
}
}  // namespace

int index_create() {
  char scratch[INDEX_NAME_SIZE];
  size_t length = far_text(scratch_path, scratch, sizeof scratch);
  // The other name is the longer one: both must fit.
  int longer = snprintf(index_name, sizeof index_name, "%s%s", scratch, OTHER_FILE_NAME);
  int made = snprintf(index_name, sizeof index_name, "%s%s", scratch, INDEX_FILE_NAME);
  bool too_long = length >= sizeof scratch - 1 || made < 0 || longer < 0 ||
                  longer >= INDEX_NAME_SIZE;
  index_file = too_long ? -1 : open_index(scratch);
  if (index_file < 0) {
    write_textf("\nCannot open file %s!", index_name);
    press_any_key();
    return -1;
  }
  index_highest = 0;
  buffer_count = 0;
  index_lost = INT32_MAX;
  index_error = 0;
  failure_told = false;
  for (auto& first : step_first) first = INT32_MAX;
  pc_on_signal_end(remove_on_signal);
  return 1;
}

void index_store(int32_t line, int64_t offset) {
  if (line < 1 || index_file < 0) return;
  if (beyond_steps(offset)) {  // not indexed: found by reading, as a record not written
    record_loss(line, EFBIG);
    if (in_buffer(line)) buffer_count = line - buffer_first;  // nor an older record of it
    if (line > index_highest) index_highest = line;
    return;
  }
  note_step(line, offset >> STEP_BITS);
  // The common case first: the line after the buffered ones.
  if (buffer_count > 0 && buffer_count < BUFFER_RECORDS && line - buffer_first == buffer_count) {
    put_record(buffer + static_cast<size_t>(buffer_count) * RECORD_BYTES, offset);
    buffer_count++;
  } else if (in_buffer(line)) {
    put_record(buffer + static_cast<size_t>(line - buffer_first) * RECORD_BYTES, offset);
  } else {
    flush_buffer();
    buffer_first = line;
    buffer_count = 1;
    put_record(buffer, offset);
  }
  if (line > index_highest) index_highest = line;
}

void index_store_run(int32_t first, const int64_t* offsets, int32_t count) {
  index_reserve_run(first, count);
  index_write_run(first, offsets, count);
}

void index_reserve_run(int32_t first, int32_t count) {
  if (count <= 0 || index_file < 0) return;
  flush_buffer();  // the run may overwrite buffered records; the file then holds the newest
  int32_t last = first + (count - 1);
  if (last > index_highest) index_highest = last;
}

namespace {
// Leaves out lines below 1 and the lines not worth writing; false when nothing is left.
bool run_to_write(int32_t* first, const int64_t** offsets, int32_t* count) {
  if (*first < 1) {  // lines below 1 are not stored
    int32_t skip = 1 - *first;
    if (skip >= *count) return false;
    *offsets += skip;
    *count -= skip;
    *first = 1;
  }
  if (*count <= 0 || index_file < 0) return false;
  *count = worth_writing(*first, *count);
  return *count > 0;
}
}  // namespace

void index_write_run(int32_t first, const int64_t* offsets, int32_t count) {
  if (run_to_write(&first, &offsets, &count)) make_records(first, offsets, count, write_records);
}

void index_gather_run(int32_t first, const int64_t* offsets, int32_t count) {
  if (run_to_write(&first, &offsets, &count)) make_records(first, offsets, count, gather_records);
}

void index_gather_end() { gather_flush(true); }

int64_t index_fetch(int32_t line) {
  if (line > index_highest || line < 1 || index_file < 0) return -1;
  if (in_buffer(line))
    return get_record(buffer + static_cast<size_t>(line - buffer_first) * RECORD_BYTES, line);
  if (line >= index_lost.load()) return -1;  // not known to be in the file
  uint8_t record[RECORD_BYTES];
  ssize_t n;
  do {
    n = pread(index_file, record, sizeof record, record_position(line));
  } while (n < 0 && errno == EINTR);
  if (n != RECORD_BYTES) {
    record_loss(line, n < 0 ? errno : EIO);
    return -1;
  }
  return get_record(record, line);
}

int32_t index_known_line(int32_t line) {
  if (index_file < 0) return 0;
  if (line > index_highest) line = index_highest;
  if (line < 1) return 0;
  if (in_buffer(line)) return line;
  int32_t known = index_lost.load() - 1;  // every line below the lost one is in the file
  if (known > line) known = line;
  // The buffer may hold a nearer one: its last line, when that lies before `line`.
  if (buffer_count > 0 && buffer_first <= line) {
    int32_t buffered = buffer_first + buffer_count - 1;
    if (buffered > known) known = buffered;
  }
  return known > 0 ? known : 0;
}

void index_forget_from(int32_t line) {
  if (line < 1) line = 1;
  if (index_highest >= line) index_highest = line - 1;
  if (buffer_count > 0 && buffer_first + buffer_count - 1 >= line)
    buffer_count = buffer_first < line ? line - buffer_first : 0;
  for (int h = 1; h < INDEX_STEPS; h++)
    if (step_first[h].load() >= line) step_first[h] = INT32_MAX;
}

int index_failure() { return index_error.load(); }

void index_tell_failure() {
  int error = index_error.load();
  if (error == 0 || failure_told) return;
  failure_told = true;
  message_line_error("Cannot keep the index ", index_name, error);
}

void index_delete() {
  if (index_file < 0) return;
  unlink(index_name);
  pc_on_signal_end(nullptr);
  close_index(index_file);
  index_file = -1;
  buffer_count = 0;
  index_highest = 0;
}

int32_t index_highest_line() { return index_highest; }

bool index_is_file(int fd) {
  struct stat index, other;
  return index_file >= 0 && fstat(index_file, &index) == 0 && fstat(fd, &other) == 0 &&
         index.st_dev == other.st_dev && index.st_ino == other.st_ino;
}
