// klin.cpp - the insert and delete program KLIN.EXE: started by the `insert` and `delete`
// front-ends with the link table's address; it attaches, performs the INSERT or DELETE
// command standing on the current edit line (siblings/klin_ops.cpp), and detaches.
#include "siblings/klin_ops.h"
#include "link/link.h"
#include "link/module.h"

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  module_attach(argv[1]);
  klin_perform();
  module_detach(argv[1]);
  return 0;
}
