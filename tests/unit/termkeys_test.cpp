// Key decoding: terminal bytes in the forms xterm, tmux (TERM tmux-256color and screen) and
// rxvt send, and the PC pair each must give.  One table; every failing row is reported with
// what it gave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/terminal/termkeys.h"
#include "link/keys.h"

namespace {
struct Row {
  const char* term;
  const char* bytes;
  int ascii, scan;
};

// All keys the bytes give, forcing a pending Esc out as the terminal display does after its wait.
std::vector<PcKey> decode(const char* term, const std::string& bytes) {
  termkeys_open(term);
  termkeys_feed(bytes.data(), bytes.size());
  std::vector<PcKey> keys;
  PcKey key;
  for (int r; (r = termkeys_next(&key, 0)) != 0;) {
    if (r == 2 && (r = termkeys_next(&key, 1)) != 1) break;
    keys.push_back(key);
  }
  termkeys_close();
  return keys;
}

std::string shown(const std::vector<PcKey>& keys) {
  std::string s;
  for (const PcKey& k : keys) s += "(" + std::to_string(k.ascii) + "," + std::to_string(k.scan) + ")";
  return s.empty() ? "nothing" : s;
}

const Row rows[] = {
    // Function keys: xterm's SS3 and CSI forms, rxvt's and the Linux console's.
    {"xterm-256color", "\x1bOP", 0, 59},       {"xterm-256color", "\x1bOQ", 0, 60},
    {"xterm-256color", "\x1bOR", 0, 61},       {"xterm-256color", "\x1bOS", 0, 62},
    {"xterm-256color", "\x1b[15~", 0, 63},     {"xterm-256color", "\x1b[17~", 0, 64},
    {"xterm-256color", "\x1b[18~", 0, 65},     {"xterm-256color", "\x1b[19~", 0, 66},
    {"xterm-256color", "\x1b[20~", 0, 67},     {"xterm-256color", "\x1b[21~", 0, 68},
    {"rxvt-unicode-256color", "\x1b[11~", 0, 59}, {"rxvt-unicode-256color", "\x1b[14~", 0, 62},
    {"tmux-256color", "\x1bOP", 0, 59},        {"screen", "\x1b[21~", 0, 68},
    // Alt-F keys: xterm's modifier parameter, tmux's, rxvt's Esc prefix.
    {"xterm-256color", "\x1b[1;3R", 0, 106},   {"xterm-256color", "\x1b[15;3~", 0, 108},
    {"xterm-256color", "\x1b[17;3~", 0, 109},  {"xterm-256color", "\x1b[18;3~", 0, 110},
    {"xterm-256color", "\x1b[20;3~", 0, 112},  {"xterm-256color", "\x1b[21;3~", 0, 113},
    {"tmux-256color", "\x1b[1;3R", 0, 106},    {"screen", "\x1b[15;3~", 0, 108},
    {"rxvt-unicode-256color", "\x1b\x1b[13~", 0, 106},
    {"rxvt-unicode-256color", "\x1b\x1b[21~", 0, 113},
    // The fallback: Ctrl-F and Shift-F give the Alt-F codes.
    {"xterm-256color", "\x1b[1;5R", 0, 106},   {"xterm-256color", "\x1b[15;2~", 0, 108},
    {"tmux-256color", "\x1b[17;5~", 0, 109},   {"rxvt-unicode-256color", "\x1b[13^", 0, 106},
    // Navigation keys.
    {"xterm-256color", "\x1b[A", 0, 72},       {"xterm-256color", "\x1bOB", 0, 80},
    {"xterm-256color", "\x1b[D", 0, 75},       {"xterm-256color", "\x1b[C", 0, 77},
    {"xterm-256color", "\x1b[H", 0, 71},       {"xterm-256color", "\x1b[F", 0, 79},
    {"xterm-256color", "\x1bOH", 0, 71},       {"xterm-256color", "\x1bOF", 0, 79},
    {"xterm-256color", "\x1b[5~", 0, 73},      {"xterm-256color", "\x1b[6~", 0, 81},
    {"xterm-256color", "\x1b[2~", 0, 82},      {"xterm-256color", "\x1b[3~", 0, 83},
    {"tmux-256color", "\x1b[1~", 0, 71},       {"tmux-256color", "\x1b[4~", 0, 79},
    {"screen", "\x1b[1~", 0, 71},              {"screen", "\x1b[4~", 0, 79},
    {"xterm-256color", "\x1b[1~", 0, 71},      {"xterm-256color", "\x1b[4~", 0, 79},
    {"rxvt-unicode-256color", "\x1b[7~", 0, 71}, {"rxvt-unicode-256color", "\x1b[8~", 0, 79},
    // Ctrl-End in the three forms; other modified keys keep their own PC codes.
    {"xterm-256color", "\x1b[1;5F", 0, 117},   {"tmux-256color", "\x1b[4;5~", 0, 117},
    {"rxvt-unicode-256color", "\x1b[8^", 0, 117},
    {"xterm-256color", "\x1b[1;5D", 0, 115},   {"rxvt-unicode-256color", "\x1bOd", 0, 115},
    {"xterm-256color", "\x1b[5;5~", 0, 132},   {"xterm-256color", "\x1b[1;3A", 0, 152},
    {"xterm-256color", "\x1b[1;2A", 0, 72},    {"rxvt-unicode-256color", "\x1b[a", 0, 72},
    {"rxvt-unicode-256color", "\x1b[2$", 0, 82},
    // Shift-Tab, Tab, Enter, Backspace, Esc.
    {"xterm-256color", "\x1b[Z", 0, 15},       {"rxvt-unicode-256color", "\x1b[Z", 0, 15},
    {"xterm-256color", "\t", 9, 15},           {"xterm-256color", "\r", 13, 28},
    {"xterm-256color", "\x7f", 8, 14},         {"xterm-256color", "\x08", 8, 35},
    {"xterm-256color", "\x1b", 27, 1},         {"tmux-256color", "\x1bOM", 13, 28},
    // Ctrl-letters, Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z among them, and the four after Z.
    {"xterm-256color", "\x01", 1, 30},         {"xterm-256color", "\x03", 3, 46},
    {"xterm-256color", "\x11", 17, 16},        {"xterm-256color", "\x13", 19, 31},
    {"xterm-256color", "\x1a", 26, 44},        {"xterm-256color", "\x1c", 28, 43},
    {"xterm-256color", "\x1d", 29, 27},        {"xterm-256color", "\x1e", 30, 7},
    {"xterm-256color", "\x1f", 31, 12},
    // Characters: ASCII, code page 437 from UTF-8, Alt-letters.
    {"xterm-256color", "a", 'a', 30},          {"xterm-256color", "Z", 'Z', 44},
    {"xterm-256color", " ", ' ', 57},          {"xterm-256color", "\xc3\xa9", 130, 0},
    {"xterm-256color", "\xe2\x96\x91", 176, 0}, {"xterm-256color", "\x1b" "a", 0, 30},
    // Extended keys without a PC code of the table.
    {"xterm-256color", "\x1b[23~", 0, 133},    {"xterm-256color", "\x1b[1;3P", 0, 104},
    {"xterm-256color", "\x1b[99~", 0, SCAN_UNLISTED},
};

TEST(TermKeys, TableOfTerminalForms) {
  for (const Row& row : rows) {
    std::vector<PcKey> keys = decode(row.term, row.bytes);
    std::string want = "(" + std::to_string(row.ascii) + "," + std::to_string(row.scan) + ")";
    std::string bytes;
    for (const char* p = row.bytes; *p; p++) {
      unsigned char c = static_cast<unsigned char>(*p);
      bytes += c < 32 || c > 126 ? "\\x" + std::to_string(c) + " " : std::string(1, static_cast<char>(c));
    }
    EXPECT_EQ(shown(keys), want) << row.term << " bytes " << bytes;
  }
}

// The Shift-F and Ctrl-F fallbacks give Alt-F1 to Alt-F12 (and Alt-F gives them too) in the
// forms each terminal sends, read by the terminal type's own description.
TEST(TermKeys, FunctionKeyFallbacksByTheTerminalsDescription) {
  const int alt_f[13] = {0, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140};
  const int f[13] = {0, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
  // xterm's codes of F1 to F12: SS3 P-S, then CSI n ~.
  const char* xterm_final = "PQRS";
  const int tilde[13] = {0, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  auto xterm_form = [&](int k, int m) {
    return k <= 4 ? "\x1b[1;" + std::to_string(m) + xterm_final[k - 1]
                  : "\x1b[" + std::to_string(tilde[k]) + ";" + std::to_string(m) + "~";
  };
  // rxvt's Shift-F3 to Shift-F10 are the VT220 codes of F13 to F20.
  const int rxvt_shift[13] = {0, 23, 24, 25, 26, 28, 29, 31, 32, 33, 34, 0, 0};
  struct Case {
    std::string term, bytes, what;
    int scan;
  };
  std::vector<Case> cases;
  for (int k = 1; k <= 12; k++) {
    std::string n = std::to_string(k);
    for (const char* term : {"xterm-256color", "tmux-256color", "screen", "screen-256color"}) {
      cases.push_back({term, xterm_form(k, 2), "Shift-F" + n, alt_f[k]});
      cases.push_back({term, xterm_form(k, 5), "Ctrl-F" + n, alt_f[k]});
      cases.push_back({term, xterm_form(k, 3), "Alt-F" + n, alt_f[k]});
      cases.push_back({term, xterm_form(k, 6), "Ctrl-Shift-F" + n, alt_f[k]});
    }
    for (const char* term : {"rxvt-unicode-256color", "rxvt-unicode", "screen"}) {
      std::string code = std::to_string(tilde[k]);
      // Shift-F1 and Shift-F2 are F11's and F12's bytes in rxvt: they cannot be told apart.
      if (k <= 10)
        cases.push_back({term, "\x1b[" + std::to_string(rxvt_shift[k]) + "~", "Shift-F" + n,
                         k <= 2 ? f[k + 10] : alt_f[k]});
      else
        cases.push_back({term, "\x1b[" + code + "$", "Shift-F" + n, alt_f[k]});
      cases.push_back({term, "\x1b[" + code + "^", "Ctrl-F" + n, alt_f[k]});
      cases.push_back({term, "\x1b[" + code + "@", "Ctrl-Shift-F" + n, alt_f[k]});
      cases.push_back({term, "\x1b\x1b[" + code + "~", "Alt-F" + n, alt_f[k]});
      cases.push_back({term, "\x1b[" + code + "~", "F" + n, f[k]});
    }
  }
  for (const Case& c : cases) {
    std::string sent;
    for (char b : c.bytes) sent += b == '\x1b' ? std::string("Esc ") : std::string(1, b);
    EXPECT_EQ(shown(decode(c.term.c_str(), c.bytes)), "(0," + std::to_string(c.scan) + ")")
        << c.term << " " << c.what << " sent as " << sent;
  }
}

// Sequences no terminal sends for a key (intermediate or initial bytes, 8-bit C1 controls,
// broken UTF-8) are dropped whole, also when they come split over several reads, and the keys
// around them still arrive.  libtermkey itself crashes on the first two.
TEST(TermKeys, SequencesNoKeyHasAreDroppedWhole) {
  const struct {
    const char* bytes;
    const char* keys;
  } cases[] = {
      {"\x1b[.Z", "nothing"},
      {"\x9b,R", "(44,0)(82,19)"},  // the 8-bit CSI is dropped, the rest are characters
      {"a\x1b[.Zb", "(97,30)(98,48)"},
      {"\x1b\x1b[.Z", "(27,1)"},
      {"\x1b[>1R\x1b[A", "(0,72)"},
      {"\x1b[?1;2R\x1b[1;2 q\x1b[<0;1;1M", "nothing"},
      {"\x1b[1;5:3R\x1b[99999999999~", "nothing"},
      {"\x1b[1\x1b[B", "(0,80)"},
      {"\x1b[~\x1b[;5~\x1b[5;~\x1b[u\x1b[27;5~\x1b[27^\x1b[27$", "nothing"},  // numbers not stored
      {"\x1b\xe2[.Zx", "(120,45)"},  // the broken character dropped, ESC [ . Z with it
      {"\x1bO\xa4" "d", "(0,115)"},  // rxvt's Ctrl-Left with a stray byte inside
      {"\x1b\x1b\x1b[;0D[;-D", "(0,1)"},  // Alt-Esc; the [ after a dropped sequence is checked
      {"\x80\xbf\xff\xc3\xa9\xc3x", "(130,0)(120,45)"},
      {"\xc3\x9c", "(154,0)"},  // U+00DC: its 0x9C is a continuation byte, not an 8-bit ST
  };
  for (const auto& c : cases) {
    std::string bytes = c.bytes;
    EXPECT_EQ(shown(decode("xterm-256color", bytes)), c.keys) << "whole: " << c.bytes;
    // The same bytes one read each.
    termkeys_open("xterm-256color");
    std::vector<PcKey> keys;
    PcKey key;
    for (char b : bytes) {
      termkeys_feed(&b, 1);
      while (termkeys_next(&key, 0) == 1) keys.push_back(key);
    }
    for (int r; (r = termkeys_next(&key, 1)) == 1;) keys.push_back(key);
    termkeys_close();
    EXPECT_EQ(shown(keys), c.keys) << "a byte a read: " << c.bytes;
  }
}

// The terminal's own answers and strings (control strings, mouse and focus reports, in their
// 7-bit and 8-bit forms) give no key, whole, a byte a read, or split at every place; the
// keys around them arrive.  A string opening still open when the Esc wait runs out was the
// Alt key it also is.
TEST(TermKeys, TerminalReportsAndStringsAreDroppedWhole) {
  const struct {
    const char* term;
    std::string bytes;
    const char* keys;
  } cases[] = {
      {"xterm-256color", "\x1b]11;rgb:0000/0000/0000\x1b\\", "nothing"},  // a colour query's answer
      {"xterm-256color", "a\x1b]0;Lines to be loaded\x07" "b", "(97,30)(98,48)"},  // a title, BEL-ended
      {"xterm-256color", "\x1bP1$r0m\x1b\\x", "(120,45)"},                      // DCS
      {"xterm-256color", "\x1b_Gi=1;OK\x1b\\\x1b^pm\x1b\\\x1bXsos\x07", "nothing"},  // APC, PM, SOS
      {"xterm-256color", "\x9d" "0;t\xc3\xa9\x9c" "y", "(121,21)"},        // 8-bit OSC and ST
      {"xterm-256color", "\x90q\x1b\\\x9f" "apc\x07\x9e\x9c\x98s\x9c", "nothing"},  // 8-bit DCS, APC, PM, SOS
      {"xterm-256color", "\x1b]0;\xc5\x9c\x07z", "(122,44)"},  // a 0x9C inside a 7-bit string's UTF-8
      {"xterm-256color", "\x1b[<0;12;5M\x1b[<0;12;5mq", "(113,16)"},    // SGR mouse
      {"xterm-256color", "\x1b[M !!\x1b[M\xff\x1b[", "nothing"},     // X10 mouse, any bytes
      {"xterm-256color", "\x9bM !!\x9b<0;1;1M\x1b[32;10;5M", "nothing"},  // 8-bit X10 and SGR, rxvt's
      {"xterm-256color", "\x1b[I\x1b[O\x9bI\x1b[A", "(0,72)"},          // focus in, out; Up
      {"xterm-256color", "\x1b]0;cut\x1b[B", "(0,80)"},  // an Esc ends an open string: Down
      {"xterm-256color", "\x1b]0;x\x18" "c", "(24,45)(99,46)"},  // CAN cancels; it is Ctrl-X too
      {"xterm-256color", "\x1bP", "(0,25)"},             // Alt-P, nothing after it: a key
      {"xterm-256color", "\x1b]ab", "(0,255)(97,30)(98,48)"},  // Alt-] (no PC key) and what followed
      {"xterm-256color", "\x9b,R", "(44,0)(82,19)"},     // an 8-bit CSI that is no report
      {"tmux-256color", "\x1b]10;rgb:ffff/ffff/ffff\x07\x1bOP", "(0,59)"},
      {"linux", "\x1b[[A\x1b[[E", "(0,59)(0,63)"},       // the Linux console's F1 and F5
      {"linux", "\x1b[[\xb2\xb2" "D;", "(0,62)(59,0)"},  // stray 8-bit bytes inside F4: dropped
  };
  for (const auto& c : cases) {
    const std::string& bytes = c.bytes;
    EXPECT_EQ(shown(decode(c.term, bytes)), c.keys) << "whole: " << bytes;
    for (size_t split = 0; split <= bytes.size(); split++) {
      termkeys_open(c.term);
      std::vector<PcKey> keys;
      PcKey key;
      termkeys_feed(bytes.data(), split);
      while (termkeys_next(&key, 0) == 1) keys.push_back(key);
      termkeys_feed(bytes.data() + split, bytes.size() - split);
      while (termkeys_next(&key, 0) == 1) keys.push_back(key);
      for (int r; (r = termkeys_next(&key, 1)) == 1;) keys.push_back(key);
      termkeys_close();
      EXPECT_EQ(shown(keys), c.keys) << "split at " << split << ": " << bytes;
    }
  }
}

// The pairs, through the link layer's translation, give the key codes of the key table.
TEST(TermKeys, PairsGiveTheModulesKeyCodes) {
  const struct { const char* bytes; int code; } codes[] = {
      {"\x1bOP", KEY_HELP},   {"\x1b[20~", KEY_INS},  {"\x1b[21~", KEY_DEL},
      {"\x1b[1;3R", KEY_ALT_F3}, {"\x1b[15;3~", KEY_ALT_F5}, {"\x1b[1;5F", KEY_ERASE},
      {"\x1b[Z", KEY_BACKTAB}, {"\x1b", KEY_ESC},     {"\x7f", KEY_BACKSPACE},
      {"\x1b[1;3P", ' '},     {"\x1b[1;5D", ' '},     {"\x1b[F", KEY_END},
  };
  for (const auto& c : codes) {
    std::vector<PcKey> keys = decode("xterm-256color", c.bytes);
    ASSERT_EQ(keys.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(translate_key(keys[0].ascii, keys[0].scan), c.code) << c.bytes + 1;
  }
}

// Keys typed quickly one after the other arrive in one read and are all taken, in order;
// an Esc at the end waits for the force.
TEST(TermKeys, SeveralKeysInOneReadAndALoneEscAtTheEnd) {
  termkeys_open("xterm-256color");
  std::string bytes = "ab\x1b[A\x1b[3~c\x1b";
  termkeys_feed(bytes.data(), bytes.size());
  PcKey key;
  std::string got;
  int r;
  while ((r = termkeys_next(&key, 0)) == 1) got += "(" + std::to_string(key.ascii) + "," + std::to_string(key.scan) + ")";
  EXPECT_EQ(got, "(97,30)(98,48)(0,72)(0,83)(99,46)");
  EXPECT_EQ(r, 2);
  ASSERT_EQ(termkeys_next(&key, 1), 1);
  EXPECT_EQ(key.ascii, 27);
  EXPECT_EQ(termkeys_next(&key, 0), 0);
  termkeys_close();
}

// A paste far longer than the BIOS ring is decoded whole.
TEST(TermKeys, LongPasteLosesNothing) {
  termkeys_open("xterm-256color");
  std::string bytes(20000, 'x');
  termkeys_feed(bytes.data(), bytes.size());
  PcKey key;
  size_t n = 0;
  while (termkeys_next(&key, 0) == 1) n++;
  EXPECT_EQ(n, bytes.size());
  termkeys_close();
}
}  // namespace
