// image.h - the virtual PC's memory image, its fixed places and far pointers.
//
// The PC's memory is one shared mapping of a memory file (the image): the 1 MiB real-mode
// address space with its 64 KiB beyond (linear = segment x 16 + offset), a control block for
// the platform, and room for graphics frame buffers.  Whoever starts the PC (the host editor, the
// headless runner, the picture window) creates the image; every child program inherits its
// descriptor and maps it.  All access goes through the functions here, with bounds checks: a
// far pointer outside the image ends the program with a message, it never writes astray.
// Every fixed address of the image and of the BIOS data area is named here, in one place.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Fixed places of the image (linear addresses) ----
constexpr uint32_t PC_REAL_SIZE = 0x110000;      // every segment:offset pair lands below this
constexpr uint32_t PC_CONTROL_BASE = 0x110000;   // the platform's control block
constexpr uint32_t PC_CONTROL_SIZE = 0x10000;
constexpr uint32_t PC_FRAME_BASE = 0x120000;     // graphics pages, 4 bytes (0x00RRGGBB) a pixel
constexpr uint32_t PC_IMAGE_MIN_SIZE = PC_FRAME_BASE;
constexpr uint32_t PC_FRAME_PIXEL_BYTES = 4;

// BIOS data area (segment 0040h), as linear addresses.
constexpr uint32_t BDA_KBD_HEAD = 0x41A;         // word: offset (from 0400h) of the oldest key
constexpr uint32_t BDA_KBD_TAIL = 0x41C;         // word: offset of the next free slot
constexpr uint32_t BDA_KBD_BUFFER = 0x41E;       // 16 words of (scan << 8 | ascii)
constexpr uint32_t BDA_KBD_BUFFER_END = 0x43E;
constexpr uint32_t BDA_KBD_RING_START = 0x480;  // word: offset of the ring's first slot
constexpr uint32_t BDA_KBD_RING_LIMIT = 0x482;  // word: offset just past its last slot
constexpr uint32_t BDA_VIDEO_MODE = 0x449;       // byte
constexpr uint32_t BDA_SCREEN_COLUMNS = 0x44A;   // word
constexpr uint32_t BDA_CURSOR_POS0 = 0x450;      // word: column in the low byte, row in the high
constexpr uint32_t BDA_CURSOR_SHAPE = 0x460;     // word: end line low byte, start line high byte
constexpr uint32_t BDA_ACTIVE_PAGE = 0x462;      // byte
constexpr uint32_t BDA_TICK_COUNT = 0x46C;       // dword: timer ticks since midnight
constexpr uint32_t BDA_SCREEN_ROWS_M1 = 0x484;   // byte: rows - 1
constexpr uint16_t KBD_RING_FIRST = 0x1E;        // head and tail values run from here ...
constexpr uint16_t KBD_RING_END = 0x3E;          // ... to just below here, in steps of 2

constexpr uint16_t SCREEN_SEGMENT = 0xB800;      // colour text screen memory
constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_MIN_ROWS = 24;
constexpr int SCREEN_MAX_ROWS = 50;
constexpr uint16_t CGA_STATUS_PORT = 0x3DA;
constexpr uint8_t VIDEO_MODE_TEXT = 3;           // 80 x 25 colour text
constexpr uint8_t VIDEO_MODE_GRAPHICS = 0x12;    // the picture's graphics mode
constexpr uint16_t CURSOR_HIDDEN_BIT = 0x20;     // start line with bit 5 set: no cursor

// The platform's control block at PC_CONTROL_BASE, shared by every process of the PC.
struct PcControl {
  uint32_t magic;            // PC_MAGIC once the image is ready
  uint32_t image_size;       // bytes of the whole image
  uint32_t virtual_clock;    // PcClock: not 0, the clock moves only by idle steps
  uint32_t screen_rows;      // text rows of the screen (24 to 50)
  int64_t clock_us;          // virtual clock: microseconds since the epoch
  uint32_t wait_count;       // futex word: raised by a program at each idle step
  uint32_t grant_count;      // futex word: the last idle step the runner lets end
  uint32_t idle_reason;      // PcIdleReason of the latest idle step
  uint32_t bell_count;       // bells rung (BEL written to the console)
  uint32_t cga_status;       // toggles on each read of the CGA status port
  uint32_t runner_pid;       // process that created the PC (and grants idle steps)
  // Graphics screen and mouse (filled in by the graphics and mouse services).
  uint32_t gfx_width, gfx_height;   // pixels of the graphics mode; 0 in text mode
  uint32_t gfx_pages;               // pages the graphics mode has (1 or 2)
  int32_t gfx_active_page, gfx_visible_page;
  int32_t text_colour;
  int32_t mouse_present;            // a mouse driver is installed
  int32_t mouse_x, mouse_y, mouse_buttons;
  int32_t mouse_shown;              // show/hide counter: the cursor shows at 0
  int32_t mouse_xmin, mouse_xmax, mouse_ymin, mouse_ymax;
  int32_t mouse_hot_x, mouse_hot_y;
  uint16_t mouse_masks[32];         // screen mask words, then cursor mask words
  uint32_t mouse_generation;        // raised whenever the cursor's look changes
  uint32_t gfx_generation;          // raised whenever the graphics screen changes
  uint8_t gfx_text[SCREEN_MAX_ROWS][SCREEN_COLUMNS];  // characters written on the graphics screen
  uint8_t gfx_text_colour[SCREEN_MAX_ROWS][SCREEN_COLUMNS];  // their colours (0 to 15)
  uint32_t mouse_polls;             // raised at each read of the mouse state (function 3)
  int32_t mouse_latched;            // buttons pressed since that read, released or not
  uint32_t idle_generation;  // futex word: raised when a program starts or ends a sleep for a key
  uint32_t idle_sleeping;    // 1 while a program sleeps for a key (real time only)
  uint32_t runner_wake;      // futex word the runner sleeps on: raised by an idle step that
                             // waits for its grant, and when a program of the runner ends
  uint32_t record_error;     // errno of the tutorial recording's first failed write; 0: none
  uint32_t reserved[62];
};
constexpr uint32_t PC_MAGIC = 0x50434d44;  // "DMCP"
static_assert(sizeof(PcControl) <= PC_CONTROL_SIZE);

// Environment variable through which the platform hands the image's descriptor to a child.
constexpr const char* PC_IMAGE_ENV = "MIRDA_PC_IMAGE_FD";

// ---- The image ----

// Kinds of clock: real time, virtual time moved by the runner in lock step, and virtual time
// that every idle step moves on by itself (for tests inside one process).
enum PcClock : int { PC_CLOCK_REAL = 0, PC_CLOCK_LOCK_STEP = 1, PC_CLOCK_SELF = 2 };
// Creates a fresh image of at least `size` bytes, all of it allocated now, and maps it: a
// memory file of mode 0600 without a name (where the system has none, a file in directory
// `dir`, unlinked at once); only the descriptor lives on.  False with errno set when it cannot
// be had (ENOMEM, ENOSPC, EFBIG under a hard file size limit below `size`).  An image this
// process had mapped before is let go.
bool pc_create(const char* dir, size_t size, int clock, int screen_rows);
// Maps the image this process inherited; false when it was started outside a virtual PC.
bool pc_attach();
// Maps the image or, outside a virtual PC, prints one line naming `program` and exits with 2.
void pc_require(const char* program);
// The descriptor of the mapped image (for the environment of a child), -1 when none.
int pc_image_fd();
// True when an image is mapped in this process.
bool pc_ready();
// The control block.
PcControl* pc_control();
// Base of the mapping and its size (displays and tests read the screen through these).
uint8_t* pc_base();
size_t pc_size();

// ---- Memory and far pointers ----
// A far pointer is kept as segment << 16 | offset, as the DOS programs kept it.
using far_ptr = uint32_t;
constexpr far_ptr make_far(uint16_t segment, uint16_t offset) {
  return static_cast<far_ptr>(segment) << 16 | offset;
}
constexpr uint16_t far_segment(far_ptr p) { return static_cast<uint16_t>(p >> 16); }
constexpr uint16_t far_offset(far_ptr p) { return static_cast<uint16_t>(p); }
// The far pointer `delta` bytes further on; the offset wraps at 16 bits, as in a segment.
constexpr far_ptr far_add(far_ptr p, uint32_t delta) {
  return (p & 0xFFFF0000u) | ((p + delta) & 0xFFFFu);
}
constexpr uint32_t far_linear(far_ptr p) { return far_segment(p) * 16u + far_offset(p); }

// Host memory for `length` bytes at linear address `linear`; outside the image the program
// ends with a message (status 2).  The bytes need not stay inside one segment.
uint8_t* pc_mem(uint32_t linear, size_t length);
// Host memory for `length` bytes at far pointer `p`; the bytes must stay inside its segment.
uint8_t* pc_far_mem(far_ptr p, size_t length);
uint8_t pc_peek8(uint32_t linear);
uint16_t pc_peek16(uint32_t linear);
uint32_t pc_peek32(uint32_t linear);
void pc_poke8(uint32_t linear, uint8_t value);
void pc_poke16(uint32_t linear, uint16_t value);
void pc_poke32(uint32_t linear, uint32_t value);
// Length of the zero-terminated text at `p`, at most `limit`.
size_t pc_far_strnlen(far_ptr p, size_t limit);

// ---- Waits on words of the image (futexes: every program maps the same image) ----
// Sleeps while `*word` holds `seen`, at most `timeout_us` microseconds (below 0: no limit).
// True when a wake ended the sleep; false when the time ran out, the word no longer held
// `seen`, or a signal came.
bool pc_futex_wait(uint32_t* word, uint32_t seen, int64_t timeout_us);
// Wakes every process and thread sleeping on `word`.
void pc_futex_wake(uint32_t* word);
