// termfilter.cpp - the bytes libtermkey may be handed.
//
// A small state machine over the terminal's bytes:
//  - bytes below 0x80 other than Esc pass at once;
//  - a UTF-8 character passes when it is whole (a lead byte and its continuation bytes);
//    stray continuation bytes, lead bytes of more than four bytes, and the 8-bit C1 controls
//    (0x9B, the 8-bit CSI, among them; a UTF-8 terminal sends none) are dropped, and an Esc
//    before a dropped byte waits on for the byte after it;
//  - Esc waits for the next byte: with "[" a CSI sequence begins, Esc O passes with the byte
//    after it (bytes of 0x80 and above between them are dropped), with anything else the Esc
//    passes (libtermkey reads the Esc prefix of Alt itself);
//  - rxvt's modified forms that libtermkey does not read are given in xterm's forms, since
//    only here are their bounds known whatever the reads: Esc [ n $, Esc [ n ^, Esc [ n @
//    (Shift, Ctrl, Ctrl-Shift) become Esc [ n ; 2 ~, ; 5 ~, ; 6 ~; Esc [ a-d (Shift-arrows)
//    Esc [ 1 ; 2 A-D; Esc O a-d (Ctrl-arrows) Esc [ 1 ; 5 A-D;
//  - a CSI sequence passes when its parameter bytes are numbers separated by semicolons
//    (none empty, of at most CSI_DIGITS_MAX digits, at most CSI_BODY_MAX bytes; ~ and u need
//    one, 27 ~ three) and its final byte lies in 0x40-0x7E, or when digits end in rxvt's "$"; one with an intermediate byte, an initial
//    byte (< = > ?) or any other parameter byte is no key of any terminal and is dropped whole
//    once its final byte has come; a control byte inside one ends it, and the sequence so far
//    is dropped.
// An Esc given on (an Esc before another Esc) whose follower is then dropped would meet the
// next "[" inside libtermkey: such a "[" is checked as the start of a CSI sequence too.
// So libtermkey only ever sees the CSI forms it reads safely, and never an incomplete one,
// except after the Esc wait, when termfilter_flush gives what is held and the decoder is
// forced to read it at once (as Alt-[ and characters).  Nothing the host asks the terminal
// for (no mouse, no reports) comes in the dropped forms.
#include "display/terminal/termfilter.h"

#include <cstdint>

namespace {
constexpr unsigned char ESC = 0x1B;
constexpr size_t CSI_BODY_MAX = 32;
constexpr int CSI_DIGITS_MAX = 6;

enum State { GROUND, ESCAPE, SS3, CSI, UTF8 };

State state = GROUND;
std::string held;      // the bytes of the incomplete sequence
bool bad = false;      // the held CSI sequence can be no key
bool digits_only = true;  // the held CSI body holds digits only
size_t body = 0;       // parameter bytes of the held CSI sequence
int digits = 0;        // digits of its current number
int numbers = 0;       // numbers begun in it
int first_number = 0;  // the value of its first number
int continuation = 0;  // continuation bytes the held UTF-8 character still needs
bool after_esc = false;  // the held UTF-8 character follows an Esc (Alt and a character)
bool esc_given = false;  // the last byte given to libtermkey was an Esc (it may still wait)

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
      } else if (c < 0x80) {
        give(out, static_cast<char>(c));
      } else if (c >= 0xC0 && c <= 0xF7) {
        held.assign(1, static_cast<char>(c));
        continuation = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        after_esc = false;
        state = UTF8;
      }
      return true;
    case ESCAPE:
      if (c == '[' || c == 'O') {
        held += static_cast<char>(c);
        start_sequence(c == '[' ? CSI : SS3);
        return true;
      }
      // A byte dropped after the Esc must not let the Esc meet a "[" after it unchecked.
      if (c >= 0xC0 && c <= 0xF7) {
        held += static_cast<char>(c);
        continuation = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        after_esc = true;
        state = UTF8;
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
      if (c >= 0x40 && c <= 0x7E) {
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
      if (c == '$' && !bad && digits_only && body > 0 && first_number != 27) {  // rxvt's Shift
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
        if (!bad) held += static_cast<char>(c);
        return true;
      }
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
  }
  return true;
}
}  // namespace

void termfilter_reset() {
  back_to_ground();
  esc_given = false;
}

void termfilter_feed(const char* bytes, size_t length, std::string* out) {
  for (size_t i = 0; i < length; i++) {
    auto c = static_cast<unsigned char>(bytes[i]);
    while (!take(c, out)) {  // each repeat comes nearer the ground state
    }
  }
}

bool termfilter_holding() { return state != GROUND; }

void termfilter_flush(std::string* out) {
  if (state == ESCAPE || state == SS3 || (state == CSI && !bad)) *out += held;
  back_to_ground();
  esc_given = false;  // the decoder is forced to take everything it holds
}
