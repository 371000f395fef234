// viewer.h - the viewer's entry and command loop.
#pragma once

// The module's entry: attach, view, detach.  Returns the exit status.
int show_main(int argument_count, char** arguments);
