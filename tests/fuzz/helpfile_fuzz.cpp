// helpfile_fuzz.cpp - the help program's topic reader.  The first line of the input is the
// topic asked for, the rest the help file.  Invariants: the topic's lines hold no tab and no
// carriage return, the last is not empty, a missing topic gives no lines, and a topic is found
// exactly when a heading line names it (checked by a model).
#include <algorithm>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

#include "siblings/helptopic.h"
#include "tests/fuzz/fuzz.h"

namespace {
// True when a line of `file` is "[topic]" (trailing blanks and carriage returns aside).
bool has_heading(const std::string& file, const std::string& topic) {
  if (topic.empty()) return false;
  std::istringstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.size() == topic.size() + 2 && line.front() == '[' && line.back() == ']' &&
        strncasecmp(line.c_str() + 1, topic.c_str(), topic.size()) == 0)
      return true;
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t feed = input.find('\n');
  std::string topic = input.substr(0, feed);
  std::string file = feed == std::string::npos ? "" : input.substr(feed + 1);
  std::istringstream in(file);
  std::vector<std::string> lines;
  int found = helptopic_read(in, topic, &lines);
  FUZZ_CHECK(found == 0 || found == 1);
  FUZZ_CHECK(found == (has_heading(file, topic) ? 1 : 0));
  if (found == 0) FUZZ_CHECK(lines.empty());
  if (!lines.empty()) FUZZ_CHECK(!lines.back().empty());
  for (const std::string& line : lines)
    FUZZ_CHECK(line.find('\t') == std::string::npos && line.find('\r') == std::string::npos);
  return 0;
}
