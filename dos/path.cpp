// path.cpp - drives, current directories and the DOS name -> host path map.
//
// A DOS name is (drive:)(\)comp\comp\...; a host path is the drive's root
// directory followed by the components, each respelt as the host directory
// spells it (matching ignores ASCII case). "." and ".." are resolved here,
// by name, and ".." never climbs above the drive's root, so a name on a
// mapped drive always stays inside the directory the drive stands for.
// CP437 bytes above 0x7F become their UTF-8 glyphs on the host side, so a
// name typed as "CAFÉ.DB" is a readable file name in the host's listing.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "dos/cp437.h"
#include "dos/dos_internal.h"

namespace {

constexpr size_t kHostNameMax = 255;  // one host path component, in bytes
constexpr int kDriveC         = 2;    // drive numbers: 0 = A

bool host_cwd(std::string& out) {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return false;
  out = buf;
  return true;
}

// The host directory that drive `d` (0 = A) stands for, without a trailing
// slash except for "/". False when the drive is not mapped.
bool drive_root(int d, std::string& root) {
  if (d == kDriveC) {
    root = "/";
    return true;
  }
  if (d < 0 || d >= 26) return false;
  char var[]    = "VELMORA_DRIVE_?";
  var[14]       = char('A' + d);
  const char* v = getenv(var);
  if (!v || !*v) return false;
  struct stat st;
  if (stat(v, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  root = v;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return true;
}

std::string join(const std::string& root, const std::vector<std::string>& parts, size_t n) {
  std::string p = root;
  for (size_t i = 0; i < n; ++i) {
    if (p.empty() || p.back() != '/') p += '/';
    p += parts[i];
  }
  return p;
}

}  // namespace

namespace dosi {

bool iequal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

bool host_component(const std::string& dos, std::string& host) {
  host.clear();
  for (unsigned char b : dos) {
    if (b == '/' || b == 0) return false;
    if (b < 0x80)
      host += char(b);
    else
      cp437_append_utf8(b, host);
  }
  return !host.empty() && host.size() <= kHostNameMax;
}

bool dos_component(const std::string& host, std::string& dos) {
  if (!cp437_from_utf8(host, dos)) return false;
  for (char& c : dos) c = upper(c);
  return true;
}

std::string find_entry(const std::string& dir, const std::string& name) {
  std::string exact = dir == "/" ? "/" + name : dir + "/" + name;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string best;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (iequal(n, name) && (best.empty() || n < best)) best = n;
  }
  closedir(d);
  return best;
}

bool creatable(const char* name) {
  if (!name) return false;
  const char* last = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == ':') last = p + 1;
  if (!*last || !std::strcmp(last, ".") || !std::strcmp(last, "..")) return false;
  for (const char* p = last; *p; ++p)
    if (*p != '.' && !dos_name_char(static_cast<unsigned char>(*p))) return false;
  return true;
}

}  // namespace dosi

bool dos_name_char(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return false;
  return !std::strchr(" *?\"<>|+=;,[]\\:", c);
}

int16_t dos_getdrive() { return kDriveC; }

int16_t dos_getcurdir(int drive, char* buf) {
  if (!buf) return -1;
  int d = drive == 0 ? kDriveC : drive - 1;
  std::string root;
  if (!drive_root(d, root)) return -1;
  if (d != kDriveC) {
    buf[0] = 0;  // a mapped drive stays at its root
    return 0;
  }
  std::string cwd, dos;
  if (!host_cwd(cwd)) return -1;
  size_t i = 0;
  while (i < cwd.size() && cwd[i] == '/') ++i;
  std::string rel = cwd.substr(i);
  if (!dosi::dos_component(rel, dos)) return -1;
  for (char& c : dos)
    if (c == '/') c = '\\';
  if (dos.size() > 63) return -1;
  memcpy(buf, dos.c_str(), dos.size() + 1);
  return 0;
}

bool dos_hostpath(const char* name, std::string& out) {
  if (!name) return false;
  size_t len = strlen(name);
  if (len == 0 || len >= size_t(DOS_MAXPATH)) return false;
  int d;
  const char* rest;
  if (!dosi::split_drive(name, &d, &rest)) return false;
  std::string s(rest);
  if (s.find(':') != std::string::npos) return false;  // a colon only ends a drive
  std::string root;
  if (!drive_root(d, root)) return false;

  std::vector<std::string> parts;  // host spellings below the root
  if (s.empty() || s[0] != '\\') {
    if (d == kDriveC) {
      std::string cwd;
      if (!host_cwd(cwd)) return false;
      size_t p = 0;
      while (p < cwd.size()) {
        size_t q = cwd.find('/', p);
        if (q == std::string::npos) q = cwd.size();
        if (q > p) parts.push_back(cwd.substr(p, q - p));
        p = q + 1;
      }
    }
  }
  size_t p = 0;
  while (p <= s.size()) {
    size_t q = s.find('\\', p);
    if (q == std::string::npos) q = s.size();
    std::string comp = s.substr(p, q - p);
    p                = q + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (parts.empty()) return false;  // above the drive's root
      parts.pop_back();
      continue;
    }
    std::string host;
    if (!dosi::host_component(comp, host)) return false;
    std::string found = dosi::find_entry(join(root, parts, parts.size()), host);
    parts.push_back(found.empty() ? host : found);
  }
  out = join(root, parts, parts.size());
  return true;
}
