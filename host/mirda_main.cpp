// mirda_main.cpp - the host editor's entry: picks the headless runner or the terminal.
#include <cstring>

#include "host/headless.h"

int main(int argc, char** argv) {
  return headless_main(argc, argv);
}
