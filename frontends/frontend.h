// frontend.h - the insert and delete front-ends: the command line rewritten for KLIN.EXE.
#pragma once
#include <climits>

// Room for the sibling's path: system_path and the file name.  A longer system path is
// refused with a message rather than cut.
constexpr int SIBLING_PATH_SIZE = PATH_MAX;
// The longest command handed to the sibling, without its terminating zero.
constexpr int MAX_COMMAND_CHARS = 255;
// The file name of the program that performs INSERT and DELETE.
constexpr const char* SIBLING_NAME = "KLIN.EXE";

// The command word and one blank: "INSERT " or "DELETE ", fixed when the program is built.
extern const char command_word[];
// The current edit line as it was at the start, control column included.
extern char saved_line[256];
// The command built for the sibling: the command word, then each parameter and one blank.
extern char command_text[256];
// system_path followed by the sibling's file name.
extern char sibling_path[SIBLING_PATH_SIZE];
// Argument 1 of the module, handed on to the sibling unchanged.
extern const char* address_text;

// Builds command_text from command_word and words[1] to words[word_count - 1]; cut after
// MAX_COMMAND_CHARS characters.  Returns its length.
int build_command_text();
// Starts system_path + `name` with argument 1 = address_text and waits for it.  Returns 1
// when it ran, -1 when the path does not fit into sibling_path (the user has been told, and
// has pressed a key) or the program could not be started (not reported).
int start_sibling(const char* name);
