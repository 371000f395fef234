// The character set of a run (--charset, MIRDA_CHARSET) through the headless runner: the
// screen as the set shows it (--dump shown), the viewer's text check told by the host's
// system parameters, the host editor taking every typed byte as text, the key script typing
// the set's bytes, and the names refused with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/run.h"

namespace {
const std::string CAFE = "Caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e";

std::string mirda() { return bin_dir() + "/mirda"; }

// The viewer on a UTF-8 file: shown compacted under utf-8 and taken for text, as PC
// characters and refused as no text file without it; --param charset=utf-8 tells the viewer
// alone.
TEST(HostCharset, ViewerShowsAndTakesUtf8FilesUnderUtf8) {
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", CAFE + "\nwide \xe4\xb8\xad\xe6\x96\x87 end\n");
  const struct {
    std::vector<std::string> options;
    bool box;
    std::string row3, row4;  // of the shown dump
  } cases[] = {
      {{"--charset", "utf-8"}, false, "     1 " + CAFE, "     2 wide \xe4\xb8\xad\xe6\x96\x87 end"},
      {{}, true, "     1 Caf\u251c\u2310 cr\u251c\u00bfme br\u251c\u2557l\u251c\u2310e", ""},
      {{"--param", "charset=utf-8"}, false, "     1 Caf\u251c\u2310 cr\u251c\u00bfme br\u251c\u2557l\u251c\u2310e", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    for (const char* a : {"--dump", "shown", "--dump", "screen", "SHOW", "notes.txt"}) args.push_back(a);
    RunResult r = run_mirda(args, dir);
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(screen_has(r, "Obviously not a text file!"), c.box) << r.out;
    if (c.box) continue;
    EXPECT_EQ(r.row(3, "shown"), c.row3);
    if (!c.row4.empty()) {
      EXPECT_EQ(r.row(4, "shown"), c.row4);
    }
    EXPECT_EQ(r.row(3), "     1 Caf\u251c\u2310 cr\u251c\u00bfme br\u251c\u2557l\u251c\u2310e") << "the screen dump stays code page 437";
  }
}

// The host editor takes every typed byte as text, also where its code is a special key's:
// the second bytes of "ö" (0xB6, F7's code) and "À" (0x80, Esc's), code page 437's "É" (144,
// F1's); the special keys themselves still act.  The shown dump's cursor stands where the
// terminal shows it: at the column its cell's character is drawn at.
TEST(HostCharset, EditorInsertsEveryTypedByte) {
  const struct {
    std::vector<std::string> options;
    std::string keys, line, shown_cursor;
  } cases[] = {
      {{"--charset", "utf-8"}, "\xc3\xb6\xc3\x80!", "1:*\u251c\u2562\u251c\u00c7!", "cursor=2,12 visible"},
      {{"--charset", "utf-8"}, "\xc3\xb6\xc3\x80!<Left><Left>", "1:*\u251c\u2562\u251c\u00c7!", "cursor=2,10 visible"},
      {{}, "\xc3\x89x", "1:*\u00c9x", "cursor=2,11 visible"},
      {{}, "a<F7>b<Esc>c", "1:*abc", "cursor=2,12 visible"},
      {{"--charset", "iso-8859-1"}, "\xc3\xb6", "1:*\u00f7", "cursor=2,10 visible"},  // 0xF6
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    for (const char* a : {"--host", "--dump", "field", "--dump", "screen", "--dump", "shown", "--keys"}) args.push_back(a);
    args.push_back(c.keys);
    RunResult r = run_mirda(args, test_dir());
    auto field = r.section("field");
    ASSERT_GE(field.size(), 1u) << r.out << r.err;
    EXPECT_EQ(field[0], c.line) << c.keys;
    EXPECT_FALSE(screen_has(r, "HX")) << "no help opened: " << c.keys;
    auto shown = r.section("shown");
    ASSERT_FALSE(shown.empty()) << r.out;
    EXPECT_EQ(shown.back(), c.shown_cursor) << c.keys;
  }
}

// Under UTF-8 a character typed at a line's end goes in whole or not at all: without room for
// all its bytes (over-typed up to the last column, or inserted into the blanks at the end) it
// rings the bell, tells why and leaves the line as it was; the next key acts as ever.
TEST(HostCharset, EditorTakesATypedCharacterWholeOrNotAtAll) {
  const std::string x77(77, 'x'), x78(78, 'x'), x79(79, 'x'), e = "\u251c\u2310";  // "é" as PC characters
  const char* full = "The line is full: nothing is pushed off its end.";
  const struct {
    std::string keys, line;  // the keys typed and the field's line after them
    const char* message;     // on the message line, or null
  } cases[] = {
      {x79 + "\xc3\xa9", "1:*" + x79, "The character does not fit before the line's end."},
      {x79 + "\xc3\xa9" "a", "1:*" + x79 + "a", nullptr},
      {x78 + "\xc3\xa9", "1:*" + x78 + e, nullptr},  // two columns left: it fits
      {x79 + "<Ins>\xc3\xa9", "1:*" + x79, full},
      {"x<Home><Ins>" + x78 + "\xe4\xb8\xad", "1:*" + x79, full},
      {"x<Home><Ins>" + x77 + "\xc3\xa9", "1:*" + x77 + e + "x", nullptr},
  };
  for (const auto& c : cases) {
    RunResult r = run_mirda({"--charset", "utf-8", "--host", "--dump", "field", "--dump", "screen", "--keys", c.keys},
                            test_dir());
    auto field = r.section("field");
    ASSERT_GE(field.size(), 1u) << r.out << r.err;
    EXPECT_EQ(field[0], c.line) << c.keys;
    EXPECT_EQ(screen_has(r, "fit before") || screen_has(r, full), c.message != nullptr) << c.keys;
    if (c.message) {
      EXPECT_TRUE(screen_has(r, c.message)) << c.keys << "\n" << r.out;
    }
  }
}

// The save question takes a UTF-8 name's bytes as typed.
TEST(HostCharset, SaveQuestionTakesATypedName) {
  std::string dir = test_dir();
  RunResult r = run_mirda({"--charset", "utf-8", "--host", "--keys", "x<F3>caf\xc3\xa9.edt<Enter><F4>"}, dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir + "/caf\xc3\xa9.edt").substr(0, 9), "MIRDA27ED");
}

// Names: --charset beats MIRDA_CHARSET; an unknown name from either is refused naming it.
TEST(HostCharset, OptionAndEnvironment) {
  std::string dir = test_dir();
  write_file(dir + "/notes.txt", CAFE + "\n");
  auto run = [&](const std::string& env, const std::string& options) {
    return shell("cd " + dir + " && env " + env + " " + mirda() + " --headless " + options +
                 " --dump shown SHOW notes.txt 2>&1; echo status=$?");
  };
  EXPECT_NE(run("MIRDA_CHARSET=utf-8", "").find("     1 " + CAFE + "\n"), std::string::npos);
  EXPECT_NE(run("MIRDA_CHARSET=UTF8", "").find("     1 " + CAFE + "\n"), std::string::npos);
  EXPECT_NE(run("MIRDA_CHARSET=utf-8", "--charset cp437").find("Obviously not a text file!"), std::string::npos);
  std::string bad = run("MIRDA_CHARSET=ebcdic", "");
  EXPECT_NE(bad.find("mirda: MIRDA_CHARSET: unknown character set ebcdic (known: cp437,"), std::string::npos) << bad;
  EXPECT_NE(bad.find("status=2"), std::string::npos) << bad;
  bad = run("MIRDA_CHARSET=utf-8", "--charset klingon");
  EXPECT_NE(bad.find("mirda: --charset: unknown character set klingon"), std::string::npos) << bad;
  EXPECT_NE(run("MIRDA_CHARSET=", "").find("Obviously not a text file!"), std::string::npos) << "empty: the default";
  // A terminal command line without a terminal prints the screen as the set shows it.
  std::string printed = shell("cd " + dir + " && MIRDA_CHARSET=utf-8 " + mirda() + " SHOW notes.txt </dev/null 2>/dev/null | cat");
  EXPECT_NE(printed.find("--- shown\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("     1 " + CAFE + "\n"), std::string::npos) << printed;
}

// The key script types the set's bytes: a UTF-8 sequence as consecutive keys, a character the
// set lacks refused with the set's name.
TEST(HostCharset, KeyScriptTypesTheSetsBytes) {
  RunResult r = run_mirda({"--charset", "koi8-r", "--host", "--dump", "field", "--keys", "\xd0\xb0\xd0\xb1"}, test_dir());
  auto field = r.section("field");
  ASSERT_GE(field.size(), 1u) << r.out << r.err;
  EXPECT_EQ(field[0], "1:*\u2534\u252c") << "koi8-r's a and b, 0xC1 and 0xC2, as code page 437 shows them";
  RunResult lacks = run_mirda({"--charset", "koi8-r", "--host", "--keys", "\xc3\xa9"}, test_dir());
  EXPECT_EQ(lacks.status, 2);
  EXPECT_NE(lacks.err.find("no PC character in koi8-r"), std::string::npos) << lacks.err;
}
}  // namespace
