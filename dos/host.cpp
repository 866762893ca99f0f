// host.cpp - the few host-file questions the command-line tools ask about the
// host paths they are given, and DOS's one case folding.
#include <sys/stat.h>

#include "dos/dos_internal.h"

bool dos_iequal(const char* a, const char* b) {
  if (!a || !b) return a == b;
  for (; *a && *b; ++a, ++b)
    if (dos_upper(*a) != dos_upper(*b)) return false;
  return *a == *b;
}

bool dos_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (dos_upper(a[i]) != dos_upper(b[i])) return false;
  return true;
}

bool dos_host_is_dir(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t dos_host_size(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

bool dos_host_same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}
