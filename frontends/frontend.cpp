// frontend.cpp - the insert and delete front-ends, one source built twice: COMMAND_WORD is
// "INSERT " for `insert` and "DELETE " for `delete`.
//
// The module rewrites its own command line L as the host's INSERT or DELETE command with the
// same parameters, starts KLIN.EXE from the system directory to perform it, and then puts L
// back exactly as it was, control column included.  L is the line attach found; the sibling
// may move the cursor or the window, the line restored stays the same.  The module never
// detaches, so the values the sibling wrote back stay as it left them.
//
// Known limits: a line that held a zero byte in its text comes back only up to that byte (the
// rest stays blank).  A system path too long for sibling_path is told to the user and the
// sibling is not started; the line is restored all the same.
#include "frontends/frontend.h"

#include <cstring>

#include "link/lines.h"
#include "link/link.h"
#include "link/module.h"
#include "link/screen.h"
#include "pc/pc.h"

#ifndef COMMAND_WORD
#error "build with COMMAND_WORD defined as \"INSERT \" or \"DELETE \""
#endif

const char command_word[] = COMMAND_WORD;
char saved_line[256];
char command_text[256];
char sibling_path[SIBLING_PATH_SIZE];
const char* address_text;

namespace {
// Appends `text` to command_text at `*length`, stopping at MAX_COMMAND_CHARS.
void append_command(const char* text, int* length) {
  while (*text && *length < MAX_COMMAND_CHARS) command_text[(*length)++] = *text++;
  command_text[*length] = 0;
}
}  // namespace

int build_command_text() {
  int length = 0;
  command_text[0] = 0;
  append_command(command_word, &length);
  for (int16_t i = 1; i < word_count; i++) {
    append_command(words[i], &length);
    append_command(" ", &length);
  }
  return length;
}

int start_sibling(const char* name) {
  size_t name_length = strlen(name);
  size_t path_length = pc_far_strnlen(system_path, sizeof sibling_path);
  if (path_length + name_length >= sizeof sibling_path) {
    write_textf("\nCannot start %s: the system path is longer than %d characters!", name,
                static_cast<int>(sizeof sibling_path - 1 - name_length));
    press_any_key();
    return -1;
  }
  far_text(system_path, sibling_path, path_length + 1);
  memcpy(sibling_path + path_length, name, name_length + 1);
  // The sibling's exit status means nothing here, and a sibling that cannot be started is not
  // reported: the line is put back either way.
  if (pc_run_program(sibling_path, address_text) < 0) return -1;
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  address_text = argv[1];
  module_attach(address_text);
  auto line = static_cast<uint16_t>(first_line + cursor_row - 1);
  read_edit_line(saved_line, line);
  build_command_text();
  write_edit_line(blanks, line, 1);
  write_edit_line(command_text, line, 1);
  start_sibling(SIBLING_NAME);
  write_edit_line(blanks, line, 1);
  write_edit_line(saved_line, line, 0);
  return 0;
}
