// headless.cpp - the headless runner: the host editor without a person.
//
// It builds the host's state in a fresh virtual PC with a virtual clock, puts the command on
// the current edit line, starts the program and then moves in lock step with it: each idle
// step of the program wakes the runner, which types the next key of the script when it is
// due (one second of clock time after the wait began), prints snapshots, moves the clock on by
// one step and lets the program go on.  At the end it prints the dumps asked for.  Output on
// standard output is only the snapshots and dumps; messages go to standard error.
#include "host/headless.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <ftw.h>
#include <linux/futex.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/dump.h"
#include "host/fieldfile.h"
#include "host/host_screen.h"
#include "host/paths.h"
#include "host/picture.h"
#include "host/script.h"
#include "host/state.h"
#include "link/link.h"
#include "pc/graphics.h"
#include "pc/mouse.h"
#include "pc/pc.h"

// Handed to posix_spawn, so the started program gets the host's environment unchanged.
extern char** environ;

namespace {
// These three limits are measured on the virtual clock, which moves only when run_lock_step grants
// a step, so the speed of the machine does not matter.
constexpr int64_t KEY_DELAY_US = 1000000;        // a key comes one second into a wait
constexpr int64_t STOP_AFTER_INPUT_US = 2000000;  // no keys left and still waiting for one
// One hour of clock time, for a program that idles for a reason other than input once the script
// is done.
constexpr int64_t STOP_AFTER_ANY_US = 3600LL * 1000000;

// The options as typed. An empty string means the option was not given; headless_main then puts in
// the default, since some defaults depend on other options (the dot path falls back to the data
// path).
struct Options {
  int rows = 25;
  std::vector<std::pair<std::string, std::string>> sets;
  std::string field_file, data, dot, scratch, system, default_file, tutorial, time_text;
  std::vector<std::string> params;
  bool identity_shades = false;
  std::string script;
  std::vector<std::string> dumps;
  std::vector<std::string> words;
  std::string program;       // --program: a program that is not a module; words are its arguments
  std::string picture;       // --picture FILE or WxH: start on a graphics screen
  bool no_mouse = false;
};








// Reads the options; returns false with a message printed on a mistake.
bool parse_options(int argc, char** argv, Options* o) {
  // Takes the argument after option i and moves i onto it, so the loop does not read the value as
  // an option. Null, with the message printed, when the option is the last argument.
  auto need = [&](int& i) -> const char* {
    if (i + 1 >= argc) {
      usage_error(std::string("option ") + argv[i] + " needs a value");
      return nullptr;
    }
    return argv[++i];
  };
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    const char* v = nullptr;
    if (a == "--headless") continue;
    // The first argument without a leading "--" ends the options: everything from it on belongs to
    // the command, even words that look like options.
    if (a.rfind("--", 0) != 0) {
      o->words.assign(argv + i, argv + argc);
      return true;
    }
    if (a == "--") {
      o->words.assign(argv + i + 1, argv + argc);
      return true;
    }
    if (a == "--identity-shades") {
      o->identity_shades = true;
      continue;
    }
    if (a == "--no-mouse") {
      o->no_mouse = true;
      continue;
    }
    // Options below this line take a value. The value is fetched before the name is looked at, so
    // an unknown option at the very end is reported as lacking its value.
    if (!(v = need(i))) return false;
    if (a == "--rows") {
      char* end = nullptr;
      long n = strtol(v, &end, 10);
      if (*end || n < 25 || n > SCREEN_MAX_ROWS) {
        usage_error("--rows takes a number from 25 to 50");
        return false;
      }
      o->rows = static_cast<int>(n);
    } else if (a == "--set") {
      std::string s = v;
      size_t eq = s.find('=');
      if (eq == std::string::npos) {
        usage_error("--set takes NAME=VALUE");
        return false;
      }
      // Split at the first '=', so the value may hold more of them. A name given twice stays twice
      // in the list, and the later one wins when headless_main applies them in order.
      o->sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
    } else if (a == "--field") {
      o->field_file = v;
    } else if (a == "--data") {
      o->data = v;
    } else if (a == "--dot") {
      o->dot = v;
    } else if (a == "--scratch") {
      o->scratch = v;
    } else if (a == "--system") {
      o->system = v;
    } else if (a == "--default-file") {
      o->default_file = v;
    } else if (a == "--param") {
      o->params.emplace_back(v);
    } else if (a == "--tutorial") {
      o->tutorial = v;
    } else if (a == "--time") {
      o->time_text = v;
    } else if (a == "--program") {
      o->program = v;
    } else if (a == "--picture") {
      o->picture = v;
    } else if (a == "--keys") {
      // Several --keys options join into one script with nothing between them.
      o->script += v;
    } else if (a == "--dump") {
      std::string d = v;
      if (d != "screen" && d != "attrs" && d != "field" && d != "vars" && d != "all" &&
          d != "graphics") {
        usage_error("--dump takes screen, attrs, field, vars, graphics or all");
        return false;
      }
      o->dumps.push_back(d);
    } else {
      usage_error("unknown option " + a);
      return false;
    }
  }
  return true;
}

// Reads local time. The trailing %c catches leftover text: it makes sscanf return 7 instead of 6.
// The hour is not compared after mktime: hour 24 shows up as a changed day, while an hour skipped
// by a daylight saving change is accepted as mktime shifts it.
bool parse_time(const std::string& text, int64_t* seconds) {
  struct tm t = {};
  int year, month, day, hour, minute, second;
  char extra;
  if (sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second,
             &extra) != 6)
    return false;
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Lets mktime work out whether daylight saving applies on that date.
  t.tm_isdst = -1;
  time_t value = mktime(&t);
  if (value == static_cast<time_t>(-1)) return false;
  // mktime rolls an impossible date over (31 April becomes 1 May): refuse it instead.
  if (t.tm_year != year - 1900 || t.tm_mon != month - 1 || t.tm_mday != day ||
      t.tm_min != minute || t.tm_sec != second)
    return false;
  *seconds = value;
  return true;
}

// The C library has no wrapper for this call. The callers use the plain operations, not the
// private ones, because the words are shared with another process.
long futex(uint32_t* word, int op, uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

// Carries out one script item. For keys, `typed` counts those already pushed and is kept by the
// caller: when a push is refused the loop stops, and a later call goes on from that key.
void apply_item(const ScriptItem& item, size_t* typed) {
  switch (item.kind) {
    case SCRIPT_KEYS:
      while (*typed < item.keys.size() &&
             bios_key_push(item.keys[*typed].ascii, item.keys[*typed].scan))
        (*typed)++;
      break;
    case SCRIPT_MOUSE_MOVE:
      mouse_move_to(item.x, item.y);  // the driver keeps it inside its ranges
      break;
    case SCRIPT_BUTTONS:
      mouse_set_buttons(item.buttons);
      break;
    default:
      break;
  }
}

// Runs the program in lock step with the script; returns its exit status, or -1 when the
// script ran out while it still waited (it is then ended).
int run_lock_step(pid_t child, const std::vector<ScriptItem>& items) {
  PcControl* control = pc_control();
  // The handshake: wait_count differs from `granted` while the program stands in an idle step, and
  // copying wait_count into grant_count lets it go on. Starting from the present grant_count makes
  // the program's first idle step count as new.
  uint32_t granted = __atomic_load_n(&control->grant_count, __ATOMIC_ACQUIRE);
  size_t next = 0, typed = 0;
  int64_t wait_start = -1, extra = 0, script_done_at = -1;
  int snaps = 0;
  for (;;) {
    uint32_t w = __atomic_load_n(&control->wait_count, __ATOMIC_ACQUIRE);
    // Equal counts mean that the program is running or has ended, not that it waits for the
    // runner.
    if (w == granted) {
      int status = 0;
      // A program ended by a signal gives 128 plus the signal number, as in a shell: signal 11
      // becomes 139.
      if (waitpid(child, &status, WNOHANG) == child)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // The end of the program does not wake the futex, so the sleep is cut to 20 ms of real time
      // and waitpid is asked again.
      struct timespec patience = {0, 20 * 1000000};
      // Returns at once when wait_count is no longer `w`, so an idle step that began after the
      // load above is not slept through.
      futex(&control->wait_count, FUTEX_WAIT, w, &patience);
      continue;
    }
    int64_t now = control->clock_us;
    // The start of the wait for the next item, set at the first idle step after the previous item
    // was applied.
    if (wait_start < 0) wait_start = now;
    while (next < items.size()) {
      const ScriptItem& item = items[next];
      if (item.kind == SCRIPT_WAIT) {
        // Waits add up until an item is applied: <wait 1><wait 2> before a key makes extra 3 s,
        // and the key comes 4 s into the wait.
        extra += static_cast<int64_t>(item.seconds * 1e6);
        next++;
        continue;
      }
      // A snapshot waits until the program has taken the keys already typed. It leaves wait_start
      // and extra alone, so after <wait 2> the snapshot comes at 2 s and a key following it at 3 s
      // of the same wait.
      if (item.kind == SCRIPT_SNAP) {
        // A snapshot after <wait S> is taken once those seconds have passed.
        if (bios_keys_waiting() > 0 || now < wait_start + extra) break;
        // dump_screen begins with its own "--- screen" heading, which is cut off here and replaced
        // by the numbered one.
        printf("--- snap %d\n%s", ++snaps, dump_screen().substr(strlen("--- screen\n")).c_str());
        fflush(stdout);
        next++;
        continue;
      }
      // The delay and the empty key ring are asked for only at the start of an item. With `typed`
      // above 0 the item is half typed, and the rest follows as soon as the ring has room.
      if (typed == 0 && (bios_keys_waiting() > 0 || now < wait_start + KEY_DELAY_US + extra))
        break;
      apply_item(item, &typed);
      if (item.kind == SCRIPT_KEYS && typed < item.keys.size()) break;  // ring full: go on later
      typed = 0;
      next++;
      // The next item measures its delay from the next idle step. The break below keeps it to one
      // applied item a step, so the program can react between them.
      wait_start = -1;
      extra = 0;
      break;
    }
    if (next == items.size()) {
      // The count towards the stop restarts while typed keys are still unread, so it runs from the
      // moment the program has taken the last one. A script ending in <wait 5> moves it to 5 s
      // after the wait began, and a program waiting for input is then ended just past 7 s.
      if (script_done_at < 0 || bios_keys_waiting() > 0) script_done_at = now;
      // Waits at the end of the script pass before the run counts as ended.
      if (wait_start >= 0 && script_done_at < wait_start + extra) script_done_at = wait_start + extra;
      bool input = control->idle_reason == IDLE_INPUT;
      if ((input && now - script_done_at > STOP_AFTER_INPUT_US) ||
          now - script_done_at > STOP_AFTER_ANY_US) {
        // The negative number reaches the process group headless_main gave the program, so
        // processes it started in that group end too. The waitpid below collects the ended child.
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
      }
    }
    // The clock is moved before the grant is published, so the program sees the new time when it
    // goes on. The other way round it could run on with the old one.
    __atomic_store_n(&control->clock_us, now + PC_IDLE_STEP_US, __ATOMIC_RELEASE);
    granted = w;
    __atomic_store_n(&control->grant_count, w, __ATOMIC_RELEASE);
    futex(&control->grant_count, FUTEX_WAKE, INT_MAX, nullptr);
  }
}

// The graphics screen and the mouse driver, one "name=value" a line.
std::string dump_graphics() {
  PcControl* c = pc_control();
  std::string out = "--- graphics\n";
  auto line = [&](const char* name, long value) {
    out += std::string(name) + "=" + std::to_string(value) + "\n";
  };
  // The mode comes from the BIOS data area in the PC's memory, the other values from the control
  // block.
  line("mode", pc_peek8(BDA_VIDEO_MODE));
  line("width", c->gfx_width);
  line("height", c->gfx_height);
  line("pages", c->gfx_pages);
  line("active_page", c->gfx_active_page);
  line("visible_page", c->gfx_visible_page);
  line("text_colour", c->text_colour);
  line("mouse_present", c->mouse_present);
  line("mouse_shown", c->mouse_shown);
  line("mouse_x", c->mouse_x);
  line("mouse_y", c->mouse_y);
  line("mouse_hot_x", c->mouse_hot_x);
  line("mouse_hot_y", c->mouse_hot_y);
  return out;
}

// Reads a field file: a saved edit-field file with its shades, or a text of one edit line per
// line, its first character the control column.  False with a message in `error`.
bool load_field_file(const std::string& path, HostConfig* config, std::string* error) {
  std::string text, why;
  if (fieldfile_read(path, SIZE_MAX, &text, &why) < 0) {  // never waits on a FIFO
    *error = "cannot read the field file " + path + " (" + why + ")";
    return false;
  }
  // A saved field brings its own width, shades and special lines. Any other text is taken line by
  // line below, with tabs left as they are; headless_main checks the line lengths.
  if (fieldfile_is_saved_field(text)) {
    FieldData field;
    return fieldfile_decode(text, &field, error) > 0 && fieldfile_to_config(field, config, error) > 0;
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    config->field.push_back(line);
  }
  return true;
}
}  // namespace

// Order matters here: the options must settle the configuration before the virtual PC is made, and
// the PC must be complete before the program starts. Returns 2 for a mistake in the options, 3
// when the program had to be stopped, otherwise 0 whatever the program's own status, which is only
// printed.
int headless_main(int argc, char** argv) {
  Options o;
  if (!parse_options(argc, argv, &o)) return 2;
  std::vector<ScriptItem> items;
  std::string error;
  if (!script_parse(o.script, &items, &error)) return usage_error("--keys: " + error);
  int64_t start_time = 0;
  // Without --time each run starts at the same fixed local time, so dates on the screen do not
  // change from run to run.
  if (!parse_time(o.time_text.empty() ? "2026-01-01 12:00:00" : o.time_text, &start_time))
    return usage_error("--time takes 'YYYY-MM-DD HH:MM:SS'");

  HostConfig config;
  host_defaults(&config, o.rows);
  for (const auto& [name, value] : o.sets) {
    int entry = host_entry_by_name(name);
    if (entry < 0) return usage_error("--set: unknown value entry " + name);
    char* end = nullptr;
    long long n = strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end) return usage_error("--set: " + name + " needs a number");
    // A 16-bit entry accepts both signed and unsigned notation, -32768 to 65535; a 32-bit one only
    // the signed range. A number too long for strtoll comes back as its limit and fails the same
    // test.
    bool wide = link_kind[entry] == LINK_VALUE32;
    if (n < (wide ? INT32_MIN : INT16_MIN) || n > (wide ? INT32_MAX : UINT16_MAX))
      return usage_error("--set: " + value + " does not fit into " + name);
    config.value[entry] = static_cast<int32_t>(n);
    // The control column takes one character, so line_length=81 gives 80 text columns, unless
    // text_columns is set anywhere among the options, before or after.
    if (name == "line_length" && !std::count_if(o.sets.begin(), o.sets.end(),
                                                [](auto& s) { return s.first == "text_columns"; }))
      config.value[ENTRY_TEXT_COLUMNS] = static_cast<int32_t>(n - 1);
    if (name == "edit_lines" && !std::count_if(o.sets.begin(), o.sets.end(),
                                               [](auto& s) { return s.first == "field_lines"; }))
      config.value[ENTRY_FIELD_LINES] = static_cast<int32_t>(n);
  }
  // Read after the --set values, because a saved edit field puts its own line width and room into
  // the configuration.
  if (!o.field_file.empty() && !load_field_file(o.field_file, &config, &error))
    return usage_error(error);
  // Nothing of the field file may be dropped without a word.
  if (config.field.size() > static_cast<size_t>(std::max(config.value[ENTRY_EDIT_LINES], 0)))
    return usage_error("the field file has " + std::to_string(config.field.size()) +
                       " lines, more than the " + std::to_string(config.value[ENTRY_EDIT_LINES]) +
                       " edit lines (--set edit_lines=N)");
  // The line length is raised to at least 0 before the cast: a negative one would turn into a huge
  // unsigned number and let every line pass.
  for (size_t i = 0; i < config.field.size(); i++)
    if (config.field[i].size() > static_cast<size_t>(std::max(config.value[ENTRY_LINE_LENGTH], 0)))
      return usage_error("line " + std::to_string(i + 1) + " of the field file is longer than the " +
                         std::to_string(config.value[ENTRY_LINE_LENGTH]) +
                         " characters of an edit line (--set line_length=N)");
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return usage_error("cannot read the current directory");
  config.data_path = with_separator(o.data.empty() ? cwd : o.data);
  // Falls back to data_path as settled on the line above, so --data alone moves both.
  config.dot_path = with_separator(o.dot.empty() ? config.data_path : o.dot);
  config.system_path = with_separator(o.system.empty() ? program_directory() : o.system);
  if (!o.default_file.empty()) config.default_text_file = o.default_file;
  config.tutorial_file = o.tutorial;
  for (const auto& p : o.params) config.system_parameters += p + "\n";
  config.identity_shades = o.identity_shades;
  if (!o.scratch.empty() && !is_directory(o.scratch))
    return usage_error("the scratch directory " + o.scratch + " does not exist");

  std::string program;
  if (!o.program.empty()) {
    // With --program the name is used exactly as typed. A slash is refused, which keeps the
    // program inside the system directory.
    program = config.system_path + o.program;
    if (o.program.find('/') != std::string::npos || access(program.c_str(), X_OK) != 0)
      return usage_error("there is no program " + o.program + " in " + config.system_path);
  } else if (!o.words.empty()) {
    std::string name = o.words[0];
    // A command may be typed in any case, the module files are looked up in small letters. The
    // cast matters because tolower is undefined for negative char values.
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    program = config.system_path + name;
    if (name.find('/') != std::string::npos || access(program.c_str(), X_OK) != 0)
      return usage_error("there is no program " + name + " in " + config.system_path);
  }

  // mkdtemp writes the final name into this array, so it cannot be a constant. From here on every
  // way out has to call remove_tree, or the directory stays in /tmp.
  char image_dir[] = "/tmp/mirda-XXXXXX";
  if (!mkdtemp(image_dir)) return usage_error(std::string("cannot make a directory: ") + strerror(errno));
  std::string own_scratch;
  // The runner's own scratch directory lies inside image_dir and goes with it at the end; one
  // given with --scratch stays.
  if (o.scratch.empty()) {
    own_scratch = std::string(image_dir) + "/scratch";
    mkdir(own_scratch.c_str(), 0700);
    config.scratch_path = own_scratch + "/";
  } else {
    config.scratch_path = with_separator(o.scratch);
  }
  // Loaded before the PC is created, because the picture decides how large the image must be.
  Picture picture;
  if (!o.picture.empty() && !picture_load(o.picture, &picture, &error)) {
    remove_tree(image_dir);
    return usage_error("--picture: " + error);
  }
  size_t image_size = o.picture.empty() ? PC_IMAGE_MIN_SIZE : picture_image_size(picture);
  if (!pc_create(image_dir, image_size, PC_CLOCK_LOCK_STEP, o.rows)) {
    remove_tree(image_dir);
    return usage_error(std::string("cannot create the virtual PC: ") + strerror(errno));
  }
  // The clock counts in microseconds, the parsed time in seconds.
  pc_control()->clock_us = start_time * 1000000;
  pc_ticks();
  // host_build reports trouble by throwing; caught here so that the directory is removed and the
  // message printed.
  try {
    host_build(config);
  } catch (const std::exception& e) {
    remove_tree(image_dir);
    return usage_error(e.what());
  }
  std::string address = host_address_text();
  int command_line = config.value[ENTRY_FIRST_LINE] + config.value[ENTRY_CURSOR_ROW] - 1;
  if (config.value[ENTRY_CURSOR_ROW] < 1 || command_line < 1 ||
      command_line > config.value[ENTRY_EDIT_LINES]) {
    remove_tree(image_dir);
    return usage_error("the current edit line (first_line + cursor_row - 1) lies outside the edit field");
  }
  std::string command;
  // With --program the words become arguments of the program instead, and the edit line gets no
  // command.
  if (o.program.empty())
    for (const auto& w : o.words) command += (command.empty() ? "" : " ") + w;
  if (!command.empty()) host_put_command(command_line, command);
  host_screen_attach(address.c_str());
  host_draw_screen();
  if (!o.picture.empty()) picture_install(picture);
  mouse_install(!o.no_mouse);

  int status = 0;
  bool stopped = false;
  if (!program.empty()) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program's standard output goes to standard error, keeping the runner's own output to
    // snapshots and dumps.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group numbered like the child, which run_lock_step relies on when it
    // kills -child.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // A module gets the address text as its only argument; the command itself stands on the edit
    // line. The pointers lead into program, address and o.words, which outlive the spawn.
    std::vector<char*> child_argv = {program.data()};
    if (o.program.empty())
      child_argv.push_back(address.data());
    else
      for (auto& w : o.words) child_argv.push_back(w.data());
    child_argv.push_back(nullptr);
    pid_t child;
    // posix_spawn returns the error number itself, hence strerror(failed) and not errno.
    int failed =
        posix_spawn(&child, program.c_str(), &actions, &attributes, child_argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed) {
      remove_tree(image_dir);
      return usage_error("cannot start " + program + ": " + strerror(failed));
    }
    status = run_lock_step(child, items);
    stopped = status < 0;
  }
  // The dumps show the state the program left, in the order asked for, and must come before
  // remove_tree. "all" does not include graphics.
  for (const auto& d : o.dumps) {
    if (d == "screen" || d == "all") fputs(dump_screen().c_str(), stdout);
    if (d == "attrs" || d == "all") fputs(dump_attrs().c_str(), stdout);
    if (d == "field" || d == "all") fputs(dump_field().c_str(), stdout);
    if (d == "vars" || d == "all") fputs(dump_vars().c_str(), stdout);
    if (d == "graphics") fputs(dump_graphics().c_str(), stdout);
  }
  if (stopped)
    puts("--- stopped");
  else if (!program.empty())
    printf("--- exit %d\n", status);
  fflush(stdout);
  remove_tree(image_dir);
  return stopped ? 3 : 0;
}
