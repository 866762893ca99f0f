// velmora-tool: import, export and check a Velmora datafile from the shell.
#include <iostream>

#include "lib/tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return vtool::run(args, std::cout, std::cerr);
}
