// printer.cpp - DOS handle 4, the printer.
//
// A print job runs from the first byte written to its end (dos_prn_finish,
// dos_prn_end, or program exit). VELMORA_PRINTER says where a job goes: a
// host path (the job is appended), "|command" (the job is the standard input
// of `sh -c command`, whose own output is discarded so it cannot scribble on
// the screen), or, when unset, VELMORA.PRN in the current directory. Bytes
// pass unchanged and in order.
//
// Nothing here may freeze the program. A job to a regular file is written
// as it comes (a file takes bytes at once or fails). Everything else is a
// stream that may stop taking bytes (a command's pipe, a printer device that
// is off line, a FIFO): it is written without blocking, what it has not
// taken yet waits in memory, and dos_prn_finish feeds it for at most the
// time it is given, so the caller can keep the screen alive (a notice, Esc)
// meanwhile; dos_prn_cancel drops the rest and ends a command (SIGTERM to
// its process group).
//
// The default file VELMORA.PRN lies in a folder that may be shared, so it is
// the program's own file: never opened through a symbolic link, and only
// when it is a plain file of this user's with no other name. A path named in
// VELMORA_PRINTER is the user's own choice and is taken as it is (a device,
// a link to one).
//
// The first failure of a job ends its output: later bytes of that job are
// dropped (no reopening per byte), and the job's end reports it, with the
// reason in words for the program's message (dos_prn_error).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos_internal.h"

namespace {

const char* const kDefault  = "VELMORA.PRN";
constexpr size_t kRetryStep = 64 * 1024;

struct Job {
  bool open   = false;       // a job has started (its first byte was written)
  bool failed = false;       // its output has failed: the rest is dropped
  int fd      = -1;          // the file, or the write end of the command's pipe
  pid_t pid   = -1;          // the command's process (and process group)
  bool piped  = false;       // a stream: written without blocking (see above)
  std::string pending;       // bytes the stream has not taken yet
  size_t retry_at  = 0;      // a full stream is tried again once pending is this long
  bool reader_gone = false;  // the command closed its input
};

Job g_job;
std::string g_why;               // why the last job failed ("" when it did not)
std::vector<pid_t> g_abandoned;  // commands stopped by cancel, not yet reaped
bool g_exit_hook = false;

std::string dest() {
  const char* d = getenv("VELMORA_PRINTER");
  return d && *d ? d : kDefault;
}

// The reason for a failed open or write, as the end of a sentence that names
// the printer ("[VELMORA.PRN] is a directory").
std::string errno_words(int e) {
  switch (e) {
    case EISDIR: return "is a directory";
    case ELOOP: return "is a symbolic link";
    case ENOSPC: return "has no room left";
    case EDQUOT: return "has no room left (quota)";
    case EACCES:
    case EPERM: return "cannot be written (permission denied)";
    case EROFS: return "cannot be written (read-only file system)";
    case ENOENT:
    case ENOTDIR: return "cannot be made (no such folder)";
    case ENXIO: return "has nobody reading it";
    case EIO: return "reports an input/output error";
    default: {
      std::string s = std::strerror(e);
      if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = char(s[0] - 'A' + 'a');
      return "failed (" + s + ")";
    }
  }
}

void fail(const std::string& why) {
  if (!g_job.failed) g_why = why;
  g_job.failed = true;
  g_job.pending.clear();
}

void reap_abandoned() {
  for (size_t i = 0; i < g_abandoned.size();) {
    if (waitpid(g_abandoned[i], nullptr, WNOHANG) != 0) {
      g_abandoned[i] = g_abandoned.back();
      g_abandoned.pop_back();
    } else {
      ++i;
    }
  }
}

// The default file: a plain file of this user's with one name, never a
// link, never a FIFO or device planted under that name.
int open_default() {
  int fd =
      open(kDefault, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    fail(errno_words(errno));
    return -1;
  }
  struct stat st;
  const char* why = nullptr;
  if (fstat(fd, &st) != 0)
    why = "cannot be examined";
  else if (!S_ISREG(st.st_mode))
    why = "is not a plain file";
  else if (st.st_nlink != 1)
    why = "has other names (hard links)";
  else if (st.st_uid != geteuid())
    why = "belongs to another user";
  if (why) {
    close(fd);
    fail(why);
    return -1;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// A path the user named: taken as it is, but a FIFO nobody reads must not
// block the open, and anything but a regular file stays non-blocking.
int open_named(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    fail(errno_words(errno));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    g_job.piped = true;
    return fd;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

bool start_command(const std::string& d) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) {
    fail(errno_words(errno));
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    close(p[0]);
    close(p[1]);
    fail("cannot be started");
    return false;
  }
  if (pid == 0) {
    // Its own process group, so that cancelling reaches every process the
    // command line starts; default signals and no blocked ones.
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    dup2(p[0], 0);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execl("/bin/sh", "sh", "-c", d.c_str() + 1, (char*)nullptr);
    _exit(127);
  }
  setpgid(pid, pid);  // also here: no race with a cancel right after the fork
  close(p[0]);
  int fl = fcntl(p[1], F_GETFL);
  if (fl >= 0) fcntl(p[1], F_SETFL, fl | O_NONBLOCK);
  g_job.fd    = p[1];
  g_job.pid   = pid;
  g_job.piped = true;
  return true;
}

void start_job() {
  if (!g_exit_hook) g_exit_hook = atexit(dosi::prn_end_at_exit) == 0;
  reap_abandoned();
  g_job      = Job();
  g_job.open = true;
  g_why.clear();
  std::string d = dest();
  if (d[0] == '|') {
    start_command(d);
    return;
  }
  g_job.fd = d == kDefault ? open_default() : open_named(d);
}

// Runs fn with SIGPIPE ignored: a command that stopped reading must not kill
// the program.
template <typename Fn>
auto without_sigpipe(Fn fn) {
  struct sigaction ign = {}, old;
  ign.sa_handler       = SIG_IGN;
  sigaction(SIGPIPE, &ign, &old);
  auto r = fn();
  sigaction(SIGPIPE, &old, nullptr);
  return r;
}

// Gives the stream what it takes now, without waiting.
void pump() {
  if (g_job.fd < 0 || g_job.pending.empty()) return;
  int error   = 0;
  size_t done = without_sigpipe([&error] {
    size_t d = 0;
    while (d < g_job.pending.size()) {
      ssize_t w = write(g_job.fd, g_job.pending.data() + d, g_job.pending.size() - d);
      if (w > 0) {
        d += size_t(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // full for now
      if (w < 0 && errno == EPIPE && g_job.pid > 0)
        g_job.reader_gone = true;
      else
        error = w < 0 ? errno : ENOSPC;
      break;
    }
    return d;
  });
  g_job.pending.erase(0, done);
  if (error) fail(errno_words(error));
  // Full for now: not tried again for every byte printed meanwhile.
  g_job.retry_at = g_job.pending.empty() ? 0 : g_job.pending.size() + kRetryStep;
  // A command that closed its input has taken all it wants; whether that is
  // a failure is for its exit status to say.
  if (g_job.reader_gone) g_job.pending.clear();
}

void close_fd() {
  if (g_job.fd >= 0) {
    if (close(g_job.fd) != 0 && !g_job.piped) fail(errno_words(errno));
    g_job.fd = -1;
  }
}

// The command's end as a result, with the reason in words.
int16_t command_result(int status) {
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    if (code == 0 && !g_job.failed) return PRN_DONE;
    if (code == 127)
      fail("was not found");
    else if (code == 126)
      fail("cannot be run");
    else if (code != 0)
      fail("ended with status " + std::to_string(code));
  } else if (WIFSIGNALED(status)) {
    fail("was stopped by signal " + std::to_string(WTERMSIG(status)));
  }
  return PRN_FAILED;
}

void end_job() { g_job = Job(); }

}  // namespace

int16_t dos_prn_write(const void* buf, size_t n) {
  if (n == 0) return 0;
  if (!buf) return -1;
  if (!g_job.open) start_job();
  if (g_job.failed || g_job.fd < 0) return -1;
  const char* p = static_cast<const char*>(buf);
  if (g_job.piped) {
    if (g_job.reader_gone) return 0;
    g_job.pending.append(p, n);
    if (g_job.pending.size() >= g_job.retry_at) pump();
    return g_job.failed ? -1 : 0;
  }
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(g_job.fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      fail(errno_words(w < 0 ? errno : ENOSPC));
      return -1;
    }
    done += size_t(w);
  }
  return 0;
}

int16_t dos_prn_finish(unsigned ms) {
  if (!g_job.open) return PRN_DONE;
  using clock      = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::milliseconds(ms);
  if (!g_job.piped) {
    close_fd();
    int16_t r = g_job.failed ? PRN_FAILED : PRN_DONE;
    end_job();
    return r;
  }
  for (;;) {
    pump();
    if (g_job.pending.empty() || g_job.failed) close_fd();  // end of input
    if (g_job.pid <= 0) {  // a device or FIFO: done once it has every byte
      if (g_job.fd < 0) {
        int16_t r = g_job.failed ? PRN_FAILED : PRN_DONE;
        end_job();
        return r;
      }
    } else {
      int status = 0;
      pid_t w    = waitpid(g_job.pid, &status, WNOHANG);
      if (w == g_job.pid || (w < 0 && errno != EINTR)) {
        close_fd();
        int16_t r = w == g_job.pid ? command_result(status) : (fail("was lost"), PRN_FAILED);
        end_job();
        return r;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
    if (left <= 0) return PRN_BUSY;
    // Wake when the stream takes more, else look at the command again soon.
    struct pollfd p {
      g_job.fd, POLLOUT, 0
    };
    int nfds = g_job.fd >= 0 && !g_job.pending.empty() ? 1 : 0;
    poll(&p, nfds, int(left < 10 ? left : 10));
  }
}

void dos_prn_cancel() {
  if (!g_job.open) return;
  if (g_job.piped && g_job.pid > 0) {
    kill(-g_job.pid, SIGTERM);
    kill(g_job.pid, SIGTERM);
    kill(-g_job.pid, SIGCONT);  // one stopped (reading the terminal, say) must see it
    close_fd();
    if (waitpid(g_job.pid, nullptr, WNOHANG) == 0) g_abandoned.push_back(g_job.pid);
  } else {
    close_fd();
  }
  g_why.clear();
  end_job();
}

int16_t dos_prn_end() {
  int16_t r;
  while ((r = dos_prn_finish(1000)) == PRN_BUSY) {
  }
  return r == PRN_DONE ? 0 : -1;
}

std::string dos_prn_dest() { return dest(); }

const std::string& dos_prn_error() { return g_why; }

namespace dosi {
// At exit a command still running gets a moment to finish, then is stopped:
// the program never hangs on its way out.
void prn_end_at_exit() {
  if (dos_prn_finish(2000) == PRN_BUSY) dos_prn_cancel();
}
}  // namespace dosi
