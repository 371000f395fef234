// fieldfile_fuzz.cpp - the saved edit-field file, read by the host and by the viewer.
// Host invariants: an accepted file has a width of 2 to 255, every line and every special
// display line that width, owners among the lines and each once; it encodes again, and that
// encoding reads back to the same field.  Viewer invariants: a file taken as a saved field has
// sane numbers, no more owners than the file has records for, and each record read is the
// file's bytes at its place (bytes past the end read as 255).  Text invariants (the same bytes
// read as a plain text into a field whose width the first byte picks): an accepted text gives
// lines of that width with the control column "*" and no tab, line end or zero byte, no more
// of them than the segment holds; written as text and read again it gives the same field; a
// refusal names the line.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "host/fieldfile.h"
#include "show/index.h"
#include "show/text.h"
#include "tests/fuzz/fuzz.h"

namespace {
constexpr int32_t RECORDS_READ = 64;  // records the viewer's check reads at most

void host_reader(const std::string& bytes) {
  FieldData field;
  std::string error;
  if (fieldfile_decode(bytes, &field, &error) < 0) {
    FUZZ_CHECK(!error.empty());
    return;
  }
  FUZZ_CHECK(field.width >= FIELDFILE_MIN_WIDTH && field.width <= FIELDFILE_MAX_WIDTH);
  auto w = static_cast<size_t>(field.width);
  std::set<uint16_t> owners;
  for (const std::string& line : field.lines) FUZZ_CHECK(line.size() == w);
  for (const auto& [owner, slot] : field.specials) {
    FUZZ_CHECK(owner >= 1 && owner <= field.lines.size());
    FUZZ_CHECK(owners.insert(owner).second);
    FUZZ_CHECK(slot.size() == w);
  }
  std::string again;
  if (fieldfile_encode(field, &again, &error) < 0) return;
  FieldData back;
  FUZZ_CHECK(fieldfile_decode(again, &back, &error) == 1);
  FUZZ_CHECK(back.width == field.width && back.lines == field.lines);
  FUZZ_CHECK(back.specials.size() == field.specials.size());
}

void viewer_reader(const uint8_t* data, size_t size) {
  std::string path = fuzz_write_file("field.edt", data, size);
  snprintf(text_name, TEXT_NAME_SIZE, "%s", path.c_str());
  record_width = record_count = special_record_count = 0;
  int kind = open_text_file();
  file_kind = static_cast<int16_t>(kind);
  if (kind != SAVED_FIELD) {
    text_stream_close();
    return;
  }
  FUZZ_CHECK(record_width >= 2 && record_width < LINE_BUFFER_SIZE);
  FUZZ_CHECK(record_count >= 0 && record_count <= OPEN_END_LINE);
  FUZZ_CHECK(special_owner_count >= 0 && special_owner_count <= special_record_count);
  auto w = static_cast<size_t>(record_width);
  FUZZ_CHECK(static_cast<size_t>(special_owner_count) <= size / w + 1);
  last_line = record_count;
  int32_t end = std::min(record_count, RECORDS_READ);
  for (int32_t line = 1; line <= end; line++) {
    FUZZ_CHECK(seek_text_line(line) == 1);
    FUZZ_CHECK(read_text_line(line_buffer) == 1);
    for (size_t i = 0; i < w; i++) {
      size_t at = static_cast<size_t>(line) * w + i;
      uint8_t want = at < size ? data[at] : 255;
      FUZZ_CHECK(static_cast<uint8_t>(line_buffer[i]) == want);
    }
    FUZZ_CHECK(line_buffer[w] == 0);
  }
  text_stream_close();
  file_kind = -1;
  last_line = OPEN_END_LINE;
}

void text_reader(const std::string& bytes) {
  int width = bytes.empty() ? 81 : 2 + static_cast<uint8_t>(bytes[0]) % 254;
  FieldData field;
  std::string error;
  if (fieldfile_decode_text(bytes, width, "t.txt", &field, &error) < 0) {
    FUZZ_CHECK(error.rfind("t.txt: line ", 0) == 0);
    return;
  }
  FUZZ_CHECK(field.width == width && field.specials.empty());
  FUZZ_CHECK(field.lines.size() <= FIELDFILE_SEGMENT_BYTES / static_cast<size_t>(width));
  for (const std::string& line : field.lines) {
    FUZZ_CHECK(line.size() == static_cast<size_t>(width) && line[0] == '*');
    FUZZ_CHECK(line.find_first_of(std::string("\t\r\n\0", 4)) == std::string::npos);
  }
  int lost = -1;
  std::string text = fieldfile_encode_text(field, &lost);
  FUZZ_CHECK(lost == 0);
  FieldData back;
  FUZZ_CHECK(fieldfile_decode_text(text, width, "t.txt", &back, &error) == 1);
  // Blank lines at the end are not written: what is read back is the field up to its last text.
  size_t last = field.lines.size();
  while (last > 0 && field.lines[last - 1].find_first_not_of(' ', 1) == std::string::npos) last--;
  FUZZ_CHECK(back.lines.size() == last);
  for (size_t k = 0; k < last && k < back.lines.size(); k++) FUZZ_CHECK(back.lines[k] == field.lines[k]);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_pc();
  fuzz_answer_key(13, 28);
  host_reader(std::string(reinterpret_cast<const char*>(data), size));
  text_reader(std::string(reinterpret_cast<const char*>(data), size));
  viewer_reader(data, size);
  return 0;
}
