// testmod.cpp - a small module for the end-to-end tests of the link layer.  Its command words
// are a list of operations:
//   print TEXT          write_text, "_" for a blank and "|" for a newline
//   write LINE COL TEXT write_edit_line ("_" for a blank)
//   special LINE        attach_special_line
//   set NAME VALUE      change a module copy (cursor_row, first_line, field_lines,
//                       cursor_column, alarm_count, current_shade, window_columns)
//   cursor ROW COL      set_cursor
//   key                 read_keyboard_key, then print "key=N"
//   readkey             read_key, then print "key=N"
//   prompt MSG LEN INIT prompt_line ("_" for a blank, "-" for an empty INIT), then print
//                       "prompt=R [ANSWER]" on the next row
//   header MSG          show_header_line ("-" for an empty message)
//   wait_ms MS KEYENDS  wait_ms with refresh_header as its tick, then print "wait=R"
//   clock               print "clock=N", the PC clock's microseconds into the hour
//   tutorial_open       tutorial_open (and tutorial_close before detach)
//   words               print the words it was started with, one per row
//   nodetach            end without detach
//   spin                run for ever without idling (a module busy in a long task)
//   sibling             start testmod itself as a sibling that spins (argument 2 "spin"),
//                       and wait for it
//   crash               end by SIGSEGV
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/keys.h"
#include "link/lines.h"
#include "link/link.h"
#include "link/module.h"
#include "link/reader.h"
#include "link/screen.h"
#include "link/tutorial.h"

namespace {
std::string unescape(const char* text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '_') c = ' ';
    if (c == '|') c = '\n';
  }
  return s;
}

int16_t* variable(const char* name) {
  static const struct { const char* name; int16_t* v; } vars[] = {
      {"cursor_row", &cursor_row}, {"first_line", &first_line}, {"field_lines", &field_lines},
      {"cursor_column", &cursor_column}, {"alarm_count", &alarm_count},
      {"current_shade", &current_shade}, {"window_columns", &window_columns},
  };
  for (const auto& v : vars)
    if (strcmp(v.name, name) == 0) return v.v;
  return nullptr;
}
}  // namespace

namespace {
[[noreturn]] void spin() {
  volatile unsigned long turns = 0;
  for (;;) turns = turns + 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  module_attach(argv[1]);
  if (argc > 2 && strcmp(argv[2], "spin") == 0) spin();
  char* list[MAX_WORDS];
  int count = word_count;
  for (int i = 0; i < count; i++) list[i] = words[i];
  bool detach = true, tutorial = false;
  for (int i = 1; i < count; i++) {
    const char* op = list[i];
    auto arg = [&](int k) -> const char* { return i + k < count ? list[i + k] : ""; };
    if (strcmp(op, "print") == 0) {
      write_text(unescape(arg(1)).c_str());
      i += 1;
    } else if (strcmp(op, "write") == 0) {
      write_edit_line(unescape(arg(3)).c_str(), static_cast<uint16_t>(atoi(arg(1))), atoi(arg(2)));
      i += 3;
    } else if (strcmp(op, "special") == 0) {
      write_textf("special=%d", attach_special_line(static_cast<uint16_t>(atoi(arg(1)))));
      i += 1;
    } else if (strcmp(op, "set") == 0) {
      if (int16_t* v = variable(arg(1))) *v = static_cast<int16_t>(atoi(arg(2)));
      i += 2;
    } else if (strcmp(op, "cursor") == 0) {
      set_cursor(atoi(arg(1)), atoi(arg(2)));
      i += 2;
    } else if (strcmp(op, "key") == 0) {
      write_textf("key=%d\n", read_keyboard_key(""));
    } else if (strcmp(op, "readkey") == 0) {
      write_textf("key=%d\n", read_key(""));
    } else if (strcmp(op, "prompt") == 0) {
      char answer[256] = "";
      std::string initial = strcmp(arg(3), "-") == 0 ? "" : unescape(arg(3));
      snprintf(answer, sizeof answer, "%s", initial.c_str());
      int result = prompt_line(unescape(arg(1)).c_str(), answer, atoi(arg(2)));
      write_textf("\nprompt=%d [%s]\n", result, answer);
      i += 3;
    } else if (strcmp(op, "header") == 0) {
      show_header_line(strcmp(arg(1), "-") == 0 ? "" : unescape(arg(1)).c_str());
      i += 1;
    } else if (strcmp(op, "wait_ms") == 0) {
      write_textf("wait=%d\n", wait_ms(atoi(arg(1)), refresh_header, atoi(arg(2))));
      i += 2;
    } else if (strcmp(op, "clock") == 0) {
      write_textf("clock=%lld\n", static_cast<long long>(pc_clock_us() % 3600000000LL));
    } else if (strcmp(op, "tutorial_open") == 0) {
      tutorial_open();
      tutorial = true;
    } else if (strcmp(op, "words") == 0) {
      for (int k = 0; k < count; k++) write_textf("[%s]\n", list[k]);
    } else if (strcmp(op, "spin") == 0) {
      spin();
    } else if (strcmp(op, "sibling") == 0) {
      char spin_word[] = "spin";
      char* child_argv[] = {argv[0], argv[1], spin_word, nullptr};
      pid_t child = pc_start_program(child_argv, 0);
      if (child > 0) pc_wait_program(child);
    } else if (strcmp(op, "nodetach") == 0) {
      detach = false;
    } else if (strcmp(op, "crash") == 0) {  // ends by SIGSEGV, whatever handler is set
      signal(SIGSEGV, SIG_DFL);
      raise(SIGSEGV);
    }
  }
  if (tutorial) tutorial_close();
  if (detach) module_detach(argv[1]);
  return 0;
}
