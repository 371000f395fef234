// scan.cpp - the parallel reading of the viewed file for the scan to a distant line and for
// the search.
//
// Worker threads (one per processor, at most 6; tests may ask for 8) take the file in chunks
// of scan_chunk_bytes from a starting offset: each claims the next chunk, reads it with pread
// into a slot of its own and finds every line feed in it (AVX2 where the processor has it,
// memchr elsewhere), recording the offset after each; for the search it also looks for the
// text and for the bytes that make a line differ from its bytes in the file (tab, carriage
// return, zero).
// The main thread takes the chunks strictly in file order, commits them and gives each slot
// back at once; between chunks it looks at the keyboard.  So the observable work (stream,
// keyboard, screen, the index's highest line) stays on the main thread, and the workers only
// ever touch their slot, the file and the index file's records.
//
// The index records are written off that path, by a writer thread of the pass.  The line
// number of a chunk's first line start is known once every chunk before it has been read (the
// counts of their line feeds add up), so the writer writes each numbered chunk's whole run of
// records at its place in the index file, in file order, often before the main thread has
// taken the chunk; consecutive runs are gathered and written in whole aligned blocks, and
// what is gathered when the pass ends is written before the writer ends (index.cpp).
// Records beyond what the main thread commits (it may stop inside a chunk) are true line
// starts the index does not count yet (its highest line), so nothing reads them before they
// are written again.  A committed run no whole run covers (a cut chunk, the ones after it, or
// one the writer has not come to) waits for the writer in the room of line starts it was
// found in, and the slot goes on with a spare room; the pass's end waits for every committed
// run.  One writer: the system takes writes to one file one at a time anyway,
// and writers only spin against each other there.  A failed write costs only records (a fetch
// finds none and scans again); the scan and its count of lines go on.
//
// A thread that waits for the others spins briefly before it sleeps, when there is a
// processor to spare for that: a wake from sleep costs tens of microseconds, and there is one
// per chunk.
//
// A chunk is read in parts of 128 KiB, each looked at while it is still in the processor's
// cache.
//
// Memory is bounded: workers + 6 slots, each of one chunk and of a room for one line start
// per 8 bytes of it, and SPARE_STARTS more rooms; a chunk with more line feeds than that is
// "cut" and its rest is looked at by the main thread from the same slot.  Workers only exist
// during one scan or search and are joined before it returns, so no thread is left when the
// viewer starts another program.
// Known limit: a file that shrinks while a pass reads it ends where a read first finds no
// more bytes; the viewer notices the change at its next page.
#include "show/scan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "pc/pc.h"
#include "show/index.h"

int64_t scan_chunk_bytes = 1 << 20;
int scan_thread_limit = 0;
bool scan_vector = true;
void (*scan_commit_hook)() = nullptr;
void (*scan_write_hook)(int64_t) = nullptr;
bool scan_writes_backwards = false;

namespace {
constexpr int MAX_WORKERS = 8;
// Readers of a pass by default, at most: the search is bound by its readers up to six; the
// scan by its one writer (the system writes one file at a time) from four on; more readers
// only crowd a busy machine.
constexpr int DEFAULT_READERS = 6;
// Chunks the workers may run ahead of the main thread: a slot is reused only once the main
// thread has taken its chunk and the writer its run, so a reader that falls behind holds the
// others up by no more than this many chunks.
constexpr int EXTRA_SLOTS = 6;
constexpr int MAX_SLOTS = MAX_WORKERS + EXTRA_SLOTS;
// Rooms for line starts besides the slots' own: a chunk given back before its run is written
// leaves its line starts in its room for the writer, and the slot takes a spare one.
constexpr int SPARE_STARTS = 6;
constexpr int MAX_ROOMS = MAX_SLOTS + SPARE_STARTS;
constexpr int64_t MIN_CHUNK = 16;
constexpr int64_t MAX_CHUNK = 64 << 20;
constexpr int64_t READ_PART = 128 * 1024;  // bytes a worker reads at a time
constexpr int SERIAL_CHUNKS = 2;          // the serial path reads this many chunks first
constexpr auto TAKE_WAIT = std::chrono::milliseconds(2);

// Where a slot's run of records stands.
enum RunState : int8_t {
  RUN_OPEN,     // not written yet
  RUN_WRITING,  // the writer writes the chunk's whole run now
  RUN_WRITTEN,  // the whole chunk's line starts are in the index file or gathered for it
  RUN_CLOSED,   // given back unwritten: what was committed of it waits in `waiting`
};

struct Slot {
  char* data = nullptr;
  int64_t* starts = nullptr;
  ScanPiece piece{};
  std::atomic<int64_t> ready{-1};  // the chunk whose findings wait for the main thread, -1
                                   // while none (read without the lock while it spins)
  int64_t read_for = -1;  // the chunk whose findings the slot holds
  int64_t free_for = -1;  // the chunk that may be read into it next, -1 while in use
  bool released = false;  // the main thread has given the chunk back
  int64_t first_line = -1;  // line number of the start starts[0], -1 while not known
  RunState run = RUN_OPEN;
};

// A committed run no whole run covered, waiting for the writer in the room of line starts it
// was found in: starts[skip ..] for lines first .., count of them, from chunk `chunk`.
struct Waiting {
  int64_t* starts;
  int64_t chunk;
  int32_t first, skip, count;
};

// The pass in progress: all guarded by pass_lock, but for what a reader does with the slot it
// reads into, and the writer with the rooms it writes from.
std::mutex pass_lock;
std::condition_variable work_wakeup, main_wakeup, write_wakeup;
std::vector<std::thread> workers;  // the writer, then the readers
Slot slots[MAX_SLOTS];
int slot_count = 0;
Waiting waiting[MAX_ROOMS];
int waiting_count = 0;
int64_t* spare[MAX_ROOMS];  // rooms of line starts no slot nor waiting run holds
int spare_count = 0;
int64_t chunk = 0;          // chunk size of this pass
int64_t capacity = 0;       // line starts a slot has room for
int64_t next_claim = 0;     // the next chunk a worker takes
int64_t end_chunk = INT64_MAX;  // no chunk from here on holds bytes
int64_t next_take = 0;      // the chunk the main thread takes next
int64_t next_number = 0;    // the first chunk whose first line number is not known yet
int64_t number_line = 0;    // the line number of next_number's first line start; -1 once a
                            // cut chunk has left it unknown for the rest of the pass
int32_t recorded_line = 0;  // the index's highest line when the pass began
int workers_asleep = 0;
bool writer_asleep = false;
bool main_asleep = false;
bool stopping = false;
bool spin = false;          // a processor is to spare for spinning
std::atomic<uint64_t> work_events{0};   // raised whenever a slot may have come free
std::atomic<uint64_t> write_events{0};  // raised whenever a run may have become writable
int pass_fd = -1;
int64_t pass_origin = 0;
const char* pass_text = nullptr;
size_t pass_length = 0;
int32_t pass_long_limit = 0;

constexpr auto SPIN_TIME = std::chrono::microseconds(50);

// Spins (while there is a processor to spare) until `done` or SPIN_TIME has passed.
template <class Done>
void spin_until(Done done) {
  if (!spin) return;
  auto until = std::chrono::steady_clock::now() + SPIN_TIME;
  for (int i = 0; !done(); i++) {
#if defined(__x86_64__)
    _mm_pause();
#endif
    if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) return;
  }
}

bool have_avx2() {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

// ---- Finding bytes ----

constexpr size_t NONE = SIZE_MAX;
// A line of SCAN_LIMIT (or MAX_LINE_CHARS) bytes holds far more than this many 64-byte blocks
// without a line feed, or this many bytes: only a chunk with such a run has its line lengths
// looked at one by one.
constexpr size_t LONG_HINT_BLOCKS = 16;
constexpr size_t LONG_HINT_BYTES = LONG_HINT_BLOCKS * 64;

// The line feeds found in a chunk so far.
struct Feeds {
  int64_t* starts;          // the offset after each
  size_t count = 0, cap;    // how many, and room for how many
  size_t stop = NONE;       // when room ran out: the index just after the last one stored
  size_t empty_run = 0;     // 64-byte blocks without a feed just before the place reached
  bool maybe_long = false;  // a run without feeds long enough to hold a line too long
  bool want_special = false;
  size_t special = NONE;    // with want_special: the first tab, CR or zero byte seen
};

bool is_special(char c) { return c == '\t' || c == '\r' || c == 0; }

// Stores base + j + 1 for each line feed at d[j], i <= j < n, into f (up to its room).
void feeds_plain(const char* d, size_t i, size_t n, int64_t base, Feeds* f) {
  if (f->want_special && f->special == NONE)
    for (size_t k = i; k < n; k++)
      if (is_special(d[k])) {
        f->special = k;
        break;
      }
  while (i < n) {
    const void* p = memchr(d + i, '\n', n - i);
    if (!p) break;
    if (f->count == f->cap) {  // cap is at least 1: the last feed stored ends the piece
      f->stop = static_cast<size_t>(f->starts[f->count - 1] - base);
      return;
    }
    size_t j = static_cast<size_t>(static_cast<const char*>(p) - d);
    if (j - i >= LONG_HINT_BYTES || f->empty_run >= LONG_HINT_BLOCKS) f->maybe_long = true;
    f->empty_run = 0;
    f->starts[f->count++] = base + static_cast<int64_t>(j) + 1;
    i = j + 1;
  }
  if (n - i >= LONG_HINT_BYTES) f->maybe_long = true;
}

#if defined(__x86_64__)
// The bytes of v that are a tab, a carriage return or zero, as a bit mask.
__attribute__((target("avx2"))) inline uint32_t special_mask(__m256i v) {
  __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t')),
                                _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')));
  hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v, _mm256_setzero_si256()));
  return static_cast<uint32_t>(_mm256_movemask_epi8(hit));
}

template <bool SPECIAL>
__attribute__((target("avx2"))) void feeds_avx2(const char* d, size_t i, size_t n, int64_t base,
                                                Feeds* f) {
  const __m256i feed = _mm256_set1_epi8('\n');
  int64_t* starts = f->starts;
  size_t c = f->count;
  bool look = SPECIAL && f->special == NONE;
  for (; i + 64 <= n && f->cap - c >= 64; i += 64) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + 32));
    uint64_t m = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, feed))) |
                 static_cast<uint64_t>(static_cast<uint32_t>(
                     _mm256_movemask_epi8(_mm256_cmpeq_epi8(b, feed))))
                     << 32;
    if (look) {
      uint64_t sm = special_mask(a) | static_cast<uint64_t>(special_mask(b)) << 32;
      if (sm) {
        f->special = i + static_cast<size_t>(__builtin_ctzll(sm));
        look = false;
      }
    }
    if (!m) {
      if (++f->empty_run >= LONG_HINT_BLOCKS) f->maybe_long = true;
      continue;
    }
    f->empty_run = 0;
    int64_t block = base + 1 + static_cast<int64_t>(i);  // the line start after d[i]'s feed
    while (m) {
      starts[c++] = block + __builtin_ctzll(m);
      m &= m - 1;
    }
  }
  f->count = c;
  // Little room left, or the last bytes: one feed at a time.
  feeds_plain(d, i, n, base, f);
}

// The first place in h[0 .. n) that holds t[0 .. length), length >= 2: bytes whose first and
// last characters agree are picked 32 at a time, then compared.
__attribute__((target("avx2"))) const char* text_avx2(const char* h, size_t n, const char* t,
                                                      size_t length) {
  const __m256i first = _mm256_set1_epi8(t[0]);
  const __m256i last = _mm256_set1_epi8(t[length - 1]);
  size_t i = 0;
  const char* e = h + length - 1;  // the place of the last character of a match at h
  for (; i + length - 1 + 64 <= n; i += 64) {
    __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
    __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + 32));
    __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + i));
    __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + i + 32));
    __m256i h0 = _mm256_and_si256(_mm256_cmpeq_epi8(a0, first), _mm256_cmpeq_epi8(b0, last));
    __m256i h1 = _mm256_and_si256(_mm256_cmpeq_epi8(a1, first), _mm256_cmpeq_epi8(b1, last));
    if (_mm256_testz_si256(_mm256_or_si256(h0, h1), _mm256_or_si256(h0, h1))) continue;
    uint64_t m = static_cast<uint32_t>(_mm256_movemask_epi8(h0)) |
                 static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(h1))) << 32;
    while (m) {
      size_t at = i + static_cast<size_t>(__builtin_ctzll(m));
      if (memcmp(h + at + 1, t + 1, length - 2) == 0) return h + at;
      m &= m - 1;
    }
  }
  if (n - i < length) return nullptr;
  return static_cast<const char*>(memmem(h + i, n - i, t, length));
}

// True when h[0 .. n) holds a tab, a carriage return or a zero byte.
__attribute__((target("avx2"))) bool special_avx2(const char* h, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    if (special_mask(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i)))) return true;
  for (; i < n; i++)
    if (h[i] == '\t' || h[i] == '\r' || h[i] == 0) return true;
  return false;
}
#endif

// Finds the line feeds of d[i .. n) into f (d[0] is at file offset base).
void find_feeds(const char* d, size_t i, size_t n, int64_t base, Feeds* f) {
#if defined(__x86_64__)
  if (scan_vector && have_avx2()) {
    if (f->want_special)
      feeds_avx2<true>(d, i, n, base, f);
    else
      feeds_avx2<false>(d, i, n, base, f);
    return;
  }
#endif
  feeds_plain(d, i, n, base, f);
}

const char* find_text(const char* h, size_t n, const char* t, size_t length) {
  if (length == 0 || n < length) return nullptr;
  if (length == 1) return static_cast<const char*>(memchr(h, t[0], n));
#if defined(__x86_64__)
  if (scan_vector && have_avx2()) return text_avx2(h, n, t, length);
#endif
  return static_cast<const char*>(memmem(h, n, t, length));
}

bool find_special(const char* h, size_t n) {
#if defined(__x86_64__)
  if (scan_vector && have_avx2()) return special_avx2(h, n);
#endif
  return memchr(h, '\t', n) || memchr(h, '\r', n) || memchr(h, 0, n);
}

// Where the text first stands between a chunk's first line feed and its last, found part by
// part as the chunk is read: indexes into the chunk's data.
struct TextFound {
  size_t from = NONE;   // places before this were tried
  size_t match = NONE;  // the first place found
};

// Tries the places of d[0 .. n) not tried yet for the text, once the first feed is known.
void find_in_part(const char* d, size_t n, const ScanPiece* p, const Feeds& feeds, TextFound* f) {
  if (feeds.count == 0 || f->match != NONE) return;
  if (f->from == NONE) f->from = static_cast<size_t>(feeds.starts[0] - p->base);
  if (f->from >= n) return;
  const char* at = find_text(d + f->from, n - f->from, pass_text, pass_length);
  if (at)
    f->match = static_cast<size_t>(at - d);
  else if (n - f->from >= pass_length)
    f->from = n - pass_length + 1;  // a place nearer the end may hold it with more bytes
}

// True when one of the `n` bytes at `d` is not a carriage return.
bool holds_text(const char* d, size_t n) {
  for (size_t k = 0; k < n; k++)
    if (d[k] != '\r') return true;
  return false;
}

// Fills the findings of `p` for its bytes from file offset `from` to the end of its data,
// given the line feeds found there (and, for the search, where the text stands, when
// `found` is given).
void look_at_feeds(ScanPiece* p, int64_t from, const Feeds& feeds, const TextFound* found,
                   int tail_text = -1) {
  const char* d = p->data;
  auto begin = static_cast<size_t>(from - p->base);
  auto n = static_cast<size_t>(p->length);
  size_t count = feeds.count;
  size_t stop = feeds.stop == NONE ? n : feeds.stop;
  p->from = from;
  p->count = static_cast<int32_t>(count);
  p->cut = stop < n;
  p->to = p->base + static_cast<int64_t>(stop);
  p->end = !p->cut && p->length < chunk && p->error == 0;
  p->first_long = p->count;
  if (feeds.maybe_long || p->cut)
    for (size_t k = 1; k < count; k++)
      if (p->starts[k] - 1 - p->starts[k - 1] >= pass_long_limit) {
        p->first_long = static_cast<int32_t>(k);
        break;
      }
  size_t tail = count > 0 ? static_cast<size_t>(p->starts[count - 1] - p->base) : begin;
  p->tail_text = tail_text > 0;
  if (tail_text < 0) p->tail_text = holds_text(d + tail, stop - tail);
  p->special = false;
  p->match = -1;
  if (pass_text && count >= 2) {
    // Only what lies between the first line feed and the last counts: the rest belongs to
    // the lines before and after.
    auto first = static_cast<size_t>(p->starts[0] - p->base);
    auto last = static_cast<size_t>(p->starts[count - 1] - p->base);
    if (feeds.want_special && feeds.special != NONE && feeds.special >= first)
      p->special = feeds.special < last;
    else if (!feeds.want_special || feeds.special != NONE)  // not looked for, or seen before
      p->special = find_special(d + first, last - first);
    if (!p->special) {
      TextFound here;
      if (!found) {
        find_in_part(d, last, p, feeds, &here);
        found = &here;
      }
      if (found->match != NONE && found->match < last)
        p->match = p->base + static_cast<int64_t>(found->match);
    }
  }
}

// Fills the findings of `p` for its bytes from file offset `from` to the end of its data.
void look_at(ScanPiece* p, int64_t from) {
  Feeds feeds;
  feeds.starts = p->starts;
  feeds.cap = static_cast<size_t>(capacity);
  find_feeds(p->data, static_cast<size_t>(from - p->base), static_cast<size_t>(p->length),
             p->base, &feeds);
  look_at_feeds(p, from, feeds, nullptr);
}

// Reads chunk `k` into slot `s` and looks at it.  It is read in parts, each looked at while
// it is still in the processor's cache.  A scan (no text) keeps only the line starts: each
// part goes into `part_room`, the reader's own room of READ_PART bytes (when it has one),
// which stays in the cache, where copying into a cold megabyte cost as much again; a cut
// chunk, whose rest the main thread looks at from the slot, is read again into the slot.
void read_chunk(Slot* s, int64_t k, char* part_room) {
  int64_t offset = pass_origin + k * chunk;
  int64_t got = 0;
  Feeds feeds;
  feeds.starts = s->starts;
  feeds.cap = static_cast<size_t>(capacity);
  feeds.want_special = pass_text != nullptr;
  TextFound found;
  bool keep = pass_text != nullptr || !part_room;
  bool tail_text = false;  // not kept: a byte other than a carriage return since the last feed
  s->piece.starts = s->starts;
  s->piece.base = offset;
  s->piece.error = 0;
  while (got < chunk) {
    int64_t part = std::min<int64_t>(chunk - got, READ_PART);
    char* into = keep ? s->data + got : part_room;
    ssize_t n = pread(pass_fd, into, static_cast<size_t>(part), offset + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) s->piece.error = errno != 0 ? errno : EIO;
    if (n <= 0) break;
    if (feeds.stop == NONE && keep) {
      find_feeds(s->data, static_cast<size_t>(got), static_cast<size_t>(got + n), offset, &feeds);
    } else if (feeds.stop == NONE) {
      size_t before = feeds.count;
      find_feeds(part_room, 0, static_cast<size_t>(n), offset + got, &feeds);
      if (feeds.stop != NONE) {  // cut: read again, into the slot
        keep = true;
        got = 0;
        feeds = Feeds{};
        feeds.starts = s->starts;
        feeds.cap = static_cast<size_t>(capacity);
        continue;
      }
      size_t after = 0;  // the bytes of the part after its last feed
      if (feeds.count > before) {
        after = static_cast<size_t>(feeds.starts[feeds.count - 1] - (offset + got));
        tail_text = false;
      }
      tail_text = tail_text || holds_text(part_room + after, static_cast<size_t>(n) - after);
    }
    got += n;
    if (pass_text && feeds.stop == NONE)
      find_in_part(s->data, static_cast<size_t>(got), &s->piece, feeds, &found);
  }
  s->piece.data = keep ? s->data : nullptr;
  s->piece.length = got;
  look_at_feeds(&s->piece, offset, feeds, feeds.stop == NONE ? &found : nullptr,
                keep ? -1 : tail_text);
}

// Wakes a sleeping worker, as a chunk may have become free to claim.
void work_ready() {
  work_events.fetch_add(1, std::memory_order_release);
  if (workers_asleep > 0) work_wakeup.notify_one();
}

// Wakes the writer, as a run may have become there to write.
void write_ready() {
  write_events.fetch_add(1, std::memory_order_release);
  if (writer_asleep) write_wakeup.notify_one();
}

// Gives slot `s` (which held chunk k) back for chunk k + slot_count once the main thread has
// released it and no run of it is still to be written.
void free_slot_when_done(Slot* s, int64_t k) {
  if (!s->released || s->run == RUN_WRITING || !s->starts) return;
  s->ready.store(-1, std::memory_order_relaxed);
  s->released = false;
  s->first_line = -1;
  s->run = RUN_OPEN;
  s->free_for = k + slot_count;
  work_ready();
}

// True when slot `s` holds a numbered chunk whose whole run the writer may take (the lock held).
bool whole_run_open(const Slot& s) { return s.run == RUN_OPEN && s.first_line >= 0 && !s.released; }

// Numbers the chunks that follow the last numbered one, as far as they have been read: a
// chunk's first line number is its predecessor's plus that one's count of line feeds.  A cut
// chunk's count is known only to the main thread: the numbering ends there for this pass.
void number_chunks() {
  while (number_line >= 0 && next_number < next_claim) {
    Slot* s = &slots[next_number % slot_count];
    if (s->read_for != next_number) return;
    if (s->piece.cut || number_line + s->piece.count > INT32_MAX) {
      number_line = -1;
      return;
    }
    s->first_line = number_line;
    if (whole_run_open(*s)) write_ready();
    number_line += s->piece.count;
    next_number++;
  }
}

bool can_claim() {
  return !stopping && next_claim < end_chunk &&
         slots[next_claim % slot_count].free_for == next_claim;
}

// A worker: claims and reads the next chunk (none beyond the end of the file) until the pass
// is stopping.
void work() {
  std::unique_ptr<char[]> part_room(new (std::nothrow) char[READ_PART]);
  std::unique_lock<std::mutex> guard(pass_lock);
  for (;;) {
    if (can_claim()) {
      int64_t k = next_claim++;
      Slot* s = &slots[k % slot_count];
      s->free_for = -1;
      // The next chunk may be free to claim too: pass the wakeup on to another worker.
      if (can_claim()) work_ready();
      guard.unlock();
      read_chunk(s, k, part_room.get());
      guard.lock();
      s->read_for = k;
      s->ready.store(k, std::memory_order_release);
      if (s->piece.length < chunk && k + 1 < end_chunk) end_chunk = k + 1;
      if (k == next_take && main_asleep) main_wakeup.notify_one();
      number_chunks();
      continue;
    }
    if (stopping) return;
    // Nothing to claim: a short spin for a slot coming free, then sleep.
    uint64_t seen = work_events.load(std::memory_order_acquire);
    guard.unlock();
    spin_until([seen] { return work_events.load(std::memory_order_acquire) != seen; });
    guard.lock();
    if (can_claim() || stopping) continue;
    workers_asleep++;
    work_wakeup.wait(guard);
    workers_asleep--;
  }
}

// The runs there are to write (the lock held), into `batch` (room for MAX_ROOMS): the
// committed runs waiting and, while the pass goes on, the numbered chunks' whole runs, in
// file order; each is taken (a waiting one out of `waiting`, a whole one marked as being
// written).  Returns how many.
struct Batch {
  Slot* slot;      // a whole run, or null for a committed one:
  Waiting run;
};
int take_runs(Batch* batch) {
  int n = 0;
  for (int i = 0; i < waiting_count; i++) batch[n++] = Batch{nullptr, waiting[i]};
  waiting_count = 0;
  for (int i = 0; i < slot_count && !stopping; i++) {
    Slot* w = &slots[i];
    if (whole_run_open(*w)) {
      w->run = RUN_WRITING;
      batch[n++] = Batch{w, Waiting{w->starts, w->read_for, 0, 0, 0}};
    }
  }
  std::sort(batch, batch + n, [](const Batch& a, const Batch& b) { return a.run.chunk < b.run.chunk; });
  return n;
}

// Writes the records of `count` line starts from `starts` as lines first .., leaving out the
// lines the index held when the pass began (their records are there already).
void write_run(int64_t first, const int64_t* starts, int64_t count) {
  int64_t skip = std::clamp<int64_t>(recorded_line + 1 - first, 0, count);
  if (count - skip > 0)
    index_gather_run(static_cast<int32_t>(first + skip), starts + skip,
                     static_cast<int32_t>(count - skip));
}

// Gives a room of line starts back (the lock held): to a given-back slot that waits for one,
// else to the spares.
void give_room(int64_t* room) {
  for (int i = 0; i < slot_count; i++) {
    Slot* s = &slots[i];
    if (s->released && !s->starts) {
      s->starts = room;
      free_slot_when_done(s, s->read_for);
      return;
    }
  }
  spare[spare_count++] = room;
}

// The writer: writes the runs of the chunks in file order as they are numbered, and the
// committed runs no whole run covered, as many as there are at a time under one taking of the
// lock; ends once the pass is stopping and no committed run is left to write.  One writer:
// writers to one file would only wait for each other in the kernel.
void write_runs() {
  Batch batch[MAX_ROOMS];
  std::unique_lock<std::mutex> guard(pass_lock);
  for (;;) {
    if (int n = take_runs(batch)) {
      guard.unlock();
      for (int j = 0; j < n; j++) {
        const Batch& b = batch[scan_writes_backwards ? n - 1 - j : j];
        if (scan_write_hook) scan_write_hook(b.run.chunk);
        if (b.slot)
          write_run(b.slot->first_line, b.slot->starts, b.slot->piece.count);
        else
          index_gather_run(b.run.first, b.run.starts + b.run.skip, b.run.count);
      }
      guard.lock();
      for (int i = 0; i < n; i++) {
        const Batch& b = batch[i];
        if (b.slot) {
          b.slot->run = RUN_WRITTEN;
          free_slot_when_done(b.slot, b.slot->read_for);
        } else {
          give_room(b.run.starts);
        }
      }
      continue;
    }
    if (stopping) {
      guard.unlock();
      index_gather_end();  // before the pass ends: then every record taken is in the file
      return;
    }
    uint64_t seen = write_events.load(std::memory_order_acquire);
    guard.unlock();
    spin_until([seen] { return write_events.load(std::memory_order_acquire) != seen; });
    guard.lock();
    if (waiting_count > 0 || stopping) continue;
    if (std::any_of(slots, slots + slot_count, whole_run_open)) continue;
    writer_asleep = true;
    write_wakeup.wait(guard);
    writer_asleep = false;
  }
}

void free_slots() {
  for (int i = 0; i < MAX_SLOTS; i++) {
    free(slots[i].data);
    free(slots[i].starts);
    slots[i].data = nullptr;
    slots[i].starts = nullptr;
    slots[i].ready.store(-1, std::memory_order_relaxed);
    slots[i].read_for = slots[i].free_for = slots[i].first_line = -1;
    slots[i].released = false;
    slots[i].run = RUN_OPEN;
  }
  for (int i = 0; i < waiting_count; i++) free(waiting[i].starts);
  for (int i = 0; i < spare_count; i++) free(spare[i]);
  slot_count = waiting_count = spare_count = 0;
}

// The processors this process may run on.
int processors() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

int64_t* new_room() {
  return static_cast<int64_t*>(malloc(static_cast<size_t>(capacity) * sizeof(int64_t)));
}
}  // namespace

int scan_threads() {
  int n = scan_thread_limit;
  if (n <= 0) n = std::min(processors(), DEFAULT_READERS);
  return n < 1 ? 1 : n > MAX_WORKERS ? MAX_WORKERS : n;
}

int64_t scan_serial_bytes() {
  return std::clamp(scan_chunk_bytes, MIN_CHUNK, MAX_CHUNK) * SERIAL_CHUNKS;
}

int scan_begin(int fd, int64_t origin, int32_t first_line, const char* text, size_t length,
               int32_t long_limit) {
  int threads = scan_threads();
  struct stat info;
  chunk = std::clamp(scan_chunk_bytes, MIN_CHUNK, MAX_CHUNK);
  if (threads < 2 || fd < 0 || fstat(fd, &info) != 0 || info.st_size - origin < 2 * chunk)
    return -1;
  capacity = std::max<int64_t>(chunk / 8, 1);
  slot_count = threads + EXTRA_SLOTS;
  for (int i = 0; i < slot_count; i++) {
    slots[i].data = static_cast<char*>(malloc(static_cast<size_t>(chunk)));
    slots[i].starts = new_room();
    slots[i].free_for = i;
    if (!slots[i].data || !slots[i].starts) {
      free_slots();
      return -1;
    }
  }
  for (; spare_count < SPARE_STARTS; spare_count++)
    if (!(spare[spare_count] = new_room())) break;
  pass_fd = fd;
  pass_origin = origin;
  pass_text = text;
  pass_length = length;
  pass_long_limit = long_limit;
  next_claim = next_take = next_number = 0;
  number_line = first_line;
  recorded_line = index_highest_line();
  workers_asleep = 0;
  writer_asleep = main_asleep = false;
  end_chunk = INT64_MAX;
  stopping = false;
  // Spinning pays only while a processor is left over for it besides the readers and the
  // writer.
  spin = processors() > threads + 1;
  // The workers take no signals: those stay with the main thread, as in a program of one.
  sigset_t all, kept;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  try {
    workers.emplace_back(write_runs);
    for (int i = 0; i < threads; i++) workers.emplace_back(work);
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  if (workers.size() < 2) {  // the writer and no reader: nothing would ever be read
    scan_end();
    return -1;
  }
  return 1;
}

int scan_next(ScanPiece** piece) {
  Slot* s = &slots[next_take % slot_count];
  int64_t k = next_take;
  spin_until([s, k] { return s->ready.load(std::memory_order_acquire) == k; });
  std::unique_lock<std::mutex> guard(pass_lock);
  auto ready = [s, k] { return s->ready.load(std::memory_order_relaxed) == k; };
  if (!ready()) {
    main_asleep = true;
    bool came = main_wakeup.wait_for(guard, TAKE_WAIT, ready);
    main_asleep = false;
    if (!came) return 0;
  }
  *piece = &s->piece;
  return 1;
}

void scan_more(ScanPiece* piece) { look_at(piece, piece->to); }

void scan_release() { scan_release_run(0, 0, 0); }

void scan_release_run(int32_t first, int32_t skip, int32_t count) {
  if (count > 0) index_reserve_run(first, count);
  {
    std::lock_guard<std::mutex> guard(pass_lock);
    Slot* s = &slots[next_take % slot_count];
    // The committed run is written already when the chunk's whole run is (or is being)
    // written at the same line numbers; else it waits for the writer in its room of line
    // starts, and the slot goes on with a spare room (or waits for one).
    bool covered = (s->run == RUN_WRITTEN || s->run == RUN_WRITING) &&
                   s->first_line + skip == first && skip + count <= s->piece.count;
    if (s->run == RUN_OPEN) s->run = RUN_CLOSED;
    if (count > 0 && !covered) {
      waiting[waiting_count++] = Waiting{s->starts, next_take, first, skip, count};
      s->starts = spare_count > 0 ? spare[--spare_count] : nullptr;
      write_ready();
    }
    s->released = true;
    free_slot_when_done(s, next_take);
    next_take++;
  }
  if (scan_commit_hook) scan_commit_hook();
}

void scan_end() {
  {
    std::lock_guard<std::mutex> guard(pass_lock);
    stopping = true;
    work_events.fetch_add(1, std::memory_order_release);
    write_events.fetch_add(1, std::memory_order_release);
    work_wakeup.notify_all();
    write_wakeup.notify_all();
  }
  // The writer writes the committed runs still waiting, and ends the write it began, first.
  for (auto& w : workers) w.join();
  workers.clear();
  free_slots();
}
