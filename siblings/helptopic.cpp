// helptopic.cpp - one topic of a help file, read from a stream (the help program's reader,
// kept apart so that it can be tested on any bytes).  Known limit: the whole topic is held in
// memory.
#include "siblings/helptopic.h"

#include <cstring>
#include <strings.h>

namespace {
constexpr int TAB_STOP = 8;

std::string expand(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      out.append(TAB_STOP - out.size() % TAB_STOP, ' ');
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

// The name inside a heading line "[NAME]", or "" when the line is no heading.
std::string heading_of(const std::string& line) {
  std::string s = line;
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  if (s.size() < 3 || s.front() != '[' || s.back() != ']') return "";
  return s.substr(1, s.size() - 2);
}

bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}
}  // namespace

int helptopic_read(std::istream& in, const std::string& topic, std::vector<std::string>* lines) {
  std::string line;
  bool inside = false, found = false;
  while (std::getline(in, line)) {
    std::string name = heading_of(line);
    if (!name.empty()) {
      inside = same_name(name, topic);
      found = found || inside;
      continue;
    }
    if (inside) lines->push_back(expand(line));
  }
  if (in.bad()) return -1;
  while (!lines->empty() && lines->back().empty()) lines->pop_back();
  return found ? 1 : 0;
}

