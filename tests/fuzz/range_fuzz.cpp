// range_fuzz.cpp - the range text of the viewer's L and C commands ("a", "a,b", "a,b*"), with
// the file's last line taken from the first four bytes.  Invariants: the first line is 1 or
// more, the last line never passes the open end and is the file's last line or at least the
// number before the comma, the numbered flag is 0 or 1 and set exactly when an asterisk follows the comma.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "show/load.h"
#include "show/text.h"
#include "tests/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int32_t last = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24);
  if (last < 0) last = -(last + 1);
  if (last > OPEN_END_LINE) last = OPEN_END_LINE;
  std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
  text = text.substr(0, text.find('\0'));
  last_line = last;
  LineRange range;
  read_line_range(text.c_str(), &range);
  FUZZ_CHECK(range.first >= 1);
  FUZZ_CHECK(range.last <= OPEN_END_LINE);
  // An end below the first number gives the file's last line; "0,0" an empty range.
  FUZZ_CHECK(range.last == last ||
             range.last >= std::min(read_line_number(text.c_str()), OPEN_END_LINE));
  const char* comma = strchr(text.c_str(), ',');
  FUZZ_CHECK(range.numbered == (comma && strchr(comma + 1, '*') ? 1 : 0));
  long long n = strtoll(text.c_str(), nullptr, 10);
  int32_t expected = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
  FUZZ_CHECK(read_line_number(text.c_str()) == expected);
  last_line = OPEN_END_LINE;
  return 0;
}
