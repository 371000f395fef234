// help.cpp - the host editor's help request.
//
// The help program reads what to show from the host's help_request text: a topic, ">", and
// the help file's path with a backslash for each directory separator after the system
// directory (the form the viewer uses for its own topic).  The host asks for its own topic
// of the same file, so the host's keys and commands are kept and paged where the viewer's
// are.  The editor starts the program as it starts a module (host/editor.cpp).
#include "host/help.h"

#include <cstring>

#include "host/state.h"
#include "link/link.h"
#include "pc/pc.h"

namespace {
constexpr const char* HELP_FILE = "Q\\HLPT";  // below the system directory
constexpr const char* HELP_PROGRAM = "HX.EXE";
}  // namespace

int help_prepare(const std::string& system_dir, std::string* program) {
  std::string request = std::string(HELP_HOST_TOPIC) + ">" + system_dir + HELP_FILE;
  if (request.size() + 1 > static_cast<size_t>(HELP_REQUEST_SIZE)) return -1;
  memcpy(pc_far_mem(help_request, request.size() + 1), request.c_str(), request.size() + 1);
  *program = system_dir + HELP_PROGRAM;
  return 1;
}
