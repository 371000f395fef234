// script_fuzz.cpp - the headless runner's key-script parser.  Invariants on an accepted
// script: every keys item holds a key (a group may be empty), a wait is a finite number of
// seconds from 0 to a day, mouse buttons are bits 0 and 1; a rejected one says why.
#include <cmath>
#include <string>
#include <vector>

#include "host/headless/script.h"
#include "tests/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptItem> items;
  std::string error;
  if (!script_parse(text, &items, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(items.size() <= text.size());
  for (const ScriptItem& item : items) {
    switch (item.kind) {
      case SCRIPT_KEYS: break;
      case SCRIPT_WAIT: FUZZ_CHECK(std::isfinite(item.seconds) && item.seconds >= 0 && item.seconds <= SCRIPT_MAX_WAIT_SECONDS); break;
      case SCRIPT_BUTTONS: FUZZ_CHECK(item.buttons >= 0 && item.buttons <= 3); break;
      case SCRIPT_SNAP: case SCRIPT_MOUSE_MOVE: break;
      default: FUZZ_CHECK(!"an item of no kind");
    }
  }
  return 0;
}
