// process.cpp - handing the machine to another program, the pause, exit
// routines.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dos/dos_internal.h"

namespace {
bool g_instant = false;
}

namespace {

// The host path of the program prog names that can be started, or ""
// (missing, not a regular file, not executable, or a name with a directory
// in it).
std::string exec_path(const char* prog) {
  if (!prog || !*prog || strpbrk(prog, "/\\:")) return "";  // never a path
  std::string name = dosi::find_entry(".", prog);
  std::string path = "./" + name;
  struct stat st;
  if (!name.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      access(path.c_str(), X_OK) == 0)
    return path;
  // NAME.EXE as an installed companion: "name" beside the running program.
  std::string base = prog;
  if (base.size() > 4 && dosi::iequal(base.substr(base.size() - 4), ".EXE")) base.resize(base.size() - 4);
  else return "";
  for (char& c : base)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return dos_beside_program(base.c_str());
}

}  // namespace

bool dos_can_exec(const char* prog) { return !exec_path(prog).empty(); }

int16_t dos_exec(const char* prog, char* const argv[]) {
  std::string path = exec_path(prog);
  if (path.empty()) return -1;
  dos_prn_end();  // a print job in progress is finished, not lost
  char* fallback[] = {const_cast<char*>(prog), nullptr};
  execv(path.c_str(), argv ? argv : fallback);
  return -1;
}

void dos_delay(unsigned ms) {
  if (g_instant || ms == 0) return;
  struct timespec t = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

void dos_set_instant_delay(bool on) { g_instant = on; }

int16_t dos_atexit(void (*fn)()) {
  if (!fn) return -1;
  return atexit(fn) == 0 ? 0 : -1;
}
