// velmora-tool: import, export and check a Velmora datafile from the shell.
#include <iostream>

#include "dos/dos.h"
#include "lib/tool.h"

int main(int argc, char** argv) {
  // Before anything is opened, so that no datafile is ever given descriptor
  // 0, 1 or 2; output meant for a closed standard output is refused.
  int closed = dos_guard_std_handles();
  std::vector<std::string> args(argv + 1, argv + argc);
  vtool::stdout_closed = closed > 0 && (closed & 2) != 0;
  return vtool::run(args, std::cout, std::cerr);
}
