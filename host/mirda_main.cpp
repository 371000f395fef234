// mirda_main.cpp - the host editor's entry: the headless runner for --headless or when
// standard output is no terminal, the terminal host otherwise.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/editor.h"
#include "host/fieldfile.h"
#include "host/headless.h"
#include "host/window.h"

namespace {
// The headless runner's arguments for a terminal host's command line: --record and --play
// become the tutorial settings, a lone saved edit-field file the field, and the screen is
// printed at the end.
std::vector<std::string> headless_arguments(int argc, char** argv) {
  std::vector<std::string> options = {argv[0], "--headless"}, words;
  bool dump = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0 || a == "--") {
      words.assign(argv + i + (a == "--" ? 1 : 0), argv + argc);
      break;
    }
    if (a == "--dump") dump = true;
    if ((a == "--record" || a == "--play") && i + 1 < argc) {
      options.insert(options.end(), {"--set", a == "--record" ? "tutorial_mode=1" : "tutorial_mode=2",
                                     "--tutorial", argv[++i]});
      continue;
    }
    options.push_back(a);
    if (a != "--identity-shades" && i + 1 < argc) options.push_back(argv[++i]);
  }
  if (!dump) options.insert(options.end(), {"--dump", "screen"});
  if (words.size() == 1) {
    // The same test as the terminal host's: a file whose header is a saved edit field.
    std::string head, error;
    if (fieldfile_read(words[0], 128, &head, &error) > 0 && fieldfile_is_saved_field(head)) {
      options.insert(options.end(), {"--field", words[0]});
      words.clear();
    }
  }
  options.push_back("--");
  options.insert(options.end(), words.begin(), words.end());
  return options;
}
}  // namespace

int main(int argc, char** argv) {
  // mirda --picture FILE PROGRAM ARGS...: the program on a graphics screen in a window.
  for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++)
    if (strcmp(argv[i], "--headless") == 0) return headless_main(argc, argv);
  if (argc > 1 && strcmp(argv[1], "--picture") == 0) return window_main(argc, argv);
  if (!isatty(STDOUT_FILENO)) {
    fprintf(stderr, "mirda: standard output is not a terminal: running headless, printing the screen\n");
    std::vector<std::string> arguments = headless_arguments(argc, argv);
    std::vector<char*> list;
    for (std::string& a : arguments) list.push_back(a.data());
    list.push_back(nullptr);
    return headless_main(static_cast<int>(arguments.size()), list.data());
  }
  return editor_main(argc, argv);
}
