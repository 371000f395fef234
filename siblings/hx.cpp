// hx.cpp - the help program HX.EXE: shows one topic of a help file in the editor's window.
//
// The caller leaves the request in the host's help_request text: the topic, ">", and the
// help file's path, in which a backslash stands for a directory separator.  A help file is
// plain text; a line "[TOPIC]" starts a topic, which runs to the next such line.  The topic
// is shown in the window rows with the paging keys on the message line; Esc or ENTER ends
// the program.  A request, file or topic that cannot be found is told in the message area and
// costs one key.  The keys of the help screen go through the key reader, so a tutorial
// records and plays them: the program opens the tutorial after attaching and closes it before
// detaching, as a module does.  Known limits: lines wider than the screen are cut; tabs are
// expanded to stops every 8 columns; the whole topic is held in memory.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "siblings/helptopic.h"
#include "link/keys.h"
#include "link/link.h"
#include "link/module.h"
#include "link/reader.h"
#include "link/screen.h"
#include "link/tutorial.h"

namespace {
constexpr int SHADE_TEXT = ' ';
constexpr int SHADE_TOPIC = '2';
constexpr int SHADE_WARNING = '5';
constexpr int SHADE_MESSAGE = '7';
constexpr size_t REQUEST_SIZE = 256;

// Reads topic `topic` of file `path` into `lines`: 1, 0 when the topic is missing, -1 when
// the file cannot be read.
int read_topic(const std::string& path, const std::string& topic, std::vector<std::string>* lines) {
  std::ifstream in(path);
  if (!in) return -1;
  return helptopic_read(in, topic, lines);
}

void notice(const std::string& text) {
  current_shade = SHADE_WARNING;
  set_cursor(window_rows + 2, 1);
  write_textf("\n%s", text.c_str());
  press_any_key();
  current_shade = SHADE_TEXT;
}

// Draws the topic from line `top` in the window rows.
void draw_topic(const std::vector<std::string>& lines, int top) {
  int width = window_columns + 8;
  for (int r = 0; r < window_rows; r++) {
    size_t index = static_cast<size_t>(top + r);
    std::string text = index < lines.size() ? lines[index] : "";
    if (static_cast<int>(text.size()) > width) text.resize(static_cast<size_t>(width));
    text.append(static_cast<size_t>(width) - text.size(), ' ');
    write_cells(text.c_str(), width, top + r == 0 ? SHADE_TOPIC : SHADE_TEXT, r + 2, 1);
  }
}

// Shows the topic until Esc or ENTER.
void show_topic(const std::vector<std::string>& lines) {
  int rows = window_rows;
  int count = static_cast<int>(lines.size());
  int last_top = count > rows ? count - rows : 0;
  int top = 0;
  for (;;) {
    draw_topic(lines, top);
    char prompt[96];
    int shown_end = top + rows < count ? top + rows : count;
    snprintf(prompt, sizeof prompt, "HELP %d-%d/%d: N,PgDn=Next P,PgUp=Prev Up Down Home End  ESC,ENTER=Back",
             count ? top + 1 : 0, shown_end, count);
    write_cells(blanks, window_columns + 8, SHADE_MESSAGE, window_rows + 2, 1);
    int length = static_cast<int>(strlen(prompt));
    if (length > window_columns + 8) length = window_columns + 8;
    write_cells(prompt, length, SHADE_MESSAGE, window_rows + 2, 1);
    set_cursor(window_rows + 2, length + 1);
    int key = read_key(prompt);
    if (key == KEY_ESC || key == KEY_ENTER) break;
    if (key == KEY_PGDN || key == 'N' || key == 'n' || key == ' ') top += rows;
    else if (key == KEY_PGUP || key == 'P' || key == 'p') top -= rows;
    else if (key == KEY_DOWN) top++;
    else if (key == KEY_UP) top--;
    else if (key == KEY_HOME) top = 0;
    else if (key == KEY_END) top = last_top;
    if (top > last_top) top = last_top;
    if (top < 0) top = 0;
  }
  write_cells(blanks, window_columns + 8, SHADE_MESSAGE, window_rows + 2, 1);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  module_attach(argv[1]);
  tutorial_open();  // keys of the help screen are recorded and played as the modules' are
  char request[REQUEST_SIZE];
  far_text(help_request, request, sizeof request);
  const char* separator = strchr(request, '>');
  if (!separator) {
    notice(std::string("No help asked for (the request is \"") + request + "\")!");
  } else {
    std::string topic(request, static_cast<size_t>(separator - request));
    std::string path = separator + 1;
    for (char& c : path)
      if (c == '\\') c = '/';
    std::vector<std::string> lines;
    int found = read_topic(path, topic, &lines);
    if (found < 0)
      notice("Help file " + path + " not found!");
    else if (found == 0)
      notice("No help on " + topic + " in " + path + "!");
    else
      show_topic(lines);
  }
  tutorial_close();
  module_detach(argv[1]);
  return 0;
}
