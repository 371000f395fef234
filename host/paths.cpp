// paths.cpp - the host's directory helpers, shared by the headless runner, the terminal host
// and the picture window.
//
// The system directory: an installed mirda keeps the programs of the system in a private
// directory at a fixed place relative to its own (MIRDA_SYSTEM_RELATIVE, set by the build
// from the install layout, "../libexec/mirda" by default), so they never come on the PATH;
// in the build tree that directory does not exist and the programs lie beside mirda.
#include "host/paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

std::string paths_program_directory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string s(path);
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? "." : s.substr(0, slash);
}

std::string paths_system_directory() {
  std::string own = paths_program_directory();
  std::string installed = own + "/" + MIRDA_SYSTEM_RELATIVE;
  char resolved[PATH_MAX];
  if (paths_is_directory(installed) && realpath(installed.c_str(), resolved)) return resolved;
  return own;
}

std::string paths_with_separator(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string paths_absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

bool paths_is_directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void paths_remove_tree(const std::string& dir) {
  if (!dir.empty()) nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

int paths_write_all(int fd, const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return -1;
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return 1;
}
