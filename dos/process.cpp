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

// The host path of a program in the current directory that can be started,
// or "" (missing, not a regular file, not executable, or a name with a
// directory in it).
std::string exec_path(const char* prog) {
  if (!prog || !*prog || strpbrk(prog, "/\\:")) return "";  // current directory only
  std::string name = dosi::find_entry(".", prog);
  if (name.empty()) return "";
  std::string path = "./" + name;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)
    return "";
  return path;
}

}  // namespace

bool dos_can_exec(const char* prog) { return !exec_path(prog).empty(); }

namespace {

// Replaces the process by the program at a host path, argv[0] defaulting to
// `prog`; returns only when execv failed.
int16_t exec_host(const std::string& path, const char* prog, char* const argv[]) {
  if (path.empty()) return -1;
  dos_prn_end();  // a print job in progress is finished, not lost
  char* fallback[] = {const_cast<char*>(prog), nullptr};
  execv(path.c_str(), argv ? argv : fallback);
  return -1;
}

bool g_dir_set = false;  // dos_set_program_dir's stand-in is in force
std::string g_dir;

}  // namespace

void dos_set_program_dir(const char* host_dir) {
  g_dir_set = host_dir != nullptr;
  g_dir     = host_dir ? host_dir : "";
}

std::string dos_program_host_dir() {
  if (g_dir_set) return g_dir;
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = '\0';
  std::string host(buf);
  size_t slash = host.rfind('/');
  if (slash == std::string::npos) return "";
  host.resize(slash);
  return host.empty() ? "/" : host;
}

int16_t dos_exec(const char* prog, char* const argv[]) {
  return exec_host(exec_path(prog), prog, argv);
}

std::string dos_beside_program(const char* name) {
  if (!name || !*name || std::strchr(name, '/') || !std::strcmp(name, ".") ||
      !std::strcmp(name, ".."))
    return "";
  std::string dir = dos_program_host_dir();
  if (dir.empty()) return "";
  std::string path = (dir == "/" ? "" : dir) + "/" + name;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)
    return "";
  return path;
}

int16_t dos_exec_beside(const std::string& path, char* const argv[]) {
  return exec_host(path, path.c_str(), argv);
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
