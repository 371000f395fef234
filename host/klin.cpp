// klin.cpp - the insert and delete program KLIN.EXE (to come): attaches and returns.
#include "link/link.h"

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  module_attach(argv[1]);
  return 0;
}
