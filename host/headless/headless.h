// headless.h - the headless runner (mirda --headless): runs a program of the system from a
// key script in virtual time and prints the screen, the edit field and the values.
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "host/headless/script.h"

// Reads 'YYYY-MM-DD HH:MM:SS' (local time) into seconds since the epoch: 1, or -1 when it is
// no such time (an impossible date such as 31 April included).
int headless_parse_time(const std::string& text, int64_t* seconds);
// Moves in lock step with `child` through the script `items`: the child's exit status, or
// -1 when the script ran out while it still waited (it is then ended).
int headless_lock_step(pid_t child, const std::vector<ScriptItem>& items);
// Prints the `dumps` asked for, then "--- stopped" or "--- exit N" when a program `ran` with
// exit status `status` (-1: stopped).  Returns mirda's status: 3 when stopped, else 0.
int headless_report(const std::vector<std::string>& dumps, bool ran, int status);
