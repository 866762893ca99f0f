// file.cpp - DOS file handles over POSIX descriptors.
//
// A handle is a slot of a small table: the lowest free slot from 5 up, so a
// closed number comes back with the next open. Each slot keeps its own raw
// byte position and all I/O is pread/pwrite at that position: nothing is
// buffered, and the position the caller sees after a text-mode read is the
// exact offset of the next byte in the file.
//
// Text mode never reads ahead: a read asks the file for at most as many raw
// bytes as it still has room for, so dropped CRs cost extra reads, never
// consumed-but-unreturned bytes. A Ctrl+Z stops the read with the position
// left on the Ctrl+Z itself, so every later read there returns 0 and a seek
// back before it reads the text again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "dos/dos_internal.h"

namespace {

constexpr int kFirstHandle   = 5;
constexpr int kMaxHandles    = 255;  // handles 5 to 254
constexpr int64_t kMaxOffset = INT32_MAX;

// The writer behind a handle of dos_create_direct: dos_write_run hands it a
// copy of each run and goes on at once; a thread of its own writes the runs
// in order, straight to the disk where it can, while the program reads and
// works on the next one. Only the host descriptors are shared with it (the
// handle table, the fault switch and the position stay with the caller), so
// the fault switch still sees every write, in order, when it is handed over.
class Behind {
 public:
  static constexpr size_t kSlot = size_t(1) << 20;  // the longest run taken; longer ones go at once
  static constexpr size_t kSlots = 4;               // runs pending at most
  Behind(int fd, int dfd) : fd_(fd), dfd_(dfd) {}
  ~Behind() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    cv_.notify_all();
    if (th_.joinable()) th_.join();
    for (uint8_t* b : spare_) std::free(b);
  }
  // Takes a copy of n bytes (n <= kSlot) for offset off; false (nothing
  // taken) when an earlier run failed or there is no memory for the copy.
  bool put(const uint8_t* p, size_t n, int64_t off) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return failed_ || queue_.size() < kSlots; });
    if (failed_) return false;
    uint8_t* b = nullptr;
    if (!spare_.empty()) {
      b = spare_.back();
      spare_.pop_back();
    } else {
      b = static_cast<uint8_t*>(std::aligned_alloc(DOS_DIRECT_ALIGN, kSlot));
      if (!b) return false;
    }
    std::memcpy(b, p, n);
    queue_.push_back({b, n, off});
    if (!th_.joinable()) th_ = std::thread([this] { loop(); });
    l.unlock();
    cv_.notify_all();
    return true;
  }
  // Waits until every run handed over is on its way to the disk; false when
  // one of them could not be written whole.
  bool drain() {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return queue_.empty() && !busy_; });
    return !failed_;
  }

 private:
  struct Run {
    uint8_t* b;
    size_t n;
    int64_t off;
  };
  void loop();
  const int fd_, dfd_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Run> queue_;
  std::vector<uint8_t*> spare_;
  bool busy_ = false, failed_ = false, stop_ = false;
  std::thread th_;
};

// The readers of a handle's dos_read_pieces_begin batches: threads of the
// handle's own, made at its first batch and ended with the handle, take
// the pieces of the batch in chunks from one counter (so a slow one, a page
// not in the host's cache, holds up no other) and read them with pread,
// which needs no lock. The handle, the fault switch and the pieces'
// bookkeeping stay with the caller, who waits for the batch to be read
// before touching any of it.
class Readers {
 public:
  struct Batch {
    DosPiece* p = nullptr;
    size_t n    = 0;
    std::vector<uint8_t> skip;  // pieces not to read
    std::atomic<size_t> next{0}, done{0};
  };
  explicit Readers(int fd) : fd_(fd) {}
  ~Readers() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : th_) t.join();
  }
  void start(std::shared_ptr<Batch> b) {
    {
      std::lock_guard<std::mutex> l(m_);
      cur_ = b;
      ++gen_;
    }
    while (th_.size() < kThreads) {
      try {
        th_.emplace_back([this] { loop(); });
      } catch (const std::exception&) {  // no thread to be had: fewer readers
        break;
      }
    }
    if (th_.empty()) read(*b);
    work_.notify_all();
  }
  // The batch handed over last is read whole.
  void wait() {
    std::unique_lock<std::mutex> l(m_);
    if (cur_) done_.wait(l, [&] { return cur_->done.load() == cur_->n; });
    cur_.reset();
  }

 private:
  static constexpr size_t kThreads = 3;
  static constexpr size_t kChunk   = 16;
  void loop() {
    uint64_t seen = 0;
    for (;;) {
      std::shared_ptr<Batch> b;
      {
        std::unique_lock<std::mutex> l(m_);
        work_.wait(l, [&] { return stop_ || gen_ != seen; });
        if (stop_) return;
        seen = gen_;
        b    = cur_;
      }
      if (b) read(*b);  // a batch already read leaves nothing to take
    }
  }
  void read(Batch& b);
  const int fd_;
  std::mutex m_;
  std::condition_variable work_, done_;
  std::shared_ptr<Batch> cur_;
  uint64_t gen_ = 0;
  bool stop_    = false;
  std::vector<std::thread> th_;
};

// dos_read_ahead's buffer: a read that goes on where the one before ended
// reads a run from there, so a file read in order (a key index's leaves as
// a bulk build laid them down) costs a system call per run, not per read.
// Any other read goes to the file as asked.
struct Ahead {
  static constexpr size_t kRun = size_t(1) << 16;
  int64_t off                  = 0;   // where the buffer's bytes are from
  size_t len                   = 0;   // how many it holds
  int64_t last                 = -1;  // where the read before ended
  std::vector<uint8_t> b;
};

struct Handle {
  bool used = false;
  int fd    = -1;                  // -1: a file "created" after a simulated crash
  int dfd   = -1;                  // dos_create_direct: the same file opened past the host's cache
  std::shared_ptr<Behind> behind;  // dos_create_direct: its long writes go behind
  std::shared_ptr<Readers> readers;   // dos_read_pieces_begin's, made at its first batch
  std::shared_ptr<Ahead> ahead;       // dos_read_ahead's
  std::shared_ptr<dosi::Mapped> map;  // dos_map_file's
  bool can_read  = false;
  bool can_write = false;
  bool text      = false;
  int64_t pos    = 0;
};

std::vector<Handle> g_handles;

Handle* get(int16_t h) {
  if (h < kFirstHandle || h >= int(g_handles.size()) || !g_handles[h].used) return nullptr;
  return &g_handles[h];
}

int16_t alloc(const Handle& proto) {
  for (int h = kFirstHandle; h < kMaxHandles; ++h) {
    if (h >= int(g_handles.size())) g_handles.resize(h + 1);
    if (!g_handles[h].used) {
      g_handles[h]      = proto;
      g_handles[h].used = true;
      return int16_t(h);
    }
  }
  return -1;
}

// Opens path without ever blocking (a FIFO) and keeps it only when it is a
// regular file.
int open_regular(const std::string& path, int flags) {
  // DOS files carry no access time: reads leave the host's alone, which
  // spares the host an update at every read. Only a file's owner may ask.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOATIME, 0666);
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

bool is_regular(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists_entry(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Writes all of buf at off, retrying partial writes; the count written, or -1
// when nothing could be written.
ssize_t write_all(int fd, const uint8_t* buf, size_t n, int64_t off) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = pwrite(fd, buf + done, n - done, off + int64_t(done));
    if (w < 0) {
      if (errno == EINTR) continue;
      if (done > 0) break;
      return errno == ENOSPC ? 0 : -1;
    }
    if (w == 0) break;
    done += size_t(w);
  }
  return ssize_t(done);
}

void Behind::loop() {
  std::unique_lock<std::mutex> l(m_);
  for (;;) {
    cv_.wait(l, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopped with nothing left
    Run r = queue_.front();
    queue_.pop_front();
    busy_     = true;
    bool skip = failed_;
    l.unlock();
    bool ok = true;  // after a failure the rest is only given back
    if (!skip) {
      constexpr size_t A = DOS_DIRECT_ALIGN;
      ssize_t w          = -1;
      if (dfd_ >= 0 && r.n % A == 0 && r.off % int64_t(A) == 0)
        w = write_all(dfd_, r.b, r.n, r.off);
      if (w != ssize_t(r.n)) w = write_all(fd_, r.b, r.n, r.off);
      ok = w == ssize_t(r.n);
    }
    l.lock();
    if (!ok) failed_ = true;
    spare_.push_back(r.b);
    busy_ = false;
    cv_.notify_all();
  }
}

// Whatever was handed to the writer behind h is written before anything
// else is done with the file; false when some of it could not be.
bool settle(Handle* h) { return !h->behind || h->behind->drain(); }

// The pieces being read are all read: before anything changes the file or
// closes it (reads of it may go on meanwhile).
void end_reads(Handle* h) {
  if (h->readers) h->readers->wait();
}

}  // namespace

bool dosi::host_fd(int16_t handle, int* fd) {
  Handle* h = get(handle);
  if (!h) return false;
  *fd = h->fd;
  return true;
}

namespace {

// Puts h's long writes behind: the same file (reopened through its
// descriptor, so never another file put in its place) once more, for the
// long writes of dos_write_run; where the host cannot write past its cache
// (some file systems refuse O_DIRECT), every write goes through h->fd.
void go_behind(Handle* h) {
  std::string self = "/proc/self/fd/" + std::to_string(h->fd);
  h->dfd           = ::open(self.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
  try {
    h->behind = std::make_shared<Behind>(h->fd, h->dfd);
  } catch (const std::bad_alloc&) {  // then every write is made at once
  }
}

// What is behind written, the writer ended and the second descriptor
// closed; false when some of it could not be written.
bool end_behind(Handle* h) {
  bool written = settle(h);
  h->behind.reset();  // its thread ends
  if (h->dfd >= 0) ::close(h->dfd);
  h->dfd = -1;
  return written;
}

int16_t create(const char* name, bool direct) {
  if (dosi::fault_should_fail(DOS_OP_OPEN)) return -1;
  std::string path;
  if (!dosi::creatable(name) || !dos_hostpath(name, path)) return -1;
  Handle h;
  h.can_read = h.can_write = true;
  if (dosi::fault_in_crash()) {
    // The dead process changes nothing: an existing file keeps its bytes.
    h.fd = open_regular(path, O_RDONLY);
    return alloc(h);
  }
  if (exists_entry(path) && !is_regular(path)) return -1;
  h.fd = open_regular(path, O_RDWR | O_CREAT | O_TRUNC);
  if (h.fd < 0) return -1;
  if (direct) go_behind(&h);
  int16_t r = alloc(h);
  if (r < 0) {
    ::close(h.fd);
    if (h.dfd >= 0) ::close(h.dfd);
  }
  return r;
}

}  // namespace

int16_t dos_create(const char* name) { return create(name, false); }

int16_t dos_create_direct(const char* name) { return create(name, true); }

int16_t dos_write_behind(int16_t fd, bool on) {
  Handle* h = get(fd);
  if (!h || !h->can_write || h->text) return -1;
  end_reads(h);
  if (!on) return end_behind(h) ? 0 : -1;
  if (h->behind || h->fd < 0 || dosi::fault_in_crash()) return 0;
  go_behind(h);
  return 0;
}

int16_t dos_create_own(const char* name, int mode) {
  if (dosi::fault_should_fail(DOS_OP_OPEN)) return -1;
  std::string path;
  if (!dosi::creatable(name) || !dos_hostpath(name, path)) return -1;
  Handle h;
  h.can_read = h.can_write = true;
  h.text                   = (mode & DOS_TEXT) != 0;
  struct stat st;
  bool present = lstat(path.c_str(), &st) == 0;
  // Only a plain file of this user's, with no other name, is ever touched:
  // writing through a link (symbolic or hard) would write someone else's file.
  if (present && (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid())) return -1;
  if (dosi::fault_in_crash()) return alloc(h);  // the dead process changes nothing
  int fd;
  if (mode & DOS_FRESH) {
    if (present && unlink(path.c_str()) != 0) return -1;
    // O_EXCL: if anything (a link included) appeared in the meantime, refuse.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } else {
    fd = open_regular(path, O_RDWR | O_CREAT | O_NOFOLLOW);
    // Checked again on what was opened, then emptied: never truncated blind.
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_nlink != 1 || st.st_uid != geteuid() ||
                    ftruncate(fd, 0) != 0)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return -1;
  h.fd      = fd;
  int16_t r = alloc(h);
  if (r < 0) ::close(fd);
  return r;
}

int16_t dos_open(const char* name, int mode) {
  if (dosi::fault_should_fail(DOS_OP_OPEN)) return -1;
  std::string path;
  if (!dos_hostpath(name, path)) return -1;
  Handle h;
  int acc = mode & 3;
  int flags;
  if (acc == DOS_RDONLY) {
    flags      = O_RDONLY;
    h.can_read = true;
  } else if (acc == 1) {
    flags       = O_WRONLY;
    h.can_write = true;
  } else if (acc == DOS_RDWR) {
    flags      = O_RDWR;
    h.can_read = h.can_write = true;
  } else
    return -1;
  h.text = (mode & DOS_TEXT) != 0;
  if (mode & DOS_NOFOLLOW) flags |= O_NOFOLLOW;
  bool creat = (mode & DOS_CREAT) != 0;
  if (creat && exists_entry(path) && !is_regular(path)) return -1;
  // A file it makes keeps to DOS's file-name rule, as dos_create's do.
  if (creat && !exists_entry(path) && !dosi::creatable(name)) return -1;
  // After a simulated crash a read-write open must not fail merely because
  // nothing will be written; reads still see the disk, and a file that
  // would have been made is a handle on nothing (as dos_create gives).
  if (dosi::fault_in_crash()) {
    h.fd = open_regular(path, O_RDONLY | (flags & O_NOFOLLOW));
    if (h.fd < 0 && !creat) return -1;
    return alloc(h);
  }
  if (creat) flags |= O_CREAT;
  h.fd = open_regular(path, flags);
  if (h.fd < 0) return -1;
  int16_t r = alloc(h);
  if (r < 0) ::close(h.fd);
  return r;
}

namespace {

// All n bytes at off, retrying a read that comes short before the end; the
// count read, or -1 when nothing could be.
ssize_t read_all(int fd, uint8_t* out, size_t n, int64_t off) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, out + got, n - got, off + int64_t(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return got ? ssize_t(got) : -1;
    if (r == 0) break;
    got += size_t(r);
  }
  return ssize_t(got);
}

int32_t read_ahead(Handle* h, uint8_t* out, uint16_t n) {
  Ahead& a         = *h->ahead;
  const int64_t at = h->pos;
  if (at >= a.off && at + n <= a.off + int64_t(a.len)) {
    std::memcpy(out, a.b.data() + (at - a.off), n);
  } else if (at == a.last) {
    ssize_t r = read_all(h->fd, a.b.data(), Ahead::kRun, at);
    a.len     = r > 0 ? size_t(r) : 0;
    a.off     = at;
    if (r < 0) return -1;
    n = uint16_t(std::min<size_t>(n, a.len));
    std::memcpy(out, a.b.data(), n);
  } else {
    ssize_t r = read_all(h->fd, out, n, at);
    if (r < 0) return -1;
    n = uint16_t(r);
  }
  h->pos += n;
  a.last = h->pos;
  return n;
}

}  // namespace

int16_t dos_map_file(int16_t fd, bool on) {
  Handle* h = get(fd);
  if (!h || !h->can_read || h->text) return -1;
  if (!on) {
    h->map.reset();
    return 0;
  }
  // A handle on nothing (after a simulated crash) has nothing to map.
  if (!h->map && h->fd >= 0 && !dosi::fault_no_maps()) {
    settle(h);
    h->map = dosi::Mapped::make(h->fd, h->can_write);
  }
  return 0;
}

int16_t dos_read_ahead(int16_t fd, bool on) {
  Handle* h = get(fd);
  if (!h || !h->can_read || h->text) return -1;
  if (!on) {
    h->ahead.reset();
    return 0;
  }
  if (h->ahead) return 0;
  try {
    auto a = std::make_shared<Ahead>();
    a->b.resize(Ahead::kRun);
    h->ahead = std::move(a);
  } catch (const std::bad_alloc&) {  // then every read goes to the file
  }
  return 0;
}

int32_t dos_read(int16_t fd, void* buf, uint16_t n) {
  if (dosi::fault_should_fail(DOS_OP_READ)) return -1;
  Handle* h = get(fd);
  if (!h || !h->can_read || (!buf && n)) return -1;
  if (h->fd < 0) return 0;
  settle(h);
  uint8_t* out = static_cast<uint8_t*>(buf);
  if (!h->text && h->map && h->map->read(out, h->pos, n)) {
    h->pos += n;
    return n;
  }
  if (!h->text && h->ahead) return read_ahead(h, out, n);
  if (!h->text) {
    for (;;) {
      ssize_t r = pread(h->fd, out, n, h->pos);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      h->pos += r;
      if (h->map && r > 0) h->map->seen(h->pos);
      return int32_t(r);
    }
  }
  uint8_t raw[4096];
  size_t got = 0;
  while (got < n) {
    size_t want = n - got;
    if (want > sizeof raw) want = sizeof raw;
    ssize_t r = pread(h->fd, raw, want, h->pos);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return got ? int32_t(got) : -1;
    if (r == 0) break;
    for (ssize_t i = 0; i < r; ++i) {
      if (raw[i] == 0x1A) {
        h->pos += i;  // rest on the Ctrl+Z: the text ends here
        return int32_t(got);
      }
      if (raw[i] != '\r') out[got++] = raw[i];
    }
    h->pos += r;
  }
  return int32_t(got);
}

int32_t dos_write(int16_t fd, const void* buf, uint16_t n) {
  if (fd == DOS_PRINTER) return dos_prn_write(buf, n) == 0 ? n : -1;
  if (dosi::fault_should_fail(DOS_OP_WRITE)) return -1;
  Handle* h = get(fd);
  if (!h || !h->can_write || (!buf && n)) return -1;
  end_reads(h);
  if (h->ahead) h->ahead->len = 0;
  if (!settle(h)) return -1;
  bool crash    = false;
  unsigned keep = dosi::fault_write_keep(n, &crash);
  if (dosi::fault_in_crash()) {
    h->pos += n;  // as if written; the disk stays as the crash left it
    return n;
  }
  const uint8_t* in = static_cast<const uint8_t*>(buf);
  if (!h->text && h->map && keep == n && !crash && h->map->write(h->pos, in, n)) {
    h->pos += n;
    return n;
  }
  // The raw bytes of the caller's first `keep` bytes, and where each of the
  // caller's bytes ends in them (to count back after a short write).
  std::vector<uint8_t> raw;
  std::vector<size_t> ends;
  if (h->text) {
    raw.reserve(keep + keep / 8 + 1);
    ends.reserve(keep);
    for (unsigned i = 0; i < keep; ++i) {
      if (in[i] == '\n') raw.push_back('\r');
      raw.push_back(in[i]);
      ends.push_back(raw.size());
    }
  } else {
    raw.assign(in, in + keep);
  }
  size_t len = raw.size();
  if (h->pos + int64_t(len) > kMaxOffset)
    len = size_t(h->pos < kMaxOffset ? kMaxOffset - h->pos : 0);
  ssize_t w = len ? write_all(h->fd, raw.data(), len, h->pos) : 0;
  if (crash) {
    dosi::fault_set_crashed();
    if (w > 0) h->pos += w;
    return n;
  }
  if (w < 0) return -1;
  h->pos += w;
  if (h->map && w > 0) h->map->seen(h->pos);
  size_t done = size_t(w);
  if (!h->text) return int32_t(done);
  size_t count = 0;
  while (count < ends.size() && ends[count] <= done) ++count;
  return int32_t(count);
}

int64_t dos_read_run(int16_t fd, void* buf, size_t n) {
  if (dosi::fault_should_fail(DOS_OP_READ)) return -1;
  Handle* h = get(fd);
  if (!h || !h->can_read || h->text || (!buf && n)) return -1;
  if (h->fd < 0) return 0;
  settle(h);
  if (n > size_t(kMaxOffset)) n = size_t(kMaxOffset);
  uint8_t* out = static_cast<uint8_t*>(buf);
  size_t got   = 0;
  while (got < n) {  // a pread may come short of a long run before the end
    ssize_t r = pread(h->fd, out + got, n - got, h->pos);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return got ? int64_t(got) : -1;
    if (r == 0) break;
    h->pos += r;
    got += size_t(r);
  }
  return int64_t(got);
}

void Readers::read(Batch& b) {
  for (;;) {
    const size_t first = b.next.fetch_add(kChunk);
    if (first >= b.n) return;
    const size_t end = std::min(first + kChunk, b.n);
    for (size_t i = first; i < end; ++i) {
      DosPiece& p = b.p[i];
      if (!b.skip[i]) p.got = int32_t(read_all(fd_, static_cast<uint8_t*>(p.buf), p.n, p.off));
    }
    if (b.done.fetch_add(end - first) + (end - first) == b.n) {
      std::lock_guard<std::mutex> l(m_);
      done_.notify_all();
    }
  }
}

int16_t dos_read_pieces_begin(int16_t fd, DosPiece* pieces, size_t count) {
  Handle* h = get(fd);
  if (!h || !h->can_read || h->text || (!pieces && count)) return -1;
  end_reads(h);
  settle(h);
  try {
    auto b = std::make_shared<Readers::Batch>();
    b->p   = pieces;
    b->n   = count;
    b->skip.resize(count);
    // The fault switch first, here: it is the caller's alone. A piece it
    // fails, or one with nowhere to go, is -1 and never read.
    for (size_t i = 0; i < count; ++i) {
      DosPiece& p = pieces[i];
      b->skip[i] =
          dosi::fault_should_fail(DOS_OP_READ) || !p.buf || p.off < 0 || p.n > uint32_t(INT32_MAX);
      p.got = b->skip[i] ? -1 : 0;  // 0: a file made after a crash holds nothing
    }
    if (h->fd < 0 || count == 0) return 0;
    if (!h->readers) h->readers = std::make_shared<Readers>(h->fd);
    h->readers->start(std::move(b));
  } catch (const std::bad_alloc&) {
    for (size_t i = 0; i < count; ++i) pieces[i].got = -1;
  }
  return 0;
}

int16_t dos_read_pieces_end(int16_t fd) {
  Handle* h = get(fd);
  if (!h) return -1;
  end_reads(h);
  return 0;
}

int16_t dos_read_pieces(int16_t fd, DosPiece* pieces, size_t count) {
  if (dos_read_pieces_begin(fd, pieces, count) != 0) return -1;
  return dos_read_pieces_end(fd);
}

int64_t dos_write_run(int16_t fd, const void* buf, size_t n) {
  if (dosi::fault_should_fail(DOS_OP_WRITE)) return -1;
  Handle* h = get(fd);
  if (!h || !h->can_write || h->text || (!buf && n)) return -1;
  end_reads(h);
  if (h->ahead) h->ahead->len = 0;
  if (n > size_t(kMaxOffset)) n = size_t(kMaxOffset);
  bool crash  = false;
  size_t keep = dosi::fault_write_keep(unsigned(n), &crash);
  if (dosi::fault_in_crash()) {
    h->pos += int64_t(n);  // as if written; the disk stays as the crash left it
    return int64_t(n);
  }
  size_t len = keep;
  if (h->pos + int64_t(len) > kMaxOffset)
    len = size_t(h->pos < kMaxOffset ? kMaxOffset - h->pos : 0);
  const uint8_t* in = static_cast<const uint8_t*>(buf);
  if (h->behind && !crash && len == n && n > 0 && n <= Behind::kSlot) {
    if (!h->behind->put(in, n, h->pos)) return -1;
    h->pos += int64_t(n);
    if (h->map) h->map->seen(h->pos);  // a read settles the writes behind first
    return int64_t(n);
  }
  if (!settle(h)) return -1;
  ssize_t w          = -1;
  constexpr size_t A = DOS_DIRECT_ALIGN;
  if (h->dfd >= 0 && len == n && len % A == 0 && h->pos % int64_t(A) == 0 &&
      uintptr_t(in) % A == 0) {
    w = write_all(h->dfd, in, len, h->pos);
    if (w != ssize_t(len)) w = -1;  // not taken past the cache: through it, then
  }
  if (w < 0) w = len ? write_all(h->fd, in, len, h->pos) : 0;
  if (crash) {
    dosi::fault_set_crashed();
    if (w > 0) h->pos += w;
    return int64_t(n);
  }
  if (w < 0) return -1;
  h->pos += w;
  if (h->map && w > 0) h->map->seen(h->pos);
  return int64_t(w);
}

int32_t dos_seek(int16_t fd, int32_t offset, int origin) {
  if (dosi::fault_should_fail(DOS_OP_SEEK)) return -1;
  Handle* h = get(fd);
  if (!h) return -1;
  int64_t base;
  switch (origin) {
    case DOS_SEEK_SET: base = 0; break;
    case DOS_SEEK_CUR: base = h->pos; break;
    case DOS_SEEK_END: {
      base = 0;
      settle(h);  // the end is where the writes behind leave it
      if (h->fd >= 0) {
        struct stat st;
        if (fstat(h->fd, &st) != 0) return -1;
        base = st.st_size;
      }
      break;
    }
    default: return -1;
  }
  int64_t np = base + offset;
  if (np < 0 || np > kMaxOffset) return -1;
  h->pos = np;
  return int32_t(np);
}

int16_t dos_truncate(int16_t fd, int32_t size) {
  Handle* h = get(fd);
  if (!h || !h->can_write || size < 0) return -1;
  end_reads(h);
  if (h->ahead) h->ahead->len = 0;
  if (!settle(h)) return -1;
  if (dosi::fault_in_crash() || h->fd < 0) return 0;
  // Lowered before the cut: a read between would otherwise be promised
  // bytes that are going (and extending writes zeros the mapping will see
  // through a later pread).
  if (h->map) h->map->cut(size);
  return ftruncate(h->fd, off_t(size)) == 0 ? 0 : -1;
}

int16_t dos_close(int16_t fd) {
  if (fd == DOS_PRINTER) return dos_prn_end();
  Handle* h = get(fd);
  if (!h) return -1;
  end_reads(h);
  bool written = end_behind(h);
  int r        = h->fd >= 0 ? ::close(h->fd) : 0;
  *h           = Handle();
  return r == 0 && written ? 0 : -1;
}

int16_t dos_delete(const char* name) {
  if (dosi::fault_should_fail(DOS_OP_NAME)) return -1;
  std::string path;
  if (!dos_hostpath(name, path) || !is_regular(path)) return -1;
  if (dosi::fault_in_crash()) return 0;
  return unlink(path.c_str()) == 0 ? 0 : -1;
}

bool dos_exists(const char* name) {
  std::string path;
  return dos_hostpath(name, path) && is_regular(path);
}

bool dos_is_link(const char* name) {
  std::string path;
  struct stat st;
  return dos_hostpath(name, path) && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int16_t dos_rename(const char* from, const char* to) {
  if (dosi::fault_should_fail(DOS_OP_NAME)) return -1;
  std::string a, b;
  if (!dosi::creatable(to) || !dos_hostpath(from, a) || !dos_hostpath(to, b) || !is_regular(a))
    return -1;
  // DOS never renames over an existing file.
  if (a != b && exists_entry(b)) return -1;
  if (dosi::fault_in_crash()) return 0;
  return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : -1;
}

int16_t dos_link(const char* from, const char* to) {
  if (dosi::fault_should_fail(DOS_OP_NAME)) return -1;
  std::string a, b;
  if (!dosi::creatable(to) || !dos_hostpath(from, a) || !dos_hostpath(to, b) || !is_regular(a) ||
      exists_entry(b) || dosi::fault_no_links())
    return -1;
  if (dosi::fault_in_crash()) return 0;
  // The file itself, not a symbolic link standing for it, gets the name.
  return ::linkat(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : -1;
}
