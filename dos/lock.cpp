// lock.cpp - advisory locks on open files, the writability test, and the
// guard of the standard descriptors.
//
// Locks are whole-file flock locks: they belong to the open file (not to the
// process, as fcntl record locks do), so closing some other descriptor of
// the same file never drops them, and two handles of one process on the
// same file exclude each other just as two programs do. A file system that
// keeps no locks at all is treated as unlocked rather than unusable.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_internal.h"

int16_t dos_lock(int16_t handle, bool shared) {
  int fd = 0;
  if (!dosi::host_fd(handle, &fd)) return -1;
  if (fd < 0) return 0;  // a file "made" after a simulated crash
  for (;;) {
    if (flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? -1 : 0;
  }
}

int16_t dos_unlock(int16_t handle) {
  int fd = 0;
  if (!dosi::host_fd(handle, &fd)) return -1;
  if (fd >= 0) flock(fd, LOCK_UN);
  return 0;
}

bool dos_writable(const char* name) {
  std::string path;
  struct stat st;
  if (!name || !dos_hostpath(name, path) || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  // The mode bits as they apply to this user, without the superuser's
  // override: a file its owner made read-only is treated as read-only by
  // everyone, as it would be on DOS.
  mode_t bit = st.st_uid == geteuid() ? S_IWUSR : st.st_gid == getegid() ? S_IWGRP : S_IWOTH;
  if ((st.st_mode & bit) == 0) return false;
  struct statvfs vfs;
  if (statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return false;
  return access(path.c_str(), W_OK) == 0;
}

int16_t dos_guard_std_handles() {
  int16_t closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed = int16_t(closed | (1 << fd));
    // open gives the lowest free descriptor: this one.
    int n = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (n < 0) return -1;
    if (n != fd) {
      ::close(n);
      return -1;
    }
  }
  return closed;
}
