// commands.cpp - placeholder for the viewer's load, search, copy, edit and help commands.
#include "show/commands.h"

char search_text[51];
char copy_target[33];
char link_address_text[32];

int load_lines(char*) { return 1; }
int32_t search_lines(const char*, int32_t top) { return top; }
int copy_lines(const char*, const char*) { return 1; }
void edit_shown_line(int32_t) {}
void show_help() {}
