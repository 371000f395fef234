// termkeys_fuzz.cpp - the terminal key decoder on any bytes.  Byte 0 picks the terminal type
// (and a kind of terminal report), byte 1 a place to split the rest into two reads.
// Invariants: every key is a PC pair (an extended key has a scan code, a character a key's
// scan code or none); no more keys than bytes; a forced read leaves nothing pending; two
// reads give the same keys as one; and a report of the terminal (a control string, a mouse
// or focus report, 7-bit or 8-bit, made of the input's bytes) put in at the split point,
// where nothing is pending, gives no key and changes none of the keys around it.
#include <cstdint>
#include <string>
#include <vector>

#include "display/terminal/termkeys.h"
#include "tests/fuzz/fuzz.h"

namespace {
constexpr uint8_t LAST_KEY_SCAN = 0x58;  // F12's make code, the highest of a key

const char* const terms[] = {"xterm-256color", "rxvt-unicode-256color", "tmux-256color", "screen",
                             "linux", "no-such-terminal"};

// The terminal's report of kind `kind` with bytes of `text` inside.
std::string report(unsigned kind, const std::string& text) {
  // A control string's body: no byte that ends or cancels it (ST too, for an 8-bit opening).
  auto body = [&](bool c1) {
    std::string b;
    for (char c : text)
      if (c != '\x1b' && c != '\x07' && c != '\x18' && c != '\x1a' && !(c1 && c == '\x9c')) b += c;
    return b;
  };
  std::string numbers;  // three numbers for a mouse report
  for (size_t i = 0; i < 3; i++)
    numbers += (i ? ";" : "") + std::to_string(i < text.size() ? static_cast<uint8_t>(text[i]) : 1);
  std::string three = (text + "   ").substr(0, 3);  // X10's three raw bytes
  switch (kind) {
    case 0: return "\x1b]" + body(false) + "\x07";
    case 1: return "\x1b]" + body(false) + "\x1b\\";
    case 2: return "\x1bP" + body(false) + "\x1b\\";
    case 3: return "\x1b_" + body(false) + "\x1b\\";
    case 4: return "\x1b^" + body(false) + "\x07";
    case 5: return "\x1bX" + body(false) + "\x1b\\";
    case 6: return "\x9d" + body(true) + "\x9c";
    case 7: return "\x90" + body(true) + "\x1b\\";
    case 8: return "\x9f" + body(true) + "\x07";
    case 9: return "\x1b[<" + numbers + (text.size() % 2 ? "M" : "m");
    case 10: return "\x1b[M" + three;
    case 11: return "\x9bM" + three;
    case 12: return "\x1b[" + numbers + "M";
    case 13: return "\x1b[I";
    case 14: return "\x1b[O";
    default: return "\x9bI";
  }
}
constexpr unsigned REPORT_KINDS = 16;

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
bool same_keys(const std::vector<PcKey>& a, const std::vector<PcKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].ascii != b[i].ascii || a[i].scan != b[i].scan) return false;
  return true;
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
  FUZZ_CHECK(same_keys(parts, whole));
  // The report in the middle, when the bytes before it leave nothing pending.
  termkeys_open(term);
  termkeys_feed(bytes.data(), split);
  PcKey key;
  int r;
  while ((r = termkeys_next(&key, 0)) == 1) {
  }
  termkeys_close();
  if (r == 0) {
    unsigned kind = data[0] / (sizeof terms / sizeof terms[0]) % REPORT_KINDS;
    std::string with = bytes.substr(0, split) + report(kind, bytes) + bytes.substr(split);
    FUZZ_CHECK(same_keys(decode(term, with, with.size()), whole));
  }
  return 0;
}
