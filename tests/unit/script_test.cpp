// Key-script waits: a number of seconds from 0 to a day is taken; NaN, infinities, negative
// and longer waits are refused with a message, since the runner counts them in microseconds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/script.h"

namespace {
TEST(Script, WaitsAreFiniteAndBounded) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"<wait 0.5>", true}, {"<wait 0>", true},       {"<wait 86400>", true},
      {"<wait nan>", false}, {"<wait inf>", false},   {"<wait -inf>", false},
      {"<wait 1e300>", false}, {"<wait 86401>", false}, {"<wait -1>", false},
  };
  for (const auto& c : cases) {
    std::vector<ScriptItem> items;
    std::string error;
    EXPECT_EQ(script_parse(c.text, &items, &error), c.ok) << c.text;
    if (c.ok) {
      ASSERT_EQ(items.size(), 1u) << c.text;
      EXPECT_EQ(items[0].kind, SCRIPT_WAIT) << c.text;
    } else {
      EXPECT_NE(error.find("bad wait"), std::string::npos) << c.text << ": " << error;
    }
  }
}
}  // namespace
