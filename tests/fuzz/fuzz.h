// fuzz.h - what the fuzz targets share: an invariant check that stops the run with a message,
// and a virtual PC inside the fuzz process whose waits are answered by a runner thread, so a
// module's code under test never blocks on a key or a timed wait.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Stops the run (abort, so libFuzzer keeps the input) when `condition` is false.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : fuzz_fail(#condition, __FILE__, __LINE__))
[[noreturn]] void fuzz_fail(const char* condition, const char* file, int line);

// Makes the virtual PC at the first call (the host's state with the defaults, a SHOW command
// on the edit line, the link layer attached, the tutorial file named fuzz.tut in the
// directory) and starts the runner; returns the PC's private directory, ending in "/".
const std::string& fuzz_pc();
// The key the runner types whenever a program waits for one and none is waiting.
void fuzz_answer_key(int ascii, int scan);
// Writes `size` bytes to file `name` in the PC's directory; returns its path.
std::string fuzz_write_file(const std::string& name, const uint8_t* data, size_t size);
