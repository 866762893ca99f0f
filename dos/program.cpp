// program.cpp - where the running program is, and the files it ships with.
//
// An installed program keeps its data apart from itself: PREFIX/bin/velmora
// finds its help in PREFIX/share/velmora. A program run from its build
// folder has them beside it, and one started in a folder that holds its own
// copies uses those. The lookup goes in that order: the current directory,
// the program's directory, then ../share/velmora from there.
#include "dos/cp437.h"
#include "dos/dos_internal.h"

namespace {

// A host directory as a DOS name: "C:" and the path with '\' for '/',
// or "" when a component holds '\' or a character CP437 has no byte for.
std::string as_dos_dir(const std::string& host) {
  if (host.empty() || host[0] != '/' || host.find('\\') != std::string::npos) return "";
  std::string cp;
  if (!cp437_from_utf8(host, cp)) return "";
  for (char& c : cp)
    if (c == '/') c = '\\';
  return "C:" + cp;
}

}  // namespace

std::string dos_program_dir() {
  std::string host = dos_program_host_dir();
  return host == "/" ? "C:" : as_dos_dir(host);
}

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
