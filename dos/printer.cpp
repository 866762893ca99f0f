// printer.cpp - DOS handle 4, the printer.
//
// A print job runs from the first byte written to dos_prn_end (or program
// exit). VELMORA_PRINTER says where a job goes: a host path (the job is
// appended), "|command" (the job is the standard input of `sh -c command`,
// whose own output is discarded so it cannot scribble on the screen), or,
// when unset, VELMORA.PRN in the current directory. Bytes pass unchanged and
// unbuffered: what the program printed is on its way as soon as it returns.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "dos/dos_internal.h"

namespace {

int g_fd = -1;        // the open job: a file or the pipe to the command
pid_t g_pid = -1;     // the command's process, for a piped job
bool g_failed = false;
bool g_exit_hook = false;

bool start_job() {
  if (!g_exit_hook) {
    g_exit_hook = atexit(dosi::prn_end_at_exit) == 0;
  }
  const char* dest = getenv("VELMORA_PRINTER");
  if (!dest || !*dest) dest = "VELMORA.PRN";
  g_failed = false;
  if (dest[0] != '|') {
    g_fd = open(dest, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    return g_fd >= 0;
  }
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(p[0]);
    close(p[1]);
    return false;
  }
  if (pid == 0) {
    dup2(p[0], 0);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execl("/bin/sh", "sh", "-c", dest + 1, (char*)nullptr);
    _exit(127);
  }
  close(p[0]);
  g_fd = p[1];
  g_pid = pid;
  return true;
}

}  // namespace

int16_t dos_prn_write(const void* buf, size_t n) {
  if (n == 0) return 0;
  if (!buf) return -1;
  if (g_fd < 0 && !start_job()) return -1;
  // A command that has stopped reading must not kill the program.
  struct sigaction ign = {}, old;
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, &old);
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(g_fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += size_t(w);
  }
  sigaction(SIGPIPE, &old, nullptr);
  if (done < n) g_failed = true;
  return done == n ? 0 : -1;
}

int16_t dos_prn_end() {
  if (g_fd < 0) return 0;
  bool ok = close(g_fd) == 0 && !g_failed;
  g_fd = -1;
  if (g_pid > 0) {
    int status = 0;
    while (waitpid(g_pid, &status, 0) < 0 && errno == EINTR) {
    }
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    g_pid = -1;
  }
  return ok ? 0 : -1;
}

namespace dosi {
void prn_end_at_exit() { dos_prn_end(); }
}  // namespace dosi
