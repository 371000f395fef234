// pipefilter.h - what a program sends a pager for a terminal, made plain text for the viewer:
// SGR sequences (ESC [ ... m, the colours and bold of git, grep, ls), the erase to the line's
// end that coloured output sends with them (ESC [ K), OSC 8 hyperlinks (the link's text kept),
// and backspace overstrikes (X BS X bold, _ BS X underlined, as man sends them; the
// character kept).  Everything else passes as it came.
//
// The filter works on pieces of any size and keeps its state between them, so a sequence or
// an overstrike split across two reads is taken whole: the same bytes come out whatever the
// split.  It holds back at most one character and an unfinished sequence (at most
// PIPEFILTER_HELD_MAX bytes: a longer one was no sequence of these and goes out as it came).
#pragma once
#include <cstddef>
#include <string>

constexpr size_t PIPEFILTER_HELD_MAX = 4096;  // bytes of an unfinished sequence held back

// The filter's state between pieces.
struct PipeFilter {
  int state = 0;         // where the filter stands in a sequence or an overstrike
  std::string held;      // bytes of an unfinished sequence, as they came
  std::string last;      // the last character, held back until no backspace can follow it
  std::string under;     // an overstrike's first character, while its second one comes
};

// Appends to `out` the filtered bytes of the `size` bytes at `data`; what may still be part
// of a sequence or an overstrike stays in `filter`.
void pipefilter_feed(PipeFilter* filter, const char* data, size_t size, std::string* out);
// The input's end: appends what `filter` still holds (an unfinished sequence as it came) and
// makes it new.
void pipefilter_finish(PipeFilter* filter, std::string* out);
// `input` filtered whole, as it comes in two reads: the first `split` bytes, then the rest.
std::string pipefilter_text(const std::string& input, size_t split);
