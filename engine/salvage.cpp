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
// offset and holds about one run however large the file is.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dos/bytes.h"
#include "dos/dos.h"
#include "engine/internal.h"

namespace eng {

namespace {

struct Seg {
  int64_t addr;
  int64_t end;   // offset after the segment
  int64_t used;  // records: offset after the last field's NUL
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

// Bytes whose start is aligned as dos_create_direct's long writes want it.
class RunBuffer {
 public:
  RunBuffer()                            = default;
  RunBuffer(const RunBuffer&)            = delete;
  RunBuffer& operator=(const RunBuffer&) = delete;
  ~RunBuffer() { std::free(p_); }
  uint8_t* data() { return p_; }
  size_t size() const { return size_; }
  size_t capacity() const { return cap_; }
  void resize(size_t n) {
    if (n > cap_) grow(std::max(n, 2 * cap_));
    size_ = n;
  }
  void drop_front(size_t k) {
    std::memmove(p_, p_ + k, size_ - k);
    size_ -= k;
  }
  void grow(size_t n) {
    n       = (n + DOS_DIRECT_ALIGN - 1) / DOS_DIRECT_ALIGN * DOS_DIRECT_ALIGN;
    auto* q = static_cast<uint8_t*>(std::aligned_alloc(DOS_DIRECT_ALIGN, n));
    if (!q) throw std::bad_alloc();
    if (size_) std::memcpy(q, p_, size_);
    std::free(p_);
    p_   = q;
    cap_ = n;
  }

 private:
  uint8_t* p_  = nullptr;
  size_t size_ = 0, cap_ = 0;
};

// The bytes of the file from a point onward, read from the source in runs
// as far as they are asked for, with the offsets of their NUL bytes (from
// firstrec on). Bytes before the point last let go of may be dropped.
class Window {
 public:
  Window(SalvageSource& src, int64_t n, int64_t first)
      : src_(src),
        run_(std::max<size_t>(src.run(), 1)),
        align_(run_ % DOS_DIRECT_ALIGN == 0 ? DOS_DIRECT_ALIGN : 1),
        n_(n),
        first_(first) {}

  // The byte at x (first_ <= x < n, not before the last let_go).
  uint8_t at(int64_t x) {
    if (x >= hi_) fill(x + 1);
    if (x < lo_ || x >= hi_) throw ReadFailed{};
    return buf_.data()[x - lo_];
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
    auto it =
        std::lower_bound(nuls_.begin(), nuls_.end(), int32_t(std::min<int64_t>(q, INT32_MAX)));
    if (nuls_.end() - it < k) return -1;
    int64_t x = it[k - 1] + 1;
    return x <= lim ? x : -1;
  }
  // The n bytes at x (not before the last let_go), valid until more is read.
  const uint8_t* span(int64_t x, int64_t n) {
    if (x + n > hi_) fill(x + n);
    if (x < lo_ || x + n > hi_) throw ReadFailed{};
    return buf_.data() + (x - lo_);
  }
  // Reads the rest of the file (whatever the scan did not need to look at).
  void drain() {
    keep_ = n_;
    fill(n_);
  }

 private:
  // Reads runs until the window reaches upto (at most the file's end),
  // first dropping what was let go of when the buffer would grow. With runs
  // of a multiple of DOS_DIRECT_ALIGN, lo_ stays such a multiple too, so
  // every run lands on an aligned address and can go from there to the
  // backup past the host's cache.
  void fill(int64_t upto) {
    upto = std::min(upto, n_);
    if (buf_.capacity() == 0) buf_.grow(2 * run_);
    while (hi_ < upto) {
      size_t want = size_t(std::min<int64_t>(int64_t(run_), n_ - hi_));
      int64_t lim = std::min(keep_, hi_);
      lim -= lim % int64_t(align_);
      if (buf_.size() + want > buf_.capacity() && lim > lo_) {
        size_t drop = size_t(lim - lo_);
        buf_.drop_front(drop);
        lo_ += int64_t(drop);
        nuls_.erase(nuls_.begin(), std::lower_bound(nuls_.begin(), nuls_.end(), int32_t(lo_)));
      }
      size_t at = buf_.size();
      buf_.resize(at + want);
      int64_t got = src_.read(buf_.data() + at, want);
      if (got <= 0 || got > int64_t(want)) throw ReadFailed{};  // the file ends before n_
      buf_.resize(at + size_t(got));
      const uint8_t* base = buf_.data();
      int64_t from        = std::max(hi_, first_);
      for (const uint8_t *p = base + (from - lo_), *e = base + buf_.size(); p < e;) {
        const void* z = std::memchr(p, 0, size_t(e - p));
        if (!z) break;
        p = static_cast<const uint8_t*>(z);
        nuls_.push_back(int32_t(lo_ + (p - base)));
        ++p;
      }
      hi_ += got;
    }
  }

  SalvageSource& src_;
  const size_t run_, align_;
  const int64_t n_, first_;
  int64_t lo_ = 0, hi_ = 0;  // the buffer holds the bytes [lo_, hi_)
  int64_t keep_ = 0;         // bytes from here on may still be asked for
  RunBuffer buf_;
  std::vector<int32_t> nuls_;  // offsets of the NULs in the buffer, ascending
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

  const OldIndex& hints() const { return old_->get(); }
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
      segs_.back().end = e;
      return;
    }
    if (kind == SV_RECORD && sink_)
      sink_->record(RecAddr(a), w_->span(a + 2, used - a - 2), size_t(used - a - 2));
    segs_.push_back({a, e, used, kind, w});
  }
  void normalise();
  void emit(SalvagePlan* plan) const;
};

void Scanner::run(SalvagePlan* plan) {
  int64_t p = first_;
  while (p < n_) {
    w_->let_go(p);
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
  std::vector<Seg> out;
  out.reserve(segs_.size());
  for (const Seg& s : segs_) {
    if (s.kind == RAW && !out.empty() && out.back().kind == RAW) {
      out.back().end = s.end;
      continue;
    }
    out.push_back(s);
    Seg& r = out.back();
    if (r.kind != RAW || r.end - r.addr >= 3 || out.size() < 2) continue;
    Seg& prev = out[out.size() - 2];
    if (prev.kind == SV_RECORD) {
      if (r.end - prev.used <= 2) {
        prev.end = r.end;  // spare bytes of the record
        out.pop_back();
      } else {
        r.addr   = prev.used;  // the record gives its spare bytes to the region
        prev.end = prev.used;
      }
    } else {
      prev.end  = r.end;  // the free block joins the region
      prev.kind = RAW;
      out.pop_back();
      if (out.size() >= 2 && out[out.size() - 2].kind == RAW) {
        out[out.size() - 2].end = out.back().end;
        out.pop_back();
      }
    }
  }
  segs_.swap(out);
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
