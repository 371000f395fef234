// End-to-end tests of the link layer through the headless runner and the test module.
#include <gtest/gtest.h>

#include "tests/e2e/run.h"

TEST(LinkEndToEnd, AttachDetachKeepsEveryValue) {
  RunResult r = run_mirda({"--dump", "vars", "TESTMOD"});
  EXPECT_EQ(r.status, 0) << r.err;
  // This run names no program, so its values are the reference: one that TESTMOD altered between
  // attaching and detaching would differ here.
  RunResult before = run_mirda({"--dump", "vars"});
  EXPECT_EQ(r.section("vars"), before.section("vars"));
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
}

TEST(LinkEndToEnd, PrintsAndWritesBack) {
  RunResult r = run_mirda({"--dump", "all", "TESTMOD", "cursor", "5", "1", "print", "hello_world",
                           "set", "cursor_row", "3", "write", "7", "1", "abc"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The underscore in hello_world comes out as a space.
  EXPECT_EQ(r.row(5), "hello world") << r.out;
  EXPECT_EQ(r.var("cursor_row"), "3");
  auto field = r.section("field");
  ASSERT_GE(field.size(), 7u);
  EXPECT_EQ(field[6], "7:*abc");
}
