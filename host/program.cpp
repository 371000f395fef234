// program.cpp - the host's way to the programs of the system: finding the one a command word
// names in the system directory, and starting it with the reason in words when it cannot be.
// Used by the start-up of every mode and by the editor's run key, so a program is looked up
// and started in one way only (the waiting and the exit status are pc/program.cpp's).
#include "host/program.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "pc/program.h"

int program_find(const std::string& system_dir, const std::string& word, bool lower,
                 std::string* path, std::string* error) {
  std::string name = word;
  if (lower)
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  *path = system_dir + name;
  if (name.empty() || name.find('/') != std::string::npos || access(path->c_str(), X_OK) != 0) {
    *error = "there is no program " + name + " in " + system_dir;
    return -1;
  }
  return 1;
}

pid_t program_start(const std::vector<std::string>& argv, int flags, std::string* error) {
  std::vector<char*> list;
  for (const std::string& a : argv) list.push_back(const_cast<char*>(a.c_str()));
  list.push_back(nullptr);
  pid_t child = pc_start_program(list.data(), flags);
  if (child < 0) {
    *error = "cannot start " + argv[0] + ": " + strerror(errno);
    return -1;
  }
  return child;
}
