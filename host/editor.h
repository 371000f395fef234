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

struct FileStamp;

// Keys of the host editor (key codes of the link layer), named on its message line.
constexpr int EDITOR_HELP_KEY = 144;   // F1: the host's help topic
constexpr int EDITOR_RUN_KEY = 1;      // F2 (Ctrl-A)
constexpr int EDITOR_SAVE_KEY = 180;   // F3
constexpr int EDITOR_QUIT_KEY = 183;   // F4
constexpr int EDITOR_SAVE_ALIAS = 19;  // Ctrl-S
constexpr int EDITOR_QUIT_ALIAS = 17;  // Ctrl-Q
// The run key as a tutorial file holds it: the byte 1 of the run key begins a tutorial
// command there, and no key of the keyboard gives 27 (the escape character arrives as Esc,
// 128), so the host records its run key as 27 and takes a played 27 for it.
constexpr int EDITOR_RECORDED_RUN_KEY = 27;

// The host editor on the open terminal, attached to the host's table at `address_text`:
// opens with `field_file` as its file (none when empty; F3 saves it back as a plain text when
// `field_text`, else as a saved edit field), runs the command on the cursor line first when
// `run_command`, and ends when the person quits.  `rows` are the screen's rows;
// 0 runs it without the terminal, for the headless runner.  `notice`, when not empty, is the
// first message.  Between edits, while the field has unsaved changes, it hands them to
// host/recovery for an end by signal.
void editor_run(const std::string& address_text, const std::string& field_file, bool field_text,
                bool run_command, int rows, const std::string& notice = "");

// Set before editor_run: `field_stamp`, the field file's stamp as the start-up read it (what
// F3 compares the file with before it writes over it), and `directory`, where a name F3 asks
// for goes ("": the data directory).
void editor_prepare(const FileStamp& field_stamp, const std::string& directory);

// ---- The editing steps, for the host's loop and the tests (the link layer attached to the
// host's own table) ----

// Resets the editor's own state for the table at `address_text` (overtype mode, no changes,
// no file, no message).
void editor_reset(const char* address_text);
// The next key for the host through the link layer's key reader: while recording, the run
// key goes into the tutorial file as EDITOR_RECORDED_RUN_KEY; in playback that code comes
// back as the run key.
int editor_read_key();
// Acts on one key code: 1 to go on, 0 when the editor is to end (quit confirmed).
int editor_key(int key);
// Draws the host's screen: header, window, message line, cursor.
void editor_draw();
// True when the edit field changed since it was opened or last saved.
bool editor_modified();
// The text on the message line (without the padding).
const char* editor_message();
