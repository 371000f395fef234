// launch.cpp - the one start-up of mirda's runs.
//
// The steps come in one order for every mode: check what the options name (the tutorial, the
// directories, the program, the picture, a viewer command that reads standard input) before
// anything is made; make the private directory; copy standard input into it when the command
// views it (host/pipe.cpp), while the terminal is still the shell's, so Ctrl-C can stop it;
// open the terminal when a person watches (its size gives the screen's rows);
// build the host's state; create the image; start the program and wait in the mode's way.
// The private directory and the terminal are scope guards, so a failure at any step gives the
// terminal back and removes the directory.  An end by signal (SIGTERM, SIGINT, SIGHUP)
// removes it too: in the terminal through the terminal's signal exit, after the edit field's
// unsaved changes are written to a recovery file (host/recovery; a crash writes that file
// only) and a save under way is abandoned; in every other mode from the signal's handler,
// with system calls only, before the run ends by the signal.  Recovery files of earlier runs
// in the data directory are told of at the start, on standard error and on the message line.
// A picture window keeps nothing in the directory: it goes as soon as the image (unlinked at
// once, alive through its descriptor) is made.  The guided tour's directory goes at the end
// too, so the field it leaves is saved, and recovered, where mirda was started.
#include "host/launch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "display/terminal/terminal.h"
#include "display/window/picture.h"
#include "display/window/window.h"
#include "host/editor.h"
#include "host/fieldfile.h"
#include "host/headless/headless.h"
#include "host/headless/screenshot.h"
#include "host/headless/script.h"
#include "host/paths.h"
#include "host/pipe.h"
#include "host/program.h"
#include "host/recovery.h"
#include "host/screen.h"
#include "host/state.h"
#include "link/link.h"
#include "link/module.h"
#include "pc/charset.h"
#include "pc/graphics.h"
#include "pc/mouse.h"
#include "pc/pc.h"

namespace {
constexpr const char* DEFAULT_START_TIME = "2026-01-01 12:00:00";
constexpr int WINDOW_MIN_ROWS = 25;  // the picture window's text rows, at least
// The guided tour in the system directory, next to the help file, and the text it views,
// which is copied into a data directory of the tour's own so nothing the tour does touches
// the person's files.
constexpr const char* TOUR_FILE = "Q/TOUR";
constexpr const char* TOUR_TEXT = "Q/README.md";
constexpr const char* TOUR_TEXT_NAME = "README.md";
constexpr size_t SAVED_FIELD_HEAD_BYTES = 128;  // enough to tell a saved edit field
// A run's private directory, in PRIVATE_DIR_PARENT: PRIVATE_DIR_PREFIX and the characters
// mkdtemp puts in place of MKDTEMP_PATTERN.
constexpr const char* PRIVATE_DIR_PARENT = "/tmp";
constexpr const char* PRIVATE_DIR_PREFIX = "mirda-";
constexpr const char* MKDTEMP_PATTERN = "XXXXXX";
constexpr time_t STALE_AFTER_S = 60;  // a younger directory is never taken for stale

// The signals that end a run; the terminal's own handlers take them while it is open.
const int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

std::string signal_dir;  // the private directory, for the terminal's end by signal
FileStamp field_stamp;   // the field file as it was read, for the editor's F3
char handler_dir[PATH_MAX] = "";  // the same, for a signal handler

// A run outside the terminal ended by a signal: the private directory goes, then the run ends
// by the signal (a module it runs follows, by the end of its parent).
void on_ending_signal(int sig) {
  paths_remove_tree(handler_dir);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Catches the ending signals with on_ending_signal (`on`), or gives them their default.
void catch_ending_signals(bool on) {
  struct sigaction action = {};
  action.sa_handler = on ? on_ending_signal : SIG_DFL;
  sigfillset(&action.sa_mask);  // one handler at a time
  for (int sig : ENDING_SIGNALS) sigaction(sig, &action, nullptr);
}

// The terminal host's first step on a terminating signal, in its handler: the field's unsaved
// changes written before anything can wait.
void end_by_signal_urgent() { recovery_write(); }

// The terminal host's end by a terminating signal: the unsaved changes told of (written
// already), and the copy of a file's old text that a save cut short left, the private
// directory removed.
void end_by_signal() {
  std::string copy = fieldfile_abandon();
  recovery_tell(recovery_write());
  std::string ending = FIELDFILE_TEMPORARY_ENDING;
  if (!copy.empty())
    fprintf(stderr, "mirda: a save was cut short: the old text of %s is kept in %s\n",
            copy.substr(0, copy.size() - ending.size()).c_str(), copy.c_str());
  paths_remove_tree(signal_dir.c_str());
}

// The terminal host's crash (in its handler): the unsaved changes kept and told of, with
// system calls only.  The private directory stays.
void end_by_crash() { recovery_tell(recovery_write()); }

// The line that tells of recovery files of earlier runs in the data directory, the field
// file being opened left out; "" when there are none.
std::string earlier_recoveries(const HostOptions& o) {
  char cwd[PATH_MAX];
  std::string data = o.data.empty() ? (getcwd(cwd, sizeof cwd) ? cwd : "") : paths_absolute(o.data);
  if (data.empty()) return "";
  std::vector<std::string> found = recovery_find(paths_with_separator(data));
  if (!o.field_file.empty()) std::erase(found, paths_absolute(o.field_file));
  return recovery_notice(found);
}

// The private directories of runs that have gone without removing theirs (ended by SIGKILL,
// or with the machine): this user's private directories, older than STALE_AFTER_S (a run
// locks its own at once after making it), that no run holds locked any more, removed with all
// they hold.
void remove_stale_private_dirs(const std::string& own) {
  size_t prefix = strlen(PRIVATE_DIR_PREFIX), name_length = prefix + strlen(MKDTEMP_PATTERN);
  DIR* dir = opendir(PRIVATE_DIR_PARENT);
  if (!dir) return;
  time_t now = time(nullptr);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() != name_length || name.compare(0, prefix, PRIVATE_DIR_PREFIX) != 0) continue;
    std::string path = std::string(PRIVATE_DIR_PARENT) + "/" + name;
    struct stat info;
    if (path == own || lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        now - info.st_mtime < STALE_AFTER_S)
      continue;
    int lock = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) continue;
    if (flock(lock, LOCK_EX | LOCK_NB) == 0) paths_remove_tree(path.c_str());
    close(lock);
  }
  closedir(dir);
}

// The run's private directory, removed with all it holds when the guard goes.  It is held
// locked (flock) for the run's life, so a later run can tell a directory whose run has gone.
class PrivateDir {
 public:
  PrivateDir() = default;
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  ~PrivateDir() {
    if (path.empty()) return;
    remove_stale_private_dirs(path);  // at the end, where it delays no first page
    remove();
  }
  // Makes the directory: 1, or -1 with the reason.
  int make(std::string* error) {
    std::string name = std::string(PRIVATE_DIR_PARENT) + "/" + PRIVATE_DIR_PREFIX + MKDTEMP_PATTERN;
    if (!mkdtemp(name.data())) {
      *error = std::string("cannot make a directory in ") + PRIVATE_DIR_PARENT + ": " + strerror(errno);
      return -1;
    }
    path = name;
    signal_dir = path;
    memcpy(handler_dir, name.c_str(), name.size() + 1);
    lock = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock >= 0) flock(lock, LOCK_EX | LOCK_NB);
    return 1;
  }
  // Removes the directory now (once).
  void remove() {
    if (path.empty()) return;
    paths_remove_tree(path.c_str());
    if (lock >= 0) close(lock);
    lock = -1;
    handler_dir[0] = 0;
    path.clear();
    signal_dir.clear();
  }
  std::string path;

 private:
  int lock = -1;
};

// The terminal while a person watches: given back when the guard goes.
class OpenTerminal {
 public:
  OpenTerminal() = default;
  OpenTerminal(const OpenTerminal&) = delete;
  OpenTerminal& operator=(const OpenTerminal&) = delete;
  ~OpenTerminal() {
    if (open) terminal_close();
  }
  bool open = false;
};

// The one line the terminal shows while program `word` runs in the picture window.
std::string window_note(const std::string& word) {
  if (word == "pointpick") return "pointpick: picking points in the window; left button takes the last point";
  return word + ": running in the window; closing the window ends it";
}

int fail(std::string* error, const std::string& text) {
  *error = text;
  return -1;
}

// The end of a run that recorded into `record` (none when empty): when a write of the
// recording failed, -1 with that reason, whatever the run's `status`; otherwise `status`.
int recording_end(const std::string& record, int status, std::string* error) {
  uint32_t failed = pc_ready() ? pc_control()->record_error : 0;
  if (record.empty() || failed == 0) return status;
  return fail(error, "cannot write the tutorial " + record + ": " + strerror(static_cast<int>(failed)) +
                         "; it holds the keys up to that write only");
}

// `rows` kept within `least` and the largest screen.
int clamp_rows(int rows, int least) { return rows < least ? least : rows > SCREEN_MAX_ROWS ? SCREEN_MAX_ROWS : rows; }
// Copies file `from` to a new file `to` (mode 0600): 1, or -1 with the reason.
int copy_file(const std::string& from, const std::string& to, std::string* error) {
  std::string text, why;
  if (fieldfile_read(from, SIZE_MAX, &text, &why) < 0) return fail(error, "cannot read " + from + " (" + why + ")");
  int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(error, "cannot write " + to + ": " + strerror(errno));
  if (paths_write_all(fd, text.data(), text.size()) < 0) {
    int why = errno;
    close(fd);
    return fail(error, "cannot write " + to + ": " + strerror(why));
  }
  if (close(fd) != 0) return fail(error, "cannot write " + to + ": " + strerror(errno));
  return 1;
}

// The host editor in a child of its own, moving in lock step with the headless runner: the
// same editor a person gets, its keys from the script (or a tutorial).  The child shares the
// image and ends with _exit, so the runner's guards stay with the runner; it ends when the
// runner does.
pid_t start_headless_host(const std::string& address, const std::string& field_file, bool field_text,
                          bool run_command, std::string* error) {
  fflush(stdout);
  pid_t runner = getpid();
  pid_t child = fork();
  if (child < 0) {
    fail(error, std::string("cannot start the host editor: ") + strerror(errno));
    return -1;
  }
  if (child == 0) {
    catch_ending_signals(false);  // the private directory is the runner's
    // The editor ends with the runner, however that ends, even while it waits in an open
    // that never returns (a tutorial or recording that is a FIFO no one writes).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != runner) _exit(3);
    setpgid(0, 0);
    dup2(STDERR_FILENO, STDOUT_FILENO);  // standard output is the runner's dumps only
    editor_run(address, field_file, field_text, run_command, 0);
    fflush(nullptr);
    _exit(0);
  }
  setpgid(child, child);
  return child;
}

// Reads a field file into `config`: a plain text of one field line per line (`text`, mirda
// FILE), a saved edit-field file with its shades, or a text of one edit line per line, its
// first character the control column (--field).  None is read past what the field can hold.
// 1, or -1 with the reason.
int load_field_file(const std::string& path, bool text, HostConfig* config, std::string* error) {
  FieldData field;
  if (text)
    return fieldfile_load_text(path, config->value[ENTRY_LINE_LENGTH], &field, error, &field_stamp) > 0 &&
                   fieldfile_to_config(field, config, error) > 0
               ? 1
               : -1;
  // The edit lines of the field as it is set, each with its line end (a carriage return too).
  size_t lines_limit = static_cast<size_t>(std::max(config->value[ENTRY_EDIT_LINES], 0)) *
                       (static_cast<size_t>(std::max(config->value[ENTRY_LINE_LENGTH], 0)) + 2);
  std::string bytes, why;
  if (fieldfile_read(path, std::max(lines_limit, FIELDFILE_MAX_BYTES) + 1, &bytes, &why, &field_stamp) < 0)  // never waits on a FIFO
    return fail(error, "cannot read the field file " + path + " (" + why + ")");
  if (fieldfile_is_saved_field(bytes))
    return fieldfile_decode_file(path, bytes, &field, error) > 0 && fieldfile_to_config(field, config, error) > 0
               ? 1
               : -1;
  if (bytes.size() > lines_limit)
    return fail(error, "the field file " + path + " has more than the " + std::to_string(lines_limit) +
                           " bytes that " + std::to_string(config->value[ENTRY_EDIT_LINES]) + " edit lines of " +
                           std::to_string(config->value[ENTRY_LINE_LENGTH]) + " characters take (--set edit_lines=N)");
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    config->field.push_back(line);
  }
  return 1;
}

// The --set values put into `config`: 1, or -1 with the reason.
int apply_sets(const HostOptions& o, HostConfig* config, std::string* error) {
  auto given = [&](const char* name) {
    return std::any_of(o.sets.begin(), o.sets.end(), [&](const auto& s) { return s.first == name; });
  };
  for (const auto& [name, value] : o.sets) {
    int entry = state_entry_by_name(name);
    if (entry < 0) return fail(error, "--set: unknown value entry " + name);
    char* end = nullptr;
    long long n = strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end) return fail(error, "--set: " + name + " needs a number");
    bool wide = link_kind[entry] == LINK_VALUE32;
    if (n < (wide ? INT32_MIN : INT16_MIN) || n > (wide ? INT32_MAX : UINT16_MAX))
      return fail(error, "--set: " + value + " does not fit into " + name);
    config->value[entry] = static_cast<int32_t>(n);
    if (name == "line_length" && !given("text_columns"))
      config->value[ENTRY_TEXT_COLUMNS] = static_cast<int32_t>(n - 1);
    if (name == "edit_lines" && !given("field_lines"))
      config->value[ENTRY_FIELD_LINES] = static_cast<int32_t>(n);
  }
  return 1;
}

// The host's state for a screen of `rows` rows, as the options describe it: 1, or -1 with
// the reason.
int build_config(const HostOptions& o, int rows, const std::string& private_dir,
                 const std::string& system_dir, HostConfig* config, std::string* error) {
  state_defaults(config, rows);
  if (apply_sets(o, config, error) < 0) return -1;
  if (!o.field_file.empty() && load_field_file(o.field_file, o.field_text, config, error) < 0) return -1;
  // Nothing of the field file may be dropped without a word.
  if (config->field.size() > static_cast<size_t>(std::max(config->value[ENTRY_EDIT_LINES], 0)))
    return fail(error, "the field file has " + std::to_string(config->field.size()) +
                           " lines, more than the " + std::to_string(config->value[ENTRY_EDIT_LINES]) +
                           " edit lines (--set edit_lines=N)");
  for (size_t i = 0; i < config->field.size(); i++)
    if (config->field[i].size() > static_cast<size_t>(std::max(config->value[ENTRY_LINE_LENGTH], 0)))
      return fail(error, "line " + std::to_string(i + 1) + " of the field file is longer than the " +
                             std::to_string(config->value[ENTRY_LINE_LENGTH]) +
                             " characters of an edit line (--set line_length=N)");
  if (state_check_config(*config, error) < 0) return -1;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return fail(error, "cannot read the current directory");
  config->data_path = paths_with_separator(o.data.empty() ? cwd : paths_absolute(o.data));
  config->dot_path = paths_with_separator(o.dot.empty() ? config->data_path : paths_absolute(o.dot));
  config->system_path = system_dir;
  if (o.scratch.empty()) {
    std::string own = private_dir + "/scratch";
    mkdir(own.c_str(), 0700);
    config->scratch_path = own + "/";
  } else {
    config->scratch_path = paths_with_separator(paths_absolute(o.scratch));
  }
  if (!o.default_file.empty()) config->default_text_file = o.default_file;
  config->tutorial_file = o.tutorial;
  for (const auto& p : o.params) config->system_parameters += p + "\n";
  // The viewer's text check learns the character set here, beside the alarm time; a
  // charset given by --param stands.
  bool charset_given = false;
  for (const auto& p : o.params) charset_given = charset_given || p.rfind("charset=", 0) == 0;
  if (!charset_given && !o.charset.empty())
    config->system_parameters += std::string("charset=") + charset_name() + "\n";
  config->identity_shades = o.identity_shades;
  if (!o.record.empty()) {
    FILE* f = fopen(o.record.c_str(), "wb");
    if (!f) return fail(error, "cannot write the tutorial " + o.record + ": " + strerror(errno));
    fclose(f);
    config->value[ENTRY_TUTORIAL_MODE] = 1;
    config->tutorial_file = paths_absolute(o.record);
  } else if (!o.play.empty()) {
    config->value[ENTRY_TUTORIAL_MODE] = 2;
    config->tutorial_file = paths_absolute(o.play);
  }
  return 1;
}
}  // namespace

int launch_run(const HostOptions& options, std::string* error) {
  HostOptions o = options;  // the tour fills in its tutorial and data directory
  char cwd[PATH_MAX];
  std::string start_dir = getcwd(cwd, sizeof cwd) ? cwd : "";  // where the person started mirda
  bool terminal = o.mode == MODE_TERMINAL, headless = o.mode == MODE_HEADLESS;
  bool window = o.mode == MODE_PICTURE;
  // What the options name is checked before anything is made; the character set first, for
  // the key script's characters.
  std::string why_charset;
  if (charset_select(o.charset.empty() ? "cp437" : o.charset, &why_charset) < 0)
    return fail(error, o.charset_source + ": " + why_charset);
  std::vector<ScriptItem> items;
  int64_t start_time = 0;
  if (headless) {
    std::string why;
    if (!script_parse(o.script, &items, &why)) return fail(error, "--keys: " + why);
    if (headless_parse_time(o.time_text.empty() ? DEFAULT_START_TIME : o.time_text, &start_time) < 0)
      return fail(error, "--time takes 'YYYY-MM-DD HH:MM:SS'");
  }
  std::string system_dir = paths_with_separator(o.system.empty() ? paths_system_directory() : paths_absolute(o.system));
  if (o.tour) {
    o.play = system_dir + TOUR_FILE;
    o.host = true;
    if (access((system_dir + TOUR_TEXT).c_str(), R_OK) != 0)
      return fail(error, "cannot read the tour's text " + system_dir + TOUR_TEXT + ": " + strerror(errno));
  }
  bool host = headless && o.host;
  if (!o.play.empty() && access(o.play.c_str(), R_OK) != 0)
    return fail(error, "cannot read the tutorial " + o.play + ": " + strerror(errno));
  for (const std::string* dir : {&o.data, &o.dot, &o.scratch, &o.system})
    if (!dir->empty() && !paths_is_directory(*dir)) return fail(error, "there is no directory " + *dir);
  // The program: a picture window's first word, --program, or a module named by the
  // command's first word (lower-cased).  The terminal host finds its commands as they come.
  std::string program;
  std::vector<std::string> arguments;
  if (window) {
    if (program_find(system_dir, o.words[0], false, &program, error) < 0) return -1;
    arguments.assign(o.words.begin() + 1, o.words.end());
  } else if (headless && !o.program.empty()) {
    if (program_find(system_dir, o.program, false, &program, error) < 0) return -1;
    arguments = o.words;
  } else if (headless && !host && !o.words.empty()) {
    if (program_find(system_dir, o.words[0], true, &program, error) < 0) return -1;
  }
  // A viewer command may read standard input, copied into the private directory first.
  std::vector<std::string> words = o.words;
  int input_word = 0;
  if ((terminal || headless) && o.program.empty() &&
      (input_word = pipe_input_word(words, terminal || o.terminal_command, error)) < 0)
    return -1;
  if (!o.png.empty() && screenshot_prepare(error) < 0) return -1;
  Picture picture;
  if (!o.picture.empty()) {
    std::string why;
    if (!picture_load(o.picture, &picture, &why)) return fail(error, "--picture: " + why);
  }

  std::string notice = window ? "" : earlier_recoveries(o);
  if (!notice.empty()) fprintf(stderr, "mirda: %s\n", notice.c_str());

  PrivateDir dir;
  if (dir.make(error) < 0) return -1;
  catch_ending_signals(true);
  if (input_word > 0) {
    std::string input;
    if (pipe_copy_input(dir.path, o.raw_input, &input, error) < 0) return -1;
    if (static_cast<size_t>(input_word) < words.size()) words[static_cast<size_t>(input_word)] = input;
    else words.push_back(input);
  }
  if (o.tour) {
    o.data = dir.path + "/tour";
    if (mkdir(o.data.c_str(), 0700) != 0)
      return fail(error, "cannot make the tour's directory: " + std::string(strerror(errno)));
    if (copy_file(system_dir + TOUR_TEXT, o.data + "/" + TOUR_TEXT_NAME, error) < 0) return -1;
  }
  OpenTerminal screen;
  int rows = o.rows;
  if (terminal) {
    if (terminal_open((dir.path + "/errors.log").c_str(), error) < 0) return -1;
    screen.open = true;
    terminal_on_signal_urgent(end_by_signal_urgent);
    terminal_on_signal_exit(end_by_signal);
    terminal_on_crash(end_by_crash);
    int columns;
    terminal_size(&rows, &columns);
    rows = clamp_rows(rows, SCREEN_MIN_ROWS);
  } else if (window) {
    rows = clamp_rows(picture.height / GRAPHICS_CELL_HEIGHT, WINDOW_MIN_ROWS);
  }
  HostConfig config;
  if (!window && build_config(o, rows, dir.path, system_dir, &config, error) < 0) return -1;
  size_t image_size = o.picture.empty() ? PC_IMAGE_MIN_SIZE : picture_image_size(picture);
  if (!pc_create(dir.path.c_str(), image_size, headless ? PC_CLOCK_LOCK_STEP : PC_CLOCK_REAL, rows))
    return fail(error, "cannot reserve the virtual PC's memory (" + std::to_string((image_size + 1023) / 1024) +
                           " KiB): " + strerror(errno));
  if (window) {
    dir.remove();
    catch_ending_signals(false);  // nothing left to remove: the window's own way of ending holds
  }
  if (headless) pc_control()->clock_us = start_time * 1000000;
  pc_ticks();
  std::string address, command;
  if (!window) {
    if (!state_build(config, error)) return -1;
    address = state_address_text();
    int command_line = config.value[ENTRY_FIRST_LINE] + config.value[ENTRY_CURSOR_ROW] - 1;
    if (config.value[ENTRY_CURSOR_ROW] < 1 || command_line < 1 ||
        command_line > config.value[ENTRY_EDIT_LINES])
      return fail(error, "the current edit line (first_line + cursor_row - 1) lies outside the edit field");
    if (o.program.empty())
      for (const auto& w : words) command += (command.empty() ? "" : " ") + w;
    if (!command.empty()) state_put_command(command_line, command);
    screen_attach(address.c_str());
  }
  // The tour's own directory goes at the end: what the person keeps goes where mirda started.
  std::string keep_dir = o.tour && !start_dir.empty() ? paths_with_separator(start_dir) : config.data_path;
  editor_prepare(field_stamp, o.tour ? keep_dir : "");
  if (terminal) {
    recovery_setup(keep_dir);
    editor_run(address, o.field_file.empty() ? "" : paths_absolute(o.field_file), o.field_text, !command.empty(), rows,
               notice);
    return recording_end(o.record, 0, error);
  }
  if (headless) screen_draw();
  if (!o.picture.empty()) picture_install(picture);
  mouse_install(!o.no_mouse);

  if (host) {
    // F3 saves into the field file when it is a saved edit field or a text opened as in a
    // terminal (mirda --headless --host FILE): a text of edit lines given to --field is never
    // written over.
    std::string head, why, save_path;
    if (!o.field_file.empty() &&
        (o.field_text || (fieldfile_read(o.field_file, SAVED_FIELD_HEAD_BYTES, &head, &why) > 0 &&
                          fieldfile_is_saved_field(head))))
      save_path = paths_absolute(o.field_file);
    pid_t child = start_headless_host(address, save_path, o.field_text, !command.empty(), error);
    if (child < 0) return -1;
    int status = headless_lock_step(child, items);
    if (!o.png.empty() && screenshot_write_png(o.png, error) < 0) return -1;
    return recording_end(o.record, headless_report(o.dumps, true, status), error);
  }
  if (headless) {
    int status = 0;
    if (!program.empty()) {
      std::vector<std::string> argv = {program};
      if (o.program.empty()) argv.push_back(address);
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      pid_t child = program_start(argv, PC_OWN_GROUP, error);
      if (child < 0) return -1;
      status = headless_lock_step(child, items);
    }
    if (!o.png.empty() && screenshot_write_png(o.png, error) < 0) return -1;
    return recording_end(o.record, headless_report(o.dumps, !program.empty(), status), error);
  }
  // A picture window: the program shown until it ends or leaves the picture.
  if (window_open(picture.width, picture.height, "mirda - " + o.words[0], error) < 0) return -1;
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  pid_t child = program_start(argv, 0, error);
  if (child < 0) {
    window_close();
    return -1;
  }
  fprintf(stderr, "%s\n", window_note(o.words[0]).c_str());
  int status = 0, wait_status = 0;
  bool ended = window_show(child, &status, &wait_status) > 0;
  window_close();
  if (!ended) status = pc_wait_program(child, &wait_status);
  std::string how = status < 0 ? "" : pc_end_text(wait_status);
  if (!how.empty()) fprintf(stderr, "mirda: %s %s\n", o.words[0].c_str(), how.c_str());
  return status;
}
