// message.h - the viewer's message line: cleared, and a notice fitted to it that waits for a
// key.  Shared by the file reading, the commands and the command loop.
#pragma once
#include <cstddef>

// Blanks the message line in shade "7"; the cursor is left after the blanks.
void clear_message_line();
// Composes `before`, `name` and `after` into `out` (`size` bytes), the name cut at its front
// to "..." and its end so that the whole text fits the message line.
void message_line_fit(const char* before, const char* name, const char* after, char* out,
                      size_t size);
// Shows the fitted text on the cleared message line in the warning shade and waits for one
// key; the text stays on the line.
void message_line_notice(const char* before, const char* name = "", const char* after = "");
// As message_line_notice, with `before`, `name`, then ": ", the reason for errno `error` and
// " (Press any key!)".
void message_line_error(const char* before, const char* name, int error);
