// naming.cpp - one canonical full name per datafile.
//
// The DOS layer takes the name apart and makes it absolute (dos_fullname:
// drive, absolute directory, file name, extension, upper case, the file
// part held to the characters DOS allows); the engine holds each piece to
// the limits of its name buffers: a directory of at most 63 characters as
// given and 64 once absolute, a file name of at most 8 and an extension of
// the dot and at most 3. A datafile is a file, so a name without a file part
// ("C:", "C:\", "..", a row of backslashes) forms nothing.
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "engine/internal.h"

namespace {

constexpr size_t kMaxGivenDir = 63;  // the directory part as written
constexpr size_t kMaxDir      = 64;  // made absolute
constexpr size_t kMaxFile     = 8;
constexpr size_t kMaxExt      = 4;  // with its dot

}  // namespace

char* ifullname(const char* name, char* buf, int size) {
  if (!name || !buf || size <= 0) return nullptr;
  DosFullName n;
  if (!dos_fullname(name, &n)) return nullptr;
  if (n.givendir > kMaxGivenDir || n.dir.size() > kMaxDir || n.file.size() > kMaxFile ||
      n.ext.size() > kMaxExt)
    return nullptr;
  std::string full = std::string{n.drive, ':'} + n.dir + n.file + n.ext;
  if (full.size() + 1 > size_t(size)) return nullptr;  // nothing is written past buf
  std::memcpy(buf, full.c_str(), full.size() + 1);
  return buf;
}

namespace {

char* withext(const char* name, char* buf, int size, const char* ext) {
  if (size < 3) return nullptr;
  if (!ifullname(name, buf, size - 2)) return nullptr;
  char* base  = std::strrchr(buf, '\\');
  char* dot   = std::strrchr(base ? base : buf, '.');
  size_t keep = dot ? size_t(dot - buf) : std::strlen(buf);
  size_t elen = std::strlen(ext);
  if (keep + elen + 1 > size_t(size)) return nullptr;
  std::memcpy(buf + keep, ext, elen + 1);
  return buf;
}

}  // namespace

char* idbname(const char* name, char* buf, int size) { return withext(name, buf, size, ".DB"); }
char* iidxname(const char* name, char* buf, int size) { return withext(name, buf, size, ".IDX"); }
