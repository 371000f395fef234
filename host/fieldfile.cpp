// fieldfile.cpp - saving and loading the saved edit-field file, and the field as plain text.
//
// Encoding and decoding work on byte strings, so the tests need no image; the image and
// config glue sits at the end, the text form after it.  A header's numbers are read as the
// viewer reads them (blanks, a sign, digits).  Decoding refuses what the viewer would show
// wrongly: a width outside 2 to 255, a file shorter than its header says.  Special records
// whose owner is no saved line, or a line that already has one, are skipped, as the viewer's
// loader skips them.  No file is read past what a field can hold (FIELDFILE_MAX_BYTES for a
// saved field, fieldfile_text_max_bytes for a text): a larger one is refused, not cut.  Both
// forms are written by one replace (fieldfile_replace), so a failed save keeps the old file.
// A replace holds one lock from the making of its temporary file to its rename (or removal),
// and names that file in a fixed buffer, so an end by signal in another thread can wait for
// it a moment and remove what is left; once the end has the lock, it keeps it.
// Known limits: the copy kept while a file with hard links is written in place is left (and
// named) only when the old text could not be put back, or when an end by signal came while
// the file itself was being written and that write did not finish within ABANDON_WAIT; owner
// and mode are kept, other attributes (ACLs, extended attributes) are not.
#include "host/fieldfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/paths.h"
#include "host/state.h"
#include "link/link.h"

namespace {
constexpr size_t HEADER_BYTES = 127;   // the part of the file a reader looks at for the header
constexpr int HEADER_WORDS = 5;
constexpr char DEFAULT_CONTROL = '*';  // what the host puts in the control column of a new line
constexpr int LINKS_MAX = 40;          // symbolic links followed to the file, as the kernel does
constexpr auto ABANDON_WAIT = std::chrono::seconds(2);  // the end waits no longer for a replace
constexpr const char* SAVED_FIELD_EXTENSION = ".edt";
constexpr const char* SAVED_FIELD_LIMIT = "a saved edit field can have (64 KiB of lines)";
constexpr const char* TEXT_LIMIT = "an edit field holds as text (64 KiB of lines)";

std::timed_mutex replacing;           // held by a replace, and by the end for good
char temporary_name[PATH_MAX] = "";   // the replace's temporary file, while it may be left
std::atomic<bool> temporary_is_copy{false};  // it holds the old text of a file written in place
std::atomic<bool> abandoned{false};  // the host is ending: no file is begun to be written

// Splits the header text at blanks and commas, as the link layer's word splitter does.
std::vector<std::string> header_words(const std::string& bytes) {
  std::string text = bytes.substr(0, HEADER_BYTES);
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == ',') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (static_cast<int>(words.size()) == HEADER_WORDS) break;
    } else {
      word += c;
    }
  }
  if (!word.empty() && static_cast<int>(words.size()) < HEADER_WORDS) words.push_back(word);
  return words;
}

std::string padded(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.append(static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

// The mode a new file gets: what the umask leaves of 0666.
mode_t new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

FileStamp stamp_of(const struct stat& info) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}

int write_failed(std::string* error, const std::string& path, int why) {
  *error = "Cannot write " + path + ": " + strerror(why ? why : EIO);
  return -1;
}

// The file `path` leads to through symbolic links (a link to nothing leads to the place of
// its target, where the file is made): 1, or -1 with a message.
int link_target(const std::string& path, std::string* target, std::string* error) {
  std::string at = path;
  for (int hops = 0; hops <= LINKS_MAX; hops++) {
    struct stat info;
    if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *target = at;
      return 1;
    }
    char link[PATH_MAX];
    ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
    if (n < 0) return write_failed(error, path, errno);
    link[n] = 0;
    size_t slash = at.rfind('/');
    at = link[0] == '/' || slash == std::string::npos ? std::string(link) : at.substr(0, slash + 1) + link;
  }
  return write_failed(error, path, ELOOP);
}

// Writes all of `bytes` at the start of `fd` and cuts the file there, flushed: true when done.
bool write_whole(int fd, const std::string& bytes) {
  return lseek(fd, 0, SEEK_SET) == 0 && paths_write_all(fd, bytes.data(), bytes.size()) > 0 &&
         ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
}

// A new temporary file beside `target`, named in temporary_name: its descriptor, or -1.
int make_temporary(const std::string& target) {
  std::string name = target + FIELDFILE_TEMPORARY_ENDING;
  if (name.size() >= sizeof temporary_name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(temporary_name, name.c_str(), name.size() + 1);
  int fd = mkostemp(temporary_name, O_CLOEXEC);
  if (fd < 0) temporary_name[0] = 0;
  return fd;
}

// Removes the temporary file named in temporary_name, if any.
void drop_temporary() {
  if (temporary_name[0]) unlink(temporary_name);
  temporary_name[0] = 0;
  temporary_is_copy = false;
}

// The new text written beside `target` and renamed over it; `old` is the file there (null:
// none), whose mode and owner the new file takes.
int replace_beside(const std::string& path, const std::string& target, const std::string& bytes,
                   const struct stat* old, FileStamp* stamp, std::string* error) {
  int fd = make_temporary(target);
  if (fd < 0) return write_failed(error, path, errno);
  int why = 0;
  if (!write_whole(fd, bytes)) why = errno;
  if (old && why == 0 && fchown(fd, old->st_uid, old->st_gid) != 0) {
    // Another owner cannot be given by this user: the file stays the writer's.
  }
  if (why == 0 && fchmod(fd, old ? old->st_mode & 07777 : new_file_mode()) != 0) why = errno;
  struct stat written;
  if (why == 0 && fstat(fd, &written) != 0) why = errno;
  if (close(fd) != 0 && why == 0) why = errno;
  if (why == 0 && rename(temporary_name, target.c_str()) != 0) why = errno;
  if (why != 0) {
    drop_temporary();
    return write_failed(error, path, why);
  }
  temporary_name[0] = 0;
  if (stamp) *stamp = stamp_of(written);
  return 1;
}

// The new text written into `target` itself, a file of several hard links, after a copy of
// its old text is kept beside it; a failed write puts the old text back.
int replace_in_place(const std::string& path, const std::string& target, const std::string& bytes,
                     FileStamp* stamp, std::string* error) {
  std::string old, why_text;
  if (fieldfile_read(target, SIZE_MAX, &old, &why_text) < 0) {
    *error = why_text;
    return -1;
  }
  int copy = make_temporary(target);
  if (copy < 0) return write_failed(error, path, errno);
  int why = write_whole(copy, old) ? 0 : errno;
  if (close(copy) != 0 && why == 0) why = errno;
  if (why != 0) {
    drop_temporary();
    return write_failed(error, path, why);
  }
  // From here on the file itself may be half written, unless the end has begun: then it is
  // left whole (the end sees one of the two, and removes or names the copy).
  temporary_is_copy = true;
  if (abandoned.load()) return write_failed(error, path, EINTR);
  int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = errno;
    drop_temporary();
    return write_failed(error, path, why);
  }
  struct stat written;
  if (!write_whole(fd, bytes)) why = errno;
  else if (fstat(fd, &written) != 0) why = errno;
  if (why != 0 && !write_whole(fd, old)) {
    // The old text could not be put back either: the copy stays and is named.
    close(fd);
    std::string kept = temporary_name;
    temporary_name[0] = 0;
    temporary_is_copy = false;
    write_failed(error, path, why);
    *error += " (its old text is kept in " + kept + ")";
    return -1;
  }
  if (close(fd) != 0 && why == 0) why = errno;
  drop_temporary();
  if (why != 0) return write_failed(error, path, why);
  if (stamp) *stamp = stamp_of(written);
  return 1;
}

bool blank_text(const std::string& s, size_t from) {
  for (size_t i = from; i < s.size(); i++)
    if (s[i] != ' ') return false;
  return true;
}
}  // namespace

bool fieldfile_is_saved_field(const std::string& bytes) {
  std::vector<std::string> words = header_words(bytes);
  return words.size() >= 3 && words[0] == FIELDFILE_MAGIC;
}

int fieldfile_encode(const FieldData& field, std::string* bytes, std::string* error) {
  int width = field.width;
  if (width < FIELDFILE_MIN_WIDTH || width > FIELDFILE_MAX_WIDTH) {
    *error = "The line width " + std::to_string(width) + " cannot be saved (2 to 255).";
    return -1;
  }
  std::string header = std::string(FIELDFILE_MAGIC) + " " + std::to_string(width) + " " +
                       std::to_string(field.lines.size()) + " 0 S" +
                       std::to_string(field.specials.size());
  if (static_cast<int>(header.size()) > width) {
    *error = "Lines of " + std::to_string(width) + " characters are too short for the header.";
    return -1;
  }
  std::string out = padded(header, width);
  for (const std::string& line : field.lines) out += padded(line.substr(0, static_cast<size_t>(width)), width);
  out += std::string(static_cast<size_t>(width), ' ');  // the unused record
  for (const auto& [owner, slot] : field.specials) {
    std::string record(2, '\0');
    record[0] = static_cast<char>(owner & 0xFF);
    record[1] = static_cast<char>(owner >> 8);
    record += slot.substr(0, static_cast<size_t>(width - 2));
    out += padded(record, width);
  }
  out += padded("END", width);
  *bytes = out;
  return 1;
}

int fieldfile_decode(const std::string& bytes, FieldData* field, std::string* error) {
  std::vector<std::string> words = header_words(bytes);
  if (words.size() < 3 || words[0] != FIELDFILE_MAGIC) {
    *error = "This is not a saved edit field (no MIRDA27ED header).";
    return -1;
  }
  long width = strtol(words[1].c_str(), nullptr, 10);
  long count = strtol(words[2].c_str(), nullptr, 10);
  long specials = words.size() >= 5 && words[4][0] == 'S' ? strtol(words[4].c_str() + 1, nullptr, 10) : 0;
  if (width < FIELDFILE_MIN_WIDTH || width > FIELDFILE_MAX_WIDTH) {
    *error = "The saved edit field has a line width of " + words[1] + " (2 to 255 can be read).";
    return -1;
  }
  if (count < 0 || count > 0xFFFF) {
    *error = "The saved edit field claims " + words[2] + " lines.";
    return -1;
  }
  size_t w = static_cast<size_t>(width);
  if (bytes.size() < (static_cast<size_t>(count) + 1) * w) {
    *error = "The saved edit field ends before its line " +
             std::to_string(bytes.size() / w) + " of " + std::to_string(count) + ".";
    return -1;
  }
  field->width = static_cast<int>(width);
  field->lines.clear();
  field->specials.clear();
  for (long k = 1; k <= count; k++) field->lines.push_back(bytes.substr(static_cast<size_t>(k) * w, w));
  std::vector<bool> owned(static_cast<size_t>(count) + 1, false);
  size_t at = (static_cast<size_t>(count) + 2) * w;
  for (long i = 0; i < specials && at + 3 <= bytes.size(); i++, at += w) {
    if (bytes.compare(at, 3, "END") == 0) break;
    uint16_t owner = static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                           static_cast<uint8_t>(bytes[at + 1]) << 8);
    std::string slot = bytes.substr(at + 2, w - 2);
    slot = padded(slot, static_cast<int>(w));  // the two columns the record has no room for
    if (slot[0] == '\0') slot[0] = ' ';       // a zero would mark the slot free
    if (owner < 1 || owner > count || owned[owner]) continue;
    owned[owner] = true;
    field->specials.emplace_back(owner, slot);
  }
  return 1;
}

int fieldfile_shades_cut(const FieldData& field) {
  int cut = 0;
  for (const auto& special : field.specials) {
    const std::string& slot = special.second;
    if (field.width < 3 || slot.size() < static_cast<size_t>(field.width)) continue;
    if (slot[0] != ' ') continue;  // one shade for the whole line: nothing is lost
    for (size_t i = static_cast<size_t>(field.width) - 2; i < static_cast<size_t>(field.width); i++)
      if (slot[i] != ' ' && slot[i] != '\0') {
        cut++;
        break;
      }
  }
  return cut;
}

FileStamp fieldfile_stamp(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? stamp_of(info) : FileStamp();
}

bool fieldfile_changed(const FileStamp& then, const FileStamp& now) {
  if (then.exists != now.exists) return true;
  return then.exists && (then.device != now.device || then.inode != now.inode || then.size != now.size ||
                         then.modified_ns != now.modified_ns);
}

int fieldfile_replace(const std::string& path, const std::string& bytes, std::string* error, FileStamp* stamp) {
  std::string target;
  if (link_target(path, &target, error) < 0) return -1;
  std::unique_lock<std::timed_mutex> lock(replacing, std::try_to_lock);
  if (!lock.owns_lock()) return write_failed(error, path, EINTR);  // the host is ending
  struct stat info;
  bool exists = stat(target.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    *error = "Cannot write " + path + ": it is not a regular file.";
    return -1;
  }
  if (exists && info.st_nlink > 1) return replace_in_place(path, target, bytes, stamp, error);
  return replace_beside(path, target, bytes, exists ? &info : nullptr, stamp, error);
}

std::string fieldfile_abandon() {
  abandoned = true;
  if (!replacing.try_lock_for(ABANDON_WAIT)) {
    // Still writing: its new file goes all the same (a rename after this finds none); a copy
    // of the old text stays, as the file itself may be half written, and is named.
    if (temporary_name[0] && temporary_is_copy.load()) return temporary_name;
    if (temporary_name[0]) unlink(temporary_name);
    return "";
  }
  // Kept locked: no replace starts while the host ends.  One that stopped before writing a
  // file in place left that file whole and its copy here.
  if (temporary_name[0]) unlink(temporary_name);
  temporary_name[0] = 0;
  return "";
}

int fieldfile_save(const std::string& path, const FieldData& field, std::string* error, FileStamp* stamp) {
  std::string bytes;
  if (fieldfile_encode(field, &bytes, error) < 0) return -1;
  return fieldfile_replace(path, bytes, error, stamp);
}

int fieldfile_read(const std::string& path, size_t limit, std::string* bytes, std::string* error,
                   FileStamp* stamp) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info;
  int failed = fd < 0 ? errno : fstat(fd, &info) != 0 ? errno : 0;
  if (failed == 0 && !S_ISREG(info.st_mode)) {
    *error = path + (S_ISDIR(info.st_mode) ? " is a directory." : " is not a regular file.");
  } else if (failed != 0) {
    *error = "Cannot read " + path + ": " + strerror(failed);
  }
  if (failed != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    return -1;
  }
  if (stamp) *stamp = stamp_of(info);
  bytes->clear();
  char buffer[65536];
  while (bytes->size() < limit) {
    size_t want = limit - bytes->size() < sizeof buffer ? limit - bytes->size() : sizeof buffer;
    ssize_t n = read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "Cannot read " + path + ": " + strerror(errno);
      close(fd);
      return -1;
    }
    if (n == 0) break;
    bytes->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return 1;
}

int fieldfile_decode_file(const std::string& path, const std::string& bytes, FieldData* field, std::string* error) {
  if (bytes.size() > FIELDFILE_MAX_BYTES) {
    *error = path + " has more than " + std::to_string(FIELDFILE_MAX_BYTES) + " bytes, the most " + SAVED_FIELD_LIMIT;
    return -1;
  }
  if (fieldfile_decode(bytes, field, error) < 0) {
    *error = path + ": " + *error;
    return -1;
  }
  return 1;
}

int fieldfile_load(const std::string& path, FieldData* field, std::string* error) {
  std::string bytes;
  if (fieldfile_read(path, FIELDFILE_MAX_BYTES + 1, &bytes, error) < 0) return -1;
  return fieldfile_decode_file(path, bytes, field, error);
}

void fieldfile_from_image(FieldData* field) {
  int width = state_value(ENTRY_LINE_LENGTH);
  int lines = state_value(ENTRY_EDIT_LINES);
  int slots = state_value(ENTRY_SPECIAL_LINE_SLOTS);
  field->width = width;
  field->lines.clear();
  field->specials.clear();
  int last = 0;
  for (int line = 1; line <= lines; line++) {
    std::string text = state_line(line);
    if (text[0] != DEFAULT_CONTROL || !blank_text(text, 1) || state_special_line_of(line) != 0)
      last = line;
  }
  if (last == 0) last = 1;
  for (int line = 1; line <= last; line++) {
    field->lines.push_back(state_line(line));
    int slot_line = state_special_line_of(line);
    if (slot_line <= lines || slot_line > lines + slots) continue;
    std::string slot = state_line(slot_line);
    if (slot[0] == '\0') continue;  // a free slot
    field->specials.emplace_back(static_cast<uint16_t>(line), slot);
  }
}

int fieldfile_to_config(const FieldData& field, HostConfig* config, std::string* error) {
  int32_t* v = config->value;
  int width = field.width;
  int count = static_cast<int>(field.lines.size());
  int needed_slots = static_cast<int>(field.specials.size());
  int lines = v[ENTRY_EDIT_LINES] > count ? v[ENTRY_EDIT_LINES] : count;
  int slots = v[ENTRY_SPECIAL_LINE_SLOTS] > needed_slots ? v[ENTRY_SPECIAL_LINE_SLOTS] : needed_slots;
  if (lines < 1) lines = 1;
  // The field and its slots share one segment: give up spare lines and slots first.
  auto fits = [&] { return static_cast<int64_t>(width) * (lines + slots) <= 0xFFFF; };
  while (!fits() && lines > count && lines > 1) lines--;
  while (!fits() && slots > needed_slots) slots--;
  if (!fits()) {
    *error = "The saved edit field (" + std::to_string(count) + " lines of " +
             std::to_string(width) + " with " + std::to_string(needed_slots) +
             " special display lines) does not fit into 64 KiB.";
    return -1;
  }
  v[ENTRY_LINE_LENGTH] = width;
  v[ENTRY_TEXT_COLUMNS] = width - 1;
  v[ENTRY_EDIT_LINES] = lines;
  if (v[ENTRY_FIELD_LINES] < count || v[ENTRY_FIELD_LINES] > lines) v[ENTRY_FIELD_LINES] = lines;
  v[ENTRY_SPECIAL_LINE_SLOTS] = slots;
  int max = v[ENTRY_SPECIAL_LINES_MAX];
  if (max < needed_slots) max = needed_slots;
  if (max > slots) max = slots;
  if (max > lines) max = lines;
  v[ENTRY_SPECIAL_LINES_MAX] = max;
  config->field = field.lines;
  config->slots.assign(static_cast<size_t>(needed_slots), std::string());
  config->map.assign(static_cast<size_t>(count), 0);
  for (size_t k = 0; k < field.specials.size(); k++) {
    config->slots[k] = field.specials[k].second;
    config->map[field.specials[k].first - 1u] = static_cast<uint16_t>(lines + static_cast<int>(k) + 1);
  }
  return 1;
}

bool fieldfile_text_name(const std::string& name) {
  size_t n = strlen(SAVED_FIELD_EXTENSION);
  return name.size() <= n || strcasecmp(name.c_str() + name.size() - n, SAVED_FIELD_EXTENSION) != 0;
}

std::string fieldfile_encode_text(const FieldData& field, int* lost) {
  std::vector<bool> shaded(field.lines.size() + 1, false);
  for (const auto& special : field.specials)
    if (special.first <= field.lines.size() && !blank_text(special.second, 0)) shaded[special.first] = true;
  size_t last = field.lines.size();
  while (last > 0 && blank_text(field.lines[last - 1], 1)) last--;
  std::string out;
  int dropped = 0;
  for (size_t k = 0; k < field.lines.size(); k++) {
    const std::string& line = field.lines[k];
    bool marked = !line.empty() && line[0] != DEFAULT_CONTROL && line[0] != ' ';
    if (marked || shaded[k + 1]) dropped++;
    if (k >= last) continue;
    size_t end = line.size();
    while (end > 1 && line[end - 1] == ' ') end--;
    if (end > 1) out.append(line, 1, end - 1);
    out += '\n';
  }
  if (lost) *lost = dropped;
  return out;
}

size_t fieldfile_text_max_bytes(int width) {
  size_t lines = FIELDFILE_SEGMENT_BYTES / static_cast<size_t>(width);
  return lines * (static_cast<size_t>(width) - 1 + 2);
}

int fieldfile_decode_text(const std::string& bytes, int width, const std::string& name, FieldData* field,
                          std::string* error) {
  size_t columns = static_cast<size_t>(width) - 1;
  size_t most_lines = FIELDFILE_SEGMENT_BYTES / static_cast<size_t>(width);
  field->width = width;
  field->lines.clear();
  field->specials.clear();
  size_t at = 0;
  while (at < bytes.size()) {
    size_t feed = bytes.find('\n', at);
    size_t end = feed == std::string::npos ? bytes.size() : feed;
    size_t number = field->lines.size() + 1;
    if (number > most_lines) {
      *error = name + ": line " + std::to_string(number) + " is past the " + std::to_string(most_lines) +
               " lines of " + std::to_string(columns) + " characters that an edit field holds (64 KiB)";
      return -1;
    }
    // Carriage returns dropped and tabs expanded, as the viewer shows the line.
    std::string line(1, DEFAULT_CONTROL);
    for (size_t i = at; i < end; i++) {
      char c = bytes[i];
      if (c == '\r') continue;
      if (c == '\0') {
        *error = name + ": line " + std::to_string(number) + " holds a zero byte (not a text file)";
        return -1;
      }
      if (c != '\t') {
        line += c;
      } else {
        size_t column = line.size() - 1;
        line.append(FIELDFILE_TAB_WIDTH - column % FIELDFILE_TAB_WIDTH, ' ');
      }
      // Trailing blanks are no text: only what stands before them must fit.
      if (line.size() - 1 > columns && line.back() != ' ') {
        *error = name + ": line " + std::to_string(number) + " is longer than the " + std::to_string(columns) +
                 " characters of an edit line";
        return -1;
      }
    }
    line.resize(static_cast<size_t>(width), ' ');
    field->lines.push_back(line);
    at = end + 1;
  }
  return 1;
}

int fieldfile_load_text(const std::string& path, int width, FieldData* field, std::string* error,
                        FileStamp* stamp) {
  std::string bytes;
  if (fieldfile_read(path, fieldfile_text_max_bytes(width) + 1, &bytes, error, stamp) < 0) return -1;
  bool larger = bytes.size() > fieldfile_text_max_bytes(width);
  if (larger) bytes.resize(fieldfile_text_max_bytes(width));
  // A line or a line count past the field's limits is named before the file's size.
  if (fieldfile_decode_text(bytes, width, path, field, error) < 0) return -1;
  if (larger) {
    field->lines.clear();
    *error = path + " has more than " + std::to_string(fieldfile_text_max_bytes(width)) + " bytes, the most " +
             TEXT_LIMIT;
    return -1;
  }
  return 1;
}

int fieldfile_save_text(const std::string& path, const FieldData& field, int* lost, std::string* error,
                        FileStamp* stamp) {
  std::string bytes = fieldfile_encode_text(field, lost);
  if (fieldfile_replace(path, bytes, error, stamp) < 0) return -1;
  return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
}
