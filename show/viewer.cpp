// viewer.cpp - the viewer's entry and command loop (to come).
#include "show/viewer.h"

#include "link/link.h"

int show_main(int argument_count, char** arguments) {
  if (argument_count < 2) return 0;
  module_attach(arguments[1]);
  module_detach(arguments[1]);
  return 0;
}
