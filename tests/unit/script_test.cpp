// Unit tests of the headless runner's key-script reader: the waits it takes and refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless/script.h"

// A wait is a finite number of seconds from 0 to a day; anything else is refused with a
// message that names the token, so no value reaches the conversion to microseconds.
TEST(ScriptWait, TakesFiniteSecondsUpToADay) {
  struct Case {
    const char* script;
    bool taken;
    double seconds;
  } cases[] = {
      {"<wait 0>", true, 0},          {"<wait 2.5>", true, 2.5},
      {"<wait 86400>", true, 86400},  {"<wait nan>", false, 0},
      {"<wait NaN>", false, 0},       {"<wait inf>", false, 0},
      {"<wait infinity>", false, 0},  {"<wait -inf>", false, 0},
      {"<wait 1e300>", false, 0},     {"<wait 86400.5>", false, 0},
      {"<wait -1>", false, 0},        {"<wait >", false, 0},
      {"<wait 5s>", false, 0},        {"<wait 0x1p40>", false, 0},
  };
  for (const auto& c : cases) {
    std::vector<ScriptItem> items;
    std::string error;
    bool taken = script_parse(c.script, &items, &error);
    EXPECT_EQ(taken, c.taken) << c.script << ": " << error;
    if (c.taken) {
      ASSERT_EQ(items.size(), 1u) << c.script;
      EXPECT_EQ(items[0].kind, SCRIPT_WAIT) << c.script;
      EXPECT_EQ(items[0].seconds, c.seconds) << c.script;
    } else {
      std::string token(c.script + 1, std::string(c.script).size() - 2);
      EXPECT_NE(error.find("bad wait <" + token + ">"), std::string::npos) << error;
      EXPECT_NE(error.find("0 to 86400"), std::string::npos) << error;
    }
  }
}
