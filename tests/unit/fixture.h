// fixture.h - a virtual PC inside the test process: the host's state built with the defaults
// (changed by the test where it likes), the link layer attached to it, and a virtual clock
// that each idle step moves on by itself.
#pragma once
#include <cstdint>
#include <functional>
#include <csignal>
#include <string>
#include <sys/resource.h>

#include "host/state.h"

// Builds a fresh PC and host state (screen rows `rows`), lets `adjust` change the config
// first, puts `command` on the current edit line and attaches the link layer.  Returns the
// address text.
std::string make_test_pc(const std::string& command = "",
                         const std::function<void(HostConfig*)>& adjust = nullptr, int rows = 25);
// A private directory for this test program's files, made at the first call and removed with
// everything in it when the program ends.
const std::string& unit_temp_dir();
// Types a key into the BIOS ring: an (ASCII, scan) pair.
void type_key(int ascii, int scan = 0);
// Row `row` (from 1) of the text screen, trailing blanks removed.
std::string screen_row(int row);
// Attribute byte of the cell at (row, column), from 1.
int screen_attr(int row, int column);
// Reads every key waiting in the BIOS ring, so that none is left for the next case.
void drain_keys();
// The virtual clock in milliseconds.
int64_t clock_ms();

// While it lives, writes of this process beyond `bytes` into a file fail (RLIMIT_FSIZE, with
// SIGXFSZ ignored, so that they give EFBIG as a full disk gives ENOSPC).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();

 private:
  struct rlimit kept_limit_;
  struct sigaction kept_action_;
};
