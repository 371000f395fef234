// image.cpp - the virtual PC's memory image: creating or attaching the mapping, bounds-checked
// access to it, and far pointers.
//
// The image is mapped once per process.  Whoever starts the PC creates it and writes the BIOS
// defaults; every child inherits the descriptor through the environment and maps the same
// pages.  The image is an anonymous shared memory file (memfd): memory, which no filesystem's
// room limits, allocated whole when it is made, so a store into it never faults later for
// want of memory (as a page first touched may under strict overcommit) or of room (as a
// sparse file on a nearly full /tmp would): a start that cannot get it says so instead.  That
// costs the start about 0.4 ms.  Its size is sealed, so no program can shrink it under the
// others.  A system without memfd gets an unlinked file in the given directory, allocated
// whole the same way.  Every access goes through `pc_mem`, so a far pointer outside the image
// ends the program with a message instead of a stray write.  Since the pages are shared, a
// word of the image is also what programs and displays wait on and wake each other with
// (pc_futex_wait, pc_futex_wake): the keyboard ring's tail, the runner's counters, the idle
// generation.
//
// Every program of the system links this file, and before its main runs SIGXFSZ is ignored
// here: a write beyond the file size limit (RLIMIT_FSIZE) then fails with EFBIG and is told
// and cleaned up like any other failed write, instead of killing the program.  An ignored
// signal stays ignored across exec, so the programs a program starts inherit it as well.
#include "pc/image.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include "pc/program.h"

namespace {
constexpr const char* IMAGE_NAME = "mirda-pc";
constexpr size_t MEMFD_NAME_MAX = 249;  // bytes of a memfd's name, at most
constexpr unsigned IMAGE_SEALS = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

// Set before main: see the file's head.
[[maybe_unused]] const bool file_size_signal_ignored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;

uint8_t* image = nullptr;
size_t image_size = 0;
int image_fd = -1;

[[noreturn]] void pc_fault(uint32_t linear, size_t length) {
  fprintf(stderr, "virtual PC: memory access at %05X (%zu bytes) lies outside the image\n",
          linear, length);
  _exit(2);
}

// The BIOS data area and the text screen as a freshly started PC has them.
void write_bios_defaults(int screen_rows) {
  pc_poke16(BDA_KBD_HEAD, KBD_RING_FIRST);
  pc_poke16(BDA_KBD_TAIL, KBD_RING_FIRST);
  pc_poke16(BDA_KBD_RING_START, KBD_RING_FIRST);
  pc_poke16(BDA_KBD_RING_LIMIT, KBD_RING_END);
  pc_poke8(BDA_VIDEO_MODE, VIDEO_MODE_TEXT);
  pc_poke16(BDA_SCREEN_COLUMNS, SCREEN_COLUMNS);
  pc_poke8(BDA_SCREEN_ROWS_M1, static_cast<uint8_t>(screen_rows - 1));
  pc_poke16(BDA_CURSOR_SHAPE, 0x0607);
  pc_poke16(BDA_CURSOR_POS0, 0);
  uint8_t* screen = pc_mem(SCREEN_SEGMENT * 16u, SCREEN_COLUMNS * SCREEN_MAX_ROWS * 2);
  for (int i = 0; i < SCREEN_COLUMNS * SCREEN_MAX_ROWS; i++) {
    screen[2 * i] = ' ';
    screen[2 * i + 1] = 0x07;
  }
}

// Closes `fd` and gives back the errno of the failure that made it go: false.
bool drop(int fd) {
  int saved = errno;
  close(fd);
  errno = saved;
  return false;
}

// A descriptor of a new, empty file for the image, found by no name: a memfd (named
// "mirda-pc:DIR", so /proc shows which run's PC it is), or without one an unlinked file in
// `dir`; -1 with errno set.
int open_image_file(const char* dir) {
  std::string label = std::string(IMAGE_NAME) + ":" + dir;
  label.resize(std::min(label.size(), MEMFD_NAME_MAX));
  int fd = memfd_create(label.c_str(), MFD_ALLOW_SEALING);
  if (fd >= 0 || (errno != ENOSYS && errno != EINVAL)) return fd;
  std::string path = std::string(dir) + "/" + IMAGE_NAME + "-XXXXXX";
  fd = mkstemp(path.data());
  if (fd >= 0) unlink(path.c_str());
  return fd;
}

// Allocates all `size` bytes of the image file `fd` now: 0, or an error number.  The image is
// memory, not a file a program writes, so the file size limit is lifted up to its hard limit
// while it is taken.
int reserve(int fd, size_t size) {
  struct rlimit limit;
  bool lifted = getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != limit.rlim_max;
  if (lifted) {
    struct rlimit wide = {limit.rlim_max, limit.rlim_max};
    lifted = setrlimit(RLIMIT_FSIZE, &wide) == 0;
  }
  int error = posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (lifted) setrlimit(RLIMIT_FSIZE, &limit);
  return error;
}
}  // namespace

bool pc_create(const char* dir, size_t size, int virtual_clock, int rows) {
  if (size < PC_IMAGE_MIN_SIZE) size = PC_IMAGE_MIN_SIZE;
  size = (size + 4095) & ~static_cast<size_t>(4095);
  int fd = open_image_file(dir);
  if (fd < 0) return false;
  if (fchmod(fd, 0600) != 0) return drop(fd);
  if (int error = reserve(fd, size); error != 0) {
    errno = error;
    return drop(fd);
  }
  fcntl(fd, F_ADD_SEALS, IMAGE_SEALS);  // a file without seals (no memfd) stays as it is
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return drop(fd);
  if (image) {  // an earlier PC of this process (tests make one after another) goes
    munmap(image, image_size);
    close(image_fd);
  }
  image = static_cast<uint8_t*>(map);
  image_size = size;
  image_fd = fd;
  PcControl* control = pc_control();
  control->image_size = static_cast<uint32_t>(size);
  control->virtual_clock = static_cast<uint32_t>(virtual_clock);
  control->screen_rows = static_cast<uint32_t>(rows < SCREEN_MIN_ROWS   ? SCREEN_MIN_ROWS
                                               : rows > SCREEN_MAX_ROWS ? SCREEN_MAX_ROWS
                                                                        : rows);
  control->text_colour = 7;
  control->mouse_shown = -1;
  struct timeval now;
  gettimeofday(&now, nullptr);
  control->clock_us = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
  control->runner_pid = static_cast<uint32_t>(getpid());
  write_bios_defaults(static_cast<int>(control->screen_rows));
  control->magic = PC_MAGIC;
  std::string text = std::to_string(fd);
  setenv(PC_IMAGE_ENV, text.c_str(), 1);
  return true;
}

bool pc_attach() {
  if (image) return true;
  const char* text = getenv(PC_IMAGE_ENV);
  if (!text || !*text) return false;
  char* end = nullptr;
  long fd = strtol(text, &end, 10);
  if (*end || fd < 0 || fd > INT_MAX) return false;
  struct stat info;
  if (fstat(static_cast<int>(fd), &info) != 0 ||
      static_cast<size_t>(info.st_size) < PC_IMAGE_MIN_SIZE)
    return false;
  void* map = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ | PROT_WRITE,
                   MAP_SHARED, static_cast<int>(fd), 0);
  if (map == MAP_FAILED) return false;
  auto* control = reinterpret_cast<PcControl*>(static_cast<uint8_t*>(map) + PC_CONTROL_BASE);
  if (control->magic != PC_MAGIC) {
    munmap(map, static_cast<size_t>(info.st_size));
    return false;
  }
  image = static_cast<uint8_t*>(map);
  image_size = static_cast<size_t>(info.st_size);
  image_fd = static_cast<int>(fd);
  pc_follow_parent();  // a program of the PC ends with the one that started it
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
  if (!image || linear > image_size || length > image_size - linear) pc_fault(linear, length);
  return image + linear;
}

uint8_t* pc_far_mem(far_ptr p, size_t length) {
  if (far_offset(p) + length > 0x10000) pc_fault(far_linear(p), length);
  return pc_mem(far_linear(p), length);
}

uint8_t pc_peek8(uint32_t linear) { return *pc_mem(linear, 1); }
uint16_t pc_peek16(uint32_t linear) {
  const uint8_t* p = pc_mem(linear, 2);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t pc_peek32(uint32_t linear) {
  const uint8_t* p = pc_mem(linear, 4);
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
  size_t room = 0x10000 - far_offset(p);
  size_t n = limit < room ? limit : room;
  const uint8_t* text = pc_mem(far_linear(p), n);
  size_t length = 0;
  while (length < n && text[length]) length++;
  return length;
}

bool pc_futex_wait(uint32_t* word, uint32_t seen, int64_t timeout_us) {
  struct timespec patience = {static_cast<time_t>(timeout_us / 1000000),
                              static_cast<long>(timeout_us % 1000000 * 1000)};
  return syscall(SYS_futex, word, FUTEX_WAIT, seen, timeout_us < 0 ? nullptr : &patience, nullptr, 0) == 0;
}

void pc_futex_wake(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }
