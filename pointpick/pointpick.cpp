// pointpick.cpp - the point digitizer (to come).
#include "pc/pc.h"

int main() {
  pc_require("pointpick");
  return 0;
}
