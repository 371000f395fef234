// pipe.h - viewing standard input: `COMMAND | mirda SHOW` or `SHOW -`.  The input is copied
// into a file of the run's private directory first, and the command views that file; the
// keys still come from the terminal.
#pragma once
#include <string>
#include <vector>

// Where the command `words` names standard input: the index of its "-" word (a SHOW command
// whose second word is "-"), or, when `bare_too` and the command is SHOW without a name, the
// index after its last word; 0 when the command does not read standard input.  -1 with the
// reason when it would read a standard input that is a terminal.
int pipe_input_word(const std::vector<std::string>& words, bool bare_too, std::string* error);
// Copies standard input to its end into a new file below the private directory `dir` (in its
// scratch directory), SGR sequences, OSC 8 links and overstrikes taken out unless `raw`, telling on standard error how much was read while a large input comes in
// (when standard error is a terminal).  1 with the file's path in `path`, or -1 with the
// reason; an interrupt (SIGINT, SIGTERM, SIGHUP) stops the copy and is such a reason.
int pipe_copy_input(const std::string& dir, bool raw, std::string* path, std::string* error);
