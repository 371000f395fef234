// pc.cpp - the virtual PC's memory image, video BIOS, keyboard, console, clock and programs.
//
// The image is mapped once per process.  The keyboard ring is the BIOS's own: a front-end
// (single producer) appends at the tail, the program (single consumer) takes from the head,
// both words updated atomically.  The character pushed back and the scan code still owed after
// an extended key live in the process, as they would in the DOS runtime.  In virtual time the
// idle step is a hand-shake with the runner through two futex words of the control block.
#include "pc/pc.h"
#include "pc/graphics.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

// Backs one emulated PC with a shared, file-backed mapping that several processes can open through
// an inherited descriptor. One process calls `pc_create`, which publishes the descriptor number in
// the environment; others reach the same bytes through `pc_attach` or `pc_require`, and one of
// these must succeed before any memory access. Peeks, pokes, cursor, keyboard and control block go
// through the bounds check in `pc_mem`, which ends the process on a bad address. Input calls poll
// the ring and hand empty polls to `pc_idle`, which sleeps, advances the clock itself, or waits
// for a grant, and then refreshes the tick count.
extern char** environ;

namespace {
// Null until `pc_create` or `pc_attach` has succeeded; `pc_mem` and `pc_ready` use it as the sign
// that the PC exists.
uint8_t* image = nullptr;
size_t image_size = 0;
int image_fd = -1;
// Here and in `pending_scan`, -1 means nothing is held, because 0 is a valid character or scan
// code.
int pushed_back = -1;    // character handed back by dos_push_back
int pending_scan = -1;   // scan code owed after an extended key

// Uses `_exit`, so exit handlers and buffered stdio output are skipped; the message still appears
// because stderr is unbuffered.
[[noreturn]] void pc_fault(uint32_t linear, size_t length) {
  fprintf(stderr, "virtual PC: memory access at %05X (%zu bytes) lies outside the image\n",
          linear, length);
  _exit(2);
}

// The operations passed in carry no private flag, since the words lie in a shared mapping and the
// waker may be another process.
long futex(uint32_t* word, int op, uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

// Needs the image mapped. Head equal to tail marks an empty keyboard ring, so both start at the
// first slot.
void write_bios_defaults(int screen_rows) {
  pc_poke16(BDA_KBD_HEAD, KBD_RING_FIRST);
  pc_poke16(BDA_KBD_TAIL, KBD_RING_FIRST);
  pc_poke16(0x480, KBD_RING_FIRST);
  pc_poke16(0x482, KBD_RING_END);
  pc_poke8(BDA_VIDEO_MODE, VIDEO_MODE_TEXT);
  pc_poke16(BDA_SCREEN_COLUMNS, SCREEN_COLUMNS);
  // The BIOS keeps the number of the last row, so 25 rows are stored as 24.
  pc_poke8(BDA_SCREEN_ROWS_M1, static_cast<uint8_t>(screen_rows - 1));
  pc_poke16(BDA_CURSOR_SHAPE, 0x0607);
  pc_poke16(BDA_CURSOR_POS0, 0);
  uint8_t* screen = pc_mem(SCREEN_SEGMENT * 16u, SCREEN_COLUMNS * SCREEN_MAX_ROWS * 2);
  // Blanks cells up to the largest screen height, not just the rows in use, so that a taller
  // screen would not show zero bytes.
  for (int i = 0; i < SCREEN_COLUMNS * SCREEN_MAX_ROWS; i++) {
    screen[2 * i] = ' ';
    screen[2 * i + 1] = 0x07;
  }
}

// The control block is shared memory, so the value is checked on each call; 0 or anything above
// the maximum falls back to 25.
int screen_rows() {
  int rows = static_cast<int>(pc_control()->screen_rows);
  return rows < 1 || rows > SCREEN_MAX_ROWS ? 25 : rows;
}

// Ends the program (status 3) when the process that created the virtual PC is gone.
void end_if_creator_gone(const PcControl* control) {
  auto creator = static_cast<pid_t>(control->runner_pid);
  // Signal 0 delivers nothing and just tests for existence. Only ESRCH counts as gone, since EPERM
  // would mean the process exists. An id of 0 is skipped because `kill` would then address the
  // caller's own process group.
  if (creator > 0 && kill(creator, 0) != 0 && errno == ESRCH) _exit(3);
}

// Gives the word's address instead of its value, so that callers can use atomic operations on it.
uint16_t* kbd_word(uint32_t linear) {
  return reinterpret_cast<uint16_t*>(pc_mem(linear, 2));
}
}  // namespace

// On failure returns false with errno from the failing call and leaves the image variables
// untouched.
bool pc_create(const char* dir, size_t size, int virtual_clock, int rows) {
  if (size < PC_IMAGE_MIN_SIZE) size = PC_IMAGE_MIN_SIZE;
  // Rounds up to a multiple of 4096: 1,048,577 becomes 1,052,672, while an exact multiple stays as
  // it is.
  size = (size + 4095) & ~static_cast<size_t>(4095);
  std::string path = std::string(dir) + "/mirda-pc-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return false;
  // The file loses its name at once but lives on while a descriptor or mapping refers to it, so
  // nothing remains on disk after the last process ends.
  unlink(path.c_str());
  if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    // `close` may change errno, so the original cause is kept across it.
    int saved = errno;
    close(fd);
    errno = saved;
    return false;
  }
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    int saved = errno;
    close(fd);
    errno = saved;
    return false;
  }
  // These must be set before `pc_control`, which finds the block through `pc_mem` and would
  // otherwise fault. Bytes added by `ftruncate` read as zero, so counters not set below start at
  // 0.
  image = static_cast<uint8_t*>(map);
  image_size = size;
  image_fd = fd;
  PcControl* control = pc_control();
  control->image_size = static_cast<uint32_t>(size);
  control->virtual_clock = static_cast<uint32_t>(virtual_clock);
  // Clamped to 25 to 50: 10 becomes 25 and 60 becomes 50.
  control->screen_rows = static_cast<uint32_t>(rows < 25 ? 25 : rows > 50 ? 50 : rows);
  control->text_colour = 7;
  control->mouse_shown = -1;
  struct timeval now;
  gettimeofday(&now, nullptr);
  control->clock_us = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
  control->runner_pid = static_cast<uint32_t>(getpid());
  write_bios_defaults(static_cast<int>(control->screen_rows));
  // Written after the other fields, as `pc_attach` accepts an image by this value.
  control->magic = PC_MAGIC;
  std::string text = std::to_string(fd);
  // `mkstemp` does not set close-on-exec, so a spawned program inherits the open descriptor along
  // with this number.
  setenv(PC_IMAGE_ENV, text.c_str(), 1);
  return true;
}

// A repeated call keeps the existing mapping. The image variables are set only after every check
// has passed, so a failed attempt leaves the process unattached.
bool pc_attach() {
  if (image) return true;
  const char* text = getenv(PC_IMAGE_ENV);
  if (!text || !*text) return false;
  char* end = nullptr;
  long fd = strtol(text, &end, 10);
  // Trailing characters, as in "12x", make the text invalid.
  if (*end || fd < 0 || fd > INT_MAX) return false;
  struct stat info;
  if (fstat(static_cast<int>(fd), &info) != 0 ||
      static_cast<size_t>(info.st_size) < PC_IMAGE_MIN_SIZE)
    return false;
  void* map = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ | PROT_WRITE,
                   MAP_SHARED, static_cast<int>(fd), 0);
  if (map == MAP_FAILED) return false;
  // Computed from the new mapping directly, because `pc_control` would fault while `image` is
  // still null.
  auto* control = reinterpret_cast<PcControl*>(static_cast<uint8_t*>(map) + PC_CONTROL_BASE);
  if (control->magic != PC_MAGIC) {
    munmap(map, static_cast<size_t>(info.st_size));
    return false;
  }
  image = static_cast<uint8_t*>(map);
  image_size = static_cast<size_t>(info.st_size);
  image_fd = static_cast<int>(fd);
  return true;
}

void pc_require(const char* program) {
  if (pc_attach()) return;
  fprintf(stderr, "%s: not started inside a virtual PC (run it from mirda)\n", program);
  exit(2);
}

int pc_image_fd() { return image_fd; }
bool pc_ready() { return image != nullptr; }
uint8_t* pc_base() { return image; }
size_t pc_size() { return image_size; }

PcControl* pc_control() {
  return reinterpret_cast<PcControl*>(pc_mem(PC_CONTROL_BASE, sizeof(PcControl)));
}

uint8_t* pc_mem(uint32_t linear, size_t length) {
  // Comparing with the remaining room avoids the overflow that `linear + length` could suffer. A
  // zero length exactly at the end is accepted.
  if (!image || linear > image_size || length > image_size - linear) pc_fault(linear, length);
  return image + linear;
}

uint8_t* pc_far_mem(far_ptr p, size_t length) {
  // A far access may not run past its 64 KB segment: two bytes at offset FFFE fit, at FFFF they
  // fault.
  if (far_offset(p) + length > 0x10000) pc_fault(far_linear(p), length);
  return pc_mem(far_linear(p), length);
}

uint8_t pc_peek8(uint32_t linear) { return *pc_mem(linear, 1); }
uint16_t pc_peek16(uint32_t linear) {
  const uint8_t* p = pc_mem(linear, 2);
  // Assembled byte by byte in little-endian order, so odd addresses work: bytes 34 12 give 1234h.
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t pc_peek32(uint32_t linear) {
  const uint8_t* p = pc_mem(linear, 4);
  // The top byte is widened to unsigned first, as shifting a value of 80h or more by 24 would
  // reach the sign bit of an int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void pc_poke8(uint32_t linear, uint8_t value) { *pc_mem(linear, 1) = value; }
void pc_poke16(uint32_t linear, uint16_t value) {
  uint8_t* p = pc_mem(linear, 2);
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
void pc_poke32(uint32_t linear, uint32_t value) {
  uint8_t* p = pc_mem(linear, 4);
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

size_t pc_far_strnlen(far_ptr p, size_t limit) {
  // The scan stops at the segment's end: offset FFF0 leaves 16 bytes whatever the limit. Without a
  // terminator the result is the number of bytes scanned.
  size_t room = 0x10000 - far_offset(p);
  size_t n = limit < room ? limit : room;
  const uint8_t* text = pc_mem(far_linear(p), n);
  size_t length = 0;
  while (length < n && text[length]) length++;
  return length;
}

// ---- Video BIOS ----

void bios_set_cursor(int row, int column) {
  // Row in the high byte, column in the low one: row 12, column 40 is stored as 0C28h.
  pc_poke16(BDA_CURSOR_POS0, static_cast<uint16_t>((row & 0xFF) << 8 | (column & 0xFF)));
}

void bios_get_cursor(int* row, int* column) {
  uint16_t position = pc_peek16(BDA_CURSOR_POS0);
  *row = position >> 8;
  *column = position & 0xFF;
}

void bios_set_cursor_shape(int start, int end) {
  pc_poke16(BDA_CURSOR_SHAPE, static_cast<uint16_t>((start & 0xFF) << 8 | (end & 0xFF)));
}

// Function 6 moves text up; any other value moves it down. The rectangle is clipped to the screen
// first, and an empty one changes nothing.
void bios_scroll(int function, int lines, uint8_t attribute, int top, int left, int bottom,
                 int right) {
  int rows = screen_rows();
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom >= rows) bottom = rows - 1;
  if (right >= SCREEN_COLUMNS) right = SCREEN_COLUMNS - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // With `lines` equal to the height, the copy loops below do not run and the blanking loops clear
  // the whole rectangle.
  if (lines <= 0 || lines > height) lines = height;
  uint8_t* screen = pc_mem(SCREEN_SEGMENT * 16u, SCREEN_COLUMNS * SCREEN_MAX_ROWS * 2);
  size_t width = static_cast<size_t>(right - left + 1) * 2;
  auto cell = [&](int r) { return screen + (r * SCREEN_COLUMNS + left) * 2; };
  if (function == 6) {
    // Goes from the top down so that each source row is read before it is overwritten. For rows 0
    // to 24 and one line, rows 0 to 23 receive the row beneath and row 24 is blanked.
    for (int r = top; r + lines <= bottom; r++) memmove(cell(r), cell(r + lines), width);
    for (int r = bottom - lines + 1; r <= bottom; r++)
      for (int c = 0; c <= right - left; c++) {
        cell(r)[2 * c] = ' ';
        cell(r)[2 * c + 1] = attribute;
      }
  } else {
    // Runs from the bottom up for the same reason, as the sources now lie above their targets.
    for (int r = bottom; r - lines >= top; r--) memmove(cell(r), cell(r - lines), width);
    for (int r = top; r < top + lines; r++)
      for (int c = 0; c <= right - left; c++) {
        cell(r)[2 * c] = ' ';
        cell(r)[2 * c + 1] = attribute;
      }
  }
}

uint8_t pc_inport(uint16_t port) {
  if (port != CGA_STATUS_PORT) return 0xFF;
  // Each read flips between "drawing" (bits 0 and 3 clear) and "retrace" (both set), so a
  // wait for either state ends at the next read.
  uint32_t value = __atomic_add_fetch(&pc_control()->cga_status, 1, __ATOMIC_SEQ_CST);
  return (value & 1) ? 0x09 : 0x00;
}

// ---- Keyboard ----

bool bios_key_push(uint8_t ascii, uint8_t scan) {
  uint16_t* head = kbd_word(BDA_KBD_HEAD);
  uint16_t* tail = kbd_word(BDA_KBD_TAIL);
  uint16_t t = __atomic_load_n(tail, __ATOMIC_ACQUIRE);
  uint16_t next = static_cast<uint16_t>(t + 2 >= KBD_RING_END ? KBD_RING_FIRST : t + 2);
  // One slot stays unused, because a completely filled ring would have head equal to tail and look
  // empty. A full ring refuses the key.
  if (next == __atomic_load_n(head, __ATOMIC_ACQUIRE)) return false;
  // A tail outside the ring would send the store below into other BIOS data.
  if (t < KBD_RING_FIRST || t >= KBD_RING_END) return false;
  pc_poke16(0x400u + t, static_cast<uint16_t>(scan << 8 | ascii));
  // The release store comes after the key word, so a consumer that sees the new tail also sees the
  // key.
  __atomic_store_n(tail, next, __ATOMIC_RELEASE);
  return true;
}

int bios_keys_waiting() {
  int head = __atomic_load_n(kbd_word(BDA_KBD_HEAD), __ATOMIC_ACQUIRE);
  int tail = __atomic_load_n(kbd_word(BDA_KBD_TAIL), __ATOMIC_ACQUIRE);
  int n = (tail - head) / 2;
  // A negative difference means the tail has wrapped. In a ring of 16 slots, head at slot 14 and
  // tail at slot 2 give -12, corrected to 4.
  if (n < 0) n += (KBD_RING_END - KBD_RING_FIRST) / 2;
  return n;
}

namespace {
// Takes the oldest key from the ring: its (scan << 8 | ascii) word, or -1 when there is none.
int bios_key_pop() {
  uint16_t* head = kbd_word(BDA_KBD_HEAD);
  uint16_t* tail = kbd_word(BDA_KBD_TAIL);
  uint16_t h = __atomic_load_n(head, __ATOMIC_ACQUIRE);
  if (h == __atomic_load_n(tail, __ATOMIC_ACQUIRE)) return -1;
  // A head outside the ring restarts at the first slot, so the read stays within it.
  if (h < KBD_RING_FIRST || h >= KBD_RING_END) h = KBD_RING_FIRST;
  int word = pc_peek16(0x400u + h);
  uint16_t next = static_cast<uint16_t>(h + 2 >= KBD_RING_END ? KBD_RING_FIRST : h + 2);
  // Moved only after the word has been read, since this frees the slot for the producer.
  __atomic_store_n(head, next, __ATOMIC_RELEASE);
  return word;
}
}  // namespace

bool dos_input_status() {
  return pushed_back >= 0 || pending_scan >= 0 || bios_keys_waiting() > 0;
}

// Blocks until a character is available. The pushed-back character comes before an owed scan code,
// so handing back the 0 of an extended key keeps the pair in order.
int dos_read_char() {
  if (pushed_back >= 0) {
    int c = pushed_back;
    pushed_back = -1;
    return c;
  }
  if (pending_scan >= 0) {
    int c = pending_scan;
    pending_scan = -1;
    return c;
  }
  for (;;) {
    int word = bios_key_pop();
    if (word >= 0) {
      int ascii = word & 0xFF;
      if (ascii == 0) {
        // An extended key takes two calls: a word of 3B00h returns 0 now and 3Bh next time.
        pending_scan = word >> 8;
        return 0;
      }
      return ascii;
    }
    pc_idle(IDLE_INPUT);
  }
}

// Holds a single character, so a second call replaces the first. The mask keeps the value from
// being negative, which would read as empty.
void dos_push_back(int character) { pushed_back = character & 0xFF; }

// ---- Console output ----

void dos_write(const char* text, size_t length) {
  int rows = screen_rows();
  bool graphics = pc_peek8(BDA_VIDEO_MODE) != VIDEO_MODE_TEXT;
  int row, column;
  bios_get_cursor(&row, &column);
  uint8_t* screen = pc_mem(SCREEN_SEGMENT * 16u, SCREEN_COLUMNS * SCREEN_MAX_ROWS * 2);
  for (size_t i = 0; i < length; i++) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    switch (c) {
      case 7:
        __atomic_add_fetch(&pc_control()->bell_count, 1, __ATOMIC_SEQ_CST);
        continue;
      case 8:
        if (column > 0) column--;
        continue;
      case 13:
        column = 0;
        continue;
      case 10:
        // A line feed keeps the column; a new line at the left edge needs a carriage return too.
        row++;
        break;
      default:
        // The cursor comes from shared memory and may lie outside the screen, so it is pulled in
        // before a cell is addressed.
        if (row >= rows) row = rows - 1;
        if (column >= SCREEN_COLUMNS) column = SCREEN_COLUMNS - 1;
        if (graphics)
          graphics_put_char(row, column, c);
        else
          screen[(row * SCREEN_COLUMNS + column) * 2] = c;
        // After column 79 of an 80-column screen, the cursor goes to column 0 of the next row at
        // once, without waiting for another character.
        if (++column < SCREEN_COLUMNS) continue;
        column = 0;
        row++;
        break;
    }
    if (row >= rows) {
      if (graphics)
        graphics_scroll_text();
      else
        bios_scroll(6, 1, 0x07, 0, 0, rows - 1, SCREEN_COLUMNS - 1);
      row = rows - 1;
    }
  }
  bios_set_cursor(row, column);
}

void dos_puts(const char* text) { dos_write(text, strlen(text)); }

void dos_printf(const char* format, ...) {
  char buffer[1024];
  va_list arguments;
  va_start(arguments, format);
  int n = vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (n < 0) return;
  // `vsnprintf` returns the full length even when it cut the text, so output is limited to the
  // 1023 characters the buffer holds.
  dos_write(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n)
                                                             : sizeof buffer - 1);
}

// ---- Clock ----

int64_t pc_clock_us() {
  PcControl* control = pc_control();
  if (control->virtual_clock) return __atomic_load_n(&control->clock_us, __ATOMIC_ACQUIRE);
  struct timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

int64_t pc_calendar_time() { return pc_clock_us() / 1000000; }

void dos_time_of_day(int* hours, int* minutes, int* seconds, int* hundredths) {
  int64_t us = pc_clock_us();
  time_t t = static_cast<time_t>(us / 1000000);
  struct tm local;
  localtime_r(&t, &local);
  *hours = local.tm_hour;
  *minutes = local.tm_min;
  *seconds = local.tm_sec;
  *hundredths = static_cast<int>(us % 1000000 / 10000);
}

// Counts from local midnight, so the value falls back to 0 there. It also stores the count in the
// BIOS data area, so programs that read the word directly see it move only when this is called.
uint32_t pc_ticks() {
  int64_t us = pc_clock_us();
  time_t t = static_cast<time_t>(us / 1000000);
  struct tm local;
  localtime_r(&t, &local);
  double since_midnight = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                          static_cast<double>(us % 1000000) / 1e6;
  auto ticks = static_cast<uint32_t>(since_midnight * TICKS_PER_SECOND);
  pc_poke32(BDA_TICK_COUNT, ticks);
  return ticks;
}

void pc_idle(PcIdleReason reason) {
  PcControl* control = pc_control();
  if (control->virtual_clock == PC_CLOCK_SELF) {
    // No other process is waited for: each idle step itself moves the shared clock on.
    __atomic_add_fetch(&control->clock_us, PC_IDLE_STEP_US, __ATOMIC_SEQ_CST);
    pc_ticks();
    return;
  }
  if (!control->virtual_clock) {
    struct timespec step = {0, PC_IDLE_STEP_US * 1000};
    nanosleep(&step, nullptr);
    pc_ticks();
    // About once a second: a program whose virtual PC has gone (its creator was killed)
    // ends instead of polling for ever.
    static unsigned steps = 0;
    if (++steps % 200 == 0) end_if_creator_gone(control);
    return;
  }
  // Stored before the count is raised, so a runner that sees the new count finds the matching
  // reason.
  __atomic_store_n(&control->idle_reason, static_cast<uint32_t>(reason), __ATOMIC_RELEASE);
  uint32_t mine = __atomic_add_fetch(&control->wait_count, 1, __ATOMIC_SEQ_CST);
  futex(&control->wait_count, FUTEX_WAKE, INT_MAX, nullptr);
  for (;;) {
    uint32_t granted = __atomic_load_n(&control->grant_count, __ATOMIC_ACQUIRE);
    // The signed difference survives wrap-around: with `mine` at 0 and `granted` at FFFFFFFFh it
    // is -1, so the wait goes on.
    if (static_cast<int32_t>(granted - mine) >= 0) break;
    struct timespec patience = {1, 0};
    // Returns at once if the count no longer equals `granted`, so a grant made between the load
    // and this call is not missed. The one-second limit lets the check below run even if no wake
    // comes.
    futex(&control->grant_count, FUTEX_WAIT, granted, &patience);
    end_if_creator_gone(control);
  }
  pc_ticks();
}

// ---- Programs ----

int pc_run_program(const char* path, const char* argument) {
  char* argv[3] = {const_cast<char*>(path), const_cast<char*>(argument), nullptr};
  pid_t child;
  if (posix_spawn(&child, path, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  // A signal handled here can interrupt the wait, so EINTR retries instead of abandoning the
  // child.
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
