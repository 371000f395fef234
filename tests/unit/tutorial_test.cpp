// Unit tests of tutorial recording and playback with small byte files.  Keys typed into the
// ring before a call are seen by the player's keyboard check at the first byte it takes, so
// the tests of the user's controls type them ahead; the behaviours that need a key to arrive
// later (a zero byte, the step wait) are tested end to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "link/keys.h"
#include "link/link.h"
#include "link/reader.h"
#include "link/screen.h"
#include "link/tutorial.h"
#include "pc/pc.h"
#include "tests/unit/fixture.h"

namespace {
// Every test that goes through start() shares this one file, so its content is only what the
// latest write_bytes() put there. The path is built at the first call and kept in the static.
std::string tutorial_path() {
  static std::string path;
  if (path.empty()) {
    path = unit_temp_dir() + "/tutorial.tut";
  }
  return path;
}

// Opening with "wb" empties a file left by the previous case. ASSERT_NE returns from the function
// it stands in, which is why this helper has to return void.
void write_bytes(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// A file that can't be opened gives "(none)", so a failed comparison tells a missing file from an
// empty one.
std::string read_bytes(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "(none)";
  // An int, not a char: byte 255 must stay distinct from EOF, or reading would stop early at it.
  int c;
  while ((c = fgetc(f)) != EOF) s += static_cast<char>(c);
  fclose(f);
  return s;
}

// Host settings for start(). Tests fill it by position, as in Play{2, 5, 10, 0, 3}, so the order
// of the fields matters; trailing fields left out keep the defaults here. Mode 2 plays and mode 1
// records. A pause lasts delay x unit ms, 50 with the defaults, and a negative delay means the
// pauses are switched off.
struct Play {
  int mode = 2;
  int delay = 5;
  int unit = 10;
  int display = 0;
  int32_t position = 0;
  int display_flag = 1;
};

// A PC whose host plays (or records) `bytes` from a fresh tutorial file, opened.
void start(const std::string& bytes, const Play& s = Play()) {
  // The file has to be complete before tutorial_open() below, which opens it by the name given to
  // the host.
  write_bytes(tutorial_path(), bytes);
  make_test_pc("", [&](HostConfig* c) {
    c->tutorial_file = tutorial_path();
    c->value[ENTRY_TUTORIAL_MODE] = s.mode;
    c->value[ENTRY_TUTORIAL_DELAY] = s.delay;
    c->value[ENTRY_DELAY_UNIT] = s.unit;
    c->value[ENTRY_TUTORIAL_KEY_DISPLAY] = s.display;
    c->value[ENTRY_TUTORIAL_DISPLAY_FLAG] = s.display_flag;
    c->value[ENTRY_TUTORIAL_POSITION] = s.position;
  });
  tutorial_open();
}
}  // namespace

TEST(TutorialPlayback, TwoEnterBytesThenTheKeyboard) {
  start("\r\r");
  // Reading the last byte does not end the playback: the mode is still 2 after the second key. The
  // end is noticed only by the next read, which then falls through to the keyboard.
  for (int i = 0; i < 2; i++) {
    int64_t before = clock_ms();
    EXPECT_EQ(read_key(""), KEY_ENTER) << i;
    EXPECT_EQ(clock_ms() - before, 50) << "pause of delay x unit, key " << i;
    EXPECT_EQ(tutorial_mode, 2);
  }
  type_key('z');
  EXPECT_EQ(read_key(""), 'z');
  EXPECT_EQ(tutorial_mode, 0);
  tutorial_position = 1;  // as a host that gave the file at byte 1 would find it
  tutorial_close();
  EXPECT_EQ(tutorial_mode, 0);
  EXPECT_EQ(tutorial_position, 1) << "only a close in mode 1 or 2 stores the position";
}

TEST(TutorialPlayback, CommandsTable) {
  // The times add one pause of 50 ms for each byte or command step. For "\x01Ts9@a" two pauses
  // pass at delay 5 (100 ms), then the key's own at the new delay, 9 x 10 = 90, giving 190. For t1
  // the third pause is already off, so 100. The sign of the delay holds the on/off state and its
  // size survives: t1 turns 5 into -5 and t0 turns it back. In the case of 300 zeros the final 1
  // lies beyond the 255 kept characters, so D sees 0.
  struct Case {
    const char* name;
    std::string bytes;
    Play setup;
    int key;               // what read_key gives (the keyboard gives 'z' after an end)
    int64_t took_ms;       // virtual time of the read
    int delay, display;    // tutorial_delay and tutorial_key_display afterwards
    int mode;              // tutorial_mode afterwards
  } cases[] = {
      {"remark: two pauses, then the key's", "\x01TMa remark@a", {}, 'a', 150, 5, 0, 2},
      {"D2: step mode, the key waits 1000 units", "\x01TD2@a", {}, 'a', 150 + 10000, 5, 2, 2},
      {"D1: display mode 1 waits delay x unit more", "\x01TD1@a", {}, 'a', 200, 5, 1, 2},
      {"t1 switches the pauses off", "\x01Tt1@a", {}, 'a', 100, -5, 0, 2},
      {"t0 switches them on again", "\x01Tt0@a", Play{2, -5, 10, 0, 0}, 'a', 50, 5, 0, 2},
      {"t1 with the pauses off", "\x01Tt1@a", Play{2, -5, 10, 0, 0}, 'a', 0, -5, 0, 2},
      {"s sets the delay", "\x01Ts9@a", {}, 'a', 100 + 90, 9, 0, 2},
      {"s with delay 1 does nothing", "\x01Ts9@a", Play{2, 1, 10, 0, 0}, 'a', 30, 1, 0, 2},
      {"W waits delay x 5 x unit x n", "\x01TW2@a", {}, 'a', 150 + 500, 5, 0, 2},
      {"W in step mode only redraws", "\x01TW2@a", Play{2, 5, 10, 2, 0}, 'a', 150 + 10000, 5, 2, 2},
      {"W with delay 1 only redraws", "\x01TW2@a", Play{2, 1, 10, 0, 0}, 'a', 30, 1, 0, 2},
      {"W with a signed, blank-led number", "\x01TW  +3x@a", {}, 'a', 150 + 750, 5, 0, 2},
      {"W with no digits", "\x01TW@a", {}, 'a', 150, 5, 0, 2},
      {"242 switches the key display off", "\xF2" "a", Play{2, 5, 10, 1, 0}, 'a', 50, 5, 0, 2},
      {"255 delivers nothing", "\xFF" "a", {}, 'a', 100, 5, 0, 2},
      {"argument cut by the end of the file", "\x01TMno at sign", {}, 'z', 100, 5, 0, 0},
      {"end inside the command", "\x01T", {}, 'z', 50, 5, 0, 0},
      {"a long argument is read to its at sign",
       "\x01TM" + std::string(600, 'x') + "@a", {}, 'a', 150, 5, 0, 2},
      {"an argument is cut at 255 characters", "\x01TD" + std::string(300, '0') + "1@a", {},
       'a', 150, 5, 0, 2},
      {"a huge number sticks at the limit", "\x01Ts99999999999@a", {}, 'a', 100 + 327670,
       32767, 0, 2},
  };
  for (const auto& c : cases) {
    start(c.bytes, c.setup);
    int64_t before = clock_ms();
    // The player is asked as the key reader asks it; a key waiting in the ring would be
    // taken for a pause key, so 'z' is typed only once the playback has ended.
    int key;
    // A 255 means that no key is ready yet, so the player is asked again. The mode is checked too
    // because at the end of the file no further call could bring a key.
    do {
      key = tutorial_next_key();
    } while (key == 255 && tutorial_mode == 2);
    if (tutorial_mode == 0) {
      type_key('z');
      key = read_key("");
    }
    EXPECT_EQ(key, c.key) << c.name;
    EXPECT_EQ(clock_ms() - before, c.took_ms) << c.name;
    EXPECT_EQ(tutorial_delay, c.delay) << c.name;
    EXPECT_EQ(tutorial_key_display, c.display) << c.name;
    EXPECT_EQ(tutorial_mode, c.mode) << c.name;
    EXPECT_EQ(screen_row(25), "") << c.name << ": the key display is erased";
    tutorial_close();
  }
}

TEST(TutorialPlayback, UnknownCommandShowsItsCode) {
  // The code shown is the command letter's character value: 'X' is 88.
  start("\x01TXa");
  // The first key goes to the player's keyboard check ("+" only speeds up), the second one
  // answers the wait after the code.
  type_key('+');
  // Each '+' lowers the delay by one, so the final delay of 2 shows that all three were taken as
  // speed keys (5, 4, 3, 2). The 'k' is left for the wait; the ring must be empty afterwards.
  type_key('+');
  type_key('+');
  type_key('k');
  set_cursor(5, 1);
  int key;
  while ((key = tutorial_next_key()) == 255) {
  }
  EXPECT_EQ(key, 'a');
  EXPECT_EQ(screen_row(6), "TUT CODE: 88");
  EXPECT_FALSE(dos_input_status());
  EXPECT_EQ(tutorial_delay, 2);
  tutorial_close();
}

TEST(TutorialPlayback, UserControls) {
  // One call takes one byte of "ab", with the keys already in the ring. '+' and '-' move the delay
  // within 1 to 20 and leave a negative one alone, while F1 also turns on step mode and lifts any
  // delay below 2, even -4, to 2. The pausing key needs a second key to go on, so that case types
  // two.
  struct Case {
    const char* name;
    int delay;
    std::vector<std::pair<int, int>> keys;  // typed ahead: (ascii, scan)
    int result;                             // of tutorial_next_key
    int delay_after, display_after, mode_after;
  } cases[] = {
      {"+ faster", 5, {{'+', 0}}, 'a', 4, 0, 2},
      {"+ stops at 1", 1, {{'+', 0}}, 'a', 1, 0, 2},
      {"+ from 2", 2, {{'+', 0}}, 'a', 1, 0, 2},
      {"+ at 0 gives the fastest paced delay", 0, {{'+', 0}}, 'a', 1, 0, 2},
      {"+ with pauses off", -3, {{'+', 0}}, 'a', -3, 0, 2},
      {"- slower", 5, {{'-', 0}}, 'a', 6, 0, 2},
      {"- stops at 20", 20, {{'-', 0}}, 'a', 20, 0, 2},
      {"- from 19", 19, {{'-', 0}}, 'a', 20, 0, 2},
      {"- with pauses off", -3, {{'-', 0}}, 'a', -3, 0, 2},
      {"- from 0", 0, {{'-', 0}}, 'a', 1, 0, 2},
      {"F1 step mode raises the delay", 1, {{0, 59}}, 'a', 2, 2, 2},
      {"F1 keeps a higher delay", 7, {{0, 59}}, 'a', 7, 2, 2},
      {"F1 with pauses off", -4, {{0, 59}}, 'a', 2, 2, 2},
      {"any key pauses until the next", 5, {{'q', 0}, {0, 72}}, 'a', 5, 0, 2},
      {". stops", 5, {{'.', 0}}, 0, 5, 0, 0},
  };
  for (const auto& c : cases) {
    start("ab", Play{2, c.delay, 10, 0, 0});
    for (auto [ascii, scan] : c.keys) type_key(ascii, scan);
    EXPECT_EQ(tutorial_next_key(), c.result) << c.name;
    EXPECT_FALSE(dos_input_status()) << c.name << ": every typed key is taken";
    EXPECT_EQ(tutorial_delay, c.delay_after) << c.name;
    EXPECT_EQ(tutorial_key_display, c.display_after) << c.name;
    EXPECT_EQ(tutorial_mode, c.mode_after) << c.name;
    tutorial_close();
    // The playback began at byte 0 and took one byte, so a close in mode 2 stores 1. After '.' the
    // mode is 0 and the 0 set by start() stays.
    EXPECT_EQ(tutorial_position, c.mode_after == 0 ? 0 : 1)
        << c.name << ": a stopped playback leaves the host's position, a running one hands on";
    // Keeps a key that a failed case left behind from steering the next one.
    drain_keys();
  }
}

TEST(TutorialPlayback, SlowerKeyNeverLeavesTheDelayAboveTwenty) {
  // The result is the delay plus one, capped at 20, for delays from 0 up. A host value above the
  // cap is pulled down to it, so 25 becomes 20, and 32767 does too instead of overflowing.
  // Negative delays stay as they are, even below -20.
  struct Case {
    int delay, after;
  } cases[] = {
      {5, 6}, {0, 1}, {19, 20}, {20, 20}, {21, 20}, {25, 20}, {32767, 20}, {-3, -3}, {-25, -25},
  };
  for (const auto& c : cases) {
    start("ab", Play{2, c.delay, 1, 0, 0, 0});
    type_key('-');
    EXPECT_EQ(tutorial_next_key(), 'a') << c.delay;
    EXPECT_FALSE(dos_input_status()) << c.delay;
    EXPECT_EQ(tutorial_delay, c.after) << "delay " << c.delay;
    tutorial_close();
  }
}

// The '.' is used up by the player, and the same read_key() call goes on to the keyboard, so its
// caller gets 'z' and never sees the stop.
TEST(TutorialPlayback, StopWithDotReadsTheKeyboardInTheSameCall) {
  start("ab");
  type_key('.');
  type_key('z');
  EXPECT_EQ(read_key(""), 'z');
  EXPECT_EQ(tutorial_mode, 0);
  tutorial_close();
}

TEST(TutorialPlayback, StartsAtThePositionAndHandsItBack) {
  // Positions count bytes from 0, so 3 starts at 'd'. Two keys later the next unread byte is 5,
  // which the close hands back. Delay 0 plays without the tests having to allow for pauses.
  start("abcdef", Play{2, 0, 10, 0, 3});
  EXPECT_EQ(read_key(""), 'd');
  EXPECT_EQ(read_key(""), 'e');
  tutorial_close();
  EXPECT_EQ(tutorial_position, 5);
  EXPECT_EQ(tutorial_mode, 2);
}

TEST(TutorialRecording, KeysAreStoredAsBytesAtThePosition) {
  // A special key is typed as ASCII 0 plus a scan code but stored as one byte. Recording in the
  // middle replaces bytes without cutting the rest: 'X' at 2 turns "abcd" into "abXd" and moves
  // the position to 3.
  struct Case {
    const char* name;
    std::string before;
    int32_t position;
    std::vector<std::pair<int, int>> keys;
    std::string after;
    int32_t position_after;
  } cases[] = {
      {"End is the single byte 186", "", 0, {{0, 79}}, "\xBA", 1},
      {"Esc and F1", "", 0, {{27, 1}, {0, 59}}, "\x80\x90", 2},
      {"overwrites in the middle", "abcd", 2, {{'X', 0}}, "abXd", 3},
      {"appends at the end", "ab", 2, {{'c', 0}, {13, 28}}, "abc\r", 4},
  };
  for (const auto& c : cases) {
    start(c.before, Play{1, 5, 10, 0, c.position});
    // It is the read that records, so each key is typed and then read before the next.
    for (auto [ascii, scan] : c.keys) {
      type_key(ascii, scan);
      read_key("");
    }
    // Keys of the "Press any key!" waits are not recorded.
    type_key('n');
    // This takes the 'n' while recording is still on; the file compared below must not contain it.
    press_any_key();
    tutorial_close();
    EXPECT_EQ(read_bytes(tutorial_path()), c.after) << c.name;
    EXPECT_EQ(tutorial_position, c.position_after) << c.name;
    EXPECT_EQ(tutorial_mode, 1) << c.name;
  }
}

TEST(TutorialRecording, PromptKeysAreRecorded) {
  start("", Play{1, 5, 10, 0, 0});
  // The closing Enter is recorded as well, although the answer holds only "hi": a playback needs
  // it to finish the prompt.
  for (int k : std::vector<int>{'h', 'i', 13}) type_key(k);
  char answer[8] = "";
  set_cursor(5, 1);
  EXPECT_EQ(prompt_line("? ", answer, 5), 1);
  EXPECT_STREQ(answer, "hi");
  tutorial_close();
  EXPECT_EQ(read_bytes(tutorial_path()), "hi\r");
}

TEST(TutorialFile, ThatCannotBeOpenedIsNotUsed) {
  struct Case {
    const char* name;
    int mode;
    std::string file;
  } cases[] = {
      {"playback of a missing file", 2, "/nonexistent-dir/missing.tut"},
      {"recording into a missing directory", 1, "/nonexistent-dir/new.tut"},
      {"no name", 2, ""},
      {"a directory", 1, "/tmp"},
  };
  for (const auto& c : cases) {
    // Sets the host up directly because start() would first write a file that can be opened.
    make_test_pc("", [&](HostConfig* h) {
      h->tutorial_file = c.file;
      h->value[ENTRY_TUTORIAL_MODE] = c.mode;
      h->value[ENTRY_TUTORIAL_POSITION] = 17;
    });
    set_cursor(5, 1);
    tutorial_open();
    // Mode 0 lasts only while the program runs, making reads go to the keyboard. The close puts
    // back the mode the host gave and leaves its position, 17, alone.
    EXPECT_EQ(tutorial_mode, 0) << c.name;
    type_key('z');
    EXPECT_EQ(read_key(""), 'z') << c.name;
    tutorial_close();
    EXPECT_EQ(tutorial_mode, c.mode) << c.name << ": the host's mode goes back";
    EXPECT_EQ(tutorial_position, 17) << c.name;
    EXPECT_EQ(screen_row(5), "") << c.name << ": nothing is said";
  }
  // A position the file cannot be set to is no tutorial either.
  start("abc", Play{2, 5, 10, 0, -1});
  EXPECT_EQ(tutorial_mode, 0);
  tutorial_close();
  EXPECT_EQ(tutorial_mode, 2);
}

TEST(TutorialFile, RecordingCreatesAMissingFile) {
  std::string path = tutorial_path() + ".new";
  // A file left by an interrupted run would make this test pass without anything being created.
  remove(path.c_str());
  make_test_pc("", [&](HostConfig* h) {
    h->tutorial_file = path;
    h->value[ENTRY_TUTORIAL_MODE] = 1;
  });
  tutorial_open();
  EXPECT_EQ(tutorial_mode, 1);
  type_key('q');
  read_key("");
  tutorial_close();
  EXPECT_EQ(read_bytes(path), "q");
  remove(path.c_str());
}

TEST(KeyName, FromTheHostsTable) {
  make_test_pc();
  // Key 200 gets a name longer than the display takes: put one into the help request buffer.
  far_ptr long_name = link_pointer[ENTRY_HELP_REQUEST];
  const char text[] = "AVeryLongKeyNameIndeed";
  memcpy(pc_far_mem(long_name, sizeof text), text, sizeof text);
  // The table holds one 4-byte far pointer per key code, so the entry of key 200 starts at byte
  // 800.
  pc_poke32(far_linear(key_names) + 200 * 4, long_name);
  struct Case {
    int key;
    const char* name;
  } cases[] = {
      {'a', "a"}, {'Z', "Z"}, {KEY_ENTER, "ENTER"}, {KEY_END, "End"}, {KEY_HELP, "F1"},
      {200, "AVeryLongKeyNam"}, {3, "Ctrl-C"}, {KEY_ESC, "Esc"},
  };
  for (const auto& c : cases) {
    char out[KEY_NAME_MAX + 1 + 8];
    // The buffer has 8 spare bytes filled with 'x'. A name takes at most 15 characters and its
    // terminator, so the byte at index 16 must still be 'x' after the call.
    memset(out, 'x', sizeof out);
    key_name(c.key, out);
    EXPECT_STREQ(out, c.name) << c.key;
    EXPECT_EQ(out[KEY_NAME_MAX + 1], 'x') << c.key << ": wrote past 16 bytes";
  }
}

TEST(KeyName, HostTableHasANameForEveryCode) {
  make_test_pc();
  for (int code = 0; code < 256; code++) {
    far_ptr p = pc_peek32(far_linear(key_names) + static_cast<uint32_t>(code) * 4);
    // The limit of 64 stops the count if an entry has no terminator. A length of 1 to 15 means
    // that each host name fits key_name()'s output uncut.
    size_t length = pc_far_strnlen(p, 64);
    EXPECT_GE(length, 1u) << code;
    EXPECT_LE(length, 15u) << code;
    // Entries of printable codes begin with a blank, the named ones do not. The blank is not part
    // of the result: key_name() gives "a" for 'a'. Space itself, 32, counts as named.
    bool printable = code > 32 && code != 127 && code != KEY_ESC && code != KEY_HELP &&
                     !(code >= 176 && code <= 183) && code != KEY_END && code != KEY_BACKTAB;
    if (printable) {
      EXPECT_EQ(pc_peek8(far_linear(p)), ' ') << code;
    } else {
      EXPECT_NE(pc_peek8(far_linear(p)), ' ') << code;
    }
  }
}
