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
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int REMOVE_DEPTH_MAX = 8;     // the private directories removed are never deeper
constexpr int REMOVE_PASSES_MAX = 16;   // reads of a directory while it still holds entries

// Removes what directory `fd` (at depth `depth`) holds, with system calls only.
void remove_below(int fd, int depth) {
  char buffer[4096];
  for (int pass = 0; pass < REMOVE_PASSES_MAX; pass++) {
    bool any = false;
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = getdents64(fd, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        any = true;
        if (unlinkat(fd, name, 0) == 0 || errno != EISDIR || depth >= REMOVE_DEPTH_MAX) continue;
        int below = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0) {
          remove_below(below, depth + 1);
          close(below);
        }
        unlinkat(fd, name, AT_REMOVEDIR);
      }
    }
    if (!any) return;
  }
}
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

void paths_remove_tree(const char* dir) {
  if (!dir[0]) return;
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  remove_below(fd, 1);
  close(fd);
  rmdir(dir);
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
