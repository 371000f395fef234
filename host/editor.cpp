// editor.cpp - the host editor for a person.
//
// Keeps the editor's own state: the link table's address text, overtype or insert mode,
// whether the field changed since it was opened or saved (a module's changes count: the
// field is compared with a copy taken before the run), the file it saves to, and the message
// for the message line.  The cursor, the window's first line and column and the field itself
// are the link layer's copies of the host's own values (the host is attached to its own
// table), written back before a module runs and read again after it.  F1 runs the help
// program on the host's own topic (host/help.cpp) the way a module is run.
// F3 keeps the stamp of its file (size, time, inode) as it was read or last saved; when the
// file changed since (another mirda, another program), it asks before writing over it.  A
// name F3 asks for goes into the data directory, or into the directory the start-up gives
// (the guided tour's field is saved where the person started mirda, not in the tour's own).
// In a terminal the editor follows the terminal's size while it has the screen: the screen
// takes the terminal's rows (24 to 50) and the window those rows less 2; while a module runs
// the screen keeps its rows, and the editor lays itself out again when the module ends.  A
// terminal below 80 x 24 shows a message and the editor's message line; then only the quit
// keys (F4, Ctrl-Q, Ctrl-C) act, since the person cannot see what the others would do; the
// command of mirda's command line waits until the terminal is large enough.
// A character byte typed at the keyboard (a code page's character, or a byte of a UTF-8
// sequence) is always text here, even where its code is also a special key's (128, 144, 176
// to 183, 186, 220): the key reader says which byte the keyboard gave (key_character), and the
// special keys give none.  Under UTF-8 a typed character goes into a line whole or not at all:
// one without room for all its bytes rings the bell and its bytes are dropped as they come.
// Known limits: a tutorial records key codes, so such a byte played
// back acts as the special key; lines do not split or join.
#include "host/editor.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "display/terminal/terminal.h"
#include "host/fieldfile.h"
#include "host/help.h"
#include "host/program.h"
#include "host/recovery.h"
#include "host/screen.h"
#include "host/state.h"
#include "link/keys.h"
#include "link/lines.h"
#include "link/link.h"
#include "link/module.h"
#include "link/reader.h"
#include "link/screen.h"
#include "link/tutorial.h"
#include "pc/charset.h"

namespace {
constexpr int TAB_WIDTH = 8;
constexpr const char* SAVE_PROMPT = "Save the edit field as (Esc cancels) ? ";
constexpr unsigned char COMMAND_MARK = 254;  // a command begins after it, when the line holds one
constexpr int SHADE_MESSAGE = '7', SHADE_WARNING = '5', SHADE_QUESTION = '1';
constexpr int OVERTYPE_START = 6, INSERT_START = 0, CURSOR_END = 7;  // cursor scan lines
// The name F3 offers for a field without a file: a plain text, as notes are kept (a name
// ending in .edt saves a saved edit field with its shades instead).
constexpr const char* DEFAULT_SAVE_NAME = "notes.txt";
constexpr const char* HINTS = " F1=Help  F2=Run line  F3=Save  F4=Quit  Ins=Insert/Overtype";
constexpr const char* TOO_SMALL_NOTE = "F4, Ctrl-Q or Ctrl-C quits.";
constexpr int KEY_CTRL_C = 3;
constexpr int UTF8_CONTINUATION_FIRST = 0x80, UTF8_CONTINUATION_LAST = 0xBF;
// The longest sleep of a key wait on the keyboard ring between two looks at the terminal's
// size and the header's clock; a key or a resize (the display nudges the ring) ends it at once.
constexpr int SIZE_CHECK_STEPS = PC_IDLE_STEPS_PER_SECOND / 2;

std::string address;
bool insert_mode = false;
bool changed = false;
int dropped_bytes = 0;     // bytes still to come of a typed UTF-8 character that did not fit
std::string save_path;   // where F3 saves; empty until a file was opened or saved
FileStamp save_stamp;    // the file at save_path as this editor read or last saved it
bool saved_once = false;  // save_stamp is of a save, not of the read
FileStamp opened_stamp;  // the opened field file as the start-up read it
std::string save_directory;  // where a name F3 asks for goes ("": the data directory)
bool save_text = false;  // F3 saves the field as a plain text, not as a saved edit field
std::string message;
int message_shade = SHADE_MESSAGE;
bool following = false;      // the editor runs in a terminal and follows its size
bool too_small = false;      // the terminal is below 80 x 24
unsigned seen_resizes = 0;   // the terminal's resize count last looked at

int current_line() { return first_line + cursor_row - 1; }
int current_column() { return first_column + cursor_column - 1; }

// An error text as a message-line sentence: its first letter in capitals.
std::string sentence(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(toupper(static_cast<unsigned char>(text[0])));
  return text;
}

void say(const std::string& text, int shade = SHADE_MESSAGE) {
  message = text;
  message_shade = shade;
}

// Puts the cursor on edit line `line` (kept inside the lines open to the user), scrolling
// the window when the line is outside it.
void go_to_line(int line) {
  int last = field_lines < edit_lines ? field_lines : edit_lines;
  if (last < 1) last = 1;
  if (line > last) line = last;
  if (line < 1) line = 1;
  if (line < first_line) first_line = static_cast<int16_t>(line);
  if (line > first_line + window_rows - 1) first_line = static_cast<int16_t>(line - window_rows + 1);
  if (first_line < 1) first_line = 1;
  cursor_row = static_cast<int16_t>(line - first_line + 1);
}

// Puts the cursor on text column `column` (1 to text_columns), shifting the window sideways
// when the column is outside it.
void go_to_column(int column) {
  if (column > text_columns) column = text_columns;
  if (column < 1) column = 1;
  if (column < first_column) first_column = static_cast<int16_t>(column);
  if (column > first_column + window_columns - 1)
    first_column = static_cast<int16_t>(column - window_columns + 1);
  if (first_column < 1) first_column = 1;
  cursor_column = static_cast<int16_t>(column - first_column + 1);
}

// The slot memory of the line's special display line when its shades go column by column
// (so they move with the text), else null.
char* shades_of(int line) {
  uint16_t slot = special_line_of(static_cast<uint16_t>(line));
  if (slot <= edit_lines || slot > edit_lines + special_line_slots) return nullptr;
  char* shades = edit_line_memory(slot);
  return shades[0] == ' ' ? shades : nullptr;
}

// Opens a blank at `column` of `text` (line_length bytes), dropping the last character.
void open_gap(char* text, int column) {
  memmove(text + column + 1, text + column, static_cast<size_t>(line_length - 1 - column));
  text[column] = ' ';
}

// Closes the character at `column`, a blank coming in at the end.
void close_gap(char* text, int column) {
  memmove(text + column, text + column + 1, static_cast<size_t>(line_length - 1 - column));
  text[line_length - 1] = ' ';
}

// True when `bytes` typed at `column` of `text` (line_length bytes) all find room: the
// columns up to the last text column over-typed, or as many blanks at the line's end inserted.
bool room_for(const char* text, int column, int bytes) {
  if (!insert_mode) return column + bytes - 1 <= text_columns;
  for (int i = line_length - bytes; i < line_length; i++)
    if (i < 1 || text[i] != ' ') return false;
  return true;
}

void type_character(int key) {
  int line = current_line(), column = current_column();
  char* text = edit_line_memory(static_cast<uint16_t>(line));
  // A UTF-8 character goes in whole or not at all.
  int bytes = charset_is_utf8() ? charset_utf8_length(static_cast<uint8_t>(key)) : 0;
  if (bytes > 1 && !room_for(text, column, bytes)) {
    dos_write("\a", 1);
    say(insert_mode ? "The line is full: nothing is pushed off its end."
                    : "The character does not fit before the line's end.",
        SHADE_WARNING);
    dropped_bytes = bytes - 1;
    return;
  }
  if (insert_mode) {
    if (text[line_length - 1] != ' ') {
      dos_write("\a", 1);
      say("The line is full: nothing is pushed off its end.", SHADE_WARNING);
      return;
    }
    open_gap(text, column);
    if (char* shades = shades_of(line)) open_gap(shades, column);
  }
  text[column] = static_cast<char>(key);
  changed = true;
  go_to_column(column + 1);
}

void delete_at(int column) {
  int line = current_line();
  close_gap(edit_line_memory(static_cast<uint16_t>(line)), column);
  if (char* shades = shades_of(line)) close_gap(shades, column);
  changed = true;
}

// The column after the last character that is not a blank (1 on a blank line).
int end_column() {
  const char* text = edit_line_memory(static_cast<uint16_t>(current_line()));
  int last = line_length - 1;
  while (last >= 1 && text[last] == ' ') last--;
  return last + 1;
}

// The field's bytes and map, to tell whether a module changed them.
std::string field_snapshot() {
  size_t bytes = static_cast<size_t>(line_length) * static_cast<size_t>(edit_lines + special_line_slots);
  std::string s(reinterpret_cast<const char*>(pc_far_mem(edit_buffer, bytes)), bytes);
  size_t map_bytes = static_cast<size_t>(edit_lines + 1) * 2;
  s.append(reinterpret_cast<const char*>(pc_far_mem(special_line_map, map_bytes)), map_bytes);
  return s;
}

// Attaches the link layer to the host's own table.  The host's own drawing never lets the
// space bar stop it: that check is for modules (the table keeps its value for them).
void attach_own_table() {
  screen_attach(address.c_str());
  break_on_space = 0;
}

// Keeps the values a module wrote back inside what this screen and field allow.
void check_values() {
  int rows = static_cast<int>(pc_control()->screen_rows);
  if (window_rows < 1 || window_rows > rows - 2) window_rows = static_cast<int16_t>(rows - 2);
  if (window_columns < 1 || window_columns > SCREEN_COLUMNS - 8) window_columns = SCREEN_COLUMNS - 8;
  if (text_columns < 1 || text_columns > line_length - 1) text_columns = static_cast<int16_t>(line_length - 1);
  if (field_lines < 1 || field_lines > edit_lines) field_lines = edit_lines;
  if (first_line < 1 || first_line > edit_lines) first_line = 1;
  if (cursor_row < 1 || cursor_row > window_rows) cursor_row = 1;
  if (first_column < 1 || first_column > text_columns) first_column = 1;
  if (cursor_column < 1 || cursor_column > window_columns) cursor_column = 1;
  go_to_line(current_line());
  go_to_column(current_column());
}

// Lays the screen out for the terminal's size: its rows (24 to 50) for the screen, the window
// those rows less 2 with the cursor kept inside it.  Below 80 x 24 the layout stays and only
// `too_small` is set.  True when anything changed, so the screen is to be drawn again.
bool follow_terminal() {
  if (!following) return false;
  seen_resizes = terminal_resizes();
  int rows, columns;
  terminal_size(&rows, &columns);
  bool small = rows < SCREEN_MIN_ROWS || columns < SCREEN_COLUMNS;
  bool any = small != too_small;
  too_small = small;
  if (small) {
    if (message.empty()) say(TOO_SMALL_NOTE);
  } else if (message == TOO_SMALL_NOTE) {
    say("");
  }
  int want = small ? static_cast<int>(pc_control()->screen_rows) : rows > SCREEN_MAX_ROWS ? SCREEN_MAX_ROWS : rows;
  if (want != static_cast<int>(pc_control()->screen_rows) || window_rows != want - 2) {
    bios_set_screen_rows(want);
    window_rows = static_cast<int16_t>(want - 2);
    go_to_line(current_line());
    any = true;
  }
  return any;
}

// The header's clock, kept running while the editor waits for a key; the cursor is hidden
// while the header is written.
void header_tick() {
  uint16_t shape = pc_peek16(BDA_CURSOR_SHAPE);
  set_cursor_shape(CURSOR_HIDDEN_BIT, CURSOR_HIDDEN_BIT);
  show_header_line("");
  set_cursor_shape(shape >> 8, shape & 0xFF);
}

// Reads the next key through the key reader.  While none is waiting (and no tutorial plays
// them), a change of the terminal's size lays the screen out again and `redraw` draws it; the
// wait sleeps on the keyboard ring between two looks, and the header's clock moves on each
// second.  -1 without a key once `give_up` (when given) says so after a change of size.
int read_key_following(const std::function<void()>& redraw, const std::function<bool()>& give_up = {}) {
  int64_t second = pc_clock_us() / 1000000;
  while (following && tutorial_mode != 2 && !dos_input_status()) {
    if (terminal_resizes() != seen_resizes && follow_terminal()) redraw();
    if (give_up && give_up()) return -1;
    pc_idle_for_key(SIZE_CHECK_STEPS);
    int64_t now = pc_clock_us() / 1000000;
    if (now != second) {
      second = now;
      header_tick();
    }
  }
  if (following && terminal_resizes() != seen_resizes && follow_terminal()) redraw();
  return editor_read_key();
}

// Hands the field's unsaved changes to host/recovery now, keys waiting or not: a module's run,
// a question or a save may last, and what was typed in a burst before it is kept through it.
void keep_changes() {
  if (changed) recovery_keep(save_path);
}

// Starts `path` with the address text and waits: its exit status, or -1 with the reason; how
// a signal ended it goes to `ended` (empty when it exited by itself).
int run_program(const std::string& path, std::string* error, std::string* ended) {
  pid_t child = program_start({path, address}, 0, error);
  if (child < 0) return -1;
  terminal_set_child(child);
  int wait_status = 0;
  int status = pc_wait_program(child, &wait_status);
  terminal_set_child(0);
  *ended = status < 0 ? "" : pc_end_text(wait_status);
  return status;
}

// Runs the program at `path` on the host's table (the values written back first, read again
// and checked after) and notes a change of the field: its exit status, or -1 with the reason;
// how a signal ended it goes to `ended` (empty when it exited by itself).
int run_module(const std::string& path, std::string* error, std::string* ended) {
  std::string before = field_snapshot();
  tutorial_close();
  module_detach(address.c_str());
  keep_changes();
  int status = run_program(path, error, ended);
  attach_own_table();
  tutorial_open();
  check_values();
  if (field_snapshot() != before) changed = true;
  return status;
}

// Shows the host's help topic through the help program.
void show_help() {
  char system[256];
  far_text(system_path, system, sizeof system);
  std::string program, error;
  if (help_prepare(system, &program) < 0) {
    say("The system directory's name is too long for the help request.", SHADE_WARNING);
    return;
  }
  if (access(program.c_str(), X_OK) != 0) {
    say("There is no help program " + program, SHADE_WARNING);
    return;
  }
  std::string ended;
  if (run_module(program, &error, &ended) < 0)
    say(sentence(error), SHADE_WARNING);
  else if (!ended.empty())
    say("HX.EXE " + ended, SHADE_WARNING);
}

// Runs the cursor line as a command.
void run_line() {
  char text[257];
  read_edit_line(text, static_cast<uint16_t>(current_line()));
  char* command = strchr(text, static_cast<char>(COMMAND_MARK));
  command = command ? command + 1 : text + 1;
  char* list[MAX_WORDS];
  if (split_words(command, list, MAX_WORDS) < 1) {
    say("This line holds no command to run.", SHADE_WARNING);
    return;
  }
  char system[256];
  far_text(system_path, system, sizeof system);
  std::string path, error;
  if (program_find(system, list[0], true, &path, &error) < 0) {
    say(sentence(error), SHADE_WARNING);
    return;
  }
  std::string name = path.substr(strlen(system));
  std::string ended;
  int status = run_module(path, &error, &ended);
  if (status < 0)
    say(sentence(error), SHADE_WARNING);
  else if (!ended.empty())  // the module wrote nothing back: the host's values stand
    say(name + " " + ended, SHADE_WARNING);
  else if (status == 1)
    say(name + " was stopped.");
  else
    say("");
}

// A Y/N question on the message line; the key through the key reader.
int ask(const std::string& question) {
  auto draw = [&] {
    std::string text = question;
    text.resize(static_cast<size_t>(window_columns + 8), ' ');
    write_cells(text.c_str(), window_columns + 8, SHADE_QUESTION, window_rows + 2, 1);
    set_cursor(window_rows + 2, static_cast<int>(question.size()) + 1);
  };
  keep_changes();
  draw();
  return read_key_following([&] {
    editor_draw();
    draw();
  });
}

// Asks for a line of text on the message line, `initial` offered first (the first typed
// character replaces it).  Enter gives 1 with the text in `out`; Esc gives -1.  The keys come
// through the key reader, so a tutorial can answer.
int ask_text(const std::string& question, const std::string& initial, std::string* out) {
  std::string text = initial;
  size_t at = text.size();
  bool offered = true;
  int width = window_columns + 8;
  size_t room = static_cast<size_t>(width) - question.size() - 1;
  keep_changes();
  for (;;) {
    auto draw = [&] {
      std::string shown = question + text;
      shown.resize(static_cast<size_t>(width), ' ');
      write_cells(shown.c_str(), width, SHADE_QUESTION, window_rows + 2, 1);
      set_cursor(window_rows + 2, static_cast<int>(question.size() + at) + 1);
    };
    draw();
    int key = read_key_following([&] {
      editor_draw();
      draw();
    });
    if (key == KEY_ENTER) {
      *out = text;
      return 1;
    }
    if (key == KEY_ESC) return -1;
    if (key == KEY_LEFT && at > 0) at--;
    else if (key == KEY_RIGHT && at < text.size()) at++;
    else if (key == KEY_HOME) at = 0;
    else if (key == KEY_END) at = text.size();
    else if (key == KEY_BACKSPACE && at > 0) text.erase(--at, 1);
    else if (key == KEY_DEL && at < text.size()) text.erase(at, 1);
    else if ((key > ' ' && key < KEY_DEL) || (key >= 0x80 && key == key_character)) {  // a typed byte too
      if (offered) text.clear(), at = 0;
      if (text.size() < room) text.insert(at++, 1, static_cast<char>(key));
    }
    offered = false;
  }
}

// Saves the field; with `ask_name`, or when it has no file yet, asks for the name first.
// 1 when saved.
int save_field(bool ask_name) {
  std::string path = save_path;
  bool as_text = save_text;
  if (ask_name || path.empty()) {
    std::string name;
    if (ask_text(SAVE_PROMPT, DEFAULT_SAVE_NAME, &name) < 0 || name.empty()) {
      say("Not saved.");
      return -1;
    }
    char data[256];
    far_text(data_path, data, sizeof data);
    std::string directory = save_directory.empty() ? std::string(data) : save_directory;
    path = name[0] == '/' ? name : directory + name;
    struct stat info;
    if (path != save_path && stat(path.c_str(), &info) == 0) {
      int key = ask(name + " exists. Replace it (Y/N) ? ");
      if (key != 'Y' && key != 'y') {
        say("Not saved.");
        return -1;
      }
    }
    if (path != save_path) as_text = fieldfile_text_name(name);
  }
  if (path == save_path && fieldfile_changed(save_stamp, fieldfile_stamp(path))) {
    // Another program wrote the file since: its text is not lost without being asked.
    std::string name = path.substr(path.rfind('/') + 1);
    int key = ask(name + " changed since it was " + (saved_once ? "saved" : "read") + ". Write over it (Y/N) ? ");
    if (key != 'Y' && key != 'y') {
      say("Not saved: " + name + " was changed by another program.", SHADE_WARNING);
      return -1;
    }
  }
  module_detach(address.c_str());  // the image holds the cursor and window as they are
  keep_changes();  // a write may last, and an end during it keeps the field
  FieldData field;
  fieldfile_from_image(&field);
  std::string error;
  FileStamp stamp;
  int lost = 0;
  int lines = as_text ? fieldfile_save_text(path, field, &lost, &error, &stamp)
                      : fieldfile_save(path, field, &error, &stamp) < 0 ? -1 : static_cast<int>(field.lines.size());
  if (lines < 0) {
    say(error, SHADE_WARNING);
    return -1;
  }
  save_path = path;
  save_stamp = stamp;
  saved_once = true;
  save_text = as_text;
  changed = false;
  std::string text = "Saved " + std::to_string(lines) + " lines to " + path;
  if (as_text && lost > 0)
    text += " (as text: the shades and marks of " + std::to_string(lost) + " lines not kept)";
  else if (int cut = as_text ? 0 : fieldfile_shades_cut(field))
    text += " (last 2 shades of " + std::to_string(cut) + " lines not kept)";
  say(text);
  return 1;
}

// 1 when the editor may end: no unsaved changes, or the person said so.
int may_quit() {
  if (!changed) return 1;
  int key = ask("The edit field has unsaved changes. Save them first (Y/N, Esc=go on) ? ");
  if (key == 'N' || key == 'n') return 1;
  if (key == 'Y' || key == 'y') return save_field(false) == 1 ? 1 : 0;
  say("");
  return 0;
}

bool is_quit_key(int key) { return key == EDITOR_QUIT_KEY || key == EDITOR_QUIT_ALIAS || key == KEY_CTRL_C; }

// Before the command of mirda's command line runs: waits while the terminal is below 80 x 24
// (the message alone on the screen, the command not started behind it), the quit keys acting
// as in the editor and the others doing nothing.  A tutorial's keys act as they were
// recorded, so it does not wait.  False when the person quit meanwhile.
bool wait_for_room() {
  while (following && too_small && tutorial_mode != 2) {
    editor_draw();
    int key = read_key_following(editor_draw, [] { return !too_small; });
    if (key >= 0 && is_quit_key(key) && may_quit()) return false;
  }
  return true;
}

bool is_special_code(int key) {
  return key == KEY_ESC || key == KEY_HELP || (key >= KEY_F6 && key <= KEY_F4) || key == KEY_END ||
         key == KEY_BACKTAB || key == KEY_DEL;
}

}  // namespace

void editor_reset(const char* address_text) {
  address = address_text;
  insert_mode = false;
  changed = false;
  save_path.clear();
  save_stamp = FileStamp();
  saved_once = false;
  save_text = false;
  message.clear();
  message_shade = SHADE_MESSAGE;
}

void editor_prepare(const FileStamp& field_stamp, const std::string& directory) {
  opened_stamp = field_stamp;
  save_directory = directory.empty() ? "" : directory.back() == '/' ? directory : directory + "/";
}

int editor_read_key() {
  if (tutorial_mode == 1) {
    int key = read_keyboard_key("");
    tutorial_record_key(key == EDITOR_RUN_KEY ? EDITOR_RECORDED_RUN_KEY : key);
    return key;
  }
  int key = read_key("");
  return key == EDITOR_RECORDED_RUN_KEY ? EDITOR_RUN_KEY : key;
}

bool editor_modified() { return changed; }

const char* editor_message() { return message.c_str(); }

void editor_draw() {
  screen_draw();
  int width = window_columns + 8;
  std::string line;
  int shade = message_shade;
  if (message.empty()) {
    line = HINTS;
    shade = SHADE_MESSAGE;
    std::string mode = std::string(changed ? "* " : "  ") + (insert_mode ? "INS " : "OVR ");
    if (static_cast<int>(line.size()) < width - static_cast<int>(mode.size()))
      line.resize(static_cast<size_t>(width) - mode.size(), ' ');
    line += mode;
  } else {
    line = message;
  }
  line.resize(static_cast<size_t>(width), ' ');
  write_cells(line.c_str(), width, shade, window_rows + 2, 1);
  set_cursor_shape(insert_mode ? INSERT_START : OVERTYPE_START, CURSOR_END);
  cursor_to_window(cursor_row, cursor_column);
}

int editor_key(int key) {
  // The rest of a typed character that did not fit goes with it; its message stays.
  if (dropped_bytes > 0 && key >= UTF8_CONTINUATION_FIRST && key <= UTF8_CONTINUATION_LAST) {
    dropped_bytes--;
    return 1;
  }
  dropped_bytes = 0;
  if (key != EDITOR_SAVE_KEY && key != EDITOR_SAVE_ALIAS) say("");
  if (key >= 0x80 && key == key_character) {  // a typed byte, not the special key of its code
    type_character(key);
    return 1;
  }
  int line = current_line(), column = current_column();
  switch (key) {
    case KEY_UP: go_to_line(line - 1); break;
    case KEY_DOWN: go_to_line(line + 1); break;
    case KEY_LEFT: go_to_column(column - 1); break;
    case KEY_RIGHT: go_to_column(column + 1); break;
    case KEY_PGUP:
      first_line = static_cast<int16_t>(first_line - window_rows < 1 ? 1 : first_line - window_rows);
      go_to_line(line - window_rows);
      break;
    case KEY_PGDN: {
      int top_limit = field_lines - window_rows + 1 < 1 ? 1 : field_lines - window_rows + 1;
      first_line = static_cast<int16_t>(first_line + window_rows > top_limit ? top_limit : first_line + window_rows);
      go_to_line(line + window_rows);
      break;
    }
    case KEY_HOME: go_to_column(1); break;
    case KEY_END: go_to_column(end_column()); break;
    case KEY_ENTER:
      go_to_line(line + 1);
      go_to_column(1);
      break;
    case KEY_TAB: go_to_column((column - 1) / TAB_WIDTH * TAB_WIDTH + TAB_WIDTH + 1); break;
    case KEY_BACKTAB: go_to_column(column <= 1 ? 1 : (column - 2) / TAB_WIDTH * TAB_WIDTH + 1); break;
    case KEY_INS: insert_mode = !insert_mode; break;
    case KEY_DEL: delete_at(column); break;
    case KEY_BACKSPACE:
      if (column > 1) {
        go_to_column(column - 1);
        delete_at(column - 1);
      }
      break;
    case KEY_ERASE: {
      char* text = edit_line_memory(static_cast<uint16_t>(line));
      memset(text + column, ' ', static_cast<size_t>(line_length - column));
      changed = true;
      break;
    }
    case EDITOR_RUN_KEY: run_line(); break;
    case EDITOR_HELP_KEY: show_help(); break;
    case EDITOR_SAVE_KEY:
    case EDITOR_SAVE_ALIAS: save_field(false); break;
    case EDITOR_QUIT_KEY:
    case EDITOR_QUIT_ALIAS:
      if (may_quit()) return 0;
      break;
    default:
      if (key >= ' ' && key <= 255 && !is_special_code(key)) type_character(key);
      break;
  }
  return 1;
}

namespace {
// Hands the field to host/recovery when it has unsaved changes, at a moment between edits.
// While typed keys wait, the next pause will do: a paste costs one encoding, not one a key.
void keep_for_recovery() {
  if (!changed) {
    recovery_forget();
    return;
  }
  if (bios_keys_waiting() == 0) recovery_keep(save_path);
}
}  // namespace

void editor_run(const std::string& address_text, const std::string& field_file, bool field_text,
                bool run_command, int rows, const std::string& notice) {
  address = address_text;
  attach_own_table();
  editor_reset(address.c_str());
  if (!field_file.empty()) {
    save_path = field_file;
    save_stamp = opened_stamp;
    save_text = field_text;
    say("Opened " + field_file);
  }
  if (!notice.empty()) say(sentence(notice));
  tutorial_open();
  if (rows > 0) {  // 0: no terminal, for the headless runner
    terminal_start(rows);
    following = true;
    follow_terminal();
  }
  bool quit = run_command && !wait_for_room();
  if (run_command && !quit) {
    editor_draw();
    run_line();
  }
  while (!quit) {
    follow_terminal();  // after a module too, which kept the rows it started with
    editor_draw();
    keep_for_recovery();
    int key = read_key_following(editor_draw);
    if (too_small && tutorial_mode != 2) {  // a tutorial's keys act as they were recorded
      if (!is_quit_key(key)) continue;
      key = EDITOR_QUIT_KEY;
    }
    if (!editor_key(key)) break;
  }
  following = false;
  recovery_forget();  // the person quit: what was not saved was dropped on purpose
  tutorial_close();
  module_detach(address.c_str());
}
