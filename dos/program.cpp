// program.cpp - where the running program is, and the files it ships with.
//
// An installed program keeps its data apart from itself: PREFIX/bin/velmora
// finds its help in PREFIX/share/velmora. A program run from its build
// folder has them beside it, and one started in a folder that holds its own
// copies uses those. The lookup goes in that order: the current directory,
// the program's directory, then ../share/velmora from there.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "dos/cp437.h"
#include "dos/dos_internal.h"

namespace {

bool g_dir_set = false;
std::string g_dir;

// dos_program_dir for a host directory: "C:" and the path with '\' for '/',
// or "" when a component holds '\' or a character CP437 has no byte for.
std::string as_dos_dir(const std::string& host) {
  if (host.empty() || host[0] != '/' || host.find('\\') != std::string::npos) return "";
  std::string cp;
  if (!cp437_from_utf8(host, cp)) return "";
  for (char& c : cp)
    if (c == '/') c = '\\';
  return "C:" + cp;
}

bool is_file(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string dos_program_host_dir() {
  if (g_dir_set) return g_dir;
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string host(buf, size_t(n));
  size_t slash = host.rfind('/');
  return slash == std::string::npos ? "" : host.substr(0, slash ? slash : 1);
}

void dos_set_program_dir(const char* host_dir) {
  g_dir_set = host_dir != nullptr;
  g_dir = host_dir ? host_dir : "";
}

std::string dos_program_dir() { return as_dos_dir(dos_program_host_dir()); }

bool dos_find_program_file(const char* name, std::string& dir) {
  dir.clear();
  if (!name || !*name) return false;
  if (dos_exists(name)) return true;
  std::string bin = dos_program_host_dir();
  if (bin.empty()) return false;
  std::string share = bin.substr(0, bin.rfind('/')) + "/share/velmora";
  for (const std::string& host : {bin, share}) {
    std::string d = as_dos_dir(host);
    if (d.empty()) continue;
    d += '\\';
    std::string full = d + name;
    // Only names the DOS layer can open again are any use to the caller.
    if (full.size() < size_t(DOS_MAXPATH) && dos_exists(full.c_str())) {
      dir = d;
      return true;
    }
  }
  return false;
}

std::string dos_beside_program(const char* host_name) {
  std::string bin = dos_program_host_dir();
  if (bin.empty() || !host_name || !*host_name || strchr(host_name, '/')) return "";
  std::string path = bin + "/" + host_name;
  return is_file(path) && access(path.c_str(), X_OK) == 0 ? path : "";
}
