// find.cpp - find-first / find-next.
//
// DOS matches wildcards on the 11-character form of a name: 8 characters of
// name and 3 of extension, each padded with spaces. A '*' fills the rest of
// its part with '?', and a '?' matches any character, the padding included.
// So "*.DB" matches "A.DB" but not "A.DBF", "A?.*" matches "A", "AB" and
// "AB.TXT", and a pattern without a dot matches only names without an
// extension. Only regular files whose names fit 8.3 are listed; the
// matching names are taken, upper case and sorted, at find-first.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "dos/dos_internal.h"

namespace {

// The 11-character form of a name or pattern.
std::string fcb_form(const std::string& s) {
  std::string out(11, ' ');
  size_t i  = 0;
  auto part = [&](size_t at, size_t width) {
    size_t k = 0;
    while (i < s.size() && s[i] != '.') {
      char c = s[i++];
      if (k >= width) continue;
      if (c == '*') {
        while (k < width) out[at + k++] = '?';
      } else {
        out[at + k++] = dosi::upper(c);
      }
    }
  };
  part(0, 8);
  if (i < s.size() && s[i] == '.') {
    ++i;
    part(8, 3);
  }
  return out;
}

bool fcb_match(const std::string& pat, const std::string& name) {
  for (size_t k = 0; k < 11; ++k)
    if (pat[k] != '?' && pat[k] != name[k]) return false;
  return true;
}

// True when a DOS name (already upper case) is a plain 8.3 file name.
bool fits_83(const std::string& n) {
  size_t dot  = n.find('.');
  size_t base = dot == std::string::npos ? n.size() : dot;
  if (base == 0 || base > 8) return false;
  if (dot != std::string::npos) {
    size_t ext = n.size() - dot - 1;
    if (ext == 0 || ext > 3 || n.find('.', dot + 1) != std::string::npos) return false;
  }
  for (unsigned char c : n)
    if (c < 0x20 || c == 0x7F || strchr(" \"*+,/:;<=>?[\\]|", c)) return false;
  return true;
}

bool fill(DosFind* f) {
  while (f->next < f->found.size()) {
    const std::string& host = f->found[f->next++];
    std::string path        = f->dir == "/" ? "/" + host : f->dir + "/" + host;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // gone since
    std::string dos;
    dosi::dos_component(host, dos);
    memcpy(f->name, dos.c_str(), dos.size() + 1);
    f->size = st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
    return true;
  }
  return false;
}

}  // namespace

int16_t dos_findfirst(const char* pattern, DosFind* f) {
  if (!pattern || !f) return -1;
  f->found.clear();
  f->next       = 0;
  f->name[0]    = 0;
  f->size       = 0;
  std::string p = pattern;
  size_t cut    = p.rfind('\\');
  if (cut == std::string::npos && p.size() >= 2 && p[1] == ':') cut = 1;
  std::string dir  = cut == std::string::npos ? "." : p.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? p : p.substr(cut + 1);
  if (last.empty() || !dos_hostpath(dir.c_str(), f->dir)) return -1;
  f->pattern = fcb_form(last);

  DIR* d = opendir(f->dir.c_str());
  if (!d) return -1;
  // Host spellings of the matches, keyed by their DOS names: host names that
  // differ only in case are one DOS name, listed once with the spelling that
  // sorts first (the upper-case one when it exists, as a lookup would pick).
  std::vector<std::pair<std::string, std::string>> hits;
  while (struct dirent* e = readdir(d)) {
    std::string host = e->d_name;
    if (host.empty() || host[0] == '.') continue;
    std::string dos;
    if (!dosi::dos_component(host, dos) || !fits_83(dos)) continue;
    if (!fcb_match(f->pattern, fcb_form(dos))) continue;
    std::string path = f->dir == "/" ? "/" + host : f->dir + "/" + host;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    hits.emplace_back(dos, host);
  }
  closedir(d);
  std::sort(hits.begin(), hits.end());
  for (size_t i = 0; i < hits.size(); ++i)
    if (i == 0 || hits[i].first != hits[i - 1].first) f->found.push_back(hits[i].second);
  return fill(f) ? 0 : -1;
}

int16_t dos_findnext(DosFind* f) {
  if (!f) return -1;
  return fill(f) ? 0 : -1;
}
