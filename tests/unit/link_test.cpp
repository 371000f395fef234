// Unit tests of the link layer's word splitting and address texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/link.h"

namespace {
// Splits a local copy, since split_words takes a writable buffer, and turns the words into strings
// before that buffer goes out of scope. max_words may not exceed 24, the size of list; text past
// 299 characters is cut.
std::vector<std::string> split(const std::string& text, int max_words = 24) {
  char buffer[300];
  snprintf(buffer, sizeof buffer, "%s", text.c_str());
  char* list[24];
  int n = split_words(buffer, list, static_cast<int16_t>(max_words));
  return std::vector<std::string>(list, list + n);
}
}  // namespace

// Spaces and commas in any mix count as one separator, while a tab or slash stays inside its word.
TEST(SplitWords, Table) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"SHOW", {"SHOW"}},
      {"SHOW  A,B , C", {"SHOW", "A", "B", "C"}},
      {"  ,, lead", {"lead"}},
      {"A\tB C", {"A\tB", "C"}},
      {"SHOW A/B", {"SHOW", "A/B"}},
      {"", {}},
      {" , ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.text), c.words) << "text: " << c.text;
}

TEST(SplitWords, StopsAtMaximum) {
  std::string text;
  // The 30 words take 111 characters, so the buffer holds them all and only the maximum can stop
  // the split.
  for (int i = 1; i <= 30; i++) text += "w" + std::to_string(i) + " ";
  auto w = split(text);
  ASSERT_EQ(w.size(), 24u);
  EXPECT_EQ(w[23], "w24");
}

TEST(AddressText, Forms) {
  struct Case {
    const char* text;
    // "-1" is accepted and wraps to the same address as "4294967295".
    bool ok;
    uint32_t address;
  } cases[] = {
      {"8388608", true, 0x800000}, {"  8388608", true, 0x800000}, {"+8388608", true, 0x800000},
      {"\t 42", true, 42},         {"-1", true, 0xFFFFFFFFu},    {"4294967295", true, 0xFFFFFFFFu},
      {"abc", false, 0},           {"12x", false, 0},            {"", false, 0},
      {"-", false, 0},
  };
  for (const auto& c : cases) {
    far_ptr a = 0;
    EXPECT_EQ(parse_address_text(c.text, &a), c.ok) << c.text;
    // What a refused text leaves in the address is not checked.
    if (c.ok) {
      EXPECT_EQ(a, c.address) << c.text;
    }
  }
}
