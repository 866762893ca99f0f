// mapped.cpp - reads and writes of a file served by a shared mapping of it.
//
// A handle that reads and writes many small pieces at random (a key
// index's pages) pays a system call for each; the bytes are in the host's
// cache either way. A shared mapping of the whole file moves them with a
// copy and no call. The host keeps one cache for the mapping and the
// descriptor: a write through either is what a read through either sees,
// and bytes copied into the mapping reach the disk as written ones do (the
// host's writeback, fsync).
//
// The danger of a mapping is a page beyond the end of the file: the host
// answers a touch there with SIGBUS, not an error, as it does a page it
// cannot find disk room for. So the mapping serves only bytes below the
// length known to exist (the size at the start, raised by what reads and
// writes through the handle have seen, lowered by a truncation through it);
// anything else goes to the file with a call, which also makes the file
// longer. A file cut short by somebody else meanwhile, or a full disk,
// still raises SIGBUS: a copy runs with a jump armed, the handler below
// takes it, and the call is made instead (pread seeing the file's new end,
// pwrite giving the disk's error), so neither is ever a crash.
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <new>

#include "dos/dos_internal.h"

namespace {

// The whole range a DOS file position can reach: mapped once, so a file
// that grows needs no new mapping (the host reserves address space only).
constexpr size_t kSpan = size_t(INT32_MAX) + 1;

DosMapStats g_stats;

// Armed while this thread copies out of a mapping. Volatile, and fenced
// around the copy: to the compiler the copy never reads it, so the store
// that arms it would otherwise be dropped as overwritten.
thread_local sigjmp_buf* volatile t_bus_jump = nullptr;

struct sigaction g_before;  // what SIGBUS did before this handler came

void on_bus(int sig, siginfo_t* info, void* ctx) {
  if (t_bus_jump) siglongjmp(*t_bus_jump, 1);
  // Not a mapped read: whoever handled SIGBUS before (the screen kit
  // putting the terminal back) does so, and the fault, repeated on
  // return, then ends the process as it would have without us.
  if (g_before.sa_flags & SA_SIGINFO) {
    if (g_before.sa_sigaction) g_before.sa_sigaction(sig, info, ctx);
  } else if (g_before.sa_handler != SIG_DFL && g_before.sa_handler != SIG_IGN) {
    g_before.sa_handler(sig);
  }
  signal(SIGBUS, SIG_DFL);
}

// Puts the handler in place unless it already is (something installed
// after it, the screen kit's handler say, is kept as the one it hands to).
bool guard_bus() {
  struct sigaction now {};
  if (sigaction(SIGBUS, nullptr, &now) != 0) return false;
  if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == on_bus) return true;
  struct sigaction mine {};
  mine.sa_sigaction = on_bus;
  // SA_NODEFER: the jump out of the handler leaves SIGBUS unblocked.
  mine.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&mine.sa_mask);
  g_before = now;
  return sigaction(SIGBUS, &mine, nullptr) == 0;
}

// Copies n bytes to or from a mapping; false when the host raised SIGBUS
// (the file is shorter than the bytes, or a page found no room on disk).
__attribute__((noinline)) bool copy_guarded(void* out, const void* from, size_t n) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    t_bus_jump = nullptr;
    return false;
  }
  t_bus_jump = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(out, from, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_bus_jump = nullptr;
  return true;
}

}  // namespace

const DosMapStats& dos_map_stats() { return g_stats; }

namespace dosi {

std::shared_ptr<Mapped> Mapped::make(int fd, bool writable) {
  if (sizeof(void*) < 8 || fd < 0) return nullptr;  // no room for the whole span
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !guard_bus()) return nullptr;
  void* base = mmap(nullptr, kSpan, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, fd, 0);
  if (base == MAP_FAILED && writable) {  // a host that maps files for reading only
    writable = false;
    base     = mmap(nullptr, kSpan, PROT_READ, MAP_SHARED, fd, 0);
  }
  if (base == MAP_FAILED) return nullptr;  // everything goes to the file, as before
  auto m =
      std::shared_ptr<Mapped>(new (std::nothrow) Mapped(fd, static_cast<uint8_t*>(base), writable));
  if (!m) {
    munmap(base, kSpan);
    return nullptr;
  }
  m->known_ = st.st_size < int64_t(kSpan) ? st.st_size : int64_t(kSpan);
  return m;
}

Mapped::~Mapped() { munmap(base_, kSpan); }

bool Mapped::holds(int64_t off, size_t n) const {
  return off >= 0 && off <= known_ && int64_t(n) <= known_ - off;
}

bool Mapped::read(void* out, int64_t off, size_t n) {
  if (!holds(off, n)) return false;
  if (copy_guarded(out, base_ + off, n)) {
    g_stats.reads++;
    return true;
  }
  lost();
  return false;
}

bool Mapped::write(int64_t off, const void* in, size_t n) {
  if (!writable_ || !holds(off, n)) return false;
  // A copy cut off part way leaves bytes the write call then writes again.
  if (copy_guarded(base_ + off, in, n)) {
    g_stats.writes++;
    g_stats.bytes_written += int64_t(n);
    return true;
  }
  lost();
  return false;
}

void Mapped::lost() {
  // Cut short meanwhile: the file's length now. Otherwise (no room on
  // disk) nothing is promised, and calls serve the handle until what they
  // read and write shows the file's length again.
  struct stat st;
  known_ = fstat(fd_, &st) == 0 && st.st_size < known_ ? st.st_size : 0;
}

void Mapped::seen(int64_t end) {
  if (end > known_) known_ = end < int64_t(kSpan) ? end : int64_t(kSpan);
}

void Mapped::cut(int64_t size) {
  if (size < known_) known_ = size < 0 ? 0 : size;
}

}  // namespace dosi
