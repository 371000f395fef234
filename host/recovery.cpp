// recovery.cpp - keeps the last whole state of an edit field with unsaved changes, ready to
// be written by an end by signal.
//
// Two slots, each the encoded field and the two names it may go to.  The editor (one thread)
// encodes into the slot that is not the active one and then makes it active; the writer
// (the display thread on a terminating signal, or any thread in a crash handler) first
// stops further keeping, then takes the active slot.  Since a keep that began before the
// stop never writes into the slot that was active when it began, the writer always reads
// a slot no one is changing.  The writer uses open, write, fsync, close and unlink only.
// A name that is taken (an earlier run's file, a link, anything) is never written over or
// followed: the field without a file then takes the next free "mirda-field-PID-N.recovered"
// (PIDs repeat, in containers above all), N from 2 to NUMBERED_NAMES_MAX.
// Known limits: a crash in the middle of an edit keeps the state before that edit; what a
// module changed while it ran is kept only once it has ended and the editor took the field
// again.
#include "host/recovery.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/fieldfile.h"
#include "host/paths.h"

namespace {
constexpr const char* UNNAMED_PREFIX = "mirda-field-";
constexpr size_t HEAD_BYTES = 128;  // enough for a saved edit field's header
constexpr int NUMBERED_NAMES_MAX = 999;  // the last N of mirda-field-PID-N.recovered tried
constexpr size_t NUMBER_ROOM = 8;        // "-" and the digits of N

struct Slot {
  std::string bytes;              // the field in the saved format
  char path[PATH_MAX] = "";       // where it goes first
  char fallback[PATH_MAX] = "";   // where it goes when the first cannot be made
  char numbered[PATH_MAX] = "";   // the fallback without its suffix, for the numbered names
};

Slot slots[2];
std::atomic<int> active{-1};        // the slot to write, -1: nothing to keep
std::atomic<bool> stopped{false};   // an end has begun: no more keeping
std::atomic<int> outcome{-2};       // recovery_write's result once it ran
std::string data_directory;
char written[PATH_MAX] = "";

bool copy_name(char* target, const std::string& name) {
  if (name.size() >= PATH_MAX) return false;
  memcpy(target, name.c_str(), name.size() + 1);
  return true;
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Writes `slot` into `path`, a file made new: true when whole.
bool write_file(const Slot& slot, const char* path) {
  if (!path[0]) return false;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool whole = paths_write_all(fd, slot.bytes.data(), slot.bytes.size()) > 0;
  if (fsync(fd) != 0 && errno != EINVAL) whole = false;
  if (close(fd) != 0) whole = false;
  if (!whole) unlink(path);
  return whole;
}

// `base` + "-" + `n` + RECOVERY_SUFFIX into `name` (PATH_MAX bytes), with no library call
// that a signal handler may not make; false when it does not fit.
bool numbered_name(const char* base, int n, char* name) {
  size_t length = strlen(base), suffix = strlen(RECOVERY_SUFFIX);
  if (length + NUMBER_ROOM + suffix >= PATH_MAX) return false;
  memcpy(name, base, length);
  name[length++] = '-';
  char digits[NUMBER_ROOM];
  size_t count = 0;
  for (; n > 0 && count < sizeof digits; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
  while (count > 0) name[length++] = digits[--count];
  memcpy(name + length, RECOVERY_SUFFIX, suffix + 1);
  return true;
}

void put(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
  (void)ignored;
}
}  // namespace

void recovery_setup(const std::string& data_dir) { data_directory = data_dir; }

void recovery_keep(const std::string& field_path) {
  if (stopped.load()) return;
  int target = active.load() == 0 ? 1 : 0;
  Slot& slot = slots[target];
  FieldData field;
  fieldfile_from_image(&field);
  std::string error;
  if (fieldfile_encode(field, &slot.bytes, &error) < 0) return;
  std::string unnamed = data_directory + UNNAMED_PREFIX + std::to_string(getpid()) + RECOVERY_SUFFIX;
  std::string beside = field_path.empty() ? unnamed : field_path + RECOVERY_SUFFIX;
  // A recovery file left by an earlier run is never written over.
  if (beside != unnamed && exists(beside)) beside = unnamed;
  std::string numbered = unnamed.substr(0, unnamed.size() - strlen(RECOVERY_SUFFIX));
  if (!copy_name(slot.path, beside) || !copy_name(slot.fallback, unnamed) || !copy_name(slot.numbered, numbered))
    return;
  active.store(target);
}

void recovery_forget() {
  if (!stopped.load()) active.store(-1);
}

int recovery_write() {
  if (stopped.exchange(true)) {
    int known = outcome.load();
    return known == -2 ? -1 : known;  // another thread is writing: it tells
  }
  int result = 0;
  int which = active.load();
  if (which >= 0) {
    const Slot& slot = slots[which];
    result = -1;
    char name[PATH_MAX];
    for (int n = 0; n <= NUMBERED_NAMES_MAX && result < 0; n++) {
      const char* path = n == 0 ? slot.path : n == 1 ? slot.fallback : numbered_name(slot.numbered, n, name) ? name : "";
      if (n == 1 && strcmp(slot.path, slot.fallback) == 0) continue;
      if (!write_file(slot, path)) continue;
      size_t length = strlen(path);
      memcpy(written, path, length + 1);
      result = 1;
    }
  }
  outcome.store(result);
  return result;
}

const char* recovery_path() { return written; }

void recovery_tell(int result) {
  if (result > 0) {
    put("mirda: the edit field's unsaved changes are kept in ");
    put(written);
    put(" (mirda ");
    put(written);
    put(" opens it)\n");
  } else if (result < 0) {
    put("mirda: the edit field's unsaved changes could not be kept: no file could be written\n");
  }
}

std::vector<std::string> recovery_find(const std::string& dir) {
  std::vector<std::string> found;
  DIR* d = opendir(dir.c_str());
  if (!d) return found;
  std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  size_t suffix = strlen(RECOVERY_SUFFIX);
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, RECOVERY_SUFFIX) != 0)
      continue;
    std::string path = base + name;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info;
    char head[HEAD_BYTES];
    ssize_t n = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? read(fd, head, sizeof head) : -1;
    close(fd);
    if (n > 0 && fieldfile_is_saved_field(std::string(head, static_cast<size_t>(n))))
      found.push_back(path);
  }
  closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

std::string recovery_notice(const std::vector<std::string>& found) {
  if (found.empty()) return "";
  std::string text = "unsaved changes of an earlier run are kept in " + found[0];
  if (found.size() > 1)
    text += " and " + std::to_string(found.size() - 1) + " more file" + (found.size() > 2 ? "s" : "") +
            " named *" + RECOVERY_SUFFIX + " there";
  return text + " (mirda " + found[0] + " opens it)";
}
