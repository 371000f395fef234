// keyboard.cpp - the BIOS keyboard ring of the virtual PC and the DOS console input calls
// on top of it.
//
// The ring is the BIOS's own, in the BIOS data area: a display or the headless runner (single
// producer) appends at the tail, the program (single consumer) takes from the head, both words
// updated atomically.  The character pushed back and the scan code still owed after an
// extended key live in the process, as they would in the DOS runtime.  A read that finds the
// ring empty calls the idle step, so in virtual time the runner can type the next key.  In real
// time a program waiting for a key sleeps on the 32-bit word that holds the tail (a futex in
// the shared image), and a push wakes it.
#include "pc/keyboard.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "pc/clock.h"

namespace {
int pushed_back = -1;    // character handed back by dos_push_back
int pending_scan = -1;   // scan code owed after an extended key

uint16_t* kbd_word(uint32_t linear) {
  return reinterpret_cast<uint16_t*>(pc_mem(linear, 2));
}

// The aligned 32-bit word that holds the tail: the futex a key wait sleeps on.
uint32_t* tail_futex() {
  static_assert(BDA_KBD_TAIL % 4 == 0, "a futex word must be aligned");
  return reinterpret_cast<uint32_t*>(pc_mem(BDA_KBD_TAIL, 4));
}
}  // namespace

bool bios_key_push(uint8_t ascii, uint8_t scan) {
  uint16_t* head = kbd_word(BDA_KBD_HEAD);
  uint16_t* tail = kbd_word(BDA_KBD_TAIL);
  uint16_t t = __atomic_load_n(tail, __ATOMIC_ACQUIRE);
  uint16_t next = static_cast<uint16_t>(t + 2 >= KBD_RING_END ? KBD_RING_FIRST : t + 2);
  if (next == __atomic_load_n(head, __ATOMIC_ACQUIRE)) return false;
  if (t < KBD_RING_FIRST || t >= KBD_RING_END) return false;
  pc_poke16(0x400u + t, static_cast<uint16_t>(scan << 8 | ascii));
  __atomic_store_n(tail, next, __ATOMIC_RELEASE);
  // In virtual time nobody sleeps on the ring: the runner's hand-shake wakes the program.
  if (pc_control()->virtual_clock == PC_CLOCK_REAL)
    syscall(SYS_futex, tail_futex(), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
  return true;
}

int bios_keys_waiting() {
  int head = __atomic_load_n(kbd_word(BDA_KBD_HEAD), __ATOMIC_ACQUIRE);
  int tail = __atomic_load_n(kbd_word(BDA_KBD_TAIL), __ATOMIC_ACQUIRE);
  int n = (tail - head) / 2;
  if (n < 0) n += (KBD_RING_END - KBD_RING_FIRST) / 2;
  return n;
}

bool bios_key_sleep(int64_t timeout_us) {
  uint32_t* word = tail_futex();
  uint32_t seen = __atomic_load_n(word, __ATOMIC_ACQUIRE);
  if (bios_keys_waiting() > 0) return true;
  if (timeout_us <= 0) return false;
  struct timespec patience = {static_cast<time_t>(timeout_us / 1000000),
                              static_cast<long>(timeout_us % 1000000 * 1000)};
  // Returns at once when a push changed the word after it was read.
  syscall(SYS_futex, word, FUTEX_WAIT, seen, &patience, nullptr, 0);
  return bios_keys_waiting() > 0;
}

namespace {
// Takes the oldest key from the ring: its (scan << 8 | ascii) word, or -1 when there is none.
int bios_key_pop() {
  uint16_t* head = kbd_word(BDA_KBD_HEAD);
  uint16_t* tail = kbd_word(BDA_KBD_TAIL);
  uint16_t h = __atomic_load_n(head, __ATOMIC_ACQUIRE);
  if (h == __atomic_load_n(tail, __ATOMIC_ACQUIRE)) return -1;
  if (h < KBD_RING_FIRST || h >= KBD_RING_END) h = KBD_RING_FIRST;
  int word = pc_peek16(0x400u + h);
  uint16_t next = static_cast<uint16_t>(h + 2 >= KBD_RING_END ? KBD_RING_FIRST : h + 2);
  __atomic_store_n(head, next, __ATOMIC_RELEASE);
  return word;
}
}  // namespace

bool dos_input_status() {
  return pushed_back >= 0 || pending_scan >= 0 || bios_keys_waiting() > 0;
}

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
        pending_scan = word >> 8;
        return 0;
      }
      return ascii;
    }
    pc_idle_for_key(PC_IDLE_STEPS_PER_SECOND);
  }
}

void dos_push_back(int character) { pushed_back = character & 0xFF; }
