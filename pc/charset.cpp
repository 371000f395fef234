// charset.cpp - the character set shown, as tables made once from glibc.
//
// Keeps the selected set's 256 characters and which of them are the set's own.  A single-byte
// set's table comes from iconv: each byte converted alone; a byte the set has no printable
// character for (iconv refuses it, or gives a control code) is shown as code page 437 shows
// it, and the control codes 1 to 31 and 127 keep the PC's glyphs.  Only a set's own
// characters can be typed.  UTF-8 sequences are read by the C library's mbrtowc and measured by
// its wcwidth in the C.UTF-8 locale (used for the call only, whatever the program's locale):
// a sequence is drawn as one character when it is valid and its character is one or two
// columns wide, and a combining mark (the library's "combining" class, of no width) is drawn
// over the character before it in the row, so a decomposed "e" and accent read as one letter;
// any other byte (a stray continuation byte, a cut or overlong sequence, a control or other
// character of no width, a mark at the row's start) is shown as in code page 437.  Known
// limits: a terminal whose idea of a character's width differs from the C library's shows
// the rest of that row shifted.
#include "pc/charset.h"

#include <cctype>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <iconv.h>
#include <locale.h>

#include "pc/cp437.h"

namespace {
struct Known {
  const char* name;   // the name shown
  const char* iconv;  // glibc's name for it; null for UTF-8
  const char* font;   // a console font of console-data with its glyphs
};
const Known known[] = {
    {"cp437", "IBM437", "default8x16.psf.gz"},
    {"cp850", "IBM850", "LatArCyrHeb-16.psf.gz"},
    {"cp852", "IBM852", "LatArCyrHeb-16.psf.gz"},
    {"cp857", "IBM857", "LatArCyrHeb-16.psf.gz"},
    {"cp865", "IBM865", "LatArCyrHeb-16.psf.gz"},
    {"cp866", "IBM866", "LatArCyrHeb-16.psf.gz"},
    {"cp1250", "CP1250", "LatArCyrHeb-16.psf.gz"},
    {"cp1252", "CP1252", "LatArCyrHeb-16.psf.gz"},
    {"iso-8859-1", "ISO-8859-1", "LatArCyrHeb-16.psf.gz"},
    {"iso-8859-2", "ISO-8859-2", "LatArCyrHeb-16.psf.gz"},
    {"iso-8859-15", "ISO-8859-15", "LatArCyrHeb-16.psf.gz"},
    {"koi8-r", "KOI8-R", "LatArCyrHeb-16.psf.gz"},
    {"koi8-u", "KOI8-U", "LatArCyrHeb-16.psf.gz"},
    {"utf-8", nullptr, ""},
};
const struct { const char* alias; const char* name; } aliases[] = {
    {"latin1", "iso-8859-1"}, {"latin2", "iso-8859-2"}, {"latin9", "iso-8859-15"},
    {"ibm437", "cp437"},      {"ibm850", "cp850"},      {"ibm852", "cp852"},
    {"ibm866", "cp866"},      {"windows1252", "cp1252"}, {"windows1250", "cp1250"},
};

const Known* selected = &known[0];
char32_t code[256];
bool own[256];
bool tables_made = false;

// The C.UTF-8 locale, made once (null when the C library has none).
locale_t utf8_locale() {
  static const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return made;
}

// True when `u` is a combining mark (an accent, a vowel sign, a variation selector): the C
// library's "combining" class of the C.UTF-8 locale.
bool is_combining(char32_t u) {
  static const wctype_t combining = utf8_locale() == static_cast<locale_t>(nullptr)
                                        ? 0
                                        : wctype_l("combining", utf8_locale());
  return combining != 0 && iswctype_l(static_cast<wint_t>(u), combining, utf8_locale());
}

// `name` in lower case without '-' and '_', so "UTF8", "utf-8" and "iso_8859_1" compare alike.
std::string folded(const std::string& name) {
  std::string s;
  for (char c : name)
    if (c != '-' && c != '_') s += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

bool is_control(char32_t u) { return u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0); }

// The table of a single-byte set from iconv: 1, or -1 when iconv does not know it.
int make_table(const char* iconv_name) {
  iconv_t cd = iconv_open("UTF-32LE", iconv_name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
  for (int c = 0; c < 256; c++) {
    char in = static_cast<char>(c);
    unsigned char out[8] = {};
    char* in_p = &in;
    char* out_p = reinterpret_cast<char*>(out);
    size_t in_left = 1, out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh state for every byte
    bool converted = iconv(cd, &in_p, &in_left, &out_p, &out_left) != static_cast<size_t>(-1) &&
                     out_left == sizeof out - 4;
    char32_t u = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                       static_cast<uint32_t>(out[3]) << 24);
    if (c == 0) {
      code[c] = U' ';
      own[c] = false;
    } else if (converted && !is_control(u)) {
      code[c] = u;
      own[c] = true;
    } else {
      code[c] = cp437_to_unicode(static_cast<uint8_t>(c));
      own[c] = c < 0x20 || c == 0x7F;  // the PC's glyphs of the control codes
    }
  }
  iconv_close(cd);
  return 1;
}

void make_cp437_table() {
  for (int c = 0; c < 256; c++) {
    code[c] = c == 0 ? U' ' : cp437_to_unicode(static_cast<uint8_t>(c));
    own[c] = c != 0;
  }
  tables_made = true;
}

// Code page 437's table until a set is selected (made once, whichever thread asks first).
void ensure_table() {
  static const bool made = (tables_made ? true : (make_cp437_table(), true));
  (void)made;
}

const Known* find(const std::string& name) {
  std::string want = folded(name);
  for (const auto& a : aliases)
    if (want == a.alias) want = folded(a.name);
  for (const Known& k : known)
    if (folded(k.name) == want) return &k;
  return nullptr;
}
}  // namespace

int charset_select(const std::string& name, std::string* error) {
  const Known* k = find(name);
  if (!k) {
    constexpr size_t NAME_SHOWN = 40;  // of a name from the environment, which may be anything
    std::string shown = name.size() > NAME_SHOWN ? name.substr(0, NAME_SHOWN) + "..." : name;
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';  // nothing reaches a terminal raw
    *error = "unknown character set " + shown + " (known: " + charset_names() + ")";
    return -1;
  }
  if (!k->iconv) {
    if (utf8_locale() == static_cast<locale_t>(nullptr)) {
      *error = "cannot show UTF-8: the C library has no C.UTF-8 locale";
      return -1;
    }
    ensure_table();
    make_cp437_table();
  } else if (k == &known[0]) {
    // Code page 437's table from iconv is the PC's own table: that is made at its first use
    // (in a terminal by the display thread, beside the start of the host and its module),
    // or again now when another set's table stands.
    if (tables_made) make_cp437_table();
  } else if (ensure_table(), make_table(k->iconv) < 0) {
    *error = std::string("cannot show ") + k->name + ": the C library's iconv does not know " + k->iconv;
    return -1;
  } else {
    tables_made = true;
  }
  selected = k;
  return 1;
}

const char* charset_name() { return selected->name; }

bool charset_is_utf8() { return selected->iconv == nullptr; }

std::string charset_names() {
  std::string s;
  for (const Known& k : known) s += std::string(s.empty() ? "" : ", ") + k.name;
  return s;
}

std::string charset_font() { return selected->font; }

char32_t charset_to_unicode(uint8_t c) {
  ensure_table();
  return code[c];
}

void charset_append_utf8(std::string* out, char32_t u) {
  if (u < 0x80) {
    out->push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out->push_back(static_cast<char>(0xC0 | u >> 6));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | u >> 12));
    out->push_back(static_cast<char>(0x80 | (u >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | u >> 18));
    out->push_back(static_cast<char>(0x80 | (u >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

int charset_key_bytes(char32_t u, uint8_t out[CHARSET_KEY_BYTES_MAX]) {
  if (u >= 32 && u < 127) {
    out[0] = static_cast<uint8_t>(u);
    return 1;
  }
  if (charset_is_utf8()) {
    if (u < 0xA0 || u > 0x10FFFF || (u >= 0xD800 && u < 0xE000)) return 0;
    std::string s;
    charset_append_utf8(&s, u);
    for (size_t i = 0; i < s.size(); i++) out[i] = static_cast<uint8_t>(s[i]);
    return static_cast<int>(s.size());
  }
  ensure_table();
  for (int c = 1; c < 256; c++)
    if (own[c] && code[c] == u) {
      out[0] = static_cast<uint8_t>(c);
      return 1;
    }
  return 0;
}

int charset_utf8_length(uint8_t lead) {
  if (lead < 0xC2 || lead > 0xF4) return 0;
  return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

int charset_utf8_sequence(const uint8_t* bytes, size_t length, char32_t* found) {
  if (length < 2 || charset_utf8_length(bytes[0]) == 0) return 0;
  if (utf8_locale() == static_cast<locale_t>(nullptr)) return 0;
  locale_t before = uselocale(utf8_locale());
  mbstate_t state = {};
  wchar_t wide = 0;
  size_t n = mbrtowc(&wide, reinterpret_cast<const char*>(bytes), length < 4 ? length : 4, &state);
  uselocale(before);
  if (n < 2 || n > 4 || static_cast<uint32_t>(wide) > 0x10FFFF) return 0;
  if (found) *found = static_cast<char32_t>(wide);
  return static_cast<int>(n);
}

void charset_layout_row(const uint8_t* bytes, int cells, int stride, CharsetRow* row) {
  if (cells > CHARSET_ROW_MAX) cells = CHARSET_ROW_MAX;
  if (cells < 0) cells = 0;
  bool utf8 = charset_is_utf8();
  uint8_t run[CHARSET_ROW_MAX];
  for (int i = 0; i < cells; i++) run[i] = bytes[static_cast<size_t>(i) * static_cast<size_t>(stride)];
  row->count = 0;
  int column = 0;
  locale_t before = utf8 && utf8_locale() != static_cast<locale_t>(nullptr) ? uselocale(utf8_locale())
                                                                           : static_cast<locale_t>(nullptr);
  for (int i = 0; i < cells;) {
    CharsetGlyph g{charset_to_unicode(run[i]), static_cast<uint8_t>(i), 1, static_cast<uint8_t>(column), 1};
    char32_t u = 0;
    int n = utf8 && run[i] >= 0x80 ? charset_utf8_sequence(run + i, static_cast<size_t>(cells - i), &u) : 0;
    if (n > 0) {
      int w = wcwidth(static_cast<wchar_t>(u));
      if (w == 1 || w == 2) {
        g = {u, static_cast<uint8_t>(i), static_cast<uint8_t>(n), static_cast<uint8_t>(column), static_cast<uint8_t>(w)};
      } else if (w == 0 && row->count > 0 && is_combining(u)) {  // onto the character before it
        g = {u, static_cast<uint8_t>(i), static_cast<uint8_t>(n), row->glyph[row->count - 1].column, 0};
      }
    }
    for (int k = 0; k < g.cells; k++) row->column_of[i + k] = g.column;
    row->glyph[row->count++] = g;
    column += g.width;
    i += g.cells;
  }
  if (before != static_cast<locale_t>(nullptr)) uselocale(before);
  row->width = column;
}

std::string charset_row_text(const uint8_t* bytes, int cells, int stride) {
  CharsetRow row;
  charset_layout_row(bytes, cells, stride, &row);
  std::string out;
  for (int i = 0; i < row.count; i++) charset_append_utf8(&out, row.glyph[i].code);
  out.append(static_cast<size_t>(cells > row.width ? cells - row.width : 0), ' ');
  return out;
}
