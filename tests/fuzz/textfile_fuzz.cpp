// textfile_fuzz.cpp - the viewer reading a plain text file: its lines in order, again through
// the line offset index, and a distant line reached by a scan from the start.  A model splits
// the bytes at line feeds, drops carriage returns, ends a line at a zero byte and expands tabs
// to stops every 8 columns; every line read must be the model's, and a scan past the end must
// learn the model's number of lines.  Files with a line too long to show are read, unchecked.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "show/index.h"
#include "show/text.h"
#include "tests/fuzz/fuzz.h"

namespace {
constexpr int32_t LINES_READ = 400;

std::vector<std::string> model_lines(const std::string& bytes, bool* too_long) {
  std::vector<std::string> lines;
  *too_long = false;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t feed = bytes.find('\n', start);
    std::string raw = bytes.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
    std::string text;
    for (char c : raw)
      if (c != '\r') text += c;
    if (raw.size() >= static_cast<size_t>(MAX_LINE_CHARS) || text.size() >= static_cast<size_t>(MAX_LINE_CHARS))
      *too_long = true;
    if (feed == std::string::npos && text.empty()) break;  // only carriage returns at the end
    text = text.substr(0, text.find('\0'));
    std::string expanded;
    for (char c : text)
      if (c == '\t') expanded.append(8 - expanded.size() % 8, ' ');
      else expanded += c;
    lines.push_back(expanded);
    if (feed == std::string::npos) break;
    start = feed + 1;
  }
  return lines;
}

// True when the header's first word (words are split at blanks and commas only, in the first
// 127 bytes, as the viewer splits them, bytes past the end reading as 255) is "MIRDA27ED" and
// it has three words or more: what the viewer may take for a saved edit field.
bool looks_like_saved_field(const std::string& bytes) {
  // The viewer reads 127 bytes; those beyond the end of a short file read as 255.
  std::string head = bytes.substr(0, std::min<size_t>(bytes.size(), 127));
  head.resize(127, '\xff');
  head = head.substr(0, head.find('\0'));
  std::vector<std::string> words;
  std::string word;
  for (char c : head + " ") {
    if (c == ' ' || c == ',') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words.size() >= 3 && words[0] == "MIRDA27ED";
}

void fresh_view(const std::string& path) {
  index_delete();
  FUZZ_CHECK(index_create() == 1);
  index_store(1, 0);
  last_line = OPEN_END_LINE;
  next_line = 1;
  tested_lines = 0;
  snprintf(text_name, TEXT_NAME_SIZE, "%s", path.c_str());
  file_kind = static_cast<int16_t>(open_text_file());
}

// Reads line `line` after a seek; false at the end of the file (or a refused line).
bool read_line(int32_t line) {
  if (seek_text_line(line) < 0) return false;
  if (line > last_line) return false;
  int r = read_text_line(line_buffer);
  if (text_stream_at_end() && line_buffer[0] == 0) return false;
  return r >= 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_pc();
  fuzz_answer_key(13, 28);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (looks_like_saved_field(bytes)) return 0;  // the saved-field target's
  bool too_long;
  std::vector<std::string> model = model_lines(bytes, &too_long);
  std::string path = fuzz_write_file("view.txt", data, size);
  fresh_view(path);
  FUZZ_CHECK(file_kind == PLAIN_TEXT);
  // The lines in order, as the pages read them.
  int32_t count = static_cast<int32_t>(std::min<size_t>(model.size(), LINES_READ));
  int32_t limit = model.size() > static_cast<size_t>(LINES_READ) ? count : count + 1;
  int32_t read = 0;
  for (int32_t line = 1; line <= limit; line++) {
    if (!read_line(line)) {
      if (!too_long) FUZZ_CHECK(line > count || model[static_cast<size_t>(line - 1)].empty());
      break;
    }
    if (too_long) continue;
    FUZZ_CHECK(line <= count);
    FUZZ_CHECK(line_buffer == model[static_cast<size_t>(line - 1)]);
    read = line;
    next_line = line + 1;
    if (index_fetch(line + 1) < 0) index_store(line + 1, text_stream_position());
  }
  // Back to lines already passed: through the index.
  for (int32_t line = read; line >= 1 && !too_long; line -= 7) {
    FUZZ_CHECK(read_line(line));
    FUZZ_CHECK(line_buffer == model[static_cast<size_t>(line - 1)]);
  }
  text_stream_close();
  // A fresh view, and a scan to a line past the end.
  fresh_view(path);
  if (seek_text_line(OPEN_END_LINE - 1) == 1 && !too_long)
    FUZZ_CHECK(last_line == static_cast<int32_t>(model.size()));
  text_stream_close();
  index_delete();
  file_kind = -1;
  last_line = OPEN_END_LINE;
  return 0;
}
