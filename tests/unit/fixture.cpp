// fixture.cpp - builds a virtual PC for unit tests in the test process.
#include "tests/unit/fixture.h"

#include <cstdlib>
#include <unistd.h>

#include "pc/charset.h"
#include "pc/cp437.h"
#include "host/paths.h"
#include "link/link.h"
#include "link/module.h"
#include "pc/pc.h"

// Sets up the one virtual PC that a test drives and the helpers that type into it, read its cells
// or cap file sizes. `make_test_pc` has to run before the key, screen and clock helpers, which
// work on the PC it creates. Its default paths lead into one temporary directory, reused by later
// calls. If the directory or the PC cannot be made, the program aborts.
const std::string& unit_temp_dir() {
  static std::string dir;
  if (dir.empty()) {
    char name[] = "/tmp/mirda-unit-XXXXXX";
    if (!mkdtemp(name)) abort();
    dir = name;
    // Only the process that made it removes it: a death test's child exits too.
    static pid_t owner = getpid();
    // `dir` is constructed before this handler is registered, so at exit the handler runs first
    // and can still read the path.
    atexit([] {
      if (getpid() == owner) paths_remove_tree(dir.c_str());
    });
  }
  return dir;
}

std::string make_test_pc(const std::string& command,
                         const std::function<void(HostConfig*)>& adjust, int rows) {
  const std::string& dir = unit_temp_dir();
  if (!pc_create(dir.c_str(), PC_IMAGE_MIN_SIZE, PC_CLOCK_SELF, rows)) abort();
  pc_control()->clock_us = 1767268800LL * 1000000;  // 2026-01-01 12:00:00 UTC
  HostConfig config;
  state_defaults(&config, rows);
  config.data_path = dir + "/";
  config.dot_path = dir + "/";
  config.scratch_path = dir + "/";
  config.system_path = dir + "/";
  // Runs after the defaults and paths are set, so the test's values win, and before `state_build`
  // uses them.
  if (adjust) adjust(&config);
  state_build(config);
  if (!command.empty())
    state_put_command(config.value[ENTRY_FIRST_LINE] + config.value[ENTRY_CURSOR_ROW] - 1, command);
  std::string address = state_address_text();
  module_attach(address.c_str());
  return address;
}

void type_key(int ascii, int scan) {
  bios_key_push(static_cast<uint8_t>(ascii), static_cast<uint8_t>(scan));
}

std::string screen_row(int row) {
  const uint8_t* cells = pc_mem(SCREEN_SEGMENT * 16u + static_cast<uint32_t>((row - 1) * 160), 160);
  std::string s;
  for (int c = 0; c < 80; c++) charset_append_utf8(&s, cp437_to_unicode(cells[2 * c] == 0 ? ' ' : cells[2 * c]));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int screen_attr(int row, int column) {
  return pc_peek8(SCREEN_SEGMENT * 16u + static_cast<uint32_t>(((row - 1) * 80 + column - 1) * 2 + 1));
}

void drain_keys() {
  while (dos_input_status()) dos_read_char();
}

int64_t clock_ms() { return pc_clock_us() / 1000; }

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &kept_action_);
  getrlimit(RLIMIT_FSIZE, &kept_limit_);
  struct rlimit small = kept_limit_;
  // Lowers the soft limit alone; an unprivileged process could not raise a lowered hard limit
  // again.
  small.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &small);
}

FileSizeLimit::~FileSizeLimit() {
  // The limit goes back first, so that the small limit is never in force while SIGXFSZ could kill
  // the process.
  setrlimit(RLIMIT_FSIZE, &kept_limit_);
  sigaction(SIGXFSZ, &kept_action_, nullptr);
}
