// End-to-end tests of the point digitizer: the headless runner puts a picture on a graphics
// screen, moves the mouse and presses its buttons from the script, and the tests read the
// point file, the text rows on the graphics screen and the graphics state.  The window tests run
// the picture window under a virtual X server and click into the real window: one click
// with the cross-hair shown, quick clicks in turn, and a picture larger than the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/e2e/run.h"
#include "tests/e2e/xserver.h"

namespace {
const char* const HEADER = "   No    x    y \n";

std::string point_line(int number, int x, int y) {
  return "   " + std::to_string(number) + "    " + std::to_string(x) + "  " + std::to_string(y) +
         " \n";
}

// Runs pointpick on a `picture` ("WxH" or a file) with the key script `keys`; `options` go to
// the runner before the program, `args` to pointpick.
RunResult pick(const std::string& dir, const std::string& keys,
               const std::vector<std::string>& args = {"pts.txt"},
               const std::string& picture = "640x350",
               const std::vector<std::string>& options = {}) {
  std::vector<std::string> a = options;
  if (!picture.empty()) a.insert(a.end(), {"--picture", picture});
  a.insert(a.end(), {"--keys", keys, "--dump", "screen", "--dump", "graphics", "--program",
                     "pointpick", "--"});
  a.insert(a.end(), args.begin(), args.end());
  return run_mirda(a, dir);
}

std::string graphics(const RunResult& r, const std::string& name) {
  for (const auto& line : r.section("graphics"))
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  return "";
}

int count_lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// A 24-bit BMP of width x height pixels in one colour.
void write_bmp(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  int row = (width * 3 + 3) & ~3;
  uint32_t data = static_cast<uint32_t>(row * height), size = 54 + data;
  std::string out(size, '\0');
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; i++) out[at + i] = static_cast<char>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, data, 4);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      size_t at = 54 + static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3;
      out[at] = static_cast<char>(b);
      out[at + 1] = static_cast<char>(g);
      out[at + 2] = static_cast<char>(r);
    }
  write_file(path, out);
}
}  // namespace

TEST(PointPick, RightRightLeftGivesHeaderAndThreePointsInGraphicsMode) {
  std::string dir = test_dir();
  RunResult r = pick(dir, "<mouse 120,305><press R><release><mouse 300,100><press R><release>"
                          "<mouse 639,349><press L>");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dir + "/pts.txt"),
            std::string(HEADER) + point_line(1, 120, 45) + point_line(2, 300, 250) +
                point_line(3, 639, 1));
  EXPECT_EQ(graphics(r, "mode"), "18") << r.out;
  EXPECT_EQ(r.row(1), " x=639 y=  1") << r.out;
}

TEST(PointPick, OneLeftClickGivesOneLineAndNoHeader) {
  std::string dir = test_dir();
  RunResult r = pick(dir, "<mouse 120,305><press L>");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir + "/pts.txt"), point_line(1, 120, 45));
  EXPECT_EQ(graphics(r, "mode"), "18");
}

TEST(PointPick, HeldRightButtonTakesAPointAboutEveryOnePointThreeSeconds) {
  // The button is held for `hold` seconds, then both buttons end the run.
  const struct { const char* hold_wait; double hold; int points; } rows[] = {
      {"0.2", 1.2, 1}, {"1.4", 2.4, 2}, {"2", 3.0, 3}, {"3.2", 4.2, 4}};
  for (const auto& row : rows) {
    std::string dir = test_dir();
    RunResult r = pick(dir, std::string("<mouse 10,340><press R><wait ") + row.hold_wait +
                                "><release><press LR>");
    std::string file = read_file(dir + "/pts.txt");
    EXPECT_EQ(count_lines(file), row.points + 1)
        << "held " << row.hold << " s; got:\n" << file << r.err;
    EXPECT_EQ(file.rfind(HEADER, 0), 0u) << "held " << row.hold << " s";
    EXPECT_EQ(graphics(r, "mode"), "3") << "held " << row.hold << " s: both buttons end in text mode";
  }
}

TEST(PointPick, YIsCountedFromTheBottomAndTheRangesClamp) {
  const struct { const char* mouse; const char* readout; int x, y; } rows[] = {
      {"<mouse 0,0>", " x=  0 y=350", 0, 350},
      {"<mouse 0,350>", " x=  0 y=  0", 0, 0},
      {"<mouse 5000,5000>", " x=640 y=  0", 640, 0},
      {"<mouse -7,-9>", " x=  0 y=350", 0, 350},
      {"<mouse 33,100>", " x= 33 y=250", 33, 250},
  };
  for (const auto& row : rows) {
    std::string dir = test_dir();
    RunResult r = pick(dir, std::string(row.mouse) + "<snap><press L>");
    EXPECT_EQ(r.row(1, "snap 1"), row.readout) << row.mouse << "\n" << r.out;
    EXPECT_EQ(read_file(dir + "/pts.txt"), point_line(1, row.x, row.y)) << row.mouse;
  }
}

TEST(PointPick, KeysThatEndAndKeysThatDoNothing) {
  // After the key a left click at 5,5 takes a point only if the program still runs.
  const struct { const char* key; bool ends; } rows[] = {
      {"<Up>", false},   {"<Down>", false},     {"<S-Tab>", true}, {"<Tab>", false},
      {"<Enter>", true}, {"<Backspace>", true}, {"y", true},       {"Y", true},
      {"n", true},       {"N", true},           {".", true},       {"<C-O>", true},
      {"q", false},      {"w", false},          {"x", false},      {"H", false},
  };
  for (const auto& row : rows) {
    std::string dir = test_dir();
    RunResult r = pick(dir, std::string(row.key) + "<mouse 5,5><press L>");
    EXPECT_EQ(r.status, 0) << row.key << r.err;
    EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << row.key << r.out;
    EXPECT_EQ(file_exists(dir + "/pts.txt"), !row.ends) << row.key;
    EXPECT_EQ(graphics(r, "mode"), "18") << row.key << ": the screen stays in graphics mode";
  }
}

TEST(PointPick, PageKeysSwitchBothPagesAndAOnePageModeRefusesPageOne) {
  const struct { const char* picture; const char* keys; const char* pages; const char* page; } rows[] = {
      {"640x350", "2<Enter>", "2", "1"},
      {"640x350", "21<Enter>", "2", "0"},
      {"640x350", "22<Enter>", "2", "1"},
      {"640x480", "2<Enter>", "1", "0"},
      {"640x480", "21<Enter>", "1", "0"},
  };
  for (const auto& row : rows) {
    std::string dir = test_dir();
    RunResult r = pick(dir, row.keys, {"pts.txt"}, row.picture);
    std::string what = std::string(row.picture) + " " + row.keys;
    EXPECT_EQ(graphics(r, "pages"), row.pages) << what;
    EXPECT_EQ(graphics(r, "visible_page"), row.page) << what << "\n" << r.out;
    EXPECT_EQ(graphics(r, "active_page"), row.page) << what;
  }
}

TEST(PointPick, WithoutAMouseDriverItReadsOneCharacterAndEnds) {
  std::string dir = test_dir();
  RunResult r = pick(dir, "a", {"pts.txt"}, "640x350", {"--no-mouse"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
  EXPECT_EQ(r.row(1), "") << "no message, no readout";
  EXPECT_FALSE(file_exists(dir + "/pts.txt"));
  // With no character it waits for one.
  RunResult waiting = pick(dir, "", {"pts.txt"}, "640x350", {"--no-mouse"});
  EXPECT_NE(waiting.out.find("--- stopped"), std::string::npos) << waiting.out;
}

TEST(PointPick, APointFileThatCannotBeCreatedIsToldAndNothingIsWritten) {
  for (const char* button : {"<press R>", "<press L>"}) {
    std::string dir = test_dir();
    RunResult r = pick(dir, std::string("<mouse 10,10>") + button + "<snap><release>x",
                       {"no/such/dir/pts.txt"});
    EXPECT_EQ(r.row(1, "snap 1"), " tiedostoa -- no/such/dir/pts.txt -- ei voi avata")
        << button << "\n" << r.out;
    EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << button << r.out;
    EXPECT_EQ(graphics(r, "mode"), "18");
  }
}

TEST(PointPick, DefaultFileStartingPositionAndBadArguments) {
  std::string dir = test_dir();
  RunResult r = pick(dir, "<press L>", {});
  EXPECT_EQ(read_file(dir + "/piste.tmp"), point_line(1, 320, 175)) << "the centre by default";
  r = pick(dir, "<press L>", {"start.txt", "100", "50"});
  EXPECT_EQ(read_file(dir + "/start.txt"), point_line(1, 100, 50));
  r = pick(dir, "<press L>", {"only-x.txt", "100"});
  EXPECT_EQ(read_file(dir + "/only-x.txt"), point_line(1, 320, 175)) << "x alone is not used";
  r = pick(dir, "<press L>", {"bad.txt", "1o0", "50"});
  EXPECT_NE(r.out.find("--- exit 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("starting position must be two whole numbers, not 1o0 50"),
            std::string::npos) << r.out;
  EXPECT_FALSE(file_exists(dir + "/bad.txt"));
}

TEST(PointPick, BothButtonsEndInTextModeAndKeepThePoints) {
  std::string dir = test_dir();
  RunResult r = pick(dir, "<mouse 1,2><press R><release><press LR>");
  EXPECT_EQ(read_file(dir + "/pts.txt"), std::string(HEADER) + point_line(1, 1, 348));
  EXPECT_EQ(graphics(r, "mode"), "3");
  EXPECT_EQ(graphics(r, "text_colour"), "7");
  for (int row = 1; row <= 25; row++) EXPECT_EQ(r.row(row), "") << "row " << row;
  EXPECT_NE(r.out.find("--- exit 0"), std::string::npos) << r.out;
}

TEST(PointPick, OnATextScreenItSaysSoAndEnds) {
  std::string dir = test_dir();
  RunResult r = pick(dir, "<press L>", {"pts.txt"}, "");
  EXPECT_NE(r.out.find("--- exit 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("pointpick: the screen is in a text mode"), std::string::npos) << r.out;
  EXPECT_FALSE(file_exists(dir + "/pts.txt"));
}

TEST(PointPick, APictureFileSetsTheGraphicsMode) {
  std::string dir = test_dir();
  write_bmp(dir + "/plot.bmp", 320, 200, 10, 20, 30);
  RunResult r = pick(dir, "<mouse 0,0><press L>", {"pts.txt"}, dir + "/plot.bmp");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(graphics(r, "width"), "320");
  EXPECT_EQ(graphics(r, "height"), "200");
  EXPECT_EQ(read_file(dir + "/pts.txt"), point_line(1, 0, 200));
  write_file(dir + "/broken.png", "not a picture");
  RunResult bad = pick(dir, "", {"pts.txt"}, dir + "/broken.png");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("cannot read the picture"), std::string::npos) << bad.err;
}

// ---- The window under a virtual X server ----
namespace {

// Pixel x, y of a binary PPM (P6, 8 or 16 bits a channel) as 0xRRGGBB, or -1.
long ppm_pixel(const std::string& ppm, int x, int y) {
  std::istringstream in(ppm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  if (!in || magic != "P6" || (max != 255 && max != 65535) || x < 0 || y < 0 || x >= w || y >= h)
    return -1;
  size_t channel = max == 255 ? 1 : 2;  // 16-bit channels are big-endian: the first byte leads
  size_t start = static_cast<size_t>(in.tellg()) + 1;
  size_t at = start + (static_cast<size_t>(y) * w + x) * 3 * channel;
  if (at + 3 * channel > ppm.size()) return -1;
  auto c = [&](size_t i) { return static_cast<long>(static_cast<uint8_t>(ppm[at + i * channel])); };
  return c(0) << 16 | c(1) << 8 | c(2);
}

// A virtual X server of 640 x 480 pixels with pointpick in a window on `picture`; the
// window's id, or "" (with a skip reason in *skip) when it cannot be had.
struct WindowRun {
  Stopper stopper;
  pid_t mirda = -1;
  std::string window, skip;

  void start(const std::string& dir, const std::string& picture, const std::vector<std::string>& options = {}) {
    if (!have("Xvfb") || !have("xdotool")) {
      skip = "no Xvfb or xdotool";
      return;
    }
    XServer x = start_xvfb(&stopper);
    if (x.pid <= 0) return;
    if (x.display.empty()) {
      skip = "Xvfb did not start";
      return;
    }
    std::vector<std::string> argv = {bin_dir() + "/mirda"};
    argv.insert(argv.end(), options.begin(), options.end());
    for (const char* a : {"--picture", picture.c_str(), "pointpick", "pts.txt"}) argv.push_back(a);
    mirda = spawn(argv, dir);
    if (mirda <= 0) return;
    stopper.pids.push_back(mirda);
    window = pointpick_window();
  }

  // True when mirda has ended within `ms`.
  bool ended(int ms) {
    int status = 0;
    bool done = wait_for([&] { return waitpid(mirda, &status, WNOHANG) == mirda; }, ms);
    if (done) stopper.pids.erase(std::find(stopper.pids.begin(), stopper.pids.end(), mirda));
    return done;
  }
};
}  // namespace

TEST(PointPickWindow, AClickWritesThePointAndTheCrossHairShows) {
  if (!have("Xvfb") || !have("xdotool") || !have("import")) GTEST_SKIP() << "no Xvfb, xdotool or import";
  std::string dir = test_dir();
  write_bmp(dir + "/plot.bmp", 320, 240, 0x80, 0x80, 0x80);
  // The server picks a free display and writes its number into a pipe when it is ready.
  Stopper stopper;
  XServer server = start_xvfb(&stopper);
  ASSERT_GT(server.pid, 0);
  if (server.display.empty()) GTEST_SKIP() << "Xvfb did not start";
  pid_t mirda = spawn({bin_dir() + "/mirda", "--picture", dir + "/plot.bmp", "pointpick", "pts.txt"}, dir);
  ASSERT_GT(mirda, 0);
  stopper.pids.push_back(mirda);
  std::string window = pointpick_window();
  ASSERT_FALSE(window.empty()) << "no window";
  const int mx = 100, my = 90;  // in the picture: program y = 240 - 90 = 150
  std::string geometry = shell("xdotool getwindowgeometry " + window);
  // Shape 1 around the hot spot (8, 7): a white bar above the centre with a black end, an
  // open centre in the picture's grey, white bars left and right.  The pointer is moved on
  // each try, as the window may not take pointer events yet when it first appears.
  std::string shot;
  bool drawn = wait_for([&] {
    shell("xdotool mousemove --window " + window + " " + std::to_string(mx + 1) + " " +
          std::to_string(my) + " mousemove --window " + window + " " + std::to_string(mx) + " " +
          std::to_string(my) + "; sleep 0.1");
    shell("import -window " + window + " " + dir + "/shot.ppm 2>/dev/null");
    shot = read_file(dir + "/shot.ppm");
    return ppm_pixel(shot, mx, my - 6) == 0xFFFFFF;
  }, 10000);
  EXPECT_TRUE(drawn) << geometry;
  EXPECT_EQ(ppm_pixel(shot, mx, my - 7), 0x000000);
  EXPECT_EQ(ppm_pixel(shot, mx, my - 6), 0xFFFFFF);
  EXPECT_EQ(ppm_pixel(shot, mx, my), 0x808080);
  EXPECT_EQ(ppm_pixel(shot, mx - 6, my), 0xFFFFFF);
  EXPECT_EQ(ppm_pixel(shot, mx + 6, my), 0xFFFFFF);
  shell("xdotool click 1");  // shorter than a poll: the driver keeps it for the next read
  int status = -1;
  bool ended = wait_for([&] { return waitpid(mirda, &status, WNOHANG) == mirda; }, 5000);
  if (ended) stopper.pids.pop_back();
  EXPECT_TRUE(ended) << "the left click ends the program and closes the window";
  EXPECT_EQ(read_file(dir + "/pts.txt"), point_line(1, mx, 240 - my));
}

// The readout's text rows are drawn with the fonts of the character set: the PC's console
// font (console-data) in code page 437, Unifont's glyphs with --charset utf-8.  The "x" of
// "x=..." in the cell at the top row's second column matches the font file's glyph bit for bit.
TEST(PointPickWindow, TextIsDrawnWithTheCharacterSetsFont) {
  if (!have("import")) GTEST_SKIP() << "no import";
  // Glyph rows of "x" (8 pixels wide, 16 rows), leftmost pixel in the top bit.
  std::string psf = shell("gzip -dc /usr/share/consolefonts/default8x16.psf.gz 2>/dev/null");
  std::string hex = shell("grep '^0078:' /usr/share/unifont/unifont.hex 2>/dev/null");
  if (psf.size() < 4 + 256 * 16 || hex.size() < 5 + 32) GTEST_SKIP() << "no console-data or unifont";
  std::vector<int> pc_rows, unifont_rows;
  for (int y = 0; y < 16; y++) {
    pc_rows.push_back(static_cast<uint8_t>(psf[4 + 'x' * 16 + static_cast<size_t>(y)]));
    unifont_rows.push_back(std::stoi(hex.substr(5 + static_cast<size_t>(y) * 2, 2), nullptr, 16));
  }
  ASSERT_NE(pc_rows, unifont_rows) << "the two fonts must differ for the test to tell them apart";
  const struct {
    std::vector<std::string> options;
    const std::vector<int>* rows;
  } cases[] = {{{}, &pc_rows}, {{"--charset", "utf-8"}, &unifont_rows}};
  for (const auto& c : cases) {
    std::string dir = test_dir();
    WindowRun run;
    run.start(dir, "320x240", c.options);
    if (!run.skip.empty()) GTEST_SKIP() << run.skip;
    ASSERT_FALSE(run.window.empty()) << "no window";
    std::string shot;
    int wrong = -1;
    wait_for([&] {
      shell("import -window " + run.window + " " + dir + "/shot.ppm 2>/dev/null");
      shot = read_file(dir + "/shot.ppm");
      wrong = 0;
      for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) {
          bool on = (*c.rows)[static_cast<size_t>(y)] & (0x80 >> x);
          long p = ppm_pixel(shot, 8 + x, y);
          if ((p > 0) != on) wrong++;
        }
      return wrong == 0;
    }, 10000);
    EXPECT_EQ(wrong, 0) << (c.options.empty() ? "code page 437" : "utf-8") << ": pixels unlike the font's glyph";
    shell("xdotool mousemove --window " + run.window + " 10 10 click 1");
    EXPECT_TRUE(run.ended(5000));
  }
}

TEST(PointPickWindow, QuickRightRightLeftClicksGiveThreePointsNotBothButtons) {
  std::string dir = test_dir();
  WindowRun run;
  run.start(dir, "320x240");
  if (!run.skip.empty()) GTEST_SKIP() << run.skip;
  ASSERT_FALSE(run.window.empty()) << "no window";
  // The second right click and the left one come while the program waits after the first
  // point; they are read in turn afterwards.
  wait_for([&] {
    shell("xdotool mousemove --window " + run.window + " 41 50 mousemove --window " + run.window +
          " 40 50; sleep 0.2");
    return false;
  }, 300);
  shell("xdotool click 3 sleep 0.1 click 3 sleep 0.1 click 1");
  EXPECT_TRUE(run.ended(8000)) << "the left click ends the program";
  EXPECT_EQ(read_file(dir + "/pts.txt"),
            std::string(HEADER) + point_line(1, 40, 190) + point_line(2, 40, 190) +
                point_line(3, 40, 190));
}

TEST(PointPickWindow, APictureLargerThanTheDisplayIsScaledSoItsEdgesCanBeReached) {
  std::string dir = test_dir();
  WindowRun run;
  run.start(dir, "1000x800");
  if (!run.skip.empty()) GTEST_SKIP() << run.skip;
  ASSERT_FALSE(run.window.empty()) << "no window";
  int w = 0, h = 0;
  wait_for([&] {
    std::string g = shell("xdotool getwindowgeometry " + run.window);
    size_t at = g.find("Geometry: ");
    return at != std::string::npos && sscanf(g.c_str() + at, "Geometry: %dx%d", &w, &h) == 2 &&
           w > 0;
  }, 2000);
  EXPECT_LE(w, 640);
  EXPECT_LE(h, 480);
  ASSERT_GT(w, 0);
  // The window's last pixel is the right and bottom end of the ranges: x = 1000, y = 0.
  wait_for([&] {
    shell("xdotool mousemove --window " + run.window + " " + std::to_string(w - 2) + " " +
          std::to_string(h - 2) + " mousemove --window " + run.window + " " +
          std::to_string(w - 1) + " " + std::to_string(h - 1) + "; sleep 0.2");
    return false;
  }, 300);
  shell("xdotool click 1");
  EXPECT_TRUE(run.ended(5000)) << "the left click ends the program";
  EXPECT_EQ(read_file(dir + "/pts.txt"), point_line(1, 1000, 0));
}
