// klin_ops.cpp - the insert and delete program's work on the edit field.
//
// INSERT n puts n empty lines below the current line L; DELETE n removes the n lines below it.
// Lines move only among the lines 1 to field_lines (never into the rest of the edit buffer),
// each with the map word of its special display line, so a line keeps its shades wherever it
// goes.  An empty line is '*' in the control column and blanks.  Everything is checked before
// the first byte moves, so a refused command leaves the field exactly as it was.
//
// Known limits: the count is one decimal number of at least 1; a map word that names no slot
// is moved like any other but never used to free a slot.
#include "siblings/klin_ops.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "link/lines.h"
#include "link/link.h"
#include "link/module.h"
#include "link/screen.h"

namespace {
constexpr char EMPTY_CONTROL = '*';   // control column of an empty line
constexpr char FREE_SLOT_MARK = 0;    // column 0 of a slot that is back in the pool
constexpr uint8_t COMMAND_MARK = 254; // the command text starts after this byte, if any

// The last line that lines may move to: field_lines, never beyond the edit lines.
int last_field_line() { return field_lines < edit_lines ? field_lines : edit_lines; }

// True when `slot_line` names a special display line slot.
bool is_slot_line(uint16_t slot_line) {
  return slot_line > static_cast<uint16_t>(edit_lines) &&
         slot_line <= static_cast<uint16_t>(edit_lines + special_line_slots);
}

// Copies line `from` and its map word to line `to`.
void move_line(int from, int to) {
  memcpy(edit_line_memory(static_cast<uint16_t>(to)), edit_line_memory(static_cast<uint16_t>(from)),
         static_cast<size_t>(line_length));
  set_special_line_of(static_cast<uint16_t>(to), special_line_of(static_cast<uint16_t>(from)));
}

// Makes line `line` empty, without a special display line.
void clear_line(int line) {
  char* text = edit_line_memory(static_cast<uint16_t>(line));
  text[0] = EMPTY_CONTROL;
  memset(text + 1, ' ', static_cast<size_t>(line_length - 1));
  set_special_line_of(static_cast<uint16_t>(line), 0);
}

// Gives the special display line of `line`, if it has one, back to the pool.
void free_special_line(int line) {
  uint16_t slot_line = special_line_of(static_cast<uint16_t>(line));
  if (is_slot_line(slot_line)) edit_line_memory(slot_line)[0] = FREE_SLOT_MARK;
  set_special_line_of(static_cast<uint16_t>(line), 0);
}

// The command text of line `line` as it stands, trailing blanks left out, into `out` (256).
void command_text_of(int line, char* out) {
  char buffer[257];
  read_edit_line(buffer, static_cast<uint16_t>(line));
  const char* text = buffer + 1;
  if (const char* mark = static_cast<const char*>(memchr(buffer, COMMAND_MARK, static_cast<size_t>(line_length))))
    text = mark + 1;
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == ' ') length--;
  memcpy(out, text, length);
  out[length] = 0;
}

// Tells the user that the command on `line` cannot be performed, and waits for a key.
int refuse(int line) {
  char text[256];
  command_text_of(line, text);
  // Two pieces, so that a long command is not cut at the printer's 255 characters.
  write_text("\nCannot perform: ");
  write_text(text);
  press_any_key();
  return -1;
}

// Reads a count: decimal digits only, at least 1; larger than KLIN_MAX_COUNT counts as that.
// Returns the count, or -1 for a text that is none.
int32_t parse_count(const char* text) {
  if (!*text) return -1;
  int64_t value = 0;
  for (const char* p = text; *p; p++) {
    if (!isdigit(static_cast<unsigned char>(*p))) return -1;
    value = value * 10 + (*p - '0');
    if (value > KLIN_MAX_COUNT) value = KLIN_MAX_COUNT;
  }
  return value >= 1 ? static_cast<int32_t>(value) : -1;
}
}  // namespace

bool klin_line_is_empty(int line) {
  const char* text = edit_line_memory(static_cast<uint16_t>(line));
  if (text[0] != EMPTY_CONTROL || special_line_of(static_cast<uint16_t>(line)) != 0) return false;
  for (int i = 1; i < line_length && text[i]; i++)
    if (text[i] != ' ') return false;
  return true;
}

int klin_insert(int line, int32_t count) {
  int last = last_field_line();
  int below = last - line;
  if (below <= 0) return 1;
  int moved = count < below ? static_cast<int>(count) : below;
  // The lines last - moved + 1 to last would be pushed out: they must all be empty.
  for (int l = last; l > last - moved; l--)
    if (!klin_line_is_empty(l)) {
      write_textf("\nCannot insert: line %d would be pushed past line %d, the end of the field!",
                  l, last);
      press_any_key();
      return -1;
    }
  for (int to = last; to > line + moved; to--) move_line(to - moved, to);
  for (int l = line + 1; l <= line + moved; l++) clear_line(l);
  return 1;
}

int klin_delete(int line, int32_t count) {
  int last = last_field_line();
  int below = last - line;
  if (below <= 0) return 0;
  int removed = count < below ? static_cast<int>(count) : below;
  for (int l = line + 1; l <= line + removed; l++) free_special_line(l);
  for (int to = line + 1; to <= last - removed; to++) move_line(to + removed, to);
  for (int l = last - removed + 1; l <= last; l++) clear_line(l);
  return removed;
}

int klin_perform() {
  int line = first_line + cursor_row - 1;
  if (line < 1 || line > edit_lines) {
    write_textf("\nLine number error! (%u)", static_cast<unsigned>(static_cast<uint16_t>(line)));
    press_any_key();
    return -1;
  }
  if (word_count < 1 || word_count > 2) return refuse(line);
  bool insert = strcasecmp(words[0], "INSERT") == 0;
  if (!insert && strcasecmp(words[0], "DELETE") != 0) return refuse(line);
  int32_t count = 1;
  if (word_count == 2 && (count = parse_count(words[1])) < 0) return refuse(line);
  if (line > last_field_line()) return refuse(line);
  if (insert) return klin_insert(line, count);
  klin_delete(line, count);
  return 1;
}
