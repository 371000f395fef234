// End-to-end tests of the viewer at its edges: a saved edit-field header whose record count
// the page's line numbers cannot carry, and line down on a page whose first line is too long.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/run.h"

namespace {
constexpr int FIRST_PAGE_ROW = 3;  // the default cursor row 1: page below the command line

RunResult show(const std::string& dir, const std::vector<std::string>& words,
               const std::string& keys) {
  std::vector<std::string> args = {"--data", dir + "/", "--keys", keys, "--dump", "screen"};
  args.push_back("SHOW");
  args.insert(args.end(), words.begin(), words.end());
  return run_mirda(args, dir);
}

int count_of(const RunResult& r, const std::string& text) {
  int n = 0;
  for (size_t at = r.out.find(text); at != std::string::npos; at = r.out.find(text, at + 1)) n++;
  return n;
}
}  // namespace

TEST(ReviewViewer, SavedFieldRecordCountsBeyondTheLineNumbers) {
  struct Case {
    std::string count;
    bool saved;  // shown as records; otherwise as a plain text file
  } cases[] = {
      {"3", true},
      {"2000000000", true},
      {"2000000001", false},
      {"2147483647", false},
  };
  for (const auto& c : cases) {
    std::string dir = test_dir();
    const size_t width = 24;
    auto record = [&](std::string text) {
      text.resize(width, ' ');
      return text;
    };
    std::string header = "MIRDA27ED 24 " + c.count;
    write_file(dir + "/big.EDT", record(header) + record("*first") + record("*second"));
    for (const char* keys : {"<Enter>", "EN<Enter>"}) {
      RunResult r = show(dir, {"big"}, keys);
      std::string first = r.row(FIRST_PAGE_ROW);
      if (c.saved && std::string(keys) == "<Enter>") {
        EXPECT_EQ(first, "     1 *first") << c.count << "\n" << r.out;
      } else if (!c.saved) {
        EXPECT_EQ(first.substr(0, 7 + header.size()), "     1 " + header)
            << c.count << " keys " << keys << "\n" << r.out;
      } else {
        std::string number = std::string(c.count.size() < 6 ? 6 - c.count.size() : 0, ' ') + c.count;
        EXPECT_NE(r.out.find("\n" + number + " "), std::string::npos)
            << "the last page ends at the record count: " << c.count << "\n" << r.out;
      }
      EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << c.count << "\n" << r.out;
    }
  }
}

TEST(ReviewViewer, LineDownOnAPageWhoseFirstLineIsTooLong) {
  std::string dir = test_dir();
  write_file(dir + "/long.txt", std::string(3999, 'x') + "\nnext\n");
  // The page stays empty after the message; line down reads the line again, is told the same
  // and ends the viewing, so no later key reaches the viewer.
  RunResult r = show(dir, {"long.txt"}, "x<Down>x");
  EXPECT_EQ(count_of(r, "Too long line (more than 3999 characters)!"), 2) << r.out;
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
}
