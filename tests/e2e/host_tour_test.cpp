// The guided tour (mirda --tour) played to its end: headless, where the field it leaves is
// compared with the README it viewed and the key display is caught in snapshots, and in tmux
// as a person sees it, sped up with the player's own "+" key.  The tour works in a data
// directory of its own: the directory it is started in is left as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/run.h"
#include "tests/e2e/tmux.h"

namespace {
constexpr int SNAPSHOTS = 300;            // one each half second: longer than the tour
constexpr int TOUR_PATIENCE_S = 90;       // the tour in real time, sped up
constexpr size_t TEXT_COLUMNS = 80;       // an edit line's text
constexpr size_t KEPT_LINES = 13;         // the 16 loaded lines, 3 deleted

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST(HostTour, PlaysToItsEndHeadless) {
  std::string dir = test_dir();
  std::string keys;
  for (int i = 0; i < SNAPSHOTS; i++) keys += "<wait 0.5><snap>";
  keys += "<wait 60><F4>n";  // after the tour the field is the person's: quit, dropping it
  RunResult r = run_mirda({"--tour", "--keys", keys, "--dump", "field"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos);
  EXPECT_EQ(shell("ls -A " + sh_quote(dir)), "") << "the tour wrote into the directory it was started in";

  auto field = r.section("field");
  ASSERT_GE(field.size(), 9 + KEPT_LINES) << r.out.substr(r.out.find("--- field"));
  EXPECT_EQ(field[0].rfind("1:*Welcome to mirda", 0), 0u) << field[0];
  EXPECT_EQ(field[3].rfind("4:*The tour is over", 0), 0u) << field[3];
  EXPECT_EQ(field[6], "7:*INSERT 2");
  EXPECT_EQ(field[7].rfind("8:*INSERT 2 opened this line", 0), 0u) << field[7];
  EXPECT_EQ(field[8], "9:*DELETE 3");
  // Below: the README's lines from the search's find on, loaded, less the three deleted.
  std::vector<std::string> readme = lines_of(read_file(bin_dir() + "/Q/README.md"));
  std::vector<std::string> loaded;
  for (size_t i = 9; i < 9 + KEPT_LINES; i++) {
    std::string text = field[i].substr(field[i].find(":*") + 2);
    loaded.push_back(text);
  }
  bool found = false;
  for (size_t at = 3; at + KEPT_LINES <= readme.size() && !found; at++) {
    bool same = true;
    for (size_t k = 0; k < KEPT_LINES && same; k++) {
      std::string line = readme[at + k].substr(0, TEXT_COLUMNS);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      same = line == loaded[k];
    }
    found = same && readme[at - 3].find("INSERT") != std::string::npos;
  }
  EXPECT_TRUE(found) << "no README line with INSERT three lines above the loaded ones";

  // The key display: each key's name on the message line while it is played.
  std::string names;
  for (int i = 1; i <= SNAPSHOTS; i++) {
    auto snap = r.section("snap " + std::to_string(i));
    if (snap.size() >= 25 && snap[24].size() > 62) names += snap[24].substr(62) + "\n";
  }
  for (const char* name : {"F2", "PgDn", "F1", "Esc", "ENTER", "Ctrl-End", "Home", "Down", "Up"})
    EXPECT_NE(names.find(name), std::string::npos) << name << " was never shown:\n" << names;
}

// After the tour, F3 saves the field where mirda was started (the tour's own directory goes
// at the end), and the message says where.
TEST(HostTour, AfterTheTourF3SavesWhereMirdaWasStarted) {
  std::string dir = test_dir();
  RunResult r = run_mirda({"--tour", "--keys", "<wait 210><F3><snap><Enter><snap><F4>", "--dump", "screen"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.row(25, "snap 1").rfind("Save the edit field as (Esc cancels) ? notes.txt", 0), 0u) << r.out;
  std::string saved = shell("cd " + sh_quote(dir) + " && pwd -P");
  saved = saved.substr(0, saved.size() - 1) + "/notes.txt";
  EXPECT_EQ(r.row(25, "snap 2").rfind("Saved ", 0), 0u) << r.out;
  EXPECT_NE(r.row(25, "snap 2").find(" lines to " + saved), std::string::npos) << r.row(25, "snap 2");
  EXPECT_EQ(read_file(saved).rfind("Welcome to mirda", 0), 0u) << "nothing saved in " << dir;
}

TEST(HostTour, PlaysToItsEndInATerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t("tmux-256color", sh_quote(bin_dir() + "/mirda") + " --tour; echo EXIT=$?; sleep 120");
  // Once the explanations are typed, the pauses are on again: four "+" make them short.
  ASSERT_TRUE(t.wait_for("load lines into this field (L), end (ENTER):"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  t.keys("+ + + +");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(TOUR_PATIENCE_S);
  while (t.screen().find("quits.") == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(t.wait_for("     4 *The tour is over and the field is yours: F3 saves it, F4 quits."));
  EXPECT_EQ(t.row(8), "     7 *INSERT 2");
  EXPECT_EQ(t.row(10), "     9 *DELETE 3");
  t.keys("F4");
  ASSERT_TRUE(t.wait_for("unsaved changes"));
  t.keys("n");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
}
}  // namespace
