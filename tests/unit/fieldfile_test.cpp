// The saved edit-field file: a field with special display lines saved and opened again gives
// the same field; the bytes are where the viewer looks for them; bad files are refused with a
// message, odd special records skipped.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "host/fieldfile.h"
#include "host/state.h"
#include "link/link.h"
#include "tests/unit/fixture.h"

namespace {
std::string temp_path(const char* name) {
  static std::string dir;
  if (dir.empty()) {
    dir = unit_temp_dir() + "/fieldfile";
    mkdir(dir.c_str(), 0700);
  }
  return dir + "/" + name;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string line(int width, const std::string& text) {
  std::string s = text;
  s.resize(static_cast<size_t>(width), ' ');
  return s;
}

// A field of 30-character lines: lines 2 and 5 with per-column shades, line 7 in one shade,
// line 9 with a control column other than the host's "*", the rest empty.
void small_field(HostConfig* c) {
  const int width = 30;
  c->value[ENTRY_LINE_LENGTH] = width;
  c->value[ENTRY_TEXT_COLUMNS] = width - 1;
  c->value[ENTRY_EDIT_LINES] = 40;
  c->value[ENTRY_FIELD_LINES] = 40;
  c->value[ENTRY_SPECIAL_LINE_SLOTS] = 10;
  c->value[ENTRY_SPECIAL_LINES_MAX] = 10;
  c->field = {line(width, "*first line"), line(width, "*shaded text"), line(width, "*"),
              line(width, "*"), line(width, "*more shades"), line(width, "*"),
              line(width, "*all red"), line(width, "*"), line(width, "?hidden")};
  // Slots 1 and 3 are free on purpose: the owners' slot numbers need not follow the lines.
  c->slots = {line(width, " 111111"), "", line(width, "5"), "", line(width, "    {  }")};
  c->map.assign(9, 0);
  c->map[2 - 1] = 40 + 0 + 1;
  c->map[5 - 1] = 40 + 4 + 1;
  c->map[7 - 1] = 40 + 2 + 1;
}

TEST(FieldFile, SaveAndReopenGivesTheSameField) {
  make_test_pc("", small_field);
  std::vector<std::string> lines_before;
  std::vector<std::string> shades_before;
  for (int l = 1; l <= 40; l++) {
    lines_before.push_back(state_line(l));
    uint16_t slot = state_special_line_of(l);
    shades_before.push_back(slot ? state_line(slot) : "");
  }
  FieldData saved;
  fieldfile_from_image(&saved);
  EXPECT_EQ(saved.lines.size(), 9u) << "lines after the last one in use are not saved";
  std::string path = temp_path("same.edt"), error;
  ASSERT_EQ(fieldfile_save(path, saved, &error), 1) << error;

  FieldData opened;
  ASSERT_EQ(fieldfile_load(path, &opened, &error), 1) << error;
  HostConfig config;
  state_defaults(&config, 25);
  ASSERT_EQ(fieldfile_to_config(opened, &config, &error), 1) << error;
  state_build(config);
  EXPECT_EQ(state_value(ENTRY_LINE_LENGTH), 30);
  EXPECT_EQ(state_value(ENTRY_TEXT_COLUMNS), 29);
  for (int l = 1; l <= 40; l++) {
    EXPECT_EQ(state_line(l), lines_before[l - 1]) << "line " << l;
    uint16_t slot = state_special_line_of(l);
    EXPECT_EQ(slot ? state_line(slot) : "", shades_before[l - 1]) << "shades of line " << l;
  }
}

TEST(FieldFile, BytesAreWhereTheViewerReadsThem) {
  FieldData field;
  field.width = 20;
  field.lines = {line(20, "*one"), line(20, "*two"), line(20, "*three")};
  field.specials = {{3, line(20, " 12")}, {300, line(20, "X")}};
  std::string bytes, error;
  ASSERT_EQ(fieldfile_encode(field, &bytes, &error), 1) << error;
  ASSERT_EQ(bytes.size(), 20u * (1 + 3 + 1 + 2 + 1));
  EXPECT_EQ(bytes.substr(0, 20), line(20, "MIRDA27ED 20 3 0 S2"));
  EXPECT_EQ(bytes.substr(20 * 2, 20), line(20, "*two"));
  EXPECT_EQ(bytes.substr(20 * 4, 20), line(20, "")) << "record count + 1 is unused";
  EXPECT_EQ(bytes.substr(20 * 5, 2), std::string("\x03\x00", 2)) << "owner, little endian";
  EXPECT_EQ(bytes.substr(20 * 5 + 2, 18), line(18, " 12"));
  EXPECT_EQ(bytes.substr(20 * 6, 2), std::string("\x2c\x01", 2));
  EXPECT_EQ(bytes.substr(20 * 7, 3), "END");
}

TEST(FieldFile, HeaderTooLongForTheWidthIsRefused) {
  FieldData field;
  field.width = 12;
  field.lines = {line(12, "*x")};
  std::string bytes, error;
  EXPECT_EQ(fieldfile_encode(field, &bytes, &error), -1);
  EXPECT_NE(error.find("too short"), std::string::npos) << error;
}

TEST(FieldFile, BadFilesAreRefusedWithAMessage) {
  const struct { std::string bytes; const char* says; } rows[] = {
      {"hello world, this is a text file\n", "not a saved edit field"},
      {line(20, "MIRDA27ED 1 3 0 S0") + std::string(100, ' '), "line width of 1"},
      {line(20, "MIRDA27ED 300 3 0 S0") + std::string(2000, ' '), "line width of 300"},
      {line(20, "MIRDA27ED 20 -4 0 S0"), "claims -4 lines"},
      {line(20, "MIRDA27ED 20 5 0 S0") + std::string(45, ' '), "ends before its line 3 of 5"},
      // Counts far beyond what the file holds are not believed.
      {line(80, "MIRDA27ED 80 2000000000 0 S3") + std::string(40 * 80, ' '), "claims 2000000000 lines"},
      {line(80, "MIRDA27ED 80 60000 0 S3") + std::string(40 * 80, ' '), "ends before its line 41 of 60000"},
  };
  for (const auto& row : rows) {
    FieldData field;
    std::string error;
    EXPECT_EQ(fieldfile_decode(row.bytes, &field, &error), -1) << row.bytes.substr(0, 20);
    EXPECT_NE(error.find(row.says), std::string::npos) << "got: " << error;
  }
}

TEST(FieldFile, OddSpecialRecordsAreSkippedAndEndStopsTheList) {
  const int w = 20;
  std::string bytes = line(w, "MIRDA27ED 20 3 0 S9") + line(w, "*a") + line(w, "*b") + line(w, "*c") + line(w, "");
  auto record = [&](uint16_t owner, const std::string& shades) {
    std::string r(2, '\0');
    r[0] = static_cast<char>(owner & 0xFF);
    r[1] = static_cast<char>(owner >> 8);
    return r + line(w - 2, shades);
  };
  bytes += record(0, "1") + record(4, "2") + record(2, std::string("\0" "33", 3)) + record(2, "4") +
           line(w, "END") + record(3, "5");
  FieldData field;
  std::string error;
  ASSERT_EQ(fieldfile_decode(bytes, &field, &error), 1) << error;
  ASSERT_EQ(field.specials.size(), 1u) << "owner 0, owner beyond the lines, a second record for line 2 "
                                          "and everything after END are skipped";
  EXPECT_EQ(field.specials[0].first, 2);
  EXPECT_EQ(field.specials[0].second, line(w, " 33")) << "a zero in column 0 would free the slot";
}

TEST(FieldFile, ShadesInTheLastTwoColumnsAreCounted) {
  FieldData field;
  field.width = 10;
  field.lines = {line(10, "*a"), line(10, "*b"), line(10, "*c")};
  field.specials = {{1, line(10, " 1")}, {2, " 11111111X"}, {3, "7"}};
  EXPECT_EQ(fieldfile_shades_cut(field), 1);
}

TEST(FieldFile, FailedSaveKeepsTheOldFile) {
  std::string path = temp_path("kept.edt"), error;
  FieldData good;
  good.width = 30;
  good.lines = {line(30, "*keep me")};
  ASSERT_EQ(fieldfile_save(path, good, &error), 1) << error;
  std::string before = file_bytes(path);
  FieldData bad = good;
  bad.width = 1;
  EXPECT_EQ(fieldfile_save(path, bad, &error), -1);
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_EQ(fieldfile_save(temp_path("no/such/dir.edt"), good, &error), -1);
  EXPECT_NE(error.find("Cannot write"), std::string::npos) << error;
}

// The names in `dir` that a replace left behind (its temporary files).
std::string leftovers(const std::string& dir) {
  std::string found;
  DIR* d = opendir(dir.c_str());
  while (dirent* entry = d ? readdir(d) : nullptr)
    if (strstr(entry->d_name, ".saving-")) found += std::string(entry->d_name) + " ";
  if (d) closedir(d);
  return found;
}

void put(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct ReplaceCase {
  const char* what;
  const char* setup;   // f: real.edt a file of mode 0640; l: name.edt -> real.edt; c: name.edt ->
                       // hop -> real.edt (absolute); d: name.edt -> real.edt, which is not there;
                       // h: name.edt a second hard link of real.edt; n: nothing (name.edt is new)
  const char* name;    // the name written through
};

// A replace reaches the file its name leads to and keeps what that file is: links stay links,
// every hard link shows the new text, the mode stays; nothing temporary is left.
TEST(FieldFile, ReplaceReachesTheFileTheNameLeadsTo) {
  const ReplaceCase cases[] = {
      {"a plain file", "f", "real.edt"},
      {"a symbolic link", "fl", "name.edt"},
      {"a chain of links", "fc", "name.edt"},
      {"a link to nothing", "d", "name.edt"},
      {"a file of two hard links", "fh", "name.edt"},
      {"a new file", "n", "name.edt"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = temp_path(("replace" + std::to_string(n++)).c_str());
    mkdir(dir.c_str(), 0700);
    std::string real = dir + "/real.edt", name = dir + "/" + c.name;
    std::string setup = c.setup;
    if (setup.find('f') != std::string::npos) {
      put(real, "old text\n");
      chmod(real.c_str(), 0640);
    }
    if (setup.find('l') != std::string::npos || setup.find('d') != std::string::npos) {
      ASSERT_EQ(symlink("real.edt", name.c_str()), 0);
    }
    if (setup.find('c') != std::string::npos) {
      ASSERT_EQ(symlink(real.c_str(), (dir + "/hop").c_str()), 0);
      ASSERT_EQ(symlink("hop", name.c_str()), 0);
    }
    if (setup.find('h') != std::string::npos) {
      ASSERT_EQ(link(real.c_str(), name.c_str()), 0);
    }
    struct stat before = {};
    stat(real.c_str(), &before);
    std::string error;
    FileStamp stamp;
    ASSERT_EQ(fieldfile_replace(name, "new text\n", &error, &stamp), 1) << error;
    EXPECT_EQ(file_bytes(name), "new text\n");
    EXPECT_EQ(leftovers(dir), "");
    EXPECT_FALSE(fieldfile_changed(stamp, fieldfile_stamp(name)));
    if (setup == "n") continue;
    EXPECT_EQ(file_bytes(real), "new text\n") << "the file the name leads to";
    struct stat info, link_info;
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    ASSERT_EQ(lstat(name.c_str(), &link_info), 0);
    if (setup.find('f') != std::string::npos) {
      EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    if (setup != "f" && setup != "fh") {
      EXPECT_TRUE(S_ISLNK(link_info.st_mode)) << "the link stays a link";
    }
    if (setup == "fh") {
      EXPECT_EQ(info.st_ino, before.st_ino) << "written in place";
      EXPECT_EQ(info.st_nlink, 2u);
    }
  }
}

// A replace that cannot write the whole text (a file size limit) leaves the old text whole,
// under every name, and no temporary file; a directory is refused.
TEST(FieldFile, FailedReplaceLeavesTheOldTextAndNoTemporaryFile) {
  const ReplaceCase cases[] = {
      {"a plain file", "f", "real.edt"},
      {"through a link", "fl", "name.edt"},
      {"a file of two hard links", "fh", "name.edt"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = temp_path(("refused" + std::to_string(n++)).c_str());
    mkdir(dir.c_str(), 0700);
    std::string real = dir + "/real.edt", name = dir + "/" + c.name;
    std::string setup = c.setup;
    put(real, "old text\n");
    if (setup.find('l') != std::string::npos) {
      ASSERT_EQ(symlink("real.edt", name.c_str()), 0);
    }
    if (setup.find('h') != std::string::npos) {
      ASSERT_EQ(link(real.c_str(), name.c_str()), 0);
    }
    EXPECT_EXIT(
        {
          signal(SIGXFSZ, SIG_IGN);
          struct rlimit limit;
          limit.rlim_cur = limit.rlim_max = 100;
          setrlimit(RLIMIT_FSIZE, &limit);
          std::string error;
          if (fieldfile_replace(name, std::string(1000, 'x'), &error) != -1) _exit(10);
          if (error.find("Cannot write " + name + ": File too large") != 0) _exit(11);
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(file_bytes(real), "old text\n");
    EXPECT_EQ(file_bytes(name), "old text\n");
    EXPECT_EQ(leftovers(dir), "");
  }
  std::string error;
  mkdir(temp_path("a-directory").c_str(), 0700);
  EXPECT_EQ(fieldfile_replace(temp_path("a-directory"), "text", &error), -1);
  EXPECT_EQ(error, "Cannot write " + temp_path("a-directory") + ": it is not a regular file.");
}

// The stamp of a read tells a later change by another program: a write, a new time, a file
// renamed over it, its removal; an untouched file is unchanged.
TEST(FieldFile, StampsTellAChangeSinceTheRead) {
  std::string path = temp_path("stamped.edt"), other = temp_path("other.edt");
  const struct {
    const char* what;
    std::function<void()> change;
    bool changed;
  } cases[] = {
      {"untouched", [] {}, false},
      {"written", [&] { put(path, "text and more\n"); }, true},
      {"a new time", [&] {
         struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
         utimensat(AT_FDCWD, path.c_str(), times, 0);
       }, true},
      {"another file renamed over it", [&] {
         put(other, "text here\n");
         struct stat info;
         stat(path.c_str(), &info);
         struct timespec times[2] = {info.st_atim, info.st_mtim};
         utimensat(AT_FDCWD, other.c_str(), times, 0);
         rename(other.c_str(), path.c_str());
       }, true},
      {"removed", [&] { unlink(path.c_str()); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put(path, "text here\n");
    std::string bytes, error;
    FileStamp stamp;
    ASSERT_EQ(fieldfile_read(path, SIZE_MAX, &bytes, &error, &stamp), 1) << error;
    EXPECT_FALSE(fieldfile_changed(stamp, fieldfile_stamp(path)));
    c.change();
    EXPECT_EQ(fieldfile_changed(stamp, fieldfile_stamp(path)), c.changed);
  }
}
}  // namespace

namespace {
// A text read into a field of the host's default width (81: the control column and 80 text
// columns): the field's lines, or the refusal, and the bytes F3 writes back.
TEST(FieldFileText, FilesReadAndWrittenBackAsAUserExpects) {
  const int width = 81;
  const std::string full(80, 'x');
  std::string many;
  for (int i = 1; i <= 810; i++) many += "line " + std::to_string(i) + "\n";
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;  // the text columns of each field line
    std::string saved;               // what a save of the unchanged field writes
    const char* refused;             // a part of the message, when the file is refused
  } rows[] = {
      {"tabs", "a\tb\n\tc\n1234567\td\n", {"a       b", "        c", "1234567 d"},
       "a       b\n        c\n1234567 d\n", nullptr},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}, "one\ntwo\n", nullptr},
      {"no final line feed", "one\ntwo", {"one", "two"}, "one\ntwo\n", nullptr},
      {"empty", "", {}, "", nullptr},
      {"empty lines kept inside", "a\n\n\nb\n", {"a", "", "", "b"}, "a\n\n\nb\n", nullptr},
      {"trailing blanks", "a   \n   \nb \n", {"a", "", "b"}, "a\n\nb\n", nullptr},
      {"a line of exactly the line length", full + "\n", {full}, full + "\n", nullptr},
      {"blanks past the line length", "abc" + std::string(100, ' ') + "\n", {"abc"}, "abc\n", nullptr},
      {"one character longer", full + "y\n", {}, "", "line 1 is longer than the 80 characters of an edit line"},
      {"a tab past the line length", "ok\n" + std::string(79, 'x') + "\ty\n", {}, "",
       "line 2 is longer than the 80 characters"},
      {"more lines than the field holds", many, {}, "", "line 810 is past the 809 lines of 80 characters"},
      {"a zero byte", std::string("text\nbin\0ary\n", 13), {}, "", "line 2 holds a zero byte"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    FieldData field;
    std::string error;
    int got = fieldfile_decode_text(row.bytes, width, "notes.txt", &field, &error);
    if (row.refused) {
      EXPECT_EQ(got, -1);
      EXPECT_NE(error.find(std::string("notes.txt: ") + row.refused), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(got, 1) << error;
    ASSERT_EQ(field.lines.size(), row.lines.size());
    for (size_t i = 0; i < row.lines.size(); i++) EXPECT_EQ(field.lines[i], line(width, "*" + row.lines[i])) << i;
    int lost = -1;
    EXPECT_EQ(fieldfile_encode_text(field, &lost), row.saved);
    EXPECT_EQ(lost, 0);
  }
}

// The field as the host holds it, written as text: lines up to the last one with text; what
// text cannot keep (shades, a control column mark) is counted.
TEST(FieldFileText, WritingCountsWhatTextCannotKeep) {
  FieldData field;
  field.width = 10;
  field.lines = {line(10, "*plain"), line(10, "*shaded"), line(10, "?marked"), line(10, "*"), line(10, "*")};
  field.specials = {{2, line(10, " 1")}, {4, line(10, "")}};
  int lost = 0;
  EXPECT_EQ(fieldfile_encode_text(field, &lost), "plain\nshaded\nmarked\n");
  EXPECT_EQ(lost, 2) << "the shaded line and the marked one; an all-blank slot loses nothing";
}

TEST(FieldFileText, NameDecidesTheFormatOfANewFile) {
  const struct {
    const char* name;
    bool text;
  } rows[] = {{"notes.txt", true}, {"todo", true}, {"FIELD.EDT", false}, {"a.edt", false},
              {"x.Edt", false},    {"edt", true},  {"notes.edt.txt", true}};
  for (const auto& row : rows) EXPECT_EQ(fieldfile_text_name(row.name), row.text) << row.name;
}

// Files read from disk are read no further than a field can hold: a larger file is refused
// with the limit, a line or line limit inside what was read named first.
TEST(FieldFileText, LargeFilesAreRefusedWithTheLimit) {
  const struct {
    const char* what;
    std::string bytes;
    bool saved_field;
    const char* says;
  } rows[] = {
      {"text with blanks past the limit", "a" + std::string(70000, ' ') + "\n", false,
       "has more than 66338 bytes, the most an edit field holds as text"},
      {"short lines past the limit", std::string(70000, '\n'), false, "line 810 is past the 809 lines"},
      {"a saved field past the limit", line(80, "MIRDA27ED 80 2 0 S0") + std::string(70000, ' '), true,
       "has more than 66300 bytes, the most a saved edit field can have"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string path = temp_path("large.txt"), error;
    { std::ofstream(path, std::ios::binary) << row.bytes; }
    FieldData field;
    int got = row.saved_field ? fieldfile_load(path, &field, &error) : fieldfile_load_text(path, 81, &field, &error);
    EXPECT_EQ(got, -1);
    EXPECT_NE(error.find(row.says), std::string::npos) << error;
  }
  // At the limit a saved field still opens.
  std::string path = temp_path("full.edt"), error;
  FieldData full;
  full.width = 255;
  full.lines.assign(FIELDFILE_SEGMENT_BYTES / 255, line(255, "*x"));
  ASSERT_EQ(fieldfile_save(path, full, &error), 1) << error;
  FieldData opened;
  EXPECT_EQ(fieldfile_load(path, &opened, &error), 1) << error;
  EXPECT_EQ(opened.lines.size(), full.lines.size());
}
}  // namespace
