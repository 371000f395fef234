// pipefilter_fuzz.cpp - the pager input filter on any bytes.  Byte 0 picks a place to split
// the rest into two reads.  Invariants: two reads give the same bytes as one; nothing comes
// out that did not come in (never more bytes); a text without ESC and backspace passes
// unchanged; and that text decorated with colours, links and overstrikes (where bytes of the
// input choose) comes out as the text itself.
#include <cstdint>
#include <string>

#include "host/pipefilter.h"
#include "tests/fuzz/fuzz.h"

namespace {
// `text` with formatting around its characters, as git, grep and man send it.
std::string decorated(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c % 3 == 0) out += "\x1b[1;3" + std::to_string(c % 8) + "m";
    if (c % 11 == 0) out += "\x1b]8;;file:///x\x1b\\";
    if (c > ' ' && c < 0x7f && c % 5 == 0) out += std::string(1, static_cast<char>(c)) + "\b";
    else if (c > ' ' && c < 0x7f && c % 5 == 1) out += "_\b";
    out += static_cast<char>(c);
    if (c % 11 == 0) out += "\x1b]8;;\x07";
    if (c % 3 == 0) out += c % 2 ? "\x1b(B\x1b[m" : "\x1b[m\x1b[K";
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t split = data[0] % (input.size() + 1);
  std::string whole = pipefilter_text(input, input.size());
  FUZZ_CHECK(whole.size() <= input.size());
  FUZZ_CHECK(pipefilter_text(input, split) == whole);
  std::string text;
  for (char c : input)
    if (c != '\x1b' && c != '\b') text += c;
  FUZZ_CHECK(pipefilter_text(text, split % (text.size() + 1)) == text);
  std::string fancy = decorated(text);
  FUZZ_CHECK(pipefilter_text(fancy, split % (fancy.size() + 1)) == text);
  return 0;
}
