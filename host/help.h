// help.h - the host editor's help: a topic of its own in the system's help file, shown by the
// help program as the viewer's help is.
#pragma once
#include <string>

constexpr const char* HELP_HOST_TOPIC = "MIRDAKEYS";  // the host's topic in the help file

// Puts the host's help request (its topic, ">", and the help file of the system directory
// `system_dir`, which ends in "/") into the host's help_request text; the path of the help
// program to start is left in `program`.  1, or -1 when the request does not fit.
int help_prepare(const std::string& system_dir, std::string* program);
