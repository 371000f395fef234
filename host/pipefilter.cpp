// pipefilter.cpp - terminal formatting taken out of a pager's input, byte by byte.
//
// One state machine reads every byte: plain text, a sequence begun by ESC (CSI: ESC [
// parameters final; OSC: ESC ] text, ended by BEL or ESC \; a character set chosen: ESC (
// letter), or an overstrike (a character, a backspace, a character).  A sequence is held
// until its end: an SGR or an erase to the line's end with plain parameters, an OSC 8 link,
// and ESC ( B (plain ASCII, what a colour reset sends after ESC [ m on many terminals) are
// dropped; any other sequence, or
// one broken off by a control byte, goes out as it came.  The last character is held until
// the next byte shows that no backspace follows it; a UTF-8 character counts as one.  Of an
// overstrike the second character is kept (X BS X, _ BS X), the first when the second is
// the underscore (X BS _).  Runs of plain text between an ESC or a backspace are copied whole.
#include "host/pipefilter.h"

#include <cstring>

namespace {
constexpr char ESC = 0x1b, BEL = 0x07, BACKSPACE = 0x08, DELETE = 0x7f;
constexpr const char* OSC_LINK = "\x1b]8;";  // the start of an OSC 8 hyperlink

enum State { PLAIN, AFTER_ESC, IN_CSI, IN_OSC, OSC_ESC, IN_CHARSET, AFTER_BACKSPACE };
constexpr char ASCII_SET = 'B';  // ESC ( B: the plain ASCII character set

bool is_continuation(unsigned char b) { return b >= 0x80 && b <= 0xbf; }

// The bytes of the UTF-8 character that `lead` begins (1 for ASCII and for stray bytes).
size_t character_bytes(unsigned char lead) {
  if (lead >= 0xf0 && lead <= 0xf7) return 4;
  if (lead >= 0xe0) return lead <= 0xef ? 3 : 1;
  if (lead >= 0xc0) return 2;
  return 1;
}

// True when `text` is a character that has all its bytes.
bool complete(const std::string& text) {
  return !text.empty() && text.size() >= character_bytes(static_cast<unsigned char>(text[0]));
}

// True when byte `b` begins a character that can stand in an overstrike.
bool is_printable(unsigned char b) { return b >= 0x20 && b != DELETE; }

// True when the parameters of the CSI sequence `held` (ESC [ ... final) are digits and
// separators only, and its final byte is an SGR's or an erase to the line's end.
bool is_formatting(const std::string& held) {
  char final = held.back();
  if (final != 'm' && final != 'K') return false;
  for (size_t i = 2; i + 1 < held.size(); i++) {
    char c = held[i];
    if (!(c >= '0' && c <= '9') && c != ';' && c != ':') return false;
  }
  return true;
}

void give_last(PipeFilter* f, std::string* out) {
  out->append(f->last);
  f->last.clear();
}

// An ended sequence: dropped when it is formatting, else given out as it came.
void end_sequence(PipeFilter* f, bool drop, std::string* out) {
  if (!drop) out->append(f->held);
  f->held.clear();
  f->state = PLAIN;
}

// The overstrike's second character stands whole in `last`: keeps the one that shows.
void resolve_overstrike(PipeFilter* f) {
  if (f->last == "_") f->last = f->under;
  f->under.clear();
  f->state = PLAIN;
}

void plain_byte(PipeFilter* f, unsigned char b, std::string* out) {
  if (b == ESC) {
    give_last(f, out);
    f->held.assign(1, ESC);
    f->state = AFTER_ESC;
  } else if (b == BACKSPACE && !f->last.empty()) {
    f->under = f->last;
    f->last.clear();
    f->state = AFTER_BACKSPACE;
  } else if (is_continuation(b) && !f->last.empty() && !complete(f->last)) {
    f->last += static_cast<char>(b);
  } else if (is_printable(b)) {
    give_last(f, out);
    f->last.assign(1, static_cast<char>(b));
  } else {
    give_last(f, out);
    *out += static_cast<char>(b);
  }
}

void step(PipeFilter* f, unsigned char b, std::string* out) {
  switch (f->state) {
    case PLAIN: plain_byte(f, b, out); return;
    case AFTER_ESC:
      if (b == '[' || b == ']' || b == '(') {
        f->held += static_cast<char>(b);
        f->state = b == '[' ? IN_CSI : b == ']' ? IN_OSC : IN_CHARSET;
        return;
      }
      end_sequence(f, false, out);
      plain_byte(f, b, out);
      return;
    case IN_CSI:
      if (b >= 0x20 && b <= 0x3f && f->held.size() < PIPEFILTER_HELD_MAX) {
        f->held += static_cast<char>(b);
      } else if (b >= 0x40 && b <= 0x7e) {
        f->held += static_cast<char>(b);
        end_sequence(f, is_formatting(f->held), out);
      } else {
        end_sequence(f, false, out);
        plain_byte(f, b, out);
      }
      return;
    case IN_OSC:
      if (b == BEL) {
        bool link = f->held.compare(0, 4, OSC_LINK) == 0;
        if (!link) f->held += static_cast<char>(b);
        end_sequence(f, link, out);
      } else if (b == ESC) {
        f->state = OSC_ESC;
      } else if (b >= 0x20 && b != DELETE && f->held.size() < PIPEFILTER_HELD_MAX) {
        f->held += static_cast<char>(b);
      } else {
        end_sequence(f, false, out);
        plain_byte(f, b, out);
      }
      return;
    case OSC_ESC:
      if (b == '\\') {
        bool link = f->held.compare(0, 4, OSC_LINK) == 0;
        if (!link) f->held += "\x1b\\";
        end_sequence(f, link, out);
        return;
      }
      // Not the string's end: the text so far was no sequence, and this ESC begins one.
      end_sequence(f, false, out);
      f->held.assign(1, ESC);
      f->state = AFTER_ESC;
      step(f, b, out);
      return;
    case IN_CHARSET:
      if (b == ASCII_SET) {
        end_sequence(f, true, out);
        return;
      }
      end_sequence(f, false, out);
      plain_byte(f, b, out);
      return;
    case AFTER_BACKSPACE:
      if (f->last.empty()) {
        if (is_printable(b)) {
          f->last.assign(1, static_cast<char>(b));
          if (complete(f->last)) resolve_overstrike(f);
          return;
        }
        // A backspace after a character but no character after it: both as they came.
        out->append(f->under);
        *out += BACKSPACE;
        f->under.clear();
        f->state = PLAIN;
        plain_byte(f, b, out);
        return;
      }
      if (is_continuation(b)) {
        f->last += static_cast<char>(b);
        if (complete(f->last)) resolve_overstrike(f);
        return;
      }
      resolve_overstrike(f);  // a broken character stands for itself
      plain_byte(f, b, out);
      return;
  }
}
// The place of the first byte `b` at or after `from` in the `size` bytes at `data`, `size`
// when there is none.
size_t next_of(const char* data, size_t from, size_t size, char b) {
  const void* at = memchr(data + from, b, size - from);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - data) : size;
}
}  // namespace

void pipefilter_feed(PipeFilter* filter, const char* data, size_t size, std::string* out) {
  size_t i = 0;
  size_t next_esc = next_of(data, 0, size, ESC), next_backspace = next_of(data, 0, size, BACKSPACE);
  while (i < size) {
    if (filter->state != PLAIN) {
      step(filter, static_cast<unsigned char>(data[i++]), out);
      continue;
    }
    // Plain text up to the next ESC or backspace goes out in order, as the state machine
    // would give it; only the end of the run, from its last ASCII byte on, goes through the
    // machine, so that what it holds (the last character) is the same.
    if (next_esc < i) next_esc = next_of(data, i, size, ESC);
    if (next_backspace < i) next_backspace = next_of(data, i, size, BACKSPACE);
    size_t end = next_esc < next_backspace ? next_esc : next_backspace;
    size_t ascii = end;
    while (ascii > i && static_cast<unsigned char>(data[ascii - 1]) >= 0x80) ascii--;
    if (ascii > i) {
      give_last(filter, out);
      out->append(data + i, ascii - 1 - i);
      i = ascii - 1;
    }
    for (; i < end; i++) step(filter, static_cast<unsigned char>(data[i]), out);
    if (i < size) step(filter, static_cast<unsigned char>(data[i++]), out);
  }
}

void pipefilter_finish(PipeFilter* filter, std::string* out) {
  switch (filter->state) {
    case AFTER_ESC: case IN_CSI: case IN_OSC: case IN_CHARSET: out->append(filter->held); break;
    case OSC_ESC: out->append(filter->held + "\x1b"); break;
    case AFTER_BACKSPACE: out->append(filter->under + "\b"); break;
    default: break;
  }
  out->append(filter->last);
  *filter = PipeFilter();
}

std::string pipefilter_text(const std::string& input, size_t split) {
  if (split > input.size()) split = input.size();
  PipeFilter filter;
  std::string out;
  pipefilter_feed(&filter, input.data(), split, &out);
  pipefilter_feed(&filter, input.data() + split, input.size() - split, &out);
  pipefilter_finish(&filter, &out);
  return out;
}
