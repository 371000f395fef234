// options.h - mirda's command line: one table of options for every mode (the host editor in a
// terminal, the headless runner, the picture window), read in one pass, and the usage text
// made from the same table.
#pragma once
#include <string>
#include <utility>
#include <vector>

// The modes of a run, as bits of an option's `modes`.
enum HostMode { MODE_TERMINAL = 1, MODE_HEADLESS = 2, MODE_PICTURE = 4 };

// What the command line asked for.
struct HostOptions {
  int mode = MODE_TERMINAL;  // --headless; else --picture; else the terminal
  bool terminal_command = false;  // a terminal command line run headless (no terminal)
  bool help = false;
  bool version = false;            // --version
  int rows = 25;
  std::vector<std::pair<std::string, std::string>> sets;  // --set NAME=VALUE, in order
  std::string field_file, data, dot, scratch, system, default_file, tutorial, time_text;
  bool field_text = false;         // the field file is a plain text (mirda FILE), one line a
                                   // field line without the control column
  std::string record, play;
  bool host = false;               // --host: the headless runner runs the host editor itself
  bool tour = false;               // --tour: the host editor plays the guided tour
  bool raw_input = false;          // --raw-input: standard input viewed as it came
  std::string png;                 // --png: the screen at the end as a PNG picture
  std::string charset;             // --charset, else MIRDA_CHARSET; empty: code page 437
  std::string charset_source;      // which of the two named it, for a message
  std::vector<std::string> params;
  bool identity_shades = false;
  std::string script;              // the --keys texts, joined
  std::vector<std::string> dumps;  // --dump, in order
  std::string program;             // --program: a program that is not a module
  std::string picture;             // --picture FILE or WxH
  bool no_mouse = false;
  std::string runner_only;         // a terminal run: the first option only the runner takes
  std::vector<std::string> words;  // the command (or, with --program or a picture window,
                                   // the program's arguments)
};

// Reads mirda's arguments into `options`: 1, or -1 with the reason in `error`.  An option
// that the run's mode has no use for is refused; so are unknown ones.
int options_parse(int argc, char** argv, HostOptions* options, std::string* error);
// A terminal command line of one word that names a file opens that file: the word becomes
// the field file, a saved edit field by its header, else a plain text (field_text).  A word
// without a "/" that names a program of the system stays a command, and so does a name that
// is no regular file.
void options_find_field_file(HostOptions* options);
// Turns a terminal command line into a headless run that prints the screen (for mirda
// without a terminal), as the character set named shows it when one was.
void options_to_headless(HostOptions* options);
// The usage text: the forms of the command line, the modes, each option of the table with its
// value and what it does, the commands and a few examples.
std::string options_usage();
// The version line: "mirda VERSION".
std::string options_version();
