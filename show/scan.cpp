// scan.cpp - the parallel reading of the viewed file for the scan to a distant line and for
// the search.
//
// Worker threads (one per processor, at most 8) take the file in chunks of scan_chunk_bytes
// from a starting offset: each claims the next chunk, reads it with pread into a slot of its
// own and finds every line feed in it (AVX2 where the processor has it, memchr elsewhere),
// recording the offset after each; for the search it also looks for the text and for the
// bytes that make a line differ from its bytes in the file (tab, carriage return, zero).
// The main thread takes the chunks strictly in file order, commits them (the line starts to
// the index in one write) and gives each slot back; between chunks it looks at the keyboard.
// So the observable work (index, stream, keyboard, screen) stays on the main thread, and the
// workers only ever touch their slot and the file.
//
// A chunk is read in parts of 128 KiB, each looked at while it is still in the processor's
// cache.  The line starts a chunk commits are written to the index by a worker too, one run
// at a time, before its slot is used again.
//
// Memory is bounded: workers + 2 slots, each of one chunk and of room for one line start per
// 8 bytes of it; a chunk with more line feeds than that is "cut" and its rest is looked at by
// the main thread from the same slot.  Workers only exist during one scan or search and are
// joined before it returns, so no thread is left when the viewer starts another program.
// Known limit: a file that shrinks while a pass reads it ends where a read first finds no
// more bytes; the viewer notices the change at its next page.
#include "show/scan.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

namespace {
constexpr int MAX_WORKERS = 8;
constexpr int EXTRA_SLOTS = 2;            // chunks the workers may run ahead of the main thread
constexpr int MAX_SLOTS = MAX_WORKERS + EXTRA_SLOTS;
constexpr int64_t MIN_CHUNK = 16;
constexpr int64_t MAX_CHUNK = 64 << 20;
constexpr int64_t READ_PART = 128 * 1024;  // bytes a worker reads at a time
constexpr int SERIAL_CHUNKS = 2;          // the serial path reads this many chunks first
constexpr auto TAKE_WAIT = std::chrono::milliseconds(2);

struct Slot {
  char* data = nullptr;
  int64_t* starts = nullptr;
  ScanPiece piece{};
  int64_t ready = -1;     // the chunk whose findings the slot holds, -1 while none
  int64_t free_for = -1;  // the chunk that may be read into it next, -1 while in use
  // A run of its line starts the main thread has committed, for a worker to write.
  int64_t write_chunk = -1;  // the chunk, -1 when there is nothing to write
  int32_t write_first = 0, write_skip = 0, write_count = 0;
};

// The pass in progress: all guarded by pass_lock, but for what a worker does with its slot.
std::mutex pass_lock;
std::condition_variable work_wakeup, main_wakeup;
std::vector<std::thread> workers;
Slot slots[MAX_SLOTS];
int slot_count = 0;
int64_t chunk = 0;          // chunk size of this pass
int64_t capacity = 0;       // line starts a slot has room for
int64_t next_claim = 0;     // the next chunk a worker takes
int64_t end_chunk = INT64_MAX;  // no chunk from here on holds bytes
int64_t next_take = 0;      // the chunk the main thread takes next
int writes_waiting = 0;     // slots whose run is still to be written
bool writing = false;       // a worker is writing a run (one at a time: they would only
                            // wait for each other on the index file)
bool stopping = false;
int pass_fd = -1;
int64_t pass_origin = 0;
const char* pass_text = nullptr;
size_t pass_length = 0;
int32_t pass_long_limit = 0;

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

// Fills the findings of `p` for its bytes from file offset `from` to the end of its data,
// given the line feeds found there (and, for the search, where the text stands, when
// `found` is given).
void look_at_feeds(ScanPiece* p, int64_t from, const Feeds& feeds, const TextFound* found) {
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
  p->tail_text = false;
  for (size_t k = tail; k < stop; k++)
    if (d[k] != '\r') {
      p->tail_text = true;
      break;
    }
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
// it is still in the processor's cache.
void read_chunk(Slot* s, int64_t k) {
  int64_t offset = pass_origin + k * chunk;
  int64_t got = 0;
  Feeds feeds;
  feeds.starts = s->starts;
  feeds.cap = static_cast<size_t>(capacity);
  feeds.want_special = pass_text != nullptr;
  TextFound found;
  s->piece.data = s->data;
  s->piece.starts = s->starts;
  s->piece.base = offset;
  s->piece.error = 0;
  while (got < chunk) {
    int64_t part = std::min<int64_t>(chunk - got, READ_PART);
    ssize_t n = pread(pass_fd, s->data + got, static_cast<size_t>(part), offset + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) s->piece.error = errno != 0 ? errno : EIO;
    if (n <= 0) break;
    if (feeds.stop == NONE)
      find_feeds(s->data, static_cast<size_t>(got), static_cast<size_t>(got + n), offset, &feeds);
    got += n;
    if (pass_text && feeds.stop == NONE)
      find_in_part(s->data, static_cast<size_t>(got), &s->piece, feeds, &found);
  }
  s->piece.length = got;
  look_at_feeds(&s->piece, offset, feeds, feeds.stop == NONE ? &found : nullptr);
}

// Gives slot `s` (which held chunk k) back for chunk k + slot_count.
void free_slot(Slot* s, int64_t k) {
  s->ready = -1;
  s->free_for = k + slot_count;
  work_wakeup.notify_one();
}

bool can_write() { return writes_waiting > 0 && !writing; }

bool can_claim() {
  return !stopping && next_claim < end_chunk &&
         slots[next_claim % slot_count].free_for == next_claim;
}

// A worker: writes a run the main thread has committed, else claims and reads the next chunk
// (none beyond the end of the file); ends once the pass is stopping and no run is left to
// write.  One run is written at a time: writers would only wait for each other on the file.
void work() {
  std::unique_lock<std::mutex> guard(pass_lock);
  for (;;) {
    work_wakeup.wait(guard, [] { return can_write() || can_claim() || stopping; });
    if (can_write()) {
      Slot* w = nullptr;
      for (int i = 0; i < slot_count && !w; i++)
        if (slots[i].write_chunk >= 0) w = &slots[i];
      int64_t k = w->write_chunk;
      w->write_chunk = -1;
      writes_waiting--;
      writing = true;
      guard.unlock();
      index_write_run(w->write_first, w->starts + w->write_skip, w->write_count);
      guard.lock();
      writing = false;
      free_slot(w, k);
      if (stopping)
        work_wakeup.notify_all();  // the others may end now
      else if (writes_waiting > 0)
        work_wakeup.notify_one();
      continue;
    }
    if (can_claim()) {
      int64_t k = next_claim++;
      Slot* s = &slots[k % slot_count];
      s->free_for = -1;
      // The next chunk may be free to claim too: pass the wakeup on to another worker.
      if (can_claim()) work_wakeup.notify_one();
      guard.unlock();
      read_chunk(s, k);
      guard.lock();
      s->ready = k;
      if (s->piece.length < chunk && k + 1 < end_chunk) end_chunk = k + 1;
      if (k == next_take) main_wakeup.notify_one();
      continue;
    }
    // Stopping: a run still waiting is written first, by this worker or the one writing now.
    if (writes_waiting == 0) return;
    work_wakeup.wait(guard, [] { return can_write() || writes_waiting == 0; });
  }
}

void free_slots() {
  for (int i = 0; i < MAX_SLOTS; i++) {
    free(slots[i].data);
    free(slots[i].starts);
    slots[i] = Slot{};
  }
  slot_count = 0;
}
}  // namespace

int scan_threads() {
  int n = scan_thread_limit;
  if (n <= 0) {
    cpu_set_t set;
    n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  }
  return n < 1 ? 1 : n > MAX_WORKERS ? MAX_WORKERS : n;
}

int64_t scan_serial_bytes() {
  return std::clamp(scan_chunk_bytes, MIN_CHUNK, MAX_CHUNK) * SERIAL_CHUNKS;
}

int scan_begin(int fd, int64_t origin, const char* text, size_t length, int32_t long_limit) {
  int threads = scan_threads();
  struct stat info;
  chunk = std::clamp(scan_chunk_bytes, MIN_CHUNK, MAX_CHUNK);
  if (threads < 2 || fd < 0 || fstat(fd, &info) != 0 || info.st_size - origin < 2 * chunk)
    return -1;
  capacity = std::max<int64_t>(chunk / 8, 1);
  slot_count = threads + EXTRA_SLOTS;
  for (int i = 0; i < slot_count; i++) {
    slots[i].data = static_cast<char*>(malloc(static_cast<size_t>(chunk)));
    slots[i].starts =
        static_cast<int64_t*>(malloc(static_cast<size_t>(capacity) * sizeof(int64_t)));
    slots[i].free_for = i;
    slots[i].ready = -1;
    if (!slots[i].data || !slots[i].starts) {
      free_slots();
      return -1;
    }
  }
  pass_fd = fd;
  pass_origin = origin;
  pass_text = text;
  pass_length = length;
  pass_long_limit = long_limit;
  next_claim = next_take = 0;
  writes_waiting = 0;
  writing = false;
  end_chunk = INT64_MAX;
  stopping = false;
  // The workers take no signals: those stay with the main thread, as in a program of one.
  sigset_t all, kept;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  try {
    for (int i = 0; i < threads; i++) workers.emplace_back(work);
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  if (workers.empty()) {
    free_slots();
    return -1;
  }
  return 1;
}

int scan_next(ScanPiece** piece) {
  std::unique_lock<std::mutex> guard(pass_lock);
  Slot* s = &slots[next_take % slot_count];
  if (!main_wakeup.wait_for(guard, TAKE_WAIT, [s] { return s->ready == next_take; })) return 0;
  *piece = &s->piece;
  return 1;
}

void scan_more(ScanPiece* piece) { look_at(piece, piece->to); }

void scan_release() {
  {
    std::lock_guard<std::mutex> guard(pass_lock);
    free_slot(&slots[next_take % slot_count], next_take);
    next_take++;
  }
  if (scan_commit_hook) scan_commit_hook();
}

void scan_release_run(int32_t first, int32_t skip, int32_t count) {
  if (count <= 0) {
    scan_release();
    return;
  }
  index_reserve_run(first, count);
  {
    std::lock_guard<std::mutex> guard(pass_lock);
    Slot* s = &slots[next_take % slot_count];
    s->ready = -1;
    s->write_chunk = next_take;
    s->write_first = first;
    s->write_skip = skip;
    s->write_count = count;
    writes_waiting++;
    next_take++;
    work_wakeup.notify_one();
  }
  if (scan_commit_hook) scan_commit_hook();
}

void scan_end() {
  {
    std::lock_guard<std::mutex> guard(pass_lock);
    stopping = true;
    work_wakeup.notify_all();
  }
  // Workers write the runs still waiting before they end.
  for (auto& w : workers) w.join();
  workers.clear();
  free_slots();
}
