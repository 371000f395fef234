// cp437.cpp - code page 437 to Unicode.  The characters 128 to 255 come from glibc's iconv
// (IBM437) once; the PC's glyphs for the control codes 1 to 31 and 127 are a small table of
// our own, since iconv gives the control codes themselves, which must never reach a terminal.
#include "pc/cp437.h"

#include <iconv.h>

namespace {
const char32_t control_glyphs[32] = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

struct Table {
  char32_t code[256];
  Table() {
    for (int c = 0; c < 256; c++) code[c] = c < 32 ? control_glyphs[c] : static_cast<char32_t>(c);
    code[127] = U'\u2302';
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int c = 128; c < 256; c++) {
      char in = static_cast<char>(c);
      unsigned char out[4] = {0, 0, 0, 0};
      char* in_p = &in;
      char* out_p = reinterpret_cast<char*>(out);
      size_t in_left = 1, out_left = 4;
      if (iconv(cd, &in_p, &in_left, &out_p, &out_left) != static_cast<size_t>(-1))
        code[c] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                        static_cast<uint32_t>(out[3]) << 24);
    }
    iconv_close(cd);
  }
};

const Table& table() {
  static const Table t;
  return t;
}
}  // namespace

char32_t cp437_to_unicode(uint8_t c) { return table().code[c]; }


int cp437_from_unicode(char32_t u) {
  if (u >= 32 && u < 127) return static_cast<int>(u);
  for (int c = 0; c < 256; c++)
    if (table().code[c] == u) return c;
  return -1;
}
