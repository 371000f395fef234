// lines.cpp - reading and writing edit lines, and the pool of special display lines.
//
// Offsets into the edit buffer are computed in 16 bits, as the buffer is one segment; the
// virtual PC's bounds check stops anything that would leave it.  Errors are told to the user
// through the message printer and cost one key press; the operation then goes on.
#include "link/lines.h"

#include <cstdio>
#include <cstring>

#include "link/link.h"
#include "link/screen.h"

char* edit_line_memory(uint16_t line) {
  auto offset = static_cast<uint16_t>((line - 1) * static_cast<uint16_t>(line_length));
  return reinterpret_cast<char*>(
      pc_far_mem(far_add(edit_buffer, offset), static_cast<size_t>(line_length)));
}

void read_edit_line(char* buffer, uint16_t line) {
  const char* text = edit_line_memory(line);
  int i = 0;
  for (; i < line_length && text[i]; i++) buffer[i] = text[i];
  for (; i < line_length; i++) buffer[i] = 0;
  buffer[line_length] = 0;
}

int write_edit_line(const char* text, uint16_t line, int column) {
  int n = static_cast<int>(strlen(text));
  if (line == 0 || line > static_cast<uint16_t>(edit_lines + special_line_slots)) {
    write_textf("\nLine number error! (%u)", static_cast<unsigned>(line));
    return press_any_key();
  }
  if (column < 0 || column >= line_length) return 0;
  if (n > line_length - column) n = line_length - column;
  memcpy(edit_line_memory(line) + column, text, static_cast<size_t>(n));
  return n;
}

uint16_t special_line_of(uint16_t line) {
  return pc_peek16(far_linear(far_add(special_line_map, static_cast<uint32_t>(line) * 2)));
}

void set_special_line_of(uint16_t line, uint16_t slot_line) {
  pc_poke16(far_linear(far_add(special_line_map, static_cast<uint32_t>(line) * 2)), slot_line);
}

int attach_special_line(uint16_t line) {
  for (int k = 0; k < special_lines_max; k++) {
    auto slot_line = static_cast<uint16_t>(edit_lines + k + 1);
    if (edit_line_memory(slot_line)[0] != 0) continue;
    set_special_line_of(line, slot_line);
    char blank_line[256];
    memcpy(blank_line, blanks, static_cast<size_t>(line_length));
    blank_line[line_length] = 0;
    write_edit_line(blank_line, slot_line, 0);
    return 1;
  }
  dos_write("\a", 1);
  write_text("\nNot space anymore for special display lines!");
  write_textf("\nMax=%d (Use REDIM, please!)", special_lines_max);
  press_any_key();
  return -1;
}

void init_special_lines() {
  for (int line = 1; line <= edit_lines; line++) set_special_line_of(static_cast<uint16_t>(line), 0);
  special_lines_max = 0;
  while (special_lines_max < special_line_slots && special_lines_max < edit_lines) {
    edit_line_memory(static_cast<uint16_t>(edit_lines + special_lines_max + 1))[0] = 0;
    special_lines_max++;
  }
}

void release_special_line(uint16_t line) {
  uint16_t slot_line = special_line_of(line);
  if (slot_line == 0) return;
  char buffer[257];
  read_edit_line(buffer, slot_line);
  for (int i = 0; i < line_length && buffer[i]; i++)
    if (buffer[i] != ' ') return;
  edit_line_memory(slot_line)[0] = 0;
  set_special_line_of(line, 0);
}
