// recovery.h - the edit field's unsaved changes kept through an end the person did not ask
// for (a hang-up, SIGTERM, SIGQUIT, SIGINT or a crash of the host).
//
// Between edits, while the field has unsaved changes, the editor hands its state over (and
// before a module runs, a question waits or a save writes, keys typed ahead or not): it is
// encoded at once, in the saved edit-field format, into a buffer of its own.  An end by
// signal writes that buffer, the last whole state, with plain system calls, so the write is
// safe even from a crash handler.  The file goes beside the field's file as
// "NAME.recovered", or into the data directory as "mirda-field-PID.recovered" when the field
// has no file (or NAME.recovered is taken, or its directory cannot be written), and as
// "mirda-field-PID-N.recovered" (N from 2) when that name is taken too.  Any such
// file in the data directory is told of at the next start; `mirda FILE` opens it.
#pragma once
#include <string>
#include <vector>

// The name ending of every recovery file.
constexpr const char* RECOVERY_SUFFIX = ".recovered";

// Sets the data directory (ending in "/") where a field without a file is kept.
void recovery_setup(const std::string& data_dir);
// Takes the host's edit field as it stands in the image, a whole state with unsaved changes,
// to be kept for `field_path` (empty: the field has no file).  Does nothing once an end
// has begun to write.
void recovery_keep(const std::string& field_path);
// The field has no unsaved changes (saved, or dropped on purpose): nothing is to be kept.
void recovery_forget();
// Writes the state kept last, once; async-signal-safe.  1 when written (recovery_path()
// then names the file), 0 when there is nothing to keep, -1 when no file could be written.
int recovery_write();
// The file recovery_write wrote ("" before).
const char* recovery_path();
// Writes recovery_write's outcome as one line to standard error, for a person who lost the
// terminal; async-signal-safe.  Nothing when there was nothing to keep.
void recovery_tell(int written);
// The recovery files (saved edit fields whose name ends in RECOVERY_SUFFIX) in `dir`, in
// name order, as paths.
std::vector<std::string> recovery_find(const std::string& dir);
// The one line that tells of the recovery files `found` (without "mirda: "); "" when none.
std::string recovery_notice(const std::vector<std::string>& found);
