// termfilter.cpp - the bytes libtermkey may be handed.
//
// A small state machine over the terminal's bytes:
//  - bytes below 0x80 other than Esc pass at once;
//  - a UTF-8 character passes when it is whole (a lead byte and its continuation bytes);
//    stray continuation bytes, lead bytes of more than four bytes, and the other 8-bit C1
//    controls (a UTF-8 terminal sends none) are dropped, and an Esc before a dropped byte
//    waits on for the byte after it;
//  - Esc waits for the next byte: with "[" a CSI sequence begins, Esc O passes with the byte
//    after it (bytes of 0x80 and above between them are dropped), with "]", "P", "_", "^" or
//    "X" a control string begins (below), with anything else the Esc passes (libtermkey reads
//    the Esc prefix of Alt itself);
//  - rxvt's modified forms that libtermkey does not read are given in xterm's forms, since
//    only here are their bounds known whatever the reads: Esc [ n $, Esc [ n ^, Esc [ n @
//    (Shift, Ctrl, Ctrl-Shift) become Esc [ n ; 2 ~, ; 5 ~, ; 6 ~; Esc [ a-d (Shift-arrows)
//    Esc [ 1 ; 2 A-D; Esc O a-d (Ctrl-arrows) Esc [ 1 ; 5 A-D;
//  - a CSI sequence passes when its parameter bytes are numbers separated by semicolons
//    (none empty, of at most CSI_DIGITS_MAX digits, at most CSI_BODY_MAX bytes; ~ and u need
//    one, 27 ~ three) and its final byte lies in 0x40-0x7E, or when digits end in rxvt's "$"; one with an intermediate byte, an initial
//    byte (< = > ?) or any other parameter byte is no key of any terminal and is dropped whole
//    once its final byte has come; a control byte inside one ends it, and the sequence so far
//    is dropped.  Esc [ [ waits for one more byte (bytes of 0x80 and above are dropped while
//    it waits): the Linux console's F1 to F5 are Esc [ [ A to Esc [ [ E, and libtermkey must
//    get them whole;
//  - the terminal's reports are dropped whole: mouse reports (X10's Esc [ M and its three
//    bytes, SGR's Esc [ < ... M or m, rxvt's Esc [ n ; n ; n M; any CSI ending in M or m),
//    focus reports (Esc [ I, Esc [ O), and the control strings OSC (Esc ]), DCS (Esc P), APC
//    (Esc _), PM (Esc ^) and SOS (Esc X), ended by ST (Esc \), by BEL, or cancelled by CAN,
//    SUB or an Esc that begins something else.  Their 8-bit forms (0x9B, 0x9D, 0x90, 0x9F,
//    0x9E, 0x98; ST 0x9C) are dropped the same way; an 8-bit CSI that is no report loses only
//    its 0x9B, the bytes after it read as typed.  Since Esc ] and the others are Alt keys
//    too, a string still open when the Esc wait runs out was one: its opening is given as
//    that Alt key and what followed as typed (an 8-bit opening, no key, is dropped);
// An Esc given on (an Esc before another Esc) whose follower is then dropped would meet the
// next "[" inside libtermkey: such a "[" is checked as the start of a CSI sequence too.
// So libtermkey only ever sees the CSI forms it reads safely, and never an incomplete one,
// except after the Esc wait, when termfilter_flush gives what is held and the decoder is
// forced to read it at once (as Alt-[ and characters).
#include "display/terminal/termfilter.h"

#include <cstdint>

namespace {
constexpr unsigned char ESC = 0x1B, BEL = 0x07, CAN = 0x18, SUB = 0x1A;
constexpr unsigned char CSI_8BIT = 0x9B, ST_8BIT = 0x9C;
constexpr size_t CSI_BODY_MAX = 32;
constexpr int CSI_DIGITS_MAX = 6;
constexpr int X10_MOUSE_BYTES = 3;      // button, column, row after Esc [ M
constexpr size_t STRING_HOLD_MAX = 1024;  // bytes of a control string kept for the Esc wait

enum State { GROUND, ESCAPE, SS3, CSI, LINUX_FKEY, UTF8, STRING, STRING_ESC, MOUSE };

State state = GROUND;
std::string held;      // the bytes of the incomplete sequence (a string's: its opening)
bool bad = false;      // the held CSI sequence can be no key
bool digits_only = true;  // the held CSI body holds digits only
bool eight_bit = false;   // the held CSI sequence or string began with a C1 byte
size_t body = 0;       // parameter bytes of the held CSI sequence
int digits = 0;        // digits of its current number
int numbers = 0;       // numbers begun in it
int first_number = 0;  // the value of its first number
int continuation = 0;  // continuation bytes the held UTF-8 character still needs
int mouse_left = 0;    // bytes of an X10 mouse report still to drop
bool after_esc = false;  // the held UTF-8 character follows an Esc (Alt and a character)
bool esc_given = false;  // the last byte given to libtermkey was an Esc (it may still wait)
std::string content;     // the held control string's bytes so far (for the Esc wait)
bool content_cut = false;  // the string grew past STRING_HOLD_MAX: it is a string for sure

void give(std::string* out, const std::string& bytes) {
  if (bytes.empty()) return;
  *out += bytes;
  esc_given = static_cast<unsigned char>(bytes.back()) == ESC;
}

void give(std::string* out, char c) { give(out, std::string(1, c)); }

void back_to_ground() {
  state = GROUND;
  held.clear();
}

void start_sequence(State kind) {
  state = kind;
  bad = false;
  digits_only = true;
  body = 0;
  digits = 0;
  numbers = 0;
  first_number = 0;
}

void start_string(bool c1) {
  state = STRING;
  eight_bit = c1;
  content.clear();
  content_cut = false;
}

bool string_opening(unsigned char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }
bool string_opening_8bit(unsigned char c) { return c == 0x9D || c == 0x90 || c == 0x9F || c == 0x9E || c == 0x98; }

// A CSI sequence ending in `final` that is a mouse or focus report of the terminal.
bool report_final(unsigned char final) {
  return final == 'M' || final == 'm' || ((final == 'I' || final == 'O') && body == 0);
}

void feed_bytes(const std::string& bytes, std::string* out);

// Holds the lead byte `c` (0xC0-0xF7) of a UTF-8 character after what is held, and waits for
// its continuation bytes; `esc`: an Esc before it is held too (Alt and a character).
void start_utf8(unsigned char c, bool esc) {
  held += static_cast<char>(c);
  continuation = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  after_esc = esc;
  state = UTF8;
}

// One byte; false when it must be looked at again in the ground state.
bool take(unsigned char c, std::string* out) {
  switch (state) {
    case GROUND:
      if (c == ESC) {
        held.assign(1, static_cast<char>(c));
        state = ESCAPE;
      } else if (esc_given && (c == '[' || c == 'O')) {
        // An Esc already given (before a sequence that was dropped) makes this a sequence
        // libtermkey reads: it is checked as one.
        held.assign(1, static_cast<char>(c));
        start_sequence(c == '[' ? CSI : SS3);
        eight_bit = false;
      } else if (c < 0x80) {
        give(out, static_cast<char>(c));
      } else if (c >= 0xC0 && c <= 0xF7) {
        held.clear();
        start_utf8(c, false);
      } else if (c == CSI_8BIT) {
        held.assign(1, static_cast<char>(c));
        start_sequence(CSI);
        eight_bit = true;
      } else if (string_opening_8bit(c)) {
        start_string(true);
      }
      return true;
    case ESCAPE:
      if (c == '[' || c == 'O') {
        held += static_cast<char>(c);
        start_sequence(c == '[' ? CSI : SS3);
        eight_bit = false;
        return true;
      }
      if (string_opening(c)) {
        held += static_cast<char>(c);
        start_string(false);
        return true;
      }
      // A byte dropped after the Esc must not let the Esc meet a "[" after it unchecked.
      if (c >= 0xC0 && c <= 0xF7) {
        start_utf8(c, true);
        return true;
      }
      if (c >= 0x80) return true;
      give(out, held);
      back_to_ground();
      return false;
    case SS3:
      if (c >= 0x80) return true;  // dropped: it must not part Esc O from its key byte
      if (c < 0x20) {
        give(out, held);
        back_to_ground();
        return false;
      }
      if (c >= 'a' && c <= 'd') {  // rxvt's Ctrl-arrows: xterm's form
        held.pop_back();
        give(out, held + "[1;5" + static_cast<char>(c - 32));
      } else {
        give(out, held + static_cast<char>(c));
      }
      back_to_ground();
      return true;
    case CSI:
      if (c == '[' && body == 0 && !eight_bit) {  // the Linux console's Esc [ [ A to E
        held += static_cast<char>(c);
        state = LINUX_FKEY;
        return true;
      }
      if (c >= 0x40 && c <= 0x7E) {
        if (report_final(c)) {
          bool x10 = c == 'M' && body == 0;
          back_to_ground();
          if (x10) {
            state = MOUSE;
            mouse_left = X10_MOUSE_BYTES;
          }
          return true;
        }
        if (eight_bit) {  // no report: only the 0x9B goes, the rest is read as typed
          std::string rest = held.substr(1) + static_cast<char>(c);
          back_to_ground();
          feed_bytes(rest, out);
          return true;
        }
        // An empty number, and ~ or u without one, would leave libtermkey reading a number
        // it never stored.
        if (body > 0 && digits == 0) bad = true;
        if (body == 0 && (c == '~' || c == 'u')) bad = true;
        // xterm's other-keys form Esc [ 27 ; m ; c ~ is read with all three numbers.
        // (rxvt's forms made into it would hold two).
        if (first_number == 27 && ((c == '~' && numbers != 3) || c == '^' || c == '@')) bad = true;
        if (!bad) {
          if (body == 0 && c >= 'a' && c <= 'd')  // rxvt's Shift-arrows
            give(out, held + "1;2" + static_cast<char>(c - 32));
          else if (digits_only && body > 0 && (c == '^' || c == '@'))  // rxvt's Ctrl, Ctrl-Shift
            give(out, held + (c == '^' ? ";5~" : ";6~"));
          else
            give(out, held + static_cast<char>(c));
        }
        back_to_ground();
        return true;
      }
      if (c == '$' && !bad && digits_only && body > 0 && first_number != 27 && !eight_bit) {  // rxvt's Shift
        give(out, held + ";2~");
        back_to_ground();
        return true;
      }
      if (c >= 0x20 && c <= 0x3F) {
        body++;
        if (c >= '0' && c <= '9') {
          if (digits == 0) numbers++;
          if (++digits > CSI_DIGITS_MAX) bad = true;
          if (numbers == 1 && !bad) first_number = first_number * 10 + (c - '0');
        } else if (c == ';') {
          if (digits == 0) bad = true;
          digits = 0;
          digits_only = false;
        } else {
          bad = true;
        }
        if (body > CSI_BODY_MAX) bad = true;
        if (held.size() <= CSI_BODY_MAX + 2) held += static_cast<char>(c);
        return true;
      }
      if (eight_bit) {
        std::string rest = held.substr(1);
        back_to_ground();
        feed_bytes(rest, out);
        return false;
      }
      back_to_ground();
      return false;
    case LINUX_FKEY:
      if (c >= 0x80) return true;  // dropped: it must not part Esc [ [ from its letter
      if (c >= 0x40 && c <= 0x7E) {
        give(out, held + static_cast<char>(c));
        back_to_ground();
        return true;
      }
      give(out, held);
      back_to_ground();
      return false;
    case UTF8:
      if (c >= 0x80 && c <= 0xBF) {
        held += static_cast<char>(c);
        if (--continuation == 0) {
          give(out, held);
          back_to_ground();
        }
        return true;
      }
      back_to_ground();
      if (after_esc) {  // the broken character is dropped; the Esc waits on
        held.assign(1, static_cast<char>(ESC));
        state = ESCAPE;
      }
      return false;
    case STRING:
      if (c == ESC) {
        state = STRING_ESC;
      } else if (c == BEL || (c == ST_8BIT && eight_bit)) {
        back_to_ground();
      } else if (c == CAN || c == SUB) {  // cancelled; the control byte is a key of its own
        back_to_ground();
        return false;
      } else if (!content_cut) {
        content += static_cast<char>(c);
        if (content.size() > STRING_HOLD_MAX) {
          content_cut = true;
          content.clear();
        }
      }
      return true;
    case STRING_ESC:
      back_to_ground();
      if (c == '\\') return true;  // ST: the string ends
      held.assign(1, static_cast<char>(ESC));  // an Esc that begins something else
      state = ESCAPE;
      return false;
    case MOUSE:
      if (--mouse_left == 0) back_to_ground();
      return true;
  }
  return true;
}

void feed_bytes(const std::string& bytes, std::string* out) {
  for (char b : bytes) {
    auto c = static_cast<unsigned char>(b);
    while (!take(c, out)) {  // each repeat comes nearer the ground state
    }
  }
}

// The held bytes once the Esc wait has run out, one step: what may still be a key is given
// or read again as typed, the rest forgotten.
void flush_once(std::string* out) {
  State was = state;
  std::string opening = held, rest;
  bool c1 = eight_bit;
  back_to_ground();
  switch (was) {
    case ESCAPE: case SS3: case LINUX_FKEY: *out += opening; break;
    case CSI:
      if (c1) rest = opening.substr(1);
      else if (!bad) *out += opening;
      break;
    case STRING: case STRING_ESC:
      if (content_cut) break;  // no one types that much within the wait
      if (!c1) give(out, opening);  // Esc and the opening byte: an Alt key
      rest = content;
      if (was == STRING_ESC) rest += static_cast<char>(ESC);
      break;
    default: break;
  }
  feed_bytes(rest, out);
}
}  // namespace

void termfilter_reset() {
  back_to_ground();
  esc_given = false;
}

void termfilter_feed(const char* bytes, size_t length, std::string* out) {
  feed_bytes(std::string(bytes, length), out);
}

bool termfilter_holding() { return state != GROUND; }

void termfilter_flush(std::string* out) {
  while (state != GROUND) flush_once(out);  // each step holds fewer bytes
  esc_given = false;  // the decoder is forced to take everything it holds
}
