// naming.cpp - one canonical full name per datafile.
//
// A name is made canonical piece by piece: drive ("C:"), absolute directory
// ("\" ... "\", at most 64 characters), file name (at most 8) and extension
// (the dot and at most 3), all upper case. Every piece is bounded before it
// is copied, and `left` counts the room still free in the caller's buffer,
// so nothing is ever written past it. Forward slashes are ordinary
// characters; only leading ".\" and "..\" of a relative directory resolve.
//
// A datafile is a file, so a name without a file part ("C:", "C:\", "..",
// a row of backslashes) forms nothing, and the file name and extension keep
// to the characters DOS allows in file names (dos_name_char, the DOS layer's
// one rule, which its own file creation keeps too): no control codes, no
// spaces, none of * ? " < > | + = ; , [ ]. The directory is the host's
// business (the current one may well hold a space) and is not held to it.
#include <cstring>

#include "dos/dos.h"
#include "engine/internal.h"

namespace {

bool name_chars_ok(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!dos_name_char(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Appends n characters of src, upper-cased, at *out when they fit with the
// terminator in *left.
bool put(char** out, int* left, const char* src, size_t n) {
  if (n + 1 > size_t(*left)) return false;
  for (size_t i = 0; i < n; ++i) (*out)[i] = dos_upper(src[i]);
  (*out)[n] = 0;
  *out += n;
  *left -= int(n);
  return true;
}

}  // namespace

char* ifullname(const char* name, char* buf, int size) {
  if (!name || !buf || size <= 0) return nullptr;
  char* out = buf;
  int left = size;
  size_t len = std::strlen(name);

  // 1. Drive.
  const char* colon = std::strchr(name, ':');
  char drive[3];
  const char* rest = name;
  if (colon) {
    if (colon - name != 1) return nullptr;
    char d = dos_upper(name[0]);
    if (d < 'A' || d > 'Z') return nullptr;
    drive[0] = d;
    rest = colon + 1;
  } else {
    int16_t cur = dos_getdrive();
    if (cur < 0 || cur > 25) return nullptr;
    drive[0] = char('A' + cur);
  }
  drive[1] = ':';
  drive[2] = 0;
  if (!put(&out, &left, drive, 2)) return nullptr;

  // 2. Directory part, as given.
  const char* lastbs = std::strrchr(rest, '\\');
  char dir[80];
  size_t dirlen = 0;
  const char* fname = rest;
  if (lastbs) {
    dirlen = size_t(lastbs - rest) + 1;
    const char* after = lastbs + 1;
    if (std::strcmp(after, "..") == 0 || std::strcmp(after, ".") == 0) dirlen += std::strlen(after);
    if (dirlen > 63) return nullptr;
    fname = lastbs + 1;
  }
  for (size_t i = 0; i < dirlen; ++i) dir[i] = dos_upper(rest[i]);
  dir[dirlen] = 0;

  // 3. Made absolute.
  char abs[66];
  if (dirlen > 0 && dir[0] == '\\') {
    std::memcpy(abs, dir, dirlen + 1);
  } else {
    char cur[80];
    std::memset(cur, 0, sizeof cur);
    if (dos_getcurdir(drive[0] - 'A' + 1, cur) != 0) return nullptr;
    cur[sizeof cur - 1] = 0;
    size_t clen = std::strlen(cur);
    if (clen > 63) return nullptr;
    char base[68];
    size_t blen = 0;
    base[blen++] = '\\';
    for (size_t i = 0; i < clen; ++i) base[blen++] = dos_upper(cur[i]);
    if (base[blen - 1] != '\\') base[blen++] = '\\';
    base[blen] = 0;
    const char* d = dir;
    while (d[0] == '.' && d[1] == '\\') d += 2;
    while (d[0] == '.' && d[1] == '.' && d[2] == '\\') {
      d += 3;
      if (blen <= 1) return nullptr;  // above the root
      size_t i = blen - 1;            // the final backslash
      while (i > 0 && base[i - 1] != '\\') --i;
      blen = i;
      base[blen] = 0;
    }
    size_t dl = std::strlen(d);
    if (blen + dl > 64) return nullptr;
    std::memcpy(abs, base, blen);
    std::memcpy(abs + blen, d, dl + 1);
  }
  size_t alen = std::strlen(abs);
  if (alen > 64) return nullptr;
  if (!put(&out, &left, abs, alen)) return nullptr;

  // 4. File name.
  size_t flen;
  if (std::strcmp(fname, "..") == 0 || std::strcmp(fname, ".") == 0) {
    flen = 0;
  } else {
    const char* dot = std::strrchr(fname, '.');
    flen = dot ? size_t(dot - fname) : std::strlen(fname);
  }
  if (flen == 0 || flen > 8 || !name_chars_ok(fname, flen)) return nullptr;
  if (!put(&out, &left, fname, flen)) return nullptr;

  // 5. Extension, scanning the whole name backwards.
  for (size_t i = len; i-- > 0;) {
    char c = name[i];
    if (c == '\\' || c == ':') break;
    if (c == '.') {
      size_t elen = len - i;
      if (elen == 1) break;
      if (elen > 4 || !name_chars_ok(name + i + 1, elen - 1)) return nullptr;
      if (!put(&out, &left, name + i, elen)) return nullptr;
      break;
    }
  }
  return buf;
}

namespace {

char* withext(const char* name, char* buf, int size, const char* ext) {
  if (size < 3) return nullptr;
  if (!ifullname(name, buf, size - 2)) return nullptr;
  char* base = std::strrchr(buf, '\\');
  char* dot = std::strrchr(base ? base : buf, '.');
  size_t keep = dot ? size_t(dot - buf) : std::strlen(buf);
  size_t elen = std::strlen(ext);
  if (keep + elen + 1 > size_t(size)) return nullptr;
  std::memcpy(buf + keep, ext, elen + 1);
  return buf;
}

}  // namespace

char* idbname(const char* name, char* buf, int size) { return withext(name, buf, size, ".DB"); }
char* iidxname(const char* name, char* buf, int size) { return withext(name, buf, size, ".IDX"); }
