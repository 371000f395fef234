// The pager input filter: one table of inputs, each fed whole and split at every byte, so a
// sequence or an overstrike torn between two reads comes out as one that came whole.
#include <gtest/gtest.h>

#include <string>

#include "host/pipefilter.h"

namespace {
// The rows set what must vanish (colour sequences, erase to the line's end, OSC 8 links,
// overstrikes) against near misses that must come out byte for byte, such as another CSI, another
// OSC or a sequence never ended. A change that makes a pattern too wide therefore fails here as
// surely as one that makes it too narrow.
TEST(PipeFilter, TakesOutFormattingAndKeepsTheText) {
  const struct {
    const char* what;
    // These are std::string and not C strings because the last row holds a zero byte: its explicit
    // length of 5 keeps the bytes after the zero.
    std::string input, output;
  } rows[] = {
      {"plain text", "line 1\nline 2\r\n\ttab\n", "line 1\nline 2\r\n\ttab\n"},
      {"git's colours", "\x1b[33mcommit 1a2b3c\x1b[m\nAuthor: A\n", "commit 1a2b3c\nAuthor: A\n"},
      {"many parameters, colons", "\x1b[1;38;5;208mx\x1b[38:2:10:20:30my\x1b[0m", "xy"},
      {"grep's erase to the line's end", "\x1b[01;31m\x1b[Kmatch\x1b[m\x1b[K rest\n", "match rest\n"},
      {"other CSI sequences stay", "a\x1b[2Jb\x1b[?25lc\x1b[>4;2md", "a\x1b[2Jb\x1b[?25lc\x1b[>4;2md"},
      {"an OSC 8 link, ended by ST", "see \x1b]8;;https://x.org/a\x1b\\the site\x1b]8;;\x1b\\.", "see the site."},
      {"an OSC 8 link, ended by BEL", "\x1b]8;id=1;file:///tmp\x07here\x1b]8;;\x07", "here"},
      {"another OSC stays", "\x1b]0;title\x07text", "\x1b]0;title\x07text"},
      {"a colour reset with ASCII chosen", "\x1b[1mbold\x1b(B\x1b[m plain\n", "bold plain\n"},
      {"another character set stays", "a\x1b(0qq\x1b(Bb", "a\x1b(0qqb"},
      {"a broken set choice stays as it came", "a\x1b(\nb\x1b(", "a\x1b(\nb\x1b("},
      {"man's bold", "N\bNA\bAM\bME\bE\n", "NAME\n"},
      {"man's underline", "_\bf_\bi_\bl_\be", "file"},
      {"underline written the other way", "f\b_i\b_", "fi"},
      {"bold and underlined", "_\bX\bX", "X"},
      {"an underscore in bold", "_\b_", "_"},
      {"UTF-8 overstrike", "\xe2\x80\x90\b\xe2\x80\x90 \xc2\xb7\b\xc2\xb7", "\xe2\x80\x90 \xc2\xb7"},
      {"a backspace at a line's start stays", "\n\bx", "\n\bx"},
      {"a backspace before a line feed stays", "x\b\ny", "x\b\ny"},
      {"a backspace at the end stays", "ab\b", "ab\b"},
      {"a lone escape and one before a letter", "a\x1b" "b\x1b", "a\x1b" "b\x1b"},
      {"a broken CSI stays as it came", "\x1b[31\nx", "\x1b[31\nx"},
      {"a broken OSC stays as it came", "\x1b]8;;u\nx", "\x1b]8;;u\nx"},
      {"an OSC broken by a new sequence", "\x1b]8;;u\x1b[1mx", "\x1b]8;;ux"},
      {"an unended sequence at the end", "x\x1b[1;3", "x\x1b[1;3"},
      {"zero bytes and binary pass", std::string("a\0b\xff\x80", 5), std::string("a\0b\xff\x80", 5)},
  };
  for (const auto& row : rows) {
    // The bound is inclusive, so splits 0 and size() leave one part empty and give the whole input
    // in one piece. "_\bX\bX" has 5 bytes and runs 6 times; split 2 parts the underline's
    // backspace from its letter.
    for (size_t split = 0; split <= row.input.size(); split++)
      EXPECT_EQ(pipefilter_text(row.input, split), row.output) << row.what << ", split at " << split;
  }
}

// A sequence longer than any of these is given out as it came, and the filter holds no more.
TEST(PipeFilter, LongSequencesAreNotHeld) {
  // Five opening bytes, the address and the BEL make PIPEFILTER_HELD_MAX + 16 bytes, a link that
  // would be taken out if it were short.
  std::string osc = "\x1b]8;;" + std::string(PIPEFILTER_HELD_MAX + 10, 'u') + "\x07";
  PipeFilter filter;
  std::string out;
  pipefilter_feed(&filter, osc.data(), osc.size(), &out);
  // Looked at before the finish call, while the filter may still hold bytes; the output alone
  // could not show how much was kept back.
  EXPECT_LE(filter.held.size(), PIPEFILTER_HELD_MAX);
  pipefilter_finish(&filter, &out);
  // The closing BEL must be there too: once the start was given out, the end may not be dropped as
  // part of a link.
  EXPECT_EQ(out, osc);
}
}  // namespace
