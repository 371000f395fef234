// termkeys.cpp - terminal keys to PC keys.
//
// libtermkey reads the bytes: UTF-8 characters, the CSI and SS3 forms of xterm and tmux with
// their modifier parameters, the keys of the terminal's terminfo entry, the Esc prefix for
// Alt, and the lone Esc after TERMKEYS_ESC_WAIT_MS, once termfilter.cpp has let them through
// (it drops the sequences libtermkey cannot take safely).  What is left here:
//  - the PC pair of each key: a character with its key's scan code, or 0 and the scan code of
//    an extended key (the codes a PC BIOS gives, Ctrl and Alt forms included);
//  - the function key numbers of the terminal's description (xterm's F13 to F63, rxvt's F13
//    to F20 for Shift-F3 to Shift-F10) are turned back into F1 to F12 with modifiers, as
//    the description's own bytes for them say (termfkeys.cpp);
//  - the VT220 names Find and Select (ESC [ 1 ~ and ESC [ 4 ~) are Home and End;
//  - rxvt's modified forms that libtermkey does not read (ESC [ n $, ESC [ n ^, ESC [ n @,
//    ESC [ a-d, ESC O a-d) come from the filter in the xterm forms;
//  - Alt-F keys that a desktop takes for itself may be typed as Ctrl-F or Shift-F: the PC
//    codes of those (outside every module's table) are given up for this fallback.
#include "display/terminal/termkeys.h"

#include <cstring>
#include <string>
#include <termkey.h>

#include "display/terminal/termfilter.h"
#include "display/terminal/termfkeys.h"
#include "pc/charset.h"

namespace {
TermKey* decoder = nullptr;
// The bytes of a typed character after its first, given as the next keys.
PcKey following[CHARSET_KEY_BYTES_MAX];
int following_count = 0, following_next = 0;

constexpr uint8_t SCAN_ESC = 1, SCAN_BACKSPACE = 14, SCAN_TAB = 15, SCAN_ENTER = 28;
constexpr uint8_t SCAN_CTRL_2 = 3, SCAN_CTRL_BACKSLASH = 43, SCAN_CTRL_BRACKET = 27;
constexpr uint8_t SCAN_CTRL_CARET = 7, SCAN_CTRL_UNDERSCORE = 12, SCAN_CTRL_TAB = 148;
constexpr uint8_t SCAN_ALT_TAB = 165;
constexpr uint8_t SCAN_F1 = 59, SCAN_ALT_F1 = 104, SCAN_F11 = 133, SCAN_ALT_F11 = 139;
constexpr uint8_t SCAN_ALT_1 = 120, SCAN_ALT_MINUS = 130, SCAN_ALT_EQUALS = 131;
constexpr size_t DECODER_BUFFER = 65536;  // bytes the decoder holds; a paste fits

// Scan codes of the letter keys a to z.
const uint8_t letter_scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Navigation keys: scan codes plain, with Ctrl, with Alt.
struct Navigation {
  TermKeySym sym;
  uint8_t plain, ctrl, alt;
};
const Navigation navigation[] = {
    {TERMKEY_SYM_UP, 72, 141, 152},      {TERMKEY_SYM_DOWN, 80, 145, 160},
    {TERMKEY_SYM_LEFT, 75, 115, 155},    {TERMKEY_SYM_RIGHT, 77, 116, 157},
    {TERMKEY_SYM_HOME, 71, 119, 151},    {TERMKEY_SYM_FIND, 71, 119, 151},
    {TERMKEY_SYM_END, 79, 117, 159},     {TERMKEY_SYM_SELECT, 79, 117, 159},
    {TERMKEY_SYM_PAGEUP, 73, 132, 153},  {TERMKEY_SYM_PAGEDOWN, 81, 118, 161},
    {TERMKEY_SYM_INSERT, 82, 146, 162},  {TERMKEY_SYM_DELETE, 83, 147, 163},
    {TERMKEY_SYM_DEL, 83, 147, 163},     {TERMKEY_SYM_BEGIN, 76, 143, SCAN_UNLISTED},
};

static_assert(FKEY_SHIFT == TERMKEY_KEYMOD_SHIFT && FKEY_ALT == TERMKEY_KEYMOD_ALT &&
              FKEY_CTRL == TERMKEY_KEYMOD_CTRL);

PcKey extended(uint8_t scan) { return PcKey{0, scan}; }

// A character key, with its modifiers; false when the PC has no such key.
bool character_key(long codepoint, int mods, PcKey* key) {
  bool ctrl = mods & TERMKEY_KEYMOD_CTRL, alt = mods & TERMKEY_KEYMOD_ALT;
  long lower = codepoint >= 'A' && codepoint <= 'Z' ? codepoint + 32 : codepoint;
  if (alt) {
    if (lower >= 'a' && lower <= 'z') *key = extended(letter_scan[lower - 'a']);
    else if (codepoint >= '1' && codepoint <= '9') *key = extended(static_cast<uint8_t>(SCAN_ALT_1 + codepoint - '1'));
    else if (codepoint == '0') *key = extended(SCAN_ALT_1 + 9);
    else if (codepoint == '-') *key = extended(SCAN_ALT_MINUS);
    else if (codepoint == '=') *key = extended(SCAN_ALT_EQUALS);
    else *key = extended(SCAN_UNLISTED);
    return true;
  }
  if (ctrl) {
    if (lower >= 'a' && lower <= 'z') {
      *key = PcKey{static_cast<uint8_t>(lower - 'a' + 1), letter_scan[lower - 'a']};
      return true;
    }
    switch (codepoint) {
      case '\\': *key = PcKey{28, SCAN_CTRL_BACKSLASH}; return true;
      case ']': *key = PcKey{29, SCAN_CTRL_BRACKET}; return true;
      case '^': case '6': *key = PcKey{30, SCAN_CTRL_CARET}; return true;
      case '_': case '-': *key = PcKey{31, SCAN_CTRL_UNDERSCORE}; return true;
      case ' ': case '@': case '2': *key = extended(SCAN_CTRL_2); return true;
      default: *key = extended(SCAN_UNLISTED); return true;
    }
  }
  uint8_t scan = 0;
  if (lower >= 'a' && lower <= 'z') scan = letter_scan[lower - 'a'];
  else if (codepoint >= '1' && codepoint <= '9') scan = static_cast<uint8_t>(codepoint - '1' + 2);
  else if (codepoint == '0') scan = 11;
  else if (codepoint == ' ') scan = 57;
  // The character set's bytes: one, or a UTF-8 sequence typed as consecutive keys.
  uint8_t bytes[CHARSET_KEY_BYTES_MAX];
  int n = codepoint < 0 ? 0 : charset_key_bytes(static_cast<char32_t>(codepoint), bytes);
  if (n <= 0 || bytes[0] == 0) return false;
  *key = PcKey{bytes[0], scan};
  following_count = following_next = 0;
  for (int i = 1; i < n; i++) following[following_count++] = PcKey{bytes[i], 0};
  return true;
}

// Function key `number` (the terminal description's numbering, see termfkeys.h) with
// modifiers.
bool function_key(int number, int mods, PcKey* key) {
  int extra = 0;
  if (!termfkeys_meaning(number, &number, &extra)) {
    *key = extended(SCAN_UNLISTED);
    return true;
  }
  mods |= extra;
  // Alt, and the fallback Ctrl and Shift, give the Alt-F codes.
  bool alt = mods & (TERMKEY_KEYMOD_ALT | TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_SHIFT);
  if (number <= 10)
    *key = extended(static_cast<uint8_t>((alt ? SCAN_ALT_F1 : SCAN_F1) + number - 1));
  else
    *key = extended(static_cast<uint8_t>((alt ? SCAN_ALT_F11 : SCAN_F11) + number - 11));
  return true;
}

bool symbol_key(TermKeySym sym, int mods, PcKey* key) {
  bool ctrl = mods & TERMKEY_KEYMOD_CTRL, alt = mods & TERMKEY_KEYMOD_ALT;
  bool shift = mods & TERMKEY_KEYMOD_SHIFT;
  switch (sym) {
    case TERMKEY_SYM_BACKSPACE:
      *key = alt ? extended(SCAN_BACKSPACE) : PcKey{static_cast<uint8_t>(ctrl ? 127 : 8), SCAN_BACKSPACE};
      return true;
    case TERMKEY_SYM_TAB:
      *key = alt ? extended(SCAN_ALT_TAB) : ctrl ? extended(SCAN_CTRL_TAB)
                                                 : shift ? extended(SCAN_TAB) : PcKey{9, SCAN_TAB};
      return true;
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      *key = alt ? extended(SCAN_ENTER) : PcKey{13, SCAN_ENTER};
      return true;
    case TERMKEY_SYM_ESCAPE:
      *key = alt ? extended(SCAN_ESC) : PcKey{27, SCAN_ESC};
      return true;
    case TERMKEY_SYM_SPACE:
      return character_key(' ', mods, key);
    default:
      break;
  }
  for (const Navigation& n : navigation)
    if (n.sym == sym) {
      *key = extended(alt ? n.alt : ctrl ? n.ctrl : n.plain);
      return true;
    }
  *key = extended(SCAN_UNLISTED);
  return true;
}

bool pc_key_of(const TermKeyKey& k, PcKey* key) {
  int type;  // read as a number: a value outside the enumeration is no key
  memcpy(&type, &k.type, sizeof type);
  switch (type) {
    case TERMKEY_TYPE_UNICODE: return character_key(k.code.codepoint, k.modifiers, key);
    case TERMKEY_TYPE_FUNCTION: return function_key(k.code.number, k.modifiers, key);
    case TERMKEY_TYPE_KEYSYM: {
      int sym;
      memcpy(&sym, &k.code.sym, sizeof sym);
      if (sym < 0 || sym >= TERMKEY_N_SYMS) return false;
      return symbol_key(static_cast<TermKeySym>(sym), k.modifiers, key);
    }
    case TERMKEY_TYPE_UNKNOWN_CSI: *key = extended(SCAN_UNLISTED); return true;
    default: return false;  // mouse, position and mode reports, DCS, OSC
  }
}

}  // namespace

int termkeys_open(const char* term) {
  termkeys_close();
  decoder = termkey_new_abstract(term && *term ? term : "xterm",
                                 TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS |
                                     TERMKEY_FLAG_CONVERTKP);
  if (!decoder) return -1;
  termkey_set_waittime(decoder, TERMKEYS_ESC_WAIT_MS);
  termkey_set_buffer_size(decoder, DECODER_BUFFER);
  termfilter_reset();
  termfkeys_open(term && *term ? term : "xterm");
  return 1;
}

void termkeys_close() {
  following_count = following_next = 0;
  if (decoder) termkey_destroy(decoder);
  decoder = nullptr;
  termfilter_reset();
  termfkeys_close();
}

namespace {
// Hands libtermkey bytes the filter has let through.
void push_bytes(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    size_t n = termkey_push_bytes(decoder, text.data() + done, text.size() - done);
    if (n == 0 || n == static_cast<size_t>(-1)) break;  // the decoder's buffer is full
    done += n;
  }
}
}  // namespace

void termkeys_feed(const char* bytes, size_t length) {
  if (!decoder) return;
  std::string safe;
  termfilter_feed(bytes, length, &safe);
  push_bytes(safe);
}

int termkeys_next(PcKey* key, int force) {
  if (following_next < following_count) {
    *key = following[following_next++];
    return 1;
  }
  if (!decoder) return 0;
  if (force && termfilter_holding()) {
    std::string rest;
    termfilter_flush(&rest);
    push_bytes(rest);
  }
  for (;;) {
    TermKeyKey k;
    memset(&k, 0, sizeof k);
    TermKeyResult r = force ? termkey_getkey_force(decoder, &k) : termkey_getkey(decoder, &k);
    if (r == TERMKEY_RES_AGAIN) return 2;
    if (r != TERMKEY_RES_KEY) return termfilter_holding() ? 2 : 0;
    if (pc_key_of(k, key)) return 1;
  }
}
