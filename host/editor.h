// editor.h - the interactive host editor: `mirda` for a person at a terminal.
//
// Once the start-up (launch.cpp) has built the host's state in a virtual PC with the real
// clock and opened the terminal, it shows its edit window,
// header line and message line through the link layer, takes its keys through the link
// layer's key reader (so tutorials run across it and its modules), and runs the cursor line
// as a command: the program named by the line's first word, lower-cased, in the system
// directory, started with the link table's address and waited for.
#pragma once
#include <string>

// Keys of the host editor (key codes of the link layer), named on its message line.
constexpr int EDITOR_HELP_KEY = 144;   // F1: the host's help topic
constexpr int EDITOR_RUN_KEY = 1;      // F2 (Ctrl-A)
constexpr int EDITOR_SAVE_KEY = 180;   // F3
constexpr int EDITOR_QUIT_KEY = 183;   // F4
constexpr int EDITOR_SAVE_ALIAS = 19;  // Ctrl-S
constexpr int EDITOR_QUIT_ALIAS = 17;  // Ctrl-Q

// The host editor on the open terminal, attached to the host's table at `address_text`:
// opens with `field_file` as its file (none when empty), runs the command on the cursor line
// first when `run_command`, and ends when the person quits.  `rows` are the screen's rows;
// `notice`, when not empty, is the first message.  Between edits, while the field has
// unsaved changes, it hands them to host/recovery for an end by signal.
void editor_run(const std::string& address_text, const std::string& field_file, bool run_command,
                int rows, const std::string& notice = "");

// ---- The editing steps, for the host's loop and the tests (the link layer attached to the
// host's own table) ----

// Resets the editor's own state for the table at `address_text` (overtype mode, no changes,
// no file, no message).
void editor_reset(const char* address_text);
// Acts on one key code: 1 to go on, 0 when the editor is to end (quit confirmed).
int editor_key(int key);
// Draws the host's screen: header, window, message line, cursor.
void editor_draw();
// True when the edit field changed since it was opened or last saved.
bool editor_modified();
// The text on the message line (without the padding).
const char* editor_message();
