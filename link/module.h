// module.h - a module's start and end on the host's link table: attach (the table copied in,
// the command words taken from the current edit line) and detach (the values written back).
#pragma once
#include <cstdint>

#include "link/link.h"

// ---- Command data ----
extern char command_line[256];   // the current edit line and a terminating zero
extern char* words[MAX_WORDS];   // the words of the command, pointers into command_line
extern int16_t word_count;       // words in use, 0 to 24

// Converts the address text, copies the table, fills `blanks`, reads and splits the command
// line.  A text that is no address of a table inside the image ends the module (status 2).
void module_attach(const char* address_text);
// Converts the address text again and writes the 21 written-back entries.
void module_detach(const char* address_text);
