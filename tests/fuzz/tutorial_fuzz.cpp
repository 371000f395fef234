// tutorial_fuzz.cpp - tutorial playback of any file: byte 0 gives the delay, the key display
// and the delay unit; the rest is the tutorial file.  The user presses "+" whenever the player
// reads a key.  Invariants: every played key is a byte; each call reads the file on, so the
// playback ends (mode 0) within one call a byte, and the position handed back lies within
// the file.
#include <string>

#include "link/link.h"
#include "link/tutorial.h"
#include "tests/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_pc();
  fuzz_answer_key('+', 13);
  fuzz_write_file("fuzz.tut", data + 1, size - 1);
  tutorial_mode = 2;
  tutorial_position = 0;
  tutorial_delay = static_cast<int16_t>(data[0] & 7);
  tutorial_key_display = static_cast<int16_t>(data[0] >> 3 & 3);
  delay_unit = static_cast<int16_t>(data[0] >> 5 & 1);
  tutorial_open();
  FUZZ_CHECK(tutorial_mode == 2);
  size_t calls = 0;
  while (tutorial_mode == 2) {
    int key = tutorial_next_key();
    FUZZ_CHECK(key >= 0 && key <= 255);
    FUZZ_CHECK(++calls <= size);
  }
  tutorial_close();
  FUZZ_CHECK(tutorial_position >= 0 && static_cast<size_t>(tutorial_position) <= size - 1);
  tutorial_mode = 0;
  return 0;
}
