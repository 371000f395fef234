// module.cpp - a module's start and end on the host's link table.
//
// Attach copies the table (link.cpp), then takes the command from the current edit line
// (lines.cpp): its text from column 1, or from after a mark 254 where the host put one, split
// at blanks and commas into at most MAX_WORDS words and cut at a word "/".  Kept apart from
// the table itself so that the edit lines, which need the table, are needed by nothing below.
#include "link/module.h"

#include <cstring>

#include "link/lines.h"

char command_line[256];
char* words[MAX_WORDS];
int16_t word_count;

void module_attach(const char* address_text) {
  link_read_table(address_text);
  memset(blanks, ' ', 255);
  blanks[255] = 0;
  read_edit_line(command_line, static_cast<uint16_t>(first_line + cursor_row - 1));
  char* text = command_line + 1;
  if (char* mark = static_cast<char*>(memchr(command_line, 254, sizeof command_line)))
    text = mark + 1;
  word_count = split_words(text, words, MAX_WORDS);
  for (int16_t i = 0; i < word_count; i++)
    if (strcmp(words[i], "/") == 0) {
      word_count = i;
      break;
    }
}

void module_detach(const char* address_text) { link_write_back(address_text); }
