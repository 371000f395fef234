// tutorial.cpp - tutorial recording and playback (to come: this is a placeholder that plays
// nothing and records nothing).
#include "link/tutorial.h"

#include "link/link.h"

void tutorial_open() {}
void tutorial_close() {}
void tutorial_record_key(int) {}
int tutorial_next_key() {
  tutorial_mode = 0;
  return 0;
}
void refresh_header() {}
void key_name(int, char* out) { out[0] = 0; }
