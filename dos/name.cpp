// name.cpp - DOS names taken apart: the drive, and the canonical full name of
// a file (drive, absolute directory, file name, extension, upper case).
//
// A relative directory is made absolute against the drive's current
// directory the way DOS's own name rules do it for a name typed by a user:
// its leading ".\" are dropped and each leading "..\" climbs one directory
// (never above the root); dots further in are kept as written. Forward
// slashes are ordinary characters. The file name and extension keep to the
// characters DOS allows in a file name (dos_name_char); the directory is
// the host's business (the current one may hold a space) and is not held to
// it. Lengths are not limited here: what fits is the caller's rule.
#include <cstring>

#include "dos/dos_internal.h"

namespace {

bool name_chars_ok(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!dos_name_char(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

std::string upcase(const char* s, size_t n) {
  std::string u(s, n);
  for (char& c : u) c = dos_upper(c);
  return u;
}

}  // namespace

namespace dosi {

bool split_drive(const char* name, int* drive, const char** rest) {
  const char* colon = std::strchr(name, ':');
  if (!colon) {
    *drive = dos_getdrive();
    *rest  = name;
    return *drive >= 0 && *drive < 26;
  }
  if (colon - name != 1) return false;
  char d = dos_upper(name[0]);
  if (d < 'A' || d > 'Z') return false;
  *drive = d - 'A';
  *rest  = colon + 1;
  return true;
}

}  // namespace dosi

bool dos_fullname(const char* name, DosFullName* out) {
  if (!name || !out) return false;
  *out = DosFullName{};

  // 1. Drive: a letter and the colon, else the current drive.
  int drive;
  const char* rest;
  if (!dosi::split_drive(name, &drive, &rest)) return false;
  out->drive = char('A' + drive);

  // 2. Directory part, as given: up to the last backslash, with a final "."
  // or ".." after it.
  const char* lastbs = std::strrchr(rest, '\\');
  size_t dirlen      = 0;
  const char* fname  = rest;
  if (lastbs) {
    dirlen            = size_t(lastbs - rest) + 1;
    const char* after = lastbs + 1;
    if (std::strcmp(after, "..") == 0 || std::strcmp(after, ".") == 0) dirlen += std::strlen(after);
    fname = lastbs + 1;
  }
  out->givendir   = dirlen;
  std::string dir = upcase(rest, dirlen);

  // 3. Made absolute.
  if (!dir.empty() && dir[0] == '\\') {
    out->dir = dir;
  } else {
    char cur[80] = {0};
    if (dos_getcurdir(drive + 1, cur) != 0) return false;
    cur[sizeof cur - 1] = 0;
    std::string base    = "\\" + upcase(cur, std::strlen(cur));
    if (base.back() != '\\') base += '\\';
    size_t d = 0;
    while (dir.compare(d, 2, ".\\") == 0) d += 2;
    while (dir.compare(d, 3, "..\\") == 0) {
      d += 3;
      if (base.size() <= 1) return false;  // above the root
      base.erase(base.rfind('\\', base.size() - 2) + 1);
    }
    out->dir = base + dir.substr(d);
  }

  // 4. File name: after the last backslash, up to its last dot.
  size_t flen = 0;
  if (std::strcmp(fname, "..") != 0 && std::strcmp(fname, ".") != 0) {
    const char* dot = std::strrchr(fname, '.');
    flen            = dot ? size_t(dot - fname) : std::strlen(fname);
  }
  if (flen == 0 || !name_chars_ok(fname, flen)) return false;
  out->file = upcase(fname, flen);

  // 5. Extension: the last dot of the name and what follows it, when no
  // backslash or colon does; a dot alone is none.
  size_t len = std::strlen(name);
  for (size_t i = len; i-- > 0;) {
    char c = name[i];
    if (c == '\\' || c == ':') break;
    if (c == '.') {
      size_t elen = len - i;
      if (elen == 1) break;
      if (!name_chars_ok(name + i + 1, elen - 1)) return false;
      out->ext = upcase(name + i, elen);
      break;
    }
  }
  return true;
}
