// termkeys_fuzz.cpp - the terminal key decoder on any bytes.  Byte 0 picks the terminal type,
// byte 1 a place to split the rest into two reads.  Invariants: every key is a PC pair (an
// extended key has a scan code, a character a key's scan code or none); no more keys than
// bytes; a forced read leaves nothing pending; and two reads give the same keys as one.
#include <cstdint>
#include <string>
#include <vector>

#include "display/terminal/termkeys.h"
#include "tests/fuzz/fuzz.h"

namespace {
constexpr uint8_t LAST_KEY_SCAN = 0x58;  // F12's make code, the highest of a key

const char* const terms[] = {"xterm-256color", "rxvt-unicode-256color", "tmux-256color", "screen",
                             "linux", "no-such-terminal"};

std::vector<PcKey> decode(const char* term, const std::string& bytes, size_t split) {
  termkeys_open(term);
  std::vector<PcKey> keys;
  PcKey key;
  size_t parts[2][2] = {{0, split}, {split, bytes.size() - split}};
  for (auto& part : parts) {
    termkeys_feed(bytes.data() + part[0], part[1]);
    int r;
    while ((r = termkeys_next(&key, 0)) == 1) keys.push_back(key);
    FUZZ_CHECK(r == 0 || r == 2);
  }
  while (termkeys_next(&key, 1) == 1) keys.push_back(key);
  FUZZ_CHECK(termkeys_next(&key, 0) == 0);
  termkeys_close();
  return keys;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const char* term = terms[data[0] % (sizeof terms / sizeof terms[0])];
  std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  size_t split = bytes.empty() ? 0 : data[1] % (bytes.size() + 1);
  std::vector<PcKey> whole = decode(term, bytes, bytes.size());
  FUZZ_CHECK(whole.size() <= bytes.size());
  for (const PcKey& k : whole) {
    if (k.ascii == 0) FUZZ_CHECK(k.scan != 0);
    else FUZZ_CHECK(k.scan <= LAST_KEY_SCAN);
  }
  std::vector<PcKey> parts = decode(term, bytes, split);
  FUZZ_CHECK(parts.size() == whole.size());
  for (size_t i = 0; i < whole.size() && i < parts.size(); i++)
    FUZZ_CHECK(parts[i].ascii == whole[i].ascii && parts[i].scan == whole[i].scan);
  return 0;
}
