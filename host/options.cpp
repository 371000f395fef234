// options.cpp - mirda's one table of options.
//
// Each row names an option, the value it takes (none for a switch), the modes it belongs to,
// a line of help and the function that stores it; the parser and the usage text both read
// the rows, so an option is declared once.  The mode is settled before the options are
// checked against it: --headless anywhere before the words makes a headless run, else
// --picture a picture window, else the terminal.  The first word that is no option, or the
// words after "--", end the options.  A run without a terminal takes the terminal's options
// and the headless runner's together (options_to_headless), as it did when each mode read
// its own command line.
#include "host/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "host/fieldfile.h"
#include "host/paths.h"
#include "host/program.h"
#include "pc/image.h"

namespace {
// Modes are single bits, so a row can name several at once and membership is tested with &. A
// run's own mode is one of these bits.
constexpr int ALL_MODES = MODE_TERMINAL | MODE_HEADLESS | MODE_PICTURE;
constexpr int NOT_PICTURE = MODE_TERMINAL | MODE_HEADLESS;
// Options a terminal command line may carry when it runs headless for want of a terminal.
constexpr int FALLBACK = MODE_TERMINAL | MODE_HEADLESS;
// The most that is read to tell a saved edit field from a text; the rest of the file plays no part
// in that test.
constexpr size_t FIELD_HEAD_BYTES = 128;
constexpr size_t USAGE_INDENT = 6, USAGE_WIDTH = 79;  // an option's help in the usage text

using Store = int (*)(HostOptions* o, const std::string& value, std::string* error);

// Rows are plain aggregates, so the field order matters, and alias stands last with a default so
// that a row may leave it out. Whether value is null decides if the parser takes the next argument
// along with the option. A store function returns 1, or -1 after putting one line in `error`.
struct Option {
  const char* name;
  const char* value;  // the value's name in the usage text; null for a switch
  int modes;
  const char* help;
  Store store;
  const char* alias = nullptr;  // a short form ("-h"), or null
};

// The whole value must be a number within the limits: "30" is stored, "30x" leaves end at the x
// and is refused, and a number too large for a long comes back from strtol as LONG_MAX and fails
// the range test. The message spells the limits out, so it has to change together with
// SCREEN_MIN_ROWS and SCREEN_MAX_ROWS.
int store_rows(HostOptions* o, const std::string& v, std::string* error) {
  char* end = nullptr;
  long n = strtol(v.c_str(), &end, 10);
  if (v.empty() || *end || n < SCREEN_MIN_ROWS || n > SCREEN_MAX_ROWS) {
    *error = "--rows takes a number from 24 to 50";
    return -1;
  }
  o->rows = static_cast<int>(n);
  return 1;
}

// The split is at the first '=', so "A=B=C" gives the name "A" and the value "B=C", while "A="
// gives an empty value. Pairs are kept in command-line order, and a repeated name adds another
// pair instead of replacing the earlier one.
int store_set(HostOptions* o, const std::string& v, std::string* error) {
  size_t eq = v.find('=');
  if (eq == std::string::npos) {
    *error = "--set takes NAME=VALUE";
    return -1;
  }
  o->sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
  return 1;
}

// A new kind of dump has to be added here, in the message and in the value text of the --dump row.
// Kinds pile up in the order given, repeats included.
int store_dump(HostOptions* o, const std::string& v, std::string* error) {
  if (v != "screen" && v != "attrs" && v != "field" && v != "vars" && v != "all" && v != "graphics" &&
      v != "shown") {
    *error = "--dump takes screen, shown, attrs, field, vars, graphics or all";
    return -1;
  }
  o->dumps.push_back(v);
  return 1;
}

// Builds a store function that copies the value into one text member. The lambda captures nothing,
// which is what lets it convert to the plain function pointer Store. When the option is repeated
// the last value wins: --data a --data b leaves "b".
#define TEXT_OPTION(member) \
  [](HostOptions* o, const std::string& v, std::string*) { o->member = v; return 1; }

// The usage text prints the rows in this order, and find_option returns the first match, so names
// and aliases must stay unique. A row with MODE_HEADLESS but without MODE_TERMINAL still parses on
// a terminal command line, where options_parse notes it in runner_only.
const Option table[] = {
    {"--headless", nullptr, ALL_MODES, "run from a key script in virtual time and print what is left",
     [](HostOptions*, const std::string&, std::string*) { return 1; }},
    {"--picture", "FILE|WxH", MODE_HEADLESS | MODE_PICTURE,
     "a picture (PNG, JPEG, BMP) or a blank one on a graphics screen; without --headless the "
     "first word is the program, shown in a window",
     TEXT_OPTION(picture)},
    {"--data", "DIR", NOT_PICTURE, "the data directory (default: the current one)", TEXT_OPTION(data)},
    {"--dot", "DIR", NOT_PICTURE, "the dot directory (default: the data directory)", TEXT_OPTION(dot)},
    {"--scratch", "DIR", NOT_PICTURE, "the scratch directory (default: a private one, removed at the end)",
     TEXT_OPTION(scratch)},
    {"--system", "DIR", ALL_MODES,
     "where the programs are (default: " MIRDA_SYSTEM_RELATIVE " from mirda's own directory when installed, "
     "else mirda's own directory)",
     TEXT_OPTION(system)},
    {"--record", "FILE", FALLBACK, "record every key read into the tutorial FILE", TEXT_OPTION(record)},
    {"--play", "FILE", FALLBACK, "play the tutorial FILE back", TEXT_OPTION(play)},
    {"--tour", nullptr, FALLBACK,
     "a guided tour: the host editor plays the tour shipped with the system (+ faster, - slower, "
     "F1 step, . stop)",
     [](HostOptions* o, const std::string&, std::string*) {
       o->tour = true;
       return 1;
     }},
    {"--raw-input", nullptr, FALLBACK,
     "SHOW - views standard input as it came: colour codes, links and overstrikes kept (they are taken "
     "out by default)",
     [](HostOptions* o, const std::string&, std::string*) {
       o->raw_input = true;
       return 1;
     }},
    {"--rows", "N", MODE_HEADLESS, "screen rows, 24 to 50 (default 25)", store_rows},
    {"--set", "NAME=VALUE", MODE_HEADLESS, "a value entry of the link table", store_set},
    {"--field", "FILE", MODE_HEADLESS,
     "the edit field: a saved edit-field file, or one edit line per line, control column first",
     TEXT_OPTION(field_file)},
    {"--default-file", "NAME", MODE_HEADLESS, "the default text file", TEXT_OPTION(default_file)},
    {"--param", "NAME=VALUE", MODE_HEADLESS, "a system parameter; repeatable",
     [](HostOptions* o, const std::string& v, std::string*) {
       // Kept whole as NAME=VALUE: unlike --set, nothing here splits it or checks for the '='.
       o->params.push_back(v);
       return 1;
     }},
    {"--tutorial", "FILE", MODE_HEADLESS, "the tutorial file", TEXT_OPTION(tutorial)},
    {"--time", "'YYYY-MM-DD HH:MM:SS'", MODE_HEADLESS,
     "where the virtual clock starts (default 2026-01-01 12:00:00)", TEXT_OPTION(time_text)},
    {"--identity-shades", nullptr, MODE_HEADLESS, "shade_table[s] = s, so an attribute dump shows the shades",
     [](HostOptions* o, const std::string&, std::string*) {
       o->identity_shades = true;
       return 1;
     }},
    {"--keys", "SCRIPT", MODE_HEADLESS, "keys to type; repeatable",
     [](HostOptions* o, const std::string& v, std::string*) {
       // Repeated scripts are joined with nothing between them: --keys 'AB' --keys 'C' types
       // "ABC".
       o->script += v;
       return 1;
     }},
    {"--dump", "screen|shown|attrs|field|vars|graphics|all", MODE_HEADLESS,
     "what to print at the end (shown: the screen as --charset shows it); repeatable",
     store_dump},
    {"--host", nullptr, MODE_HEADLESS, "run the host editor itself, as in a terminal (the words: its command, run at once)",
     [](HostOptions* o, const std::string&, std::string*) {
       o->host = true;
       return 1;
     }},
    {"--png", "FILE", MODE_HEADLESS,
     "write the screen at the end as a PNG picture, in CGA colours with the console fonts of "
     "the console-data package (Unifont's glyphs of the unifont package for --charset utf-8)",
     TEXT_OPTION(png)},
    {"--program", "NAME", MODE_HEADLESS, "start NAME with the words as its arguments (no link table)",
     TEXT_OPTION(program)},
    {"--no-mouse", nullptr, MODE_HEADLESS, "no mouse driver",
     [](HostOptions* o, const std::string&, std::string*) {
       o->no_mouse = true;
       return 1;
     }},
    {"--charset", "NAME", ALL_MODES,
     "the character set the screen's bytes are shown in and keys are typed in: cp437 (the "
     "default), cp850, cp852, cp857, cp865, cp866, cp1250, cp1252, iso-8859-1, iso-8859-2, "
     "iso-8859-15, koi8-r, koi8-u or utf-8 (sequences drawn as one character each, the rows "
     "compacted; the viewer takes UTF-8 files as text); the default comes from MIRDA_CHARSET",
     [](HostOptions* o, const std::string& v, std::string*) {
       o->charset = v;
       // The source is kept beside the name, because options_parse can also fill the set in from
       // the environment.
       o->charset_source = "--charset";
       return 1;
     }},
    {"--help", nullptr, ALL_MODES, "print this text",
     [](HostOptions* o, const std::string&, std::string*) {
       // Parsing goes on after this, so a wrong option later on the line still ends in an error
       // instead of the help.
       o->help = true;
       return 1;
     },
     "-h"},
    {"--version", nullptr, ALL_MODES, "print mirda's version",
     [](HostOptions* o, const std::string&, std::string*) {
       o->version = true;
       return 1;
     }},
};

#undef TEXT_OPTION

// `text` broken at blanks into lines of at most `width` columns, each indented by `indent`.
std::string wrapped(const std::string& text, size_t indent, size_t width) {
  std::string out, line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    // The blank before the word counts too. With indent 6 and width 79, a line of 70 characters
    // takes a word of 2 (6 + 70 + 1 + 2 = 79), but a word of 3 makes 80 and starts a new line. The
    // test for an empty line keeps a word wider than the space from putting out a blank line
    // first; such a word stands unbroken on a line of its own.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the blank; after the last word this lies past the end of the text and stops the
    // loop.
    at = end + 1;
  }
  // The last line is still pending when the loop ends. An empty text gives an empty result,
  // without a newline.
  if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
  return out;
}

// Matches the full name or the alias exactly, so neither a shortened name nor "--rows=30" is
// found. The pointer leads into the static table and stays valid for the whole run; null means no
// such option.
const Option* find_option(const std::string& name) {
  for (const Option& option : table)
    if (name == option.name || (option.alias && name == option.alias)) return &option;
  return nullptr;
}

// True when argument `a` stands where an option may and reads as one: a "-" and more ("-"
// alone is a word: standard input).
bool is_option(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

// Worded to end the sentence "option X is not one of ...".
const char* mode_name(int mode) {
  return mode == MODE_HEADLESS ? "--headless" : mode == MODE_PICTURE ? "a picture window" : "the terminal";
}

// The mode the arguments ask for: --headless anywhere before the words, else --picture.
int mode_of(int argc, char** argv) {
  bool picture = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Options after the first word belong to the program: "mirda SHOW --headless" stays a terminal
    // run.
    if (a == "--" || !is_option(a)) break;
    if (a == "--headless") return MODE_HEADLESS;
    // Only noted, not returned, since a later --headless still wins: "--picture a.png --headless"
    // is a headless run.
    if (a == "--picture") picture = true;
    const Option* option = find_option(a);
    // Steps over the option's value, so that in "--keys --headless" the second argument is taken
    // as the script and not as the mode. An unknown option is passed over here and reported by
    // options_parse.
    if (option && option->value) i++;
  }
  return picture ? MODE_PICTURE : MODE_TERMINAL;
}
}  // namespace

// Returns 1, or -1 at the first error, when `o` may already be partly filled. The loop has to step
// over values and stop at the words just as mode_of does, or the two would disagree on which
// arguments are options.
int options_parse(int argc, char** argv, HostOptions* o, std::string* error) {
  o->mode = mode_of(argc, argv);
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--" || !is_option(a)) {
      // A "--" is dropped itself and everything after it is taken as it stands: "mirda -- --x"
      // gives the single word "--x".
      o->words.assign(argv + i + (a == "--" ? 1 : 0), argv + argc);
      break;
    }
    const Option* option = find_option(a);
    if (!option) {
      *error = "unknown option " + a + " (mirda --help lists the options)";
      return -1;
    }
    // A terminal command line keeps the runner's options for a run without a terminal.
    int modes = option->modes | (option->modes & MODE_HEADLESS ? MODE_TERMINAL : 0);
    // Remembers the first headless option on a terminal command line. Whether it is an error can't
    // be told yet: main refuses it when standard output is a terminal, and otherwise the run goes
    // headless and uses it.
    if (o->mode == MODE_TERMINAL && !(option->modes & MODE_TERMINAL) && o->runner_only.empty())
      o->runner_only = a;
    // Every row of the table carries MODE_HEADLESS, which the line above widens to the terminal,
    // so as the table stands this refuses options in a picture window only, such as --rows after
    // --picture.
    if (!(modes & o->mode)) {
      *error = "option " + a + " is not one of " + mode_name(o->mode);
      return -1;
    }
    std::string value;
    if (option->value) {
      // The next argument is taken as the value whatever it looks like, even "--" or another
      // option's name; only the end of the command line counts as missing.
      if (i + 1 >= argc) {
        *error = "option " + a + " needs a value";
        return -1;
      }
      value = argv[++i];
    }
    if (option->store(o, value, error) < 0) return -1;
  }
  // The command line goes first. An empty --charset value counts as not given, and an empty
  // variable leaves the set empty. The name itself is not checked here.
  if (o->charset.empty()) {  // the environment's set, as pagers take theirs
    const char* from_environment = getenv("MIRDA_CHARSET");
    if (from_environment && *from_environment) {
      o->charset = from_environment;
      o->charset_source = "MIRDA_CHARSET";
    }
  }
  // The checks on combinations wait until all the options are read, so the order on the command
  // line makes no difference.
  if (!o->record.empty() && !o->play.empty()) {
    *error = "--record and --play exclude each other";
    return -1;
  }
  if (o->tour && (!o->record.empty() || !o->play.empty() || !o->words.empty() || !o->program.empty())) {
    *error = "--tour plays its own tutorial: no --record, --play, --program or command with it";
    return -1;
  }
  if (o->host && !o->program.empty()) {
    *error = "--host and --program exclude each other";
    return -1;
  }
  // A picture window needs a program to show, but --help and --version must get through without
  // one, as main answers them before starting anything.
  if (o->mode == MODE_PICTURE && o->words.empty() && !o->help && !o->version) {
    *error = "usage: mirda --picture FILE|WxH PROGRAM [ARGUMENT...]";
    return -1;
  }
  return 1;
}

// To be called after options_parse, which has already stored any headless options, so just the
// mode and the default output are left to settle. A --dump from the command line is kept. A set
// named by MIRDA_CHARSET counts as named too, since the parser has copied it into charset.
void options_to_headless(HostOptions* o) {
  o->mode = MODE_HEADLESS;
  o->terminal_command = true;
  // The screen as the person's character set shows it, when one was named.
  if (o->dumps.empty()) o->dumps.push_back(o->charset.empty() ? "screen" : "shown");
}

// Decides whether a lone word is a file to open or a command. A saved edit field is opened even if
// a program has the same name; another regular file is opened as a text unless its name finds a
// program. main calls this before options_to_headless, while the mode still tells how the run was
// asked for.
void options_find_field_file(HostOptions* o) {
  // Several words are always a command, and a field named with --field is not replaced.
  if (o->words.size() != 1 || !o->field_file.empty()) return;
  const std::string& word = o->words[0];
  struct stat info;
  // A missing name, a directory or a FIFO stays a command word. stat follows symbolic links, so a
  // link to a regular file counts as one.
  if (stat(word.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // fieldfile_read never waits on a FIFO and reads only regular files; a file that cannot be
  // read is opened as a text, so that the start-up tells why.
  std::string head, error, program;
  // A failed read short-circuits into this branch, so the header test never sees the head of a
  // file that could not be read.
  if (fieldfile_read(word, FIELD_HEAD_BYTES, &head, &error) < 0 || !fieldfile_is_saved_field(head)) {
    std::string system = paths_with_separator(o->system.empty() ? paths_system_directory() : paths_absolute(o->system));
    // A '/' in the word skips the program search: with a program "show" in the system directory,
    // "show" stays the command while "./show" opens the file of that name.
    if (word.find('/') == std::string::npos && program_find(system, word, true, &program, &error) > 0) return;
    o->field_text = true;
  }
  o->field_file = word;
  // The word has become the field, so it must not be left to run as a command as well.
  o->words.clear();
}

std::string options_usage() {
  std::string out =
      "usage: mirda [OPTION...] [WORD... | FILE]     the host editor in a terminal\n"
      "       COMMAND | mirda [OPTION...] SHOW [-]   view what COMMAND prints\n"
      "       mirda --headless [OPTION...] [WORD...] a program run from a key script\n"
      "       mirda --picture FILE|WxH PROGRAM [ARGUMENT...]\n"
      "                                              a program in a picture window\n"
      "\n"
      "Modes:\n"
      "  terminal  the host editor, the default: the words are a command put on edit\n"
      "            line 1 and run at once; FILE, a saved edit field or a text file, is\n"
      "            opened (a word naming a program stays a command); no word, an\n"
      "            empty field.  F1 shows its keys and commands, F2 runs the cursor\n"
      "            line, F3 saves (a text, or a saved field for a name ending in\n"
      "            .edt), F4 quits.  Without a terminal on standard output the\n"
      "            command runs headless and the screen is printed.\n"
      "  headless  --headless: the program the first word names runs from the key\n"
      "            script of --keys in virtual time; --dump prints what it left.\n"
      "  picture   --picture: the picture is the graphics screen of PROGRAM, in a\n"
      "            window.\n"
      "\n"
      "Options ([...]: the modes an option belongs to, when not all):\n";
  for (const Option& option : table) {
    // Gives "  --help, -h" or "  --rows N". This line is not wrapped, so a long value name can
    // make it wide.
    std::string left = std::string("  ") + option.name + (option.alias ? std::string(", ") + option.alias : "") +
                       (option.value ? std::string(" ") + option.value : "");
    std::string modes;
    // Options of all the modes get no tag; the others end in one such as "[terminal, headless]",
    // built from the same bits the parser checks.
    if (option.modes != ALL_MODES) {
      if (option.modes & MODE_TERMINAL) modes += "terminal";
      if (option.modes & MODE_HEADLESS) modes += std::string(modes.empty() ? "" : ", ") + "headless";
      if (option.modes & MODE_PICTURE) modes += std::string(modes.empty() ? "" : ", ") + "picture";
      modes = " [" + modes + "]";
    }
    // The tag is joined to the help before wrapping, so it counts towards the line width and may
    // itself break at a blank.
    out += left + "\n" + wrapped(std::string(option.help) + modes, USAGE_INDENT, USAGE_WIDTH);
  }
  out +=
      "\n"
      "Commands (the first word, lower-cased, names a program of the system):\n"
      "  SHOW NAME [LINE]   view a text file (or a saved edit field) from line LINE;\n"
      "                     SHOW * views the edit field, SHOW - standard input\n"
      "  INSERT [N]         N empty lines (default 1) below the command line\n"
      "  DELETE [N]         remove the N lines (default 1) below the command line\n"
      "  pointpick [FILE [X Y]]   pick points off a picture into FILE (with --picture)\n"
      "\n"
      "Examples:\n"
      "  mirda SHOW notes.txt 100       view notes.txt from line 100 in the editor\n"
      "  seq 1000 | mirda SHOW          view what a command prints\n"
      "  mirda field.edt                open a saved edit field\n"
      "  mirda notes.txt                open a text file as the edit field\n"
      "  git config --global core.pager 'mirda SHOW -'\n"
      "                                 page git's output, its colours taken out\n"
      "  mirda --headless --keys 'E' --dump screen SHOW notes.txt\n"
      "                                 the last page of notes.txt, printed\n"
      "  mirda --picture plot.png pointpick points.txt\n"
      "                                 pick points off plot.png in a window\n";
  return out;
}

// Ends in a newline of its own, since main prints it with fputs, which adds none.
std::string options_version() { return std::string("mirda ") + MIRDA_VERSION + "\n"; }
