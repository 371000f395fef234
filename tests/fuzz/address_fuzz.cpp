// address_fuzz.cpp - the link table's address text and the command line's words.  The text is
// read as a model of the standard decimal long conversion reads it (blanks and tabs, a sign,
// digits, 32-bit wrap-around, then only blanks, tabs and line feeds) and must agree with it;
// the real table's address text attaches.  The words are split from the same bytes: at most
// MAX_WORDS, none empty, none holding a blank or a comma.
#include <cstring>
#include <string>

#include "link/link.h"
#include "link/module.h"
#include "host/state.h"
#include "tests/fuzz/fuzz.h"

namespace {
bool model(const char* p, uint32_t* value) {
  while (*p == ' ' || *p == '\t') p++;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') p++;
  if (*p < '0' || *p > '9') return false;
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++) v = v * 10u + static_cast<uint32_t>(*p - '0');
  while (*p == ' ' || *p == '\t' || *p == '\n') p++;
  if (*p) return false;
  *value = negative ? 0u - v : v;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_pc();
  static const std::string table = state_address_text();
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  far_ptr address = 0;
  uint32_t expected = 0;
  bool ok = parse_address_text(text.c_str(), &address);
  FUZZ_CHECK(ok == model(text.c_str(), &expected));
  if (ok) FUZZ_CHECK(address == expected);
  far_ptr real = 0;
  FUZZ_CHECK(parse_address_text(table.c_str(), &real));
  if (ok && address == real) module_attach(text.c_str());

  char line[256];
  snprintf(line, sizeof line, "%s", text.c_str());
  char* word_list[MAX_WORDS];
  int16_t count = split_words(line, word_list, MAX_WORDS);
  FUZZ_CHECK(count >= 0 && count <= MAX_WORDS);
  for (int16_t i = 0; i < count; i++) {
    FUZZ_CHECK(word_list[i] >= line && word_list[i] < line + sizeof line);
    FUZZ_CHECK(word_list[i][0] != 0);
    FUZZ_CHECK(!strchr(word_list[i], ' ') && !strchr(word_list[i], ','));
  }
  return 0;
}
