// End-to-end tests of the key reader, the header clock, the alarm, tutorial recording and
// playback and prompt editing over a row's end, through the headless runner and the test
// module.  The runner types each key one second into a wait and moves the virtual clock 5 ms
// at each idle step.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/run.h"

namespace {
std::vector<std::string> args(std::vector<std::string> options,
                              const std::vector<std::string>& words) {
  options.push_back("TESTMOD");
  options.insert(options.end(), words.begin(), words.end());
  return options;
}

// The screen section with the clock's time of day masked, for comparing runs whose waits
// lasted differently.
std::vector<std::string> screen_without_time(const RunResult& r, const std::string& name = "screen") {
  std::vector<std::string> rows = r.section(name);
  static const std::regex time(R"(\d\d:\d\d:\d\d)");
  for (auto& row : rows) row = std::regex_replace(row, time, "hh:mm:ss");
  return rows;
}
}  // namespace

TEST(KeysEndToEnd, HeaderClockRunsWhileWaitingForAKey) {
  struct Case {
    std::string keys;
    std::string time;  // on the header line when the key came
  } cases[] = {
      {"a", "12:00:00"},         // one redraw after 181 polls (0.9 s)
      {"<wait 1>a", "12:00:01"},  // 1.8 s
      {"<wait 2>a", "12:00:02"},  // 2.7 s
  };
  for (const auto& c : cases) {
    RunResult r = run_mirda(args({"--dump", "screen", "--keys", c.keys}, {"cursor", "5", "1", "key"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.row(1).substr(0, 40), "     1  1 MIRDA Thu Jan 01 " + c.time + " 2026") << c.keys;
    EXPECT_EQ(r.row(5), "key=97 *") << c.keys;
    EXPECT_EQ(r.row(25), "") << c.keys << ": an empty message leaves the message line";
    EXPECT_NE(r.out.find("cursor=6,1 visible"), std::string::npos) << r.out;
  }
}

TEST(KeysEndToEnd, AlarmHoldsTheModuleUntilTheHashKey) {
  RunResult r = run_mirda(args({"--dump", "screen", "--dump", "vars", "--param", "alarm=12:00:02",
                                "--keys", "<wait 2>x<snap>#a"},
                               {"cursor", "5", "1", "key"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.row(2, "snap 1").substr(0, 22), " ALARM!!!     Press # ") << r.out;
  EXPECT_EQ(r.row(5), "key=97 *") << "the x was swallowed, the a came through";
  EXPECT_EQ(r.row(2).substr(0, 22), std::string(22, ' '));
  EXPECT_EQ(r.var("alarm_count"), "1");
  // Not yet due, or rung already: silent.
  for (const auto& extra : std::vector<std::vector<std::string>>{
           {"--param", "alarm=12:00:05"}, {"--param", "alarm=12:00", "--set", "alarm_count=1"}}) {
    std::vector<std::string> options = {"--dump", "screen", "--dump", "vars", "--keys", "<wait 2>x"};
    options.insert(options.end(), extra.begin(), extra.end());
    RunResult quiet = run_mirda(args(options, {"cursor", "5", "1", "key"}));
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.row(5), "key=120*") << extra[1];
    EXPECT_EQ(quiet.row(2).find("ALARM"), std::string::npos) << extra[1];
  }
}

TEST(KeysEndToEnd, HeaderMessageStaysOnTheMessageLine) {
  RunResult r = run_mirda(args({"--dump", "screen"}, {"header", "Your_choice?_"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.row(25), "Your choice?");
  EXPECT_NE(r.row(1).find("MIRDA Thu Jan 01 12:00:00 2026"), std::string::npos) << r.row(1);
}

TEST(TutorialEndToEnd, RecordedRunPlaysBackToTheSameScreens) {
  std::string dir = test_dir();
  std::string tutorial = dir + "/lesson.tut";
  write_file(tutorial, "");
  std::vector<std::string> words = {"tutorial_open", "cursor", "5", "1", "readkey", "readkey",
                                    "cursor", "8", "1", "prompt", "Name?_", "8", "hello",
                                    "readkey", "prompt", "More?_", "4", "-"};
  RunResult recorded = run_mirda(
      args({"--tutorial", tutorial, "--set", "tutorial_mode=1", "--set", "line_length=200", "--set", "edit_lines=100",
            "--dump", "screen", "--dump", "vars",
            "--keys", "q<End><Right><Del>X<Ins><Esc><Enter><F1>ab<Backspace>"},
           words),
      dir);
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_EQ(read_file(tutorial), "q\xBA\x1C\x7FX\x12\x80\r\x90" "ab\b");
  EXPECT_EQ(recorded.var("tutorial_position"), "12");
  EXPECT_EQ(recorded.var("tutorial_mode"), "1");

  for (const char* display : {"0", "1"}) {
    RunResult played = run_mirda(args({"--tutorial", tutorial, "--set", "tutorial_mode=2",
                                       "--set", "line_length=200", "--set", "edit_lines=100",
                                       "--set", std::string("tutorial_key_display=") + display,
                                       "--dump", "screen", "--dump", "vars"},
                                      words),
                                 dir);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(screen_without_time(played), screen_without_time(recorded)) << played.out;
    EXPECT_EQ(played.var("tutorial_position"), "12") << display;
    EXPECT_EQ(played.var("tutorial_mode"), "2") << display;
  }
  // Esc was typed into the answer as the character 128 (shown in the code page).
  EXPECT_NE(recorded.out.find("prompt=1 [hX\u00C7lo]"), std::string::npos) << recorded.out;
  EXPECT_NE(recorded.out.find("prompt=2 []"), std::string::npos) << recorded.out;
}

TEST(TutorialEndToEnd, StepModeShowsTheKeyAndWaitsForIt) {
  std::string dir = test_dir();
  write_file(dir + "/step.tut", "\x01TD2@ab");
  RunResult r = run_mirda(args({"--tutorial", dir + "/step.tut", "--set", "tutorial_mode=2",
                                "--set", "tutorial_delay=2", "--dump", "screen", "--dump", "vars",
                                "--keys", "x<snap>a<Left>"},
                               {"tutorial_open", "cursor", "5", "1", "readkey", "readkey"}),
                          dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The wrong key x rang the bell; " Press " and the name (a blank name: the key's own
  // character) stand at window_columns - 10.
  EXPECT_EQ(r.row(25, "snap 1"), std::string(61, ' ') + " Press a") << r.out;
  EXPECT_EQ(r.row(5), "key=97 *");
  EXPECT_EQ(r.row(6), "key=98 *") << "Left skipped the b";
  EXPECT_EQ(r.row(25), "") << "the display is erased";
  EXPECT_EQ(r.var("tutorial_key_display"), "2");
  // F1 in the step wait leaves step mode; with no key the step wait times out by itself.
  struct Case {
    const char* keys;
    const char* unit;
    const char* display;  // written back
  } cases[] = {{"<F1>", "2", "0"}, {"", "1", "2"}};
  for (const auto& c : cases) {
    RunResult s = run_mirda(args({"--tutorial", dir + "/step.tut", "--set", "tutorial_mode=2",
                                  "--set", "tutorial_delay=2", "--set",
                                  std::string("delay_unit=") + c.unit, "--dump", "screen",
                                  "--dump", "vars", "--keys", c.keys},
                                 {"tutorial_open", "cursor", "5", "1", "readkey", "readkey"}),
                            dir);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.row(5), "key=97 *") << c.keys;
    EXPECT_EQ(s.row(6), "key=98 *") << c.keys;
    EXPECT_EQ(s.var("tutorial_key_display"), c.display) << c.keys;
  }
}

TEST(TutorialEndToEnd, KeyboardTakesOverWithinTheSameRead) {
  struct Case {
    const char* name;
    std::string bytes;  // of the tutorial file ("" and no file: see missing)
    bool missing;
    std::vector<std::string> keys;  // the key=N rows, from row 5
    const char* mode;               // written back
    const char* position;
  } cases[] = {
      {"a zero byte takes one key", std::string("a\0b", 3), false, {"97", "122", "98"}, "2", "3"},
      // A playback that ends by itself leaves the position as the host gave it.
      {"the end of the file", "a", false, {"97", "122", "121"}, "0", "0"},
      {"an argument cut by the end", "a\x01TMrest", false, {"97", "122", "121"}, "0", "0"},
      {"a file that cannot be opened", "", true, {"122", "121", "120"}, "2", "5"},
  };
  for (const auto& c : cases) {
    std::string dir = test_dir();
    std::string file = dir + (c.missing ? "/missing/x.tut" : "/t.tut");
    if (!c.missing) write_file(file, c.bytes);
    RunResult r = run_mirda(args({"--tutorial", file, "--set", "tutorial_mode=2", "--set",
                                  "tutorial_delay=0", "--set", "tutorial_position=" +
                                  std::string(c.missing ? "5" : "0"), "--dump", "screen",
                                  "--dump", "vars", "--keys", "zyx"},
                                 {"tutorial_open", "cursor", "5", "1", "readkey", "readkey",
                                  "readkey"}),
                            dir);
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < c.keys.size(); i++)
      EXPECT_EQ(r.row(5 + static_cast<int>(i)).substr(0, 4 + c.keys[i].size()), "key=" + c.keys[i])
          << c.name;
    EXPECT_EQ(r.var("tutorial_mode"), c.mode) << c.name;
    EXPECT_EQ(r.var("tutorial_position"), c.position) << c.name;
    EXPECT_EQ(r.row(25), "") << c.name;
  }
}

TEST(TutorialEndToEnd, UnknownCommandShowsItsCodeAndWaits) {
  std::string dir = test_dir();
  write_file(dir + "/t.tut", "\x01TXa");
  RunResult r = run_mirda(args({"--tutorial", dir + "/t.tut", "--set", "tutorial_mode=2",
                                "--set", "tutorial_delay=0", "--dump", "screen", "--keys", "k"},
                               {"tutorial_open", "cursor", "5", "1", "readkey"}),
                          dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.row(6), "TUT CODE: 88key=97") << r.out;
}

TEST(TutorialEndToEnd, SlowerKeyBringsADelayAboveTwentyDownToIt) {
  // "s" sets the delay (2 x 100 ms pauses before it, then 2.5 s); the "-" typed one second
  // into the pause of the "a" is seen before the "b".
  struct Case {
    const char* set;    // the argument of the "s" command
    const char* delay;  // written back
  } cases[] = {{"25", "20"}, {"20", "20"}, {"12", "13"}};
  for (const auto& c : cases) {
    std::string dir = test_dir();
    write_file(dir + "/s.tut", std::string("\x01Ts") + c.set + "@abc");
    RunResult r = run_mirda(
        args({"--tutorial", dir + "/s.tut", "--set", "tutorial_mode=2", "--set",
                     "tutorial_delay=2", "--set", "delay_unit=100", "--dump", "screen",
                     "--dump", "vars", "--keys", "-"},
                    {"tutorial_open", "cursor", "5", "1", "readkey", "readkey", "readkey"}),
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.row(5), "key=97 *") << c.set;
    EXPECT_EQ(r.row(6), "key=98 *") << c.set;
    EXPECT_EQ(r.row(7), "key=99 *") << c.set;
    EXPECT_EQ(r.var("tutorial_delay"), c.delay) << c.set << "\n" << r.out;
    EXPECT_EQ(r.var("tutorial_mode"), "2") << c.set;
  }
}

TEST(PromptEndToEnd, EditingOverTheRowEndShowsWhatIsStored) {
  // A question of 75 characters: the field's positions 1 to 5 end row 5, 6 to 10 begin row 6.
  struct Case {
    const char* keys;
    const char* row6;    // the start of row 6
    const char* answer;  // as the module prints it on the next row
  } cases[] = {
      {"abcde<Right>X<Enter>", " X   *", "prompt=1 [abcde X]"},
      {"abcde<Right>X<C-J>q<Enter>", " X\u25D9q *", "prompt=1 [abcde X"},
      {"abcde<C-J>f<Enter>", "\u25D9f   *", "prompt=1 [abcde"},
  };
  for (const auto& c : cases) {
    RunResult r = run_mirda(args({"--set", "line_length=200", "--set", "edit_lines=100",
                                         "--dump", "screen", "--keys", c.keys},
                                        {"cursor", "5", "1", "prompt", std::string(75, '-'),
                                         "10", "-"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.row(5), std::string(75, '-') + "abcde") << c.keys;
    EXPECT_EQ(r.row(6).substr(0, std::string(c.row6).size()), c.row6) << c.keys << "\n" << r.out;
    EXPECT_EQ(r.row(7).substr(0, std::string(c.answer).size()), c.answer) << c.keys;
  }
}
