// program.h - finding a program of the system in the system directory and starting it.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// The program `word` names in `system_dir` (a directory text ending in "/"), lower-cased
// first when `lower`: 1 with its path in `path`, or -1 with "there is no program NAME in DIR".
int program_find(const std::string& system_dir, const std::string& word, bool lower,
                 std::string* path, std::string* error);
// Starts argv[0] with `argv` (pc_start_program, `flags` as there): the child's id, or -1 with
// "cannot start PATH: REASON".
pid_t program_start(const std::vector<std::string>& argv, int flags, std::string* error);
