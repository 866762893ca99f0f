// salvage.cpp - index repair's plan for NAME.DB: which bytes are records,
// which are free blocks, and which must be set aside, found from the bytes
// alone (and the old index's hints) without writing anything.
//
// The rules, which make repair lose nothing it could keep:
//   * a block is a record only when its bytes are exactly the datafile's
//     fields, each NUL-terminated, with at most 2 bytes to spare (a free
//     block taken whole leaves 1 or 2); a length word that fails this, or
//     points past the end, is damage;
//   * a negative length word whose block lies in the file and is followed by
//     a block that can be trusted is a free block, read as such, and only
//     such blocks are listed as free space; where the old index names a
//     record at that address and does not list it as free, it is taken as a
//     record whose length word was damaged;
//   * at damage, the record that starts there is recovered from its own
//     fields when they are whole (what follows them can be trusted, or its
//     own length word's block end can), and gets its true length word;
//   * after damage the next block is found by scanning forward for an offset
//     where a record passes and the block after it does too; the old index's
//     addresses, each checked the same way, are tried first;
//   * what lies between holds no whole record: it becomes one or more free
//     blocks set aside, out of the free-space lists, so that nothing is
//     written over it until the datafile is copied (1 or 2 such bytes after a
//     record are its spare bytes instead).
// Every step moves forward by at least one byte, so the scan always ends;
// each test of an offset costs a few look-ups in the list of NUL bytes, so
// even a hostile file is scanned in about n log n; no test reads outside
// the file.
//
// The file is read once, forward, in long runs, through a window: every test
// looks at bytes from the offset being tried onward, never before it (at
// most a few blocks ahead), so the window lets go of what lies behind that
// offset and holds a few runs however large the file is: the ones the scan
// still looks at and those read ahead of it. The runs are read, and their
// NULs found, a few ahead on threads of the window's own.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "dos/bytes.h"
#include "dos/dos.h"
#include "engine/internal.h"

namespace eng {

namespace {

// (offsets in 32 bits, as a datafile's: 16 bytes a block)
struct Seg {
  int32_t addr;
  int32_t end;   // offset after the segment
  int32_t used;  // records: offset after the last field's NUL
  uint8_t kind;  // SV_RECORD, SV_FREE, SV_ASIDE (kept from before), or RAW
  int16_t word;  // the length word as read (0 for RAW)
};
constexpr uint8_t RAW = 3;  // bytes that hold no whole record

bool has(const std::vector<RecAddr>& v, int64_t a) {
  return a >= 0 && a <= INT32_MAX && std::binary_search(v.begin(), v.end(), RecAddr(a));
}

// The scan stops: the source could not give the bytes it has, or (a fault
// of the scan itself) it asked for bytes it had let go of. A plan is never
// made from bytes that were not read.
struct ReadFailed {};

// One run of the file as the reader read it: `len` bytes from `at` (every
// run but the last is whole), with the offsets of its NULs from firstrec on,
// ascending.
struct Chunk {
  int64_t at  = 0;
  int64_t len = 0;
  std::unique_ptr<uint8_t[]> bytes;
  std::vector<int32_t> nuls;
};

// Lists the NULs of a few runs at once: on two threads of its own and the
// caller's (a run's bytes were just written by another thread, so listing
// them is bound by memory, and one thread alone was the scan's slowest
// step).
// The threads start at the first call with more than one run; without
// them the caller lists every run.
class Listers {
 public:
  explicit Listers(int64_t first) : first_(first) {}
  ~Listers() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    go_.notify_all();
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }
  Listers(const Listers&)            = delete;
  Listers& operator=(const Listers&) = delete;

  // Lists the NULs (from firstrec on) of the k runs at c: false when there
  // was no memory for them.
  bool list(const std::unique_ptr<Chunk>* c, size_t k) {
    if (k > 1 && !started_) {
      started_ = true;
      for (std::thread& t : threads_) try {
          t = std::thread([this] { loop(); });
        } catch (const std::system_error&) {
        }
    }
    {
      std::lock_guard<std::mutex> l(m_);
      c_ = c;
      k_ = k;
      next_ = done_ = 0;
      failed_       = false;
      ++round_;
    }
    go_.notify_all();
    work();
    std::unique_lock<std::mutex> l(m_);
    finished_.wait(l, [&] { return done_ == k_; });
    return !failed_;
  }

 private:
  void loop() {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> l(m_);
        go_.wait(l, [&] { return stop_ || round_ != seen; });
        if (stop_) return;
        seen = round_;
      }
      work();
    }
  }
  // Takes runs of the round until none is left.
  void work() {
    for (;;) {
      Chunk* c = nullptr;
      {
        std::lock_guard<std::mutex> l(m_);
        if (next_ >= k_) return;
        c = c_[next_++].get();
      }
      bool ok = list_one(*c);
      std::lock_guard<std::mutex> l(m_);
      if (!ok) failed_ = true;
      if (++done_ == k_) finished_.notify_all();
    }
  }
  bool list_one(Chunk& c) const {
    try {
      c.nuls.clear();
      const uint8_t* base = c.bytes.get();
      const int64_t from  = std::max(c.at, first_);
      for (const uint8_t *p = base + std::min(from - c.at, c.len), *e = base + c.len; p < e;) {
        const void* z = std::memchr(p, 0, size_t(e - p));
        if (!z) break;
        p = static_cast<const uint8_t*>(z);
        c.nuls.push_back(int32_t(c.at + (p - base)));
        ++p;
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  const int64_t first_;
  std::mutex m_;
  std::condition_variable go_, finished_;
  const std::unique_ptr<Chunk>* c_ = nullptr;
  size_t k_ = 0, next_ = 0, done_ = 0;
  uint64_t round_ = 0;
  bool failed_ = false, stop_ = false;
  bool started_ = false;  // the caller's
  std::thread threads_[2];
};

// Reads the file's runs on a thread of its own, a few ahead of the scan, and
// lists their NULs there, so that the copy out of the host's cache and the
// search for NULs overlap the scan instead of adding to it. Where the source
// can, a few runs are read at once at their own offsets (the DOS layer's
// reader threads), while the NULs of the runs before are listed; otherwise
// in order. Either way each byte is read once. The DOS layer is not made for
// two threads at once: each call into it is made holding io(), which the
// scan holds too while it asks the DOS layer for anything (the old index's
// hints). Without a thread the scan reads each run itself when it needs it.
class Reader {
 public:
  Reader(SalvageSource& src, int64_t n, int64_t first)
      : src_(src), run_(std::max<size_t>(src.run(), 1)), n_(n), listers_(first) {
    if (n_ <= 0) return;
    try {
      thread_ = std::thread([this] { produce(); });
    } catch (const std::system_error&) {  // then the scan reads for itself
    }
  }
  ~Reader() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    more_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  Reader(const Reader&)            = delete;
  Reader& operator=(const Reader&) = delete;

  size_t run() const { return run_; }
  std::mutex& io() { return io_; }

  // The next run in file order (null after the last); throws ReadFailed
  // when the source failed, std::bad_alloc when there was no memory for it.
  Chunk* next() {
    if (!thread_.joinable()) return next_here();
    std::unique_lock<std::mutex> l(m_);
    ready_.wait(l, [&] { return !queue_.empty() || done_; });
    if (queue_.empty()) {
      if (failed_ == kNoMemory) throw std::bad_alloc();
      if (failed_ == kReadFailed) throw ReadFailed{};
      return nullptr;
    }
    Chunk* c = queue_.front().release();
    queue_.pop_front();
    l.unlock();
    more_.notify_one();
    return c;
  }
  // A run the scan no longer needs: its room is read into again.
  void give_back(Chunk* c) {
    std::unique_ptr<Chunk> own(c);
    std::lock_guard<std::mutex> l(m_);
    try {
      spare_.push_back(std::move(own));
    } catch (const std::bad_alloc&) {  // then it is freed, and another made
    }
  }

 private:
  static constexpr size_t kBatch = 3;  // runs read at once
  // Pieces a run is read in: the DOS layer's readers take 16 pieces of a
  // batch at a time, so each of them reads a run of its own.
  static constexpr size_t kPieces = 16;
  static constexpr size_t kAhead  = 9;  // runs read ahead of the scan at most
  enum : int { kFine = 0, kReadFailed = 1, kNoMemory = 2 };

  struct Batch {
    std::unique_ptr<Chunk> c[kBatch];
    size_t k = 0;  // runs in it
    DosPiece p[kBatch * kPieces];
    size_t np    = 0;  // pieces being read at once (0: read in order)
    int listed   = kFine;
  };

  void produce() {
    Batch b[2];
    int cur = 0, r = kFine;
    bool pending = false;  // b[cur ^ 1] is read, its NULs not yet listed
    for (;;) {
      bool more = false;
      {
        std::unique_lock<std::mutex> l(m_);
        more_.wait(l, [&] { return stop_ || queue_.size() + 2 * kBatch <= kAhead; });
        if (stop_) break;
        more = at_ < n_;
        for (auto& c : b[cur].c)
          if (!c && !spare_.empty()) {
            c = std::move(spare_.back());
            spare_.pop_back();
          }
      }
      if (more) r = start(b[cur]);
      if (pending) {  // while the runs after them are read
        Batch& done = b[cur ^ 1];
        if (r == kFine) r = list(done);
        if (r == kFine) push(done);
        pending = false;
      }
      if (more && b[cur].np) r = std::max(r, finish(b[cur]));
      if (r != kFine || !more) break;
      pending = true;
      cur ^= 1;
    }
    std::lock_guard<std::mutex> l(m_);
    if (r != kFine) failed_ = r;
    done_ = true;
    ready_.notify_all();
  }
  Chunk* next_here() {
    if (at_ >= n_) return nullptr;
    Batch one;
    if (!spare_.empty()) {
      one.c[0] = std::move(spare_.back());
      spare_.pop_back();
    }
    int r = start(one, 1);
    if (one.np) r = std::max(r, finish(one));
    if (r == kFine) r = list(one);
    if (r == kNoMemory) throw std::bad_alloc();
    if (r != kFine) throw ReadFailed{};
    return one.c[0].release();
  }
  // Starts reading the next runs from at_ into b (at most `most` of them):
  // at once where the source can (finish waits for them), else in order,
  // here. Whatever it returns, a read started is finished.
  int start(Batch& b, size_t most = kBatch) {
    b.k = b.np = 0;
    try {
      for (; b.k < most && at_ < n_; ++b.k) {
        std::unique_ptr<Chunk>& c = b.c[b.k];
        if (!c) {
          c        = std::make_unique<Chunk>();
          c->bytes = std::unique_ptr<uint8_t[]>(new uint8_t[run_]);
        }
        c->at  = at_;
        c->len = std::min<int64_t>(int64_t(run_), n_ - at_);
        at_ += c->len;
      }
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
    if (at_once_ && at_ <= INT32_MAX) {
      for (size_t i = 0; i < b.k; ++i) {
        const Chunk& c = *b.c[i];
        int64_t piece  = (c.len + int64_t(kPieces) - 1) / int64_t(kPieces);
        for (int64_t o = 0; o < c.len; o += piece) {
          DosPiece& p = b.p[b.np++];
          p.off       = int32_t(c.at + o);
          p.n         = uint32_t(std::min(piece, c.len - o));
          p.buf       = c.bytes.get() + o;
        }
      }
      std::lock_guard<std::mutex> l(io_);
      if (src_.start_reads(b.p, b.np)) return kFine;
      at_once_ = false;
      b.np     = 0;
    }
    for (size_t i = 0; i < b.k; ++i)
      if (!read_in_order(*b.c[i])) return kReadFailed;
    return kFine;
  }
  int finish(Batch& b) {
    {
      std::lock_guard<std::mutex> l(io_);
      src_.end_reads();
    }
    for (size_t i = 0; i < b.np; ++i)
      if (b.p[i].got != int32_t(b.p[i].n)) return kReadFailed;  // the file ends before n_
    return kFine;
  }
  bool read_in_order(Chunk& c) {
    for (int64_t done = 0; done < c.len;) {
      size_t ask = size_t(c.len - done);
      int64_t got;
      {
        std::lock_guard<std::mutex> l(io_);
        got = src_.read(c.bytes.get() + done, ask);
      }
      if (got <= 0 || got > int64_t(ask)) return false;  // the file ends before n_
      done += got;
    }
    return true;
  }
  int list(Batch& b) { return listers_.list(b.c, b.k) ? kFine : kNoMemory; }
  void push(Batch& b) {
    std::lock_guard<std::mutex> l(m_);
    for (size_t i = 0; i < b.k; ++i) queue_.push_back(std::move(b.c[i]));
    ready_.notify_one();
  }

  SalvageSource& src_;
  const size_t run_;
  const int64_t n_;
  Listers listers_;
  int64_t at_   = 0;     // where the next run starts (the reader's own)
  bool at_once_ = true;  // the source may read runs at their own offsets
  std::mutex m_, io_;
  std::condition_variable ready_, more_;
  std::deque<std::unique_ptr<Chunk>> queue_;  // read, not yet taken, in file order
  std::vector<std::unique_ptr<Chunk>> spare_;
  int failed_ = kFine;
  bool done_ = false, stop_ = false;
  std::thread thread_;  // last: started once everything above is made
};

// The bytes of the file from a point onward, as the reader's runs, with the
// offsets of their NUL bytes (from firstrec on). Runs wholly before the
// point last let go of are given back.
class Window {
 public:
  Window(SalvageSource& src, int64_t n, int64_t first)
      : reader_(src, n, first), run_(int64_t(reader_.run())), n_(n) {}
  ~Window() {
    for (Chunk* c : held_) delete c;
  }
  Window(const Window&)            = delete;
  Window& operator=(const Window&) = delete;

  // Held while the scan asks the DOS layer for anything.
  std::mutex& io() { return reader_.io(); }

  // The byte at x (first <= x < n, not before the last let_go).
  uint8_t at(int64_t x) {
    if (x >= clo_ && x < chi_) return cp_[x - clo_];
    if (x >= hi_) fill(x + 1);
    if (x < lo_ || x >= hi_) throw ReadFailed{};
    const Chunk* c = held_[size_t((x - lo_) / run_)];
    clo_           = c->at;
    chi_           = c->at + c->len;
    cp_            = c->bytes.get();
    return cp_[x - clo_];
  }
  // Nothing before x is asked for again.
  void let_go(int64_t x) {
    if (x > keep_) keep_ = x;
  }
  // The offset after the k-th NUL at or after q (q not before the last
  // let_go) when that is not past lim; -1 when the k NULs do not all lie
  // before lim.
  int64_t kth_nul_end(int64_t q, int k, int64_t lim) {
    if (lim > hi_) fill(std::min(lim, n_));
    if (q < lo_) throw ReadFailed{};
    if (q >= hi_ || k <= 0) return -1;
    const int32_t q32 = int32_t(std::min<int64_t>(q, INT32_MAX));
    size_t need       = size_t(k);
    for (size_t i = size_t((q - lo_) / run_); i < held_.size(); ++i) {
      const std::vector<int32_t>& v = held_[i]->nuls;
      auto it = held_[i]->at <= q ? first_nul(*held_[i], q32) : v.begin();
      size_t have = size_t(v.end() - it);
      if (have >= need) {
        int64_t x = it[std::ptrdiff_t(need) - 1] + 1;
        return x <= lim ? x : -1;
      }
      need -= have;
      if (held_[i]->at + held_[i]->len >= lim) return -1;  // any NUL later lies past lim
    }
    return -1;
  }
  // The n bytes at x (not before the last let_go), valid until more is read
  // or another span is asked for.
  const uint8_t* span(int64_t x, int64_t n) {
    if (x + n > hi_) fill(x + n);
    if (x < lo_ || x + n > hi_) throw ReadFailed{};
    size_t i        = size_t((x - lo_) / run_);
    const Chunk* c  = held_[i];
    if (x + n <= c->at + c->len) return c->bytes.get() + (x - c->at);
    // across the end of a run: put together here
    joined_.resize(size_t(n));
    for (int64_t done = 0; done < n; ++i) {
      c            = held_[i];
      int64_t from = x + done - c->at, take = std::min(c->len - from, n - done);
      std::memcpy(joined_.data() + done, c->bytes.get() + from, size_t(take));
      done += take;
    }
    return joined_.data();
  }
  // The scan is at block p: the blocks a few ahead of it, as their length
  // words chain them, are asked of the memory now (their bytes were read on
  // another thread, so each first touch would wait). A hint only: it reads
  // only bytes already held and changes nothing the scan sees.
  void look_ahead(int64_t p) {
    if (ahead_ < p) ahead_ = p;
    for (int k = 0; k < 2 && ahead_ < p + kLookAhead && ahead_ + 2 <= hi_ && ahead_ >= lo_; ++k) {
      const Chunk* c = held_[size_t((ahead_ - lo_) / run_)];
      int64_t i      = ahead_ - c->at;
      if (i + 2 > c->len) return;  // a word across runs: the chain is taken up later
      int16_t w = int16_t(get_le16(c->bytes.get() + i));
      if (w == 0 || w == INT16_MIN) return;
      ahead_ += 2 + (w < 0 ? -int64_t(w) : int64_t(w));
      if (ahead_ >= hi_) return;
      const Chunk* d = held_[size_t((ahead_ - lo_) / run_)];
      const uint8_t* q = d->bytes.get() + (ahead_ - d->at);
      __builtin_prefetch(q);
      __builtin_prefetch(q + 64);
      __builtin_prefetch(q - 4);
    }
  }
  // Reads the rest of the file (whatever the scan did not need to look at).
  void drain() {
    keep_ = n_;
    fill(n_);
  }

 private:
  // The first NUL of c at or after q (in c). The scan asks for offsets
  // that mostly move forward by a record, so the search goes on from where
  // the last one ended while that is a few NULs away.
  std::vector<int32_t>::const_iterator first_nul(const Chunk& c, int32_t q) {
    const std::vector<int32_t>& v = c.nuls;
    auto it                       = v.begin();
    if (c.at == near_at_ && near_ <= v.size() && (near_ == 0 || v[near_ - 1] < q)) {
      it = v.begin() + std::ptrdiff_t(near_);
      for (int step = 0; it != v.end() && *it < q; ++it)
        if (++step == 32) {
          it = std::lower_bound(it, v.end(), q);
          break;
        }
    } else {
      it = std::lower_bound(v.begin(), v.end(), q);
    }
    near_at_ = c.at;
    near_    = size_t(it - v.begin());
    return it;
  }
  // Takes runs until the window reaches upto (at most the file's end),
  // giving back each run that lies wholly before the point let go of.
  void fill(int64_t upto) {
    upto = std::min(upto, n_);
    while (hi_ < upto) {
      Chunk* c = reader_.next();
      if (!c) throw ReadFailed{};  // the reader ended before n_
      try {
        held_.push_back(c);
      } catch (...) {
        delete c;
        throw;
      }
      hi_ = c->at + c->len;
      while (!held_.empty() && held_.front()->at + held_.front()->len <= keep_) {
        Chunk* old = held_.front();
        held_.pop_front();
        lo_ = old->at + old->len;
        if (old->at == clo_) clo_ = chi_ = 0;
        reader_.give_back(old);
      }
    }
  }

  Reader reader_;
  const int64_t run_, n_;
  std::deque<Chunk*> held_;  // runs from lo_ to hi_, in file order
  int64_t lo_ = 0, hi_ = 0;
  int64_t keep_ = 0;  // bytes from here on may still be asked for
  // the run the last byte came from: most bytes come from the same
  int64_t clo_ = 0, chi_ = 0;
  const uint8_t* cp_ = nullptr;
  std::vector<uint8_t> joined_;
  // where the last search for a NUL ended: the run (by its offset) and the
  // index in its list
  int64_t near_at_ = -1;
  size_t near_     = 0;
  static constexpr int64_t kLookAhead = 16384;  // bytes
  int64_t ahead_ = 0;                           // the block look_ahead reached
};

class Scanner {
 public:
  Scanner(Window* w, int64_t n, int64_t first, int16_t nf, OldHints* old, SalvageSink* sink)
      : w_(w), n_(n), first_(first), nf_(nf), old_(old), sink_(sink) {
    // Room for a block every 256 bytes, taken at once rather than by
    // doubling (room not yet written costs no memory of the machine).
    try {
      segs_.reserve(size_t(std::max<int64_t>(n - first, 0) / 256) + 16);
    } catch (const std::bad_alloc&) {  // then it grows as it goes
    }
  }

  void run(SalvagePlan* plan);

 private:
  Window* w_;  // reading moves it on, so the tests below may be const
  int64_t n_, first_;
  int16_t nf_;
  OldHints* old_;  // read when first asked for
  SalvageSink* sink_;
  std::vector<Seg> segs_;

  const OldIndex& hints() const {
    std::lock_guard<std::mutex> l(w_->io());
    return old_->get();
  }
  uint8_t byte(int64_t p) const { return w_->at(p); }
  int16_t word(int64_t p) const { return int16_t(uint16_t(byte(p) | (byte(p + 1) << 8))); }
  bool inside(int64_t p) const { return p >= first_ && p <= n_ - 3; }

  // The offset after the nf-th NUL from q, when it is not past lim; -1 when
  // the fields do not all end there. Found in the list of NULs, so a hostile
  // file cannot make each of its offsets cost a long search.
  int64_t fields_end(int64_t q, int64_t lim) const { return w_->kth_nul_end(q, nf_, lim); }
  // The fields of a record whose data starts at q, short enough that a
  // block can still take 2 spare bytes after them.
  int64_t own_fields(int64_t q) const { return fields_end(q, std::min(n_, q + MAXBLOCK - 2)); }

  // A record block at p that passes the check; *used gets its fields' end.
  bool passes(int64_t p, int64_t* used = nullptr) const {
    if (!inside(p)) return false;
    int16_t w   = word(p);
    int64_t end = p + 2 + w;
    if (w <= 0 || end > n_) return false;
    // The last field's NUL must lie in the block's last 3 bytes.
    if (byte(end - 1) != 0 && (w < 2 || byte(end - 2) != 0) && (w < 3 || byte(end - 3) != 0))
      return false;
    int64_t e = fields_end(p + 2, end);
    if (e < 0 || end - e > 2) return false;
    if (used) *used = e;
    return true;
  }
  // A negative length word whose block lies in the file.
  bool free_fits(int64_t p) const {
    if (!inside(p)) return false;
    int16_t w = word(p);
    return w < 0 && w != INT16_MIN && p + 2 - int64_t(w) <= n_;
  }
  // A block at p that can be trusted to follow another: the end of the file,
  // a record that passes, or up to two free blocks that fit followed by one
  // of those (a free block alone is too easily read into random bytes).
  bool trusted(int64_t p, int depth = 2) const {
    if (p == n_) return true;
    if (passes(p)) return true;
    if (depth > 0 && free_fits(p)) return trusted(p + 2 - int64_t(word(p)), depth - 1);
    return false;
  }
  // Stricter, for offsets the forward scan tries in bytes that may be
  // random: the block at p and the one after it are both trusted.
  bool trusted_twice(int64_t p) const {
    if (p == n_) return true;
    if (passes(p)) return trusted(p + 2 + word(p));
    if (free_fits(p)) return trusted(p + 2 - int64_t(word(p)), 1);
    return false;
  }
  // The old index names a record at p and does not list p as free.
  bool named_record(int64_t p) const { return has(hints().records, p) && !has(hints().freed, p); }
  // Whether the fields from p + 2, ending at e, make a whole record: what
  // follows them (or 1 or 2 spare bytes later) can be trusted, or the old
  // index names a whole record right there (the offset is returned), or the block
  // its own length word says ends where a trusted block starts (*confirmed
  // gets that end, and e is returned). -1: not whole.
  int64_t whole(int64_t p, int64_t e, int64_t* confirmed = nullptr, int depth = 1) const {
    if (e < 0) return -1;
    for (int64_t s = 0; s <= 2 && e + s <= n_; ++s) {
      int64_t x = e + s;
      // A record the old index names there counts when it is whole itself
      // (one level down: two damaged length words in a row).
      if (trusted(x) || (depth > 0 && inside(x) && named_record(x) &&
                         whole(x, own_fields(x + 2), nullptr, depth - 1) >= 0))
        return x;
    }
    int16_t w   = word(p);
    int64_t end = p + 2 + w;
    if (w > 0 && e <= end && end <= n_ && trusted(end)) {
      if (confirmed) *confirmed = end;
      return e;
    }
    return -1;
  }
  bool recoverable(int64_t p) const {
    return inside(p) && (passes(p) || whole(p, own_fields(p + 2)) >= 0);
  }

  // The next offset from s where a block can be taken up again: a record of
  // the old index that is recoverable, a free block of the old index that
  // fits and is followed by a trusted block, `confirmed` (a block end known
  // good, or -1), or the first offset where a record passes and the block
  // after it does too (and the one after that, so that random bytes are not
  // so easily taken for two records); else the end of the file.
  int64_t next_block(int64_t s, int64_t confirmed) const {
    int64_t limit = n_;
    if (confirmed >= s && confirmed < limit) limit = confirmed;
    const OldIndex& old = hints();
    auto r              = std::lower_bound(old.records.begin(), old.records.end(),
                                           RecAddr(std::min<int64_t>(s, INT32_MAX)));
    for (; r != old.records.end() && *r < limit; ++r)
      if (*r >= s && recoverable(*r)) {
        limit = *r;
        break;
      }
    auto f = std::lower_bound(old.freed.begin(), old.freed.end(),
                              RecAddr(std::min<int64_t>(s, INT32_MAX)));
    for (; f != old.freed.end() && *f < limit; ++f)
      if (*f >= s && free_fits(*f) && trusted(*f + 2 - int64_t(word(*f)))) {
        limit = *f;
        break;
      }
    for (int64_t q = s; q < limit; ++q) {
      w_->let_go(q);
      if (passes(q) && trusted_twice(q + 2 + word(q))) return q;
    }
    return limit;
  }

  // A record is added while its bytes are still in the window (nothing
  // before its address has been let go of), and stays a record of the plan.
  void add(int64_t a, int64_t e, uint8_t kind, int64_t used = 0, int16_t w = 0) {
    if (kind == RAW && !segs_.empty() && segs_.back().kind == RAW && segs_.back().end == a) {
      segs_.back().end = int32_t(e);
      return;
    }
    if (kind == SV_RECORD && sink_)
      sink_->record(RecAddr(a), w_->span(a + 2, used - a - 2), size_t(used - a - 2));
    segs_.push_back({int32_t(a), int32_t(e), int32_t(used), kind, w});
  }
  void normalise();
  void emit(SalvagePlan* plan) const;
};

void Scanner::run(SalvagePlan* plan) {
  int64_t p = first_;
  while (p < n_) {
    w_->let_go(p);
    w_->look_ahead(p);
    if (n_ - p < 3) {  // too short to be a block
      add(p, n_, RAW);
      break;
    }
    int16_t w    = word(p);
    int64_t used = 0;
    if (w > 0 && passes(p, &used)) {
      int64_t end = p + 2 + w;
      // Spare bytes that a trusted block follows only when they are left
      // out were a length word made 1 or 2 too large.
      if (end > used && !trusted(end))
        for (int64_t x = used; x < end; ++x)
          if (trusted(x)) {
            end = x;
            break;
          }
      add(p, end, SV_RECORD, used, w);
      p = end;
      continue;
    }
    if (w < 0 && free_fits(p) && !named_record(p) && trusted(p + 2 - int64_t(w))) {
      int64_t end = p + 2 - int64_t(w);
      bool aside  = std::binary_search(hints().aside.begin(), hints().aside.end(),
                                       std::make_pair(RecAddr(p), uint16_t(-w)));
      add(p, end, aside ? SV_ASIDE : SV_FREE, 0, w);
      p = end;
      continue;
    }
    // Damage at p: the record starting here, from its own fields.
    int64_t e         = own_fields(p + 2);
    int64_t confirmed = -1;
    int64_t r         = whole(p, e, &confirmed);
    if (r >= 0) {
      add(p, e, SV_RECORD, e, w);
      int64_t q = confirmed >= 0 ? next_block(e, confirmed) : r;
      if (q > e) add(e, q, RAW);
      p = q;
      continue;
    }
    // Nothing whole starts here. A region at the very start must leave room
    // for its own length word.
    int64_t q = next_block(segs_.empty() ? p + 3 : p + 1, -1);
    add(p, q, RAW);
    p = q;
  }
  normalise();
  emit(plan);
}

// Gives every region of 1 or 2 bytes a home: the spare bytes of the record
// before it, or one set-aside region with the free block before it, or
// (a datafile of only such bytes) zero bytes appended.
void Scanner::normalise() {
  size_t w = 0;  // segs_[0, w) is the result so far; it never passes what is read
  for (size_t i = 0; i < segs_.size(); ++i) {
    const Seg s = segs_[i];
    if (s.kind == RAW && w > 0 && segs_[w - 1].kind == RAW) {
      segs_[w - 1].end = s.end;
      continue;
    }
    segs_[w++] = s;
    Seg& r = segs_[w - 1];
    if (r.kind != RAW || r.end - r.addr >= 3 || w < 2) continue;
    Seg& prev = segs_[w - 2];
    if (prev.kind == SV_RECORD) {
      if (r.end - prev.used <= 2) {
        prev.end = r.end;  // spare bytes of the record
        --w;
      } else {
        r.addr   = prev.used;  // the record gives its spare bytes to the region
        prev.end = prev.used;
      }
    } else {
      prev.end  = r.end;  // the free block joins the region
      prev.kind = RAW;
      --w;
      if (w >= 2 && segs_[w - 2].kind == RAW) {
        segs_[w - 2].end = segs_[w - 1].end;
        --w;
      }
    }
  }
  segs_.resize(w);
}

void Scanner::emit(SalvagePlan* plan) const {
  plan->blocks.clear();
  plan->blocks.reserve(segs_.size());
  plan->skipped.clear();
  plan->records = plan->mended = plan->kept_aside = plan->pad = 0;
  for (const Seg& s : segs_) {
    if (s.kind == SV_RECORD) {
      uint16_t len = uint16_t(s.end - s.addr - 2);
      bool write   = int32_t(len) != s.word;
      plan->blocks.push_back({RecAddr(s.addr), len, SV_RECORD, write});
      ++plan->records;
      if (write) ++plan->mended;
    } else if (s.kind == SV_FREE || s.kind == SV_ASIDE) {
      plan->blocks.push_back({RecAddr(s.addr), uint16_t(s.end - s.addr - 2), s.kind, false});
      if (s.kind == SV_ASIDE) ++plan->kept_aside;
    } else {
      int64_t a = s.addr, left = s.end - s.addr;
      if (left < 3) {  // only at the start of a datafile holding nothing else
        plan->pad = int32_t(3 - left);
        left      = 3;
      }
      plan->skipped.emplace_back(RecAddr(s.addr), int32_t(s.end - s.addr));
      // Blocks of at most MAXBLOCK bytes, none shorter than 3 with its word.
      while (left > 0) {
        int64_t take = std::min<int64_t>(left, MAXBLOCK + 2);
        if (left - take > 0 && left - take < 3) take = left - 3;
        plan->blocks.push_back({RecAddr(a), uint16_t(take - 2), SV_ASIDE, true});
        a += take;
        left -= take;
      }
    }
  }
}

}  // namespace

bool isalvage_scan(SalvageSource& src, int64_t n, int64_t firstrec, int16_t nfields, OldHints& old,
                   SalvagePlan* plan, SalvageSink* sink) {
  if (n > INT32_MAX) return false;  // larger than a datafile can be
  try {
    Window w(src, n, firstrec);
    Scanner(&w, n, firstrec, nfields, &old, sink).run(plan);
    w.drain();
  } catch (const ReadFailed&) {
    return false;
  }
  return true;
}

}  // namespace eng
