// End-to-end tests, through the headless runner and the test module, of the slower key
// against a tutorial delay set above its limit and of prompt editing over a row's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/run.h"

namespace {
std::vector<std::string> module_args(std::vector<std::string> options,
                                     const std::vector<std::string>& words) {
  options.push_back("TESTMOD");
  options.insert(options.end(), words.begin(), words.end());
  return options;
}
}  // namespace

TEST(ReviewTutorialEndToEnd, SlowerKeyBringsADelayAboveTwentyDownToIt) {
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
        module_args({"--tutorial", dir + "/s.tut", "--set", "tutorial_mode=2", "--set",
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

TEST(ReviewPromptEndToEnd, EditingOverTheRowEndShowsWhatIsStored) {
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
    RunResult r = run_mirda(module_args({"--set", "line_length=200", "--set", "edit_lines=100",
                                         "--dump", "screen", "--keys", c.keys},
                                        {"cursor", "5", "1", "prompt", std::string(75, '-'),
                                         "10", "-"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.row(5), std::string(75, '-') + "abcde") << c.keys;
    EXPECT_EQ(r.row(6).substr(0, std::string(c.row6).size()), c.row6) << c.keys << "\n" << r.out;
    EXPECT_EQ(r.row(7).substr(0, std::string(c.answer).size()), c.answer) << c.keys;
  }
}
