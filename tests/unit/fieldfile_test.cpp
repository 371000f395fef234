// The saved edit-field file: a field with special display lines saved and opened again gives
// the same field; the bytes are where the viewer looks for them; bad files are refused with a
// message, odd special records skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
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
}  // namespace
