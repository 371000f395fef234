// paths.h - small helpers for the host's files and directories: where the programs are (in
// the build tree and installed), directory texts that end in a separator, removing a private
// directory with what it holds, and writing a buffer whole.
#pragma once
#include <cstddef>
#include <string>

// The directory of the running program (the system directory by default).
std::string paths_program_directory();
// The programs' directory by default: the installed one relative to the running program
// when it exists, else the running program's own directory (the build tree).
std::string paths_system_directory();
// `dir` with a "/" at its end.
std::string paths_with_separator(std::string dir);
// `path` made absolute against the current directory.
std::string paths_absolute(const std::string& path);
// True when `path` is a directory.
bool paths_is_directory(const std::string& path);
// Removes `dir` and everything below it (at most a few levels deep), following no symbolic
// link; "" removes nothing.  System calls only, so a signal handler may call it.
void paths_remove_tree(const char* dir);
// Writes the `length` bytes at `data` to descriptor `fd`, going on after interrupted or short
// writes: 1, or -1 with errno set (EIO for a write that took nothing).  Uses write(2) only,
// so a signal handler may call it.
int paths_write_all(int fd, const void* data, size_t length);
