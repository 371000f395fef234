// keyboard.cpp - the BIOS keyboard ring of the virtual PC.
//
// The ring is the BIOS's own, in the BIOS data area: a display or the headless runner (single
// producer) appends at the tail, the program (single consumer) takes from the head, both words
// updated atomically.  In real time a program waiting for a key sleeps on the 32-bit word that
// holds the tail (a futex in the shared image), and a push wakes it.  The DOS input calls on
// top of the ring are console.cpp's.
#include "pc/keyboard.h"

#include <unistd.h>

namespace {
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
    pc_futex_wake(tail_futex());
  return true;
}

int bios_keys_waiting() {
  int head = __atomic_load_n(kbd_word(BDA_KBD_HEAD), __ATOMIC_ACQUIRE);
  int tail = __atomic_load_n(kbd_word(BDA_KBD_TAIL), __ATOMIC_ACQUIRE);
  int n = (tail - head) / 2;
  if (n < 0) n += (KBD_RING_END - KBD_RING_FIRST) / 2;
  return n;
}

bool bios_key_sleep(int64_t timeout_us, bool* nudged) {
  uint32_t* word = tail_futex();
  uint32_t seen = __atomic_load_n(word, __ATOMIC_ACQUIRE);
  if (bios_keys_waiting() > 0) return true;
  if (timeout_us <= 0) return false;
  // Returns at once when a push changed the word after it was read.
  bool woken = pc_futex_wait(word, seen, timeout_us);
  bool key = bios_keys_waiting() > 0;
  if (nudged && woken && !key) *nudged = true;
  return key;
}

void bios_key_nudge() { pc_futex_wake(tail_futex()); }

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
