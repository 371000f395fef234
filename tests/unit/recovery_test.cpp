// Unit tests of the recovery file: what is kept, where it goes, that an earlier recovery file
// is never written over, and how the files of earlier runs are found and told of.  Each
// case that writes runs in a child process, as the writer works once a process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/fieldfile.h"
#include "host/recovery.h"
#include "link/lines.h"
#include "link/link.h"
#include "tests/unit/fixture.h"

namespace {
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void put_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A fresh directory below the test program's own.
std::string fresh_dir(const std::string& name) {
  std::string dir = unit_temp_dir() + "/" + name;
  mkdir(dir.c_str(), 0700);
  return dir + "/";
}
}  // namespace

TEST(Recovery, KeepsTheLastStateWhereItBelongs) {
  struct Case {
    const char* what;
    const char* field;       // the field's file below the case's directory ("" none)
    bool earlier;            // FIELD.recovered is there from an earlier run
    bool keep, forget;       // the editor kept a state; it then forgot it (saved)
    const char* expected;    // the file written below the directory ("" none); "PID" the unnamed one
  } cases[] = {
      {"no unsaved changes", "", false, false, false, ""},
      {"a field without a file", "", false, true, false, "PID"},
      {"a field with a file", "t.edt", false, true, false, "t.edt.recovered"},
      {"an earlier recovery file is kept", "t.edt", true, true, false, "PID"},
      {"a file in a directory that is not there", "gone/t.edt", false, true, false, "PID"},
      {"saved after the change", "t.edt", false, true, true, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = fresh_dir("keep" + std::to_string(n++));
    make_test_pc("", [](HostConfig* config) { config->field = {"*first line", "*second line"}; });
    std::string field = *c.field ? dir + c.field : "";
    if (c.earlier) put_file(field + RECOVERY_SUFFIX, "earlier");
    EXPECT_EXIT(
        {
          recovery_setup(dir);
          if (c.keep) recovery_keep(field);
          // What changes after the keep, while no keep follows, is not in the file.
          write_edit_line("third line", 3, 1);
          if (c.forget) recovery_forget();
          int result = recovery_write();
          std::string unnamed = dir + "mirda-field-" + std::to_string(getpid()) + RECOVERY_SUFFIX;
          std::string expected = !*c.expected ? "" : std::string(c.expected) == "PID" ? unnamed : dir + c.expected;
          if (expected.empty()) _exit(result == 0 && access(unnamed.c_str(), F_OK) != 0 ? 0 : 10);
          if (result != 1 || recovery_path() != expected) _exit(11);
          FieldData kept;
          std::string error;
          if (fieldfile_load(expected, &kept, &error) < 0 || kept.lines.size() != 2) _exit(12);
          if (kept.lines[1].rfind("*second line", 0) != 0) _exit(13);
          struct stat info;
          if (stat(expected.c_str(), &info) != 0 || (info.st_mode & 0777) != 0600) _exit(14);
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    if (c.earlier) {
      EXPECT_EQ(contents(field + RECOVERY_SUFFIX), "earlier");
    }
  }
}

TEST(Recovery, FilesOfEarlierRunsAreFoundAndToldOf) {
  std::string dir = fresh_dir("find");
  EXPECT_TRUE(recovery_find(dir).empty());
  EXPECT_EQ(recovery_notice({}), "");
  FieldData field;
  field.width = 40;
  field.lines = {"*one" + std::string(36, ' ')};
  std::string saved, error;
  ASSERT_EQ(fieldfile_encode(field, &saved, &error), 1) << error;
  put_file(dir + "b.edt.recovered", saved);
  put_file(dir + "a.recovered", saved);
  put_file(dir + "plain.recovered", "not a saved field\n");
  put_file(dir + "b.edt", saved);
  mkdir((dir + "d.recovered").c_str(), 0700);
  symlink((dir + "a.recovered").c_str(), (dir + "link.recovered").c_str());
  std::vector<std::string> found = recovery_find(dir);
  ASSERT_EQ(found, (std::vector<std::string>{dir + "a.recovered", dir + "b.edt.recovered"}));
  EXPECT_EQ(recovery_notice({found[0]}),
            "unsaved changes of an earlier run are kept in " + found[0] + " (mirda " + found[0] + " opens it)");
  EXPECT_EQ(recovery_notice(found), "unsaved changes of an earlier run are kept in " + found[0] +
                                        " and 1 more file named *.recovered there (mirda " + found[0] +
                                        " opens it)");
}

// A name already taken (an earlier crash under the same PID, a planted link, a directory) is
// never written over nor followed: the field goes to the next free numbered name.
TEST(Recovery, ATakenNameGivesTheNextFreeNumberedName) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, char>> taken;  // name ("PID" for the process's id), f file, l link, d directory
    const char* expected;                              // below the directory, "PID" as above
  } cases[] = {
      {"an earlier run's file", {{"mirda-field-PID.recovered", 'f'}}, "mirda-field-PID-2.recovered"},
      {"a link to a file elsewhere", {{"mirda-field-PID.recovered", 'l'}}, "mirda-field-PID-2.recovered"},
      {"a file, a link and a directory",
       {{"mirda-field-PID.recovered", 'f'}, {"mirda-field-PID-2.recovered", 'l'}, {"mirda-field-PID-3.recovered", 'd'}},
       "mirda-field-PID-4.recovered"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = fresh_dir("taken" + std::to_string(n++));
    std::string outside = dir + "outside";
    put_file(outside, "not to be touched");
    make_test_pc("", [](HostConfig* config) { config->field = {"*unsaved line"}; });
    EXPECT_EXIT(
        {
          auto named = [&](std::string name) {
            size_t at = name.find("PID");
            if (at != std::string::npos) name.replace(at, 3, std::to_string(getpid()));
            return dir + name;
          };
          for (const auto& [name, kind] : c.taken) {
            std::string path = named(name);
            if (kind == 'f') put_file(path, "earlier");
            if (kind == 'l' && symlink(outside.c_str(), path.c_str()) != 0) _exit(9);
            if (kind == 'd' && mkdir(path.c_str(), 0700) != 0) _exit(9);
          }
          recovery_setup(dir);
          recovery_keep("");
          if (recovery_write() != 1 || recovery_path() != named(c.expected)) _exit(10);
          if (contents(named(c.expected)).find("*unsaved line") == std::string::npos) _exit(11);
          if (contents(outside) != "not to be touched") _exit(12);
          for (const auto& [name, kind] : c.taken)
            if (kind == 'f' && contents(named(name)) != "earlier") _exit(13);
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}
