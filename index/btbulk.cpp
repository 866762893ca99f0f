// btbulk.cpp - building a whole tree bottom-up from sorted entries.
//
// The entries are sorted first: in memory while they fit the budget, else
// in sorted runs on anonymous temporary files, merged at the end. Entries
// gathered before the tree is known (BtBulkKeys) are sorted while they are
// gathered, block by block on a thread of their own, so that adopting them
// leaves little more than a merge and a check that they are in order. The sorted
// stream (merged with the entries the tree already held) is then packed into
// leaves in entry order, pages 1, 2, ...; each level above is packed from
// the (page, first leaf entry) list of the level below, until one node is
// left: the root. Every level is written in page order, in long runs, so the
// file is written once from start to end.
//
// FILL. A node takes entries while at least an eighth of its capacity stays
// free (but always one entry, and in an internal node always one separator
// besides its leftmost child). With the record engine's 62-byte title keys
// in 512-byte pages that is six of seven possible entries a leaf: the next
// insertion into any leaf still fits without a split, while a full leaf
// would split at the first insertion (and its neighbours, as full, could not
// take entries either). It stays above the three-quarter mark below which a
// deletion merges nodes, so the first deletions do not start merging, and
// near the fill that insertions with shifting reach by themselves (about
// 81%), so the file is no larger than one grown by insertion.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <queue>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "dos/dos.h"
#include "index/btint.h"

using namespace bt;

namespace {

constexpr size_t kDefaultBudget = size_t(64) << 20;
constexpr size_t kParallelSort  = size_t(1) << 14;  // items from which four threads sort
constexpr size_t kBlock         = size_t(1) << 14;  // entries gathered beforehand sorted together

// Runs f on a thread of its own and g on this one, and waits for both; both
// here, one after the other, when no thread can be started.
template <class F, class G>
void both(const F& f, const G& g) {
  std::thread t;
  try {
    t = std::thread(f);
  } catch (const std::system_error&) {
    f();
    g();
    return;
  }
  g();
  t.join();
}

// The first 24 bytes of a key as the default order sees them (letters
// folded unless the key is a binary free-space key), in three big-endian
// words, zero-padded: two keys whose prefixes differ are in the order of
// their prefixes, so most comparisons of a sort never read the keys
// themselves (titles share long beginnings: "The ...").
struct Prefix {
  uint64_t w[3];
  int cmp(const Prefix& o) const {
    for (int i = 0; i < 3; i++)
      if (w[i] != o.w[i]) return w[i] < o.w[i] ? -1 : 1;
    return 0;
  }
};

struct Item {
  Prefix prefix;
  uint32_t off;  // key bytes in the arena
  uint16_t len;
  int32_t addr;
  uint16_t arena = 0;  // which: 0 the build's own, else 1 + the adopted arena's number
};

uint8_t fold_byte(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// Eight key bytes with the letters a-z folded, all eight at once (each byte
// on its own, so in either byte order).
uint64_t fold_word(uint64_t x) {
  constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  uint64_t low7  = x & ~high;
  uint64_t ge_a  = low7 + (0x80 - 'a') * ones;      // high bit: byte >= 'a'
  uint64_t gt_z  = low7 + (0x80 - 'z' - 1) * ones;  // high bit: byte > 'z'
  uint64_t lower = ge_a & ~gt_z & ~x & high;        // 'a'..'z' (and below 0x80)
  return x - (lower >> 2);                          // 0x80 >> 2 == 'a' - 'A'
}

Prefix make_prefix(const uint8_t* k, uint16_t len) {
  Prefix p{};
  bool bin = len > 0 && k[0] >= 0xFE;
  for (int j = 0; j < 3; j++) {
    size_t at  = size_t(j) * 8;
    uint64_t v = 0;
    if (at + 8 <= len) {
      v = get_be64(k + at);
      if (!bin) v = fold_word(v);
    } else {
      for (size_t i = at; i < at + 8; i++)
        v = (v << 8) | (i < len ? (bin ? k[i] : fold_byte(k[i])) : 0);
    }
    p.w[j] = v;
  }
  return p;
}

// A key with its pair, as the merge sees it.
struct Cur {
  const uint8_t* key;
  uint16_t len;
  int32_t addr;
  Prefix prefix;
};

// A growing array of plain values that grows in place where it can (the
// C library moves the pages of a large block instead of copying them): a
// million keys collected one by one would otherwise be copied to a new
// block, and that block's pages faulted in afresh, at every doubling.
template <class T>
class Grown {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Grown()                        = default;
  Grown(const Grown&)            = delete;
  Grown& operator=(const Grown&) = delete;
  Grown(Grown&& o) noexcept { swap(o); }
  Grown& operator=(Grown&& o) noexcept {
    swap(o);
    return *this;
  }
  ~Grown() { std::free(p_); }
  T* begin() { return p_; }
  T* end() { return p_ + n_; }
  const T* begin() const { return p_; }
  const T* end() const { return p_ + n_; }
  T* data() { return p_; }
  const T* data() const { return p_; }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const T& operator[](size_t i) const { return p_[i]; }
  void clear() { n_ = 0; }
  size_t capacity() const { return cap_; }
  // The first n values of the room taken are the values (written there
  // through data()).
  void set_size(size_t n) { n_ = std::min(n, cap_); }
  // Room for cap values; throws std::bad_alloc when there is none.
  void reserve(size_t cap) {
    if (cap <= cap_) return;
    T* q = static_cast<T*>(std::realloc(p_, cap * sizeof(T)));
    if (!q) throw std::bad_alloc();
    p_   = q;
    cap_ = cap;
  }
  // Appends n values; throws std::bad_alloc when there is no room.
  void append(const T* v, size_t n) {
    if (n == 0) return;  // an empty key: nothing to copy (and maybe no block yet)
    if (cap_ - n_ < n) reserve(std::max({cap_ * 2, n_ + n, size_t(4096) / sizeof(T)}));
    std::memcpy(p_ + n_, v, n * sizeof(T));
    n_ += n;
  }
  void push_back(const T& v) { append(&v, 1); }
  void swap(Grown& o) {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    std::swap(cap_, o.cap_);
  }

 private:
  T* p_       = nullptr;
  size_t n_   = 0;
  size_t cap_ = 0;
};

// One sorted run on a temporary file: records of u16 length, s32 RecAddr,
// the key bytes.
struct Run {
  std::FILE* f = nullptr;
  std::vector<uint8_t> key;
  Cur cur{};
  bool next(bool useprefix) {
    uint8_t h[6];
    if (std::fread(h, 1, 6, f) != 6) return false;
    uint16_t len = get_le16(h);
    key.resize(len ? len : 1);
    if (len && std::fread(key.data(), 1, len, f) != len) return false;
    cur = Cur{key.data(), len, int32_t(get_le32(h + 2)),
              useprefix ? make_prefix(key.data(), len) : Prefix{}};
    return true;
  }
};

// The default order of entries whose key bytes lie in several arenas.
struct Arenas {
  const uint8_t* const* base;  // of arena 1, 2, ...
  Cur cur(const Item& it) const {
    return Cur{base[it.arena - 1] + it.off, it.len, it.addr, it.prefix};
  }
  bool operator()(const Item& x, const Item& y) const {
    const Cur a = cur(x), b = cur(y);
    if (int c = a.prefix.cmp(b.prefix)) return c < 0;
    if (int c = btkeycmp(a.key, a.len, b.key, b.len)) return c < 0;
    return a.addr < b.addr;
  }
};

// Sorted runs of gathered entries, one after the other, in two buffers of
// the same size: a run lies at the same place in whichever of them holds
// it, and the other's bytes there are free. Each run added is merged with
// the ones before it while they were made of no more runs added, so each
// entry is merged about log(runs) times, and the memory is the two buffers
// (taken once, and grown in place, rather than a new array for every
// merge, which a C library's heap would keep in pieces). Two neighbouring
// runs merge into the buffer of the second where they lie in different
// ones (writing there never passes what the second still has to give),
// else into the other.
class SortedRuns {
 public:
  // Room for n entries in all, taken at once (not yet written, it costs
  // no memory); throws std::bad_alloc.
  void reserve(size_t n) {
    buf_[0].reserve(n);
    buf_[1].reserve(n);
  }
  // Adds the n entries at p (moved there, then sorted in the given order).
  void add(const Item* p, size_t n, const Arenas& order) {
    if (end_ + n > buf_[0].capacity()) reserve(std::max(end_ + n, 2 * buf_[0].capacity()));
    Item* at = buf_[0].data() + end_;
    std::copy(p, p + n, at);
    std::sort(at, at + n, order);
    stack_.push_back({end_, n, 1, 0});
    end_ += n;
    merge(order, false);
  }
  // Every entry added, in order (the runs merged into one).
  Grown<Item> all(const Arenas& order) {
    merge(order, true);
    Grown<Item>& b = buf_[stack_.empty() ? 0 : stack_.back().buf];
    b.set_size(end_);
    return std::move(b);
  }

 private:
  struct Part {
    size_t at, n, runs;
    int buf;
  };
  void merge(const Arenas& order, bool all) {
    while (stack_.size() >= 2 && (all || stack_[stack_.size() - 2].runs <= stack_.back().runs)) {
      const Part a = stack_[stack_.size() - 2], b = stack_.back();
      const int to  = a.buf == b.buf ? 1 - b.buf : b.buf;
      const Item *x = buf_[a.buf].data() + a.at, *xe = x + a.n;
      const Item *y = buf_[b.buf].data() + b.at, *ye = y + b.n;
      // (by hand: the output may run up to the second's unread entries)
      Item* out = buf_[to].data() + a.at;
      while (x != xe && y != ye) *out++ = order(*y, *x) ? *y++ : *x++;
      while (x != xe) *out++ = *x++;
      if (out != y)
        while (y != ye) *out++ = *y++;
      stack_.pop_back();
      stack_.back() = {a.at, a.n + b.n, a.runs + b.runs, to};
    }
  }
  Grown<Item> buf_[2];
  std::vector<Part> stack_;
  size_t end_ = 0;
};

}  // namespace

struct BtBulk {
  BtHandle* h;
  size_t budget;
  bool useprefix;  // the default comparison: prefixes decide most comparisons
  Grown<Item> items;
  Grown<uint8_t> arena;
  // The key bytes of entries adopted from a BtBulkKeys, kept where they
  // were gathered (an item's `arena` says which).
  std::vector<Grown<uint8_t>> adopted;
  std::vector<const uint8_t*> bases;  // of each adopted arena
  std::vector<Run> runs;
  bool failed = false;

  int cmp(const Cur& a, const Cur& b) const {
    if (int c = a.prefix.cmp(b.prefix)) return c;
    int c = cmp_keys(h, a.key, a.len, b.key, b.len);
    if (c) return c;
    return a.addr < b.addr ? -1 : a.addr > b.addr ? 1 : 0;
  }
  const uint8_t* key_of(const Item& it) const {
    return (it.arena ? bases[it.arena - 1] : arena.data()) + it.off;
  }
  Cur cur_of(const Item& it) const { return Cur{key_of(it), it.len, it.addr, it.prefix}; }
  void sort_items() {
    auto less = [this](const Item& a, const Item& b) { return cmp(cur_of(a), cur_of(b)) < 0; };
    // Entries that come mostly in order (an import adds its videos in title
    // order, the tree's own few entries after them) cost about one look
    // each: the part in order is merged with the rest, sorted.
    const auto rest = std::is_sorted_until(items.begin(), items.end(), less);
    sort_part(items.data() + (rest - items.begin()), size_t(items.end() - rest));
    std::inplace_merge(items.begin(), rest, items.end(), less);
  }
  // Sorts n items at a. Many in the default order are sorted as four
  // quarters, each by a thread of its own, then merged (in two halves at
  // once, split where the first half's middle item falls in the second).
  // The order is total (key, then address), so the result is the one sorted
  // sequence whatever the threads do; they only read the arena, and the
  // default comparison keeps no state. A comparison given by the caller is
  // used on this thread only.
  void sort_part(Item* a, size_t n) {
    auto less = [this](const Item& x, const Item& y) { return cmp(cur_of(x), cur_of(y)) < 0; };
    std::unique_ptr<Item[]> tmp;
    if (useprefix && n >= kParallelSort && std::thread::hardware_concurrency() > 1)
      tmp.reset(new (std::nothrow) Item[n]);
    if (!tmp) {
      std::sort(a, a + n, less);
      return;
    }
    Item* t          = tmp.get();
    const size_t q[] = {0, n / 4, n / 2, n / 2 + n / 4, n};
    auto part        = [&](int i) { std::sort(a + q[i], a + q[i + 1], less); };
    both([&] { both([&] { part(0); }, [&] { part(1); }); },
         [&] { both([&] { part(2); }, [&] { part(3); }); });
    both([&] { std::merge(a + q[0], a + q[1], a + q[1], a + q[2], t + q[0], less); },
         [&] { std::merge(a + q[2], a + q[3], a + q[3], a + q[4], t + q[2], less); });
    Item *l = t, *m = t + q[2], *e = t + n;
    Item* lm = l + q[2] / 2;
    Item* rm = std::lower_bound(m, e, *lm, less);
    Item* at = a + (lm - l) + (rm - m);
    both([&] { std::merge(l, lm, m, rm, a, less); }, [&] { std::merge(lm, m, rm, e, at, less); });
  }
  // Writes the items as one sorted run and empties them.
  bool spill() {
    sort_items();
    Run r;
    r.f = std::tmpfile();
    if (!r.f) return false;
    runs.push_back(std::move(r));
    std::FILE* f = runs.back().f;
    for (const Item& it : items) {
      uint8_t hd[6];
      put_le16(hd, it.len);
      put_le32(hd + 2, uint32_t(it.addr));
      if (std::fwrite(hd, 1, 6, f) != 6 || std::fwrite(key_of(it), 1, it.len, f) != it.len)
        return false;
    }
    if (std::fflush(f) != 0) return false;
    std::rewind(f);
    items.clear();
    arena.clear();
    adopted.clear();
    bases.clear();
    return true;
  }
  // After entries were added: spills a sorted run when they pass the
  // budget. BT_DONE, or the load fails for good with BT_ENOMEM.
  int16_t keep_within_budget() {
    size_t held = arena.size() + items.size() * sizeof(Item);
    for (const auto& a : adopted) held += a.size();
    if (held <= budget || spill()) return BT_DONE;
    return out_of_memory();
  }
  int16_t out_of_memory() {
    failed  = true;
    bterrno = BT_ENOMEM;
    return BT_FAIL;
  }
  ~BtBulk() {
    for (Run& r : runs)
      if (r.f) std::fclose(r.f);
  }
};

// Entries gathered before their tree is known, for btbulkadopt: in blocks
// of kBlock, each sorted in the default order (by the keys as gathered, with
// their stand-in first byte) by a thread of the set's own as soon as it is
// full, and merged with the runs sorted before it, while the next block
// fills. The block being filled and the list of blocks are the gatherer's;
// a block handed over, the runs and the sorter's own list of where each
// block's key bytes lie are the sorter's until it is joined. The list of
// blocks only changes under the lock.
struct BtBulkKeys {
  struct Block {
    Grown<Item> items;
    Grown<uint8_t> arena;  // the keys back to back, in the order they came
    Grown<uint16_t> lens;  // their lengths, in that order
  };
  std::vector<std::unique_ptr<Block>> blocks;  // the last one is being filled
  size_t per    = 64;  // key bytes to expect per entry
  size_t expect = 0;   // entries to expect
  size_t before = 0;   // bytes the blocks before the last take

  std::mutex m;
  std::condition_variable cv;
  size_t handed = 0, taken = 0;  // blocks handed to the sorter; taken by it
  bool stop     = false;
  std::thread sorter;
  std::vector<const uint8_t*> bases;  // of the blocks taken
  SortedRuns sorted;
  bool reserved = false;

  ~BtBulkKeys() { join(); }
  // Ends the sorter once it has sorted every block handed to it.
  void join() {
    {
      std::lock_guard<std::mutex> l(m);
      stop = true;
    }
    cv.notify_all();
    if (sorter.joinable()) sorter.join();
  }
  // Sorts block i (its key bytes' place known) and merges it in.
  void sort_in(size_t i) {
    Block& bl = *blocks[i];
    for (Item& it : bl.items) {
      it.prefix = make_prefix(bl.arena.data() + it.off, it.len);
      it.arena  = uint16_t(i + 1);
    }
    if (!reserved) {
      reserved = true;
      try {
        sorted.reserve(std::max(expect, kBlock));
      } catch (const std::bad_alloc&) {  // then the room grows as it is needed
      }
    }
    sorted.add(bl.items.data(), bl.items.size(), Arenas{bases.data()});
    Grown<Item>().swap(bl.items);
  }
  void sort_handed() {
    for (;;) {
      size_t i = 0;
      {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return stop || taken < handed; });
        if (taken == handed) return;
        i = taken++;
        bases.push_back(blocks[i]->arena.data());
      }
      sort_in(i);
    }
  }
  // A new block to fill; the full one before it is handed to the sorter
  // (started at the first; without it, blocks are sorted when adopted).
  void next_block() {
    if (blocks.size() >= UINT16_MAX - 1) throw std::bad_alloc();  // an item's arena number
    auto bl = std::make_unique<Block>();
    bl->items.reserve(kBlock);
    bl->arena.reserve(kBlock * per);
    bl->lens.reserve(kBlock);
    std::lock_guard<std::mutex> l(m);
    if (!blocks.empty()) {
      before += blocks.back()->items.size() * sizeof(Item) + blocks.back()->arena.size();
      handed = blocks.size();
      if (!sorter.joinable() && !stop) {
        try {
          sorter = std::thread([this] { sort_handed(); });
        } catch (const std::system_error&) {
          stop = true;
        }
      }
    }
    blocks.push_back(std::move(bl));
    cv.notify_one();
  }
};

namespace {

// The sorted stream: the in-memory items merged with every run. An entry
// handed out stays valid until the next call (its source advances then).
class Stream {
 public:
  explicit Stream(BtBulk* b) : b_(b), heap_(Later{this}) {
    for (size_t i = 0; i < b->runs.size(); i++)
      if (b->runs[i].next(b->useprefix)) heap_.push(int(i));
    if (!b->items.empty()) heap_.push(-1);
  }
  bool next(Cur* out) {
    if (pending_ != kNone) advance(pending_);
    pending_ = kNone;
    if (heap_.empty()) return false;
    int s = heap_.top();
    heap_.pop();
    *out     = cur(s);
    pending_ = s;
    return true;
  }

 private:
  static constexpr int kNone = -2;  // source -1 is the in-memory items
  struct Later {
    const Stream* s;
    bool operator()(int x, int y) const { return s->b_->cmp(s->cur(x), s->cur(y)) > 0; }
  };
  Cur cur(int s) const { return s < 0 ? b_->cur_of(b_->items[memi_]) : b_->runs[size_t(s)].cur; }
  void advance(int s) {
    if (s < 0) {
      // The items are in key order, their bytes in the order they came:
      // the bytes of one a few places ahead are asked for now, so that
      // reading them does not wait on memory when its turn comes.
      // A key may straddle two cache lines: both are asked for.
      constexpr size_t kAhead = 16;
      if (memi_ + kAhead < b_->items.size()) {
        const uint8_t* k = b_->key_of(b_->items[memi_ + kAhead]);
        __builtin_prefetch(k);
        __builtin_prefetch(k + 63);
      }
      if (++memi_ < b_->items.size()) heap_.push(-1);
    } else if (b_->runs[size_t(s)].next(b_->useprefix)) {
      heap_.push(s);
    }
  }
  BtBulk* b_;
  size_t memi_ = 0;
  int pending_ = kNone;
  std::priority_queue<int, std::vector<int>, Later> heap_;
};

// An entry placed in the node being packed.
struct Ent {
  uint32_t koff;  // in the node's key bytes
  uint16_t len;
  int32_t addr;
  int32_t child;
};

// The (page, first entry of its leftmost leaf) list of one level.
struct LevelList {
  std::vector<int32_t> page;
  std::vector<uint32_t> off;
  std::vector<uint16_t> len;
  std::vector<int32_t> addr;
  std::vector<uint8_t> keys;
  void add(int32_t p, const uint8_t* k, uint16_t l, int32_t a) {
    page.push_back(p);
    off.push_back(uint32_t(keys.size()));
    len.push_back(l);
    addr.push_back(a);
    keys.insert(keys.end(), k, k + l);
  }
  size_t size() const { return page.size(); }
};

// Writes runs of pages in the order they are given, on a thread of its own,
// so that packing goes on meanwhile. Until wait() the build asks nothing
// else of the DOS layer (runs spilled to disk are read through the C
// library), so the file is written from one thread at a time. After a write
// fails no other is made, as when they are written one after the other.
// Without a thread, each run is written when it is given.
class Writer {
 public:
  Writer(int16_t fd, uint16_t pagesize) : fd_(fd), P_(pagesize) {
    try {
      thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {  // then each run is written at once
    }
  }
  ~Writer() { wait(); }
  Writer(const Writer&)            = delete;
  Writer& operator=(const Writer&) = delete;

  // Queues the pages [page, page + count) in bytes: false, with bterrno,
  // once a write has failed.
  bool put(int32_t page, int32_t count, std::vector<uint8_t>&& bytes) {
    if (!thread_.joinable()) {
      if (!failed_ && pgwriterun(fd_, page, count, P_, bytes.data()) != PG_DONE) failed_ = true;
      return ok();
    }
    std::unique_lock<std::mutex> l(m_);
    room_.wait(l, [&] { return queue_.size() < kDepth || failed_; });
    if (failed_) {
      l.unlock();
      return ok();
    }
    queue_.push_back({page, count, std::move(bytes)});
    ready_.notify_one();
    return true;
  }
  // Every run given is written (or a write failed: false, with bterrno);
  // the thread is ended.
  bool wait() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> l(m_);
        end_ = true;
      }
      ready_.notify_one();
      thread_.join();
    }
    return ok();
  }

 private:
  static constexpr size_t kDepth = 16;  // runs queued at most
  struct Job {
    int32_t page, count;
    std::vector<uint8_t> bytes;
  };
  bool ok() {
    if (failed_) bterrno = BT_EWRITE;
    return !failed_;
  }
  void loop() {
    for (;;) {
      Job j;
      {
        std::unique_lock<std::mutex> l(m_);
        ready_.wait(l, [&] { return !queue_.empty() || end_; });
        if (queue_.empty()) return;
        j = std::move(queue_.front());
        queue_.pop_front();
      }
      bool bad = pgwriterun(fd_, j.page, j.count, P_, j.bytes.data()) != PG_DONE;
      std::lock_guard<std::mutex> l(m_);
      if (bad) {
        failed_ = true;
        queue_.clear();
      }
      room_.notify_one();
    }
  }
  const int16_t fd_;
  const uint16_t P_;
  std::mutex m_;
  std::condition_variable ready_, room_;
  std::deque<Job> queue_;
  bool failed_ = false, end_ = false;
  std::thread thread_;  // last: started once everything above is made
};

// Packs nodes of one level and writes them in page order, in long runs.
class Packer {
 public:
  Packer(BtHandle* h, Writer* w, bool leaf, int32_t firstpage)
      : h_(h),
        w_(w),
        f_(h->file),
        P_(f_->pagesize),
        leaf_(leaf),
        es_(leaf ? LEAF_ES : INNER_ES),
        cap_(P_ - NODE_HDR),
        limit_(cap_ - cap_ / 8),
        page_(firstpage) {}

  // Adds an entry (a leaf entry, or a separator with its child); false with
  // bterrno when the run cannot be written.
  // `same`: whether the key equals the one added before it (-1: not known,
  // so compared here).
  bool add(const uint8_t* key, uint16_t len, int32_t addr, int32_t child, LevelList* up,
           int same = -1) {
    if (same < 0)
      same = !ents_.empty() &&
             cmp_keys(h_, kb_.data() + ents_.back().koff, ents_.back().len, key, len) == 0;
    if (open_ && !fits(len, same != 0)) {
      if (!close(false)) return false;
    }
    if (!open_) {
      open_ = true;
      ents_.clear();
      kb_.clear();
      used_ = 0;
      if (!leaf_) {  // the first child of an internal node is its leftmost
        child0_ = child;
        up->add(page_, key, len, addr);
        return true;
      }
      up->add(page_, key, len, addr);
    }
    bool shared = !ents_.empty() && same;
    Ent e{shared ? ents_.back().koff : uint32_t(kb_.size()), len, addr, child};
    if (!shared) kb_.insert(kb_.end(), key, key + len);
    used_ += es_ + (shared ? 0 : len);
    ents_.push_back(e);
    return true;
  }
  // Ends the level: the last node gets no next. The number of pages used.
  bool finish() { return (!open_ || close(true)) && flush(true); }
  int32_t next_page() const { return page_; }
  int32_t nodes() const { return nodes_; }

 private:
  bool fits(uint16_t len, bool shared) {
    if (ents_.empty()) return true;  // one entry always (a separator besides child0)
    return used_ + es_ + (shared ? 0 : len) <= limit_;
  }
  bool close(bool last) {
    size_t at = out_.size();
    out_.resize(at + size_t(P_), 0);
    uint8_t* p = out_.data() + at;
    if (leaf_)
      put_le32(p, LEAF_MARK);
    else
      set_child0(p, child0_);
    set_prev(p, nodes_ ? page_ - 1 : 0);
    set_next(p, last ? 0 : page_ + 1);
    set_count(p, int(ents_.size()));
    const int ks = P_ - int(kb_.size());
    set_kstart(p, ks);
    if (!kb_.empty()) std::memcpy(p + ks, kb_.data(), kb_.size());
    for (size_t i = 0; i < ents_.size(); i++) {
      uint8_t* en = p + NODE_HDR + int(i) * es_;
      put_le16(en, uint16_t(ks + int(ents_[i].koff)));
      put_le16(en + 2, ents_[i].len);
      put_le32(en + 4, uint32_t(ents_[i].addr));
      if (!leaf_) put_le32(en + 8, uint32_t(ents_[i].child));
    }
    open_ = false;
    nodes_++;
    page_++;
    // the last node's next field is known only at the end: keep one page
    // back until then
    if (!last && out_.size() >= size_t(P_) * 65) return flush(false);
    return true;
  }
  bool flush(bool all) {
    int32_t n = int32_t(out_.size() / size_t(P_));
    int32_t k = all ? n : n - 1;
    if (k <= 0) return true;
    const auto cut = out_.begin() + ptrdiff_t(k) * P_;
    std::vector<uint8_t> run(out_.begin(), cut);
    out_.erase(out_.begin(), cut);
    return w_->put(page_ - n, k, std::move(run));
  }

  BtHandle* h_;
  Writer* w_;
  IndexFile* f_;
  const int P_;
  const bool leaf_;
  const int es_;
  const int cap_;
  const int limit_;
  int32_t page_;
  int32_t nodes_  = 0;
  bool open_      = false;
  int32_t child0_ = 0;
  std::vector<Ent> ents_;
  std::vector<uint8_t> kb_;
  int used_ = 0;
  std::vector<uint8_t> out_;
};

// Adds every entry the tree holds now, walking the leaf chain.
bool take_existing(BtBulk* b) {
  IndexFile* f = b->h->file;
  int32_t page = f->firstleaf;
  for (int32_t steps = 0; page != 0; steps++) {
    if (steps > page_bound(f)) {
      bterrno = BT_EDAMAGED;
      return false;
    }
    uint8_t* p = get_node(f, page, LEAF_NODE);
    if (!p) return false;
    for (int i = 0; i < count(p); i++) {
      if (btbulkadd(b, kptr(p, i), uint16_t(klen(p, i)), raddr(p, i)) != BT_DONE) {
        int16_t keep = bterrno;
        pgrelease(f->cf, p);
        bterrno = keep;
        return false;
      }
    }
    page = next_of(p);
    pgrelease(f->cf, p);
  }
  return true;
}

int16_t build(BtBulk* b) {
  BtHandle* h  = b->h;
  IndexFile* f = h->file;
  if (!take_existing(b)) return BT_FAIL;
  if (b->runs.empty())
    b->sort_items();
  else if (!b->items.empty() && !b->spill()) {
    bterrno = BT_ENOMEM;
    return BT_FAIL;
  }
  // Nothing is pinned between operations; the old tree's cached pages are
  // about to be overwritten.
  if (pgdiscard(f->cf) != PG_DONE) {
    bterrno = BT_EREAD;
    return BT_FAIL;
  }
  Stream st(b);
  LevelList lv;
  Writer writer(f->cf->file, uint16_t(f->pagesize));
  Packer leaves(h, &writer, true, 1);
  Cur c, prev{};
  std::vector<uint8_t> prevkey;
  bool any = false;
  while (st.next(&c)) {
    // Equal prefixes first: most neighbours differ there.
    bool same =
        any && prev.prefix.cmp(c.prefix) == 0 && cmp_keys(h, prev.key, prev.len, c.key, c.len) == 0;
    if (same && prev.addr == c.addr) {
      bterrno = BT_EDUPENTRY;
      return BT_FAIL;
    }
    if (!leaves.add(c.key, c.len, c.addr, 0, &lv, same)) return BT_FAIL;
    prevkey.assign(c.key, c.key + c.len);
    prev = Cur{prevkey.data(), c.len, c.addr, c.prefix};
    any  = true;
  }
  for (const Run& r : b->runs)
    if (std::ferror(r.f)) {
      bterrno = BT_EREAD;
      return BT_FAIL;
    }
  if (!leaves.finish()) return BT_FAIL;
  int32_t next           = leaves.next_page();
  uint16_t height        = any ? 1 : 0;
  int32_t root           = any ? next - 1 : 0;
  const int32_t lastleaf = any ? next - 1 : 0;
  while (lv.size() > 1) {
    if (height >= MAX_HEIGHT) {
      bterrno = BT_EDAMAGED;
      return BT_FAIL;
    }
    LevelList up;
    Packer inner(h, &writer, false, next);
    for (size_t i = 0; i < lv.size(); i++)
      if (!inner.add(lv.keys.data() + lv.off[i], lv.len[i], lv.addr[i], lv.page[i], &up))
        return BT_FAIL;
    if (!inner.finish()) return BT_FAIL;
    next = inner.next_page();
    root = next - 1;
    height++;
    lv = std::move(up);
  }
  // Pages the old tree used beyond the new one go on the free list.
  const int32_t used    = next - 1;
  const int32_t oldhigh = f->highest;
  int32_t freehead      = 0;
  if (oldhigh > used) {
    const int P = f->pagesize;
    for (int32_t pg = used + 1; pg <= oldhigh;) {
      int32_t k = std::min<int32_t>(oldhigh - pg + 1, 64);
      std::vector<uint8_t> run(size_t(k) * size_t(P), 0);
      for (int32_t j = 0; j < k; j++)
        put_le32(run.data() + size_t(j) * P + 4, uint32_t(pg + j < oldhigh ? pg + j + 1 : 0));
      if (!writer.put(pg, k, std::move(run))) return BT_FAIL;
      pg += k;
    }
    freehead = used + 1;
  }
  if (!writer.wait()) return BT_FAIL;
  f->root      = root;
  f->height    = height;
  f->firstleaf = any ? 1 : 0;
  f->lastleaf  = lastleaf;
  f->freehead  = freehead;
  f->highest   = std::max(oldhigh, used);
  if (f->filepages < f->highest + 1) f->filepages = f->highest + 1;
  f->changes++;
  for (BtHandle* x = live_handles; x; x = x->link) {
    if (x->file != f) continue;
    x->cur  = BtPos{BT_BOF, -1, -1};
    x->mark = BtPos{BT_NOMARK, -1, -1};
  }
  return btflush(h) == BT_DONE ? BT_DONE : BT_FAIL;
}

}  // namespace

BtBulk* btbulkstart(BtHandle* h, size_t membudget) {
  if (!check_handle(h)) return nullptr;
  if (changes_refused(h->file)) return nullptr;
  if (h->file->readonly) {
    bterrno = BT_EWRITE;
    return nullptr;
  }
  BtBulk* b = new (std::nothrow) BtBulk{};
  if (!b) {
    bterrno = BT_ENOMEM;
    return nullptr;
  }
  b->h         = h;
  b->budget    = membudget ? membudget : kDefaultBudget;
  b->useprefix = h->cmp == btkeycmp;
  return b;
}

int16_t btbulkadd(BtBulk* b, const void* key, uint16_t len, RecAddr addr) {
  if (!b || b->failed) {
    bterrno = BT_EBADHANDLE;
    return BT_FAIL;
  }
  if (!check_handle(b->h)) return BT_FAIL;
  IndexFile* f = b->h->file;
  if (key_too_long(f, len)) return BT_FAIL;
  try {
    const uint8_t* k = static_cast<const uint8_t*>(key);
    if (b->arena.size() + len > UINT32_MAX) throw std::bad_alloc();
    Item it{b->useprefix ? make_prefix(k, len) : Prefix{}, uint32_t(b->arena.size()), len, addr};
    b->arena.append(k, len);
    b->items.push_back(it);
    return b->keep_within_budget();
  } catch (const std::bad_alloc&) {
    return b->out_of_memory();
  }
}

BtBulkKeys* btbulkkeys(size_t entries, size_t keybytes) {
  BtBulkKeys* k = new (std::nothrow) BtBulkKeys;
  if (!k) {
    bterrno = BT_ENOMEM;
    return nullptr;
  }
  if (entries > 0) k->per = std::clamp<size_t>(keybytes / entries, 8, 1024);
  k->expect = entries;
  return k;
}

int16_t btbulkkeysadd(BtBulkKeys* k, const void* key, uint16_t len, RecAddr addr) {
  if (!k) {
    bterrno = BT_EBADHANDLE;
    return BT_FAIL;
  }
  try {
    if (k->blocks.empty() || k->blocks.back()->items.size() >= kBlock) k->next_block();
    BtBulkKeys::Block& bl = *k->blocks.back();
    const uint8_t* p      = static_cast<const uint8_t*>(key);
    if (bl.arena.size() + len > UINT32_MAX) throw std::bad_alloc();
    bl.items.push_back({Prefix{}, uint32_t(bl.arena.size()), len, addr});
    bl.arena.append(p, len);
    bl.lens.push_back(len);
  } catch (const std::bad_alloc&) {
    bterrno = BT_ENOMEM;
    return BT_FAIL;
  }
  return BT_DONE;
}

size_t btbulkkeysbytes(const BtBulkKeys* k) {
  if (!k || k->blocks.empty()) return 0;
  return k->before + k->blocks.back()->items.size() * sizeof(Item) + k->blocks.back()->arena.size();
}

void btbulkkeysfree(BtBulkKeys* k) { delete k; }

int16_t btbulkadopt(BtBulk* b, BtBulkKeys* k, uint8_t first) {
  std::unique_ptr<BtBulkKeys> own(k);
  if (!b || b->failed || !k) {
    bterrno = BT_EBADHANDLE;
    return BT_FAIL;
  }
  k->join();  // everything of k is this thread's now
  if (!check_handle(b->h)) return BT_FAIL;
  IndexFile* f = b->h->file;
  try {
    // The blocks the sorter did not take (the last one, or all without
    // it) are sorted here, and every run merged into one.
    for (size_t i = k->taken; i < k->blocks.size(); i++) {
      k->bases.push_back(k->blocks[i]->arena.data());
      k->sort_in(i);
    }
    Grown<Item> all = k->sorted.all(Arenas{k->bases.data()});
    for (const Item& it : all)
      if (key_too_long(f, it.len)) return BT_FAIL;
    // Each key's first byte is set (the keys walked in the order they lie)
    // and its prefix made in the tree's order: where the new byte compares
    // as the stand-in did, only the prefix's first byte changes and so does
    // the order of no two entries (sort_items finds whether it does).
    bool same = true;
    for (const auto& bl : k->blocks) {
      uint8_t* p = bl->arena.data();
      for (uint16_t len : bl->lens) {
        if (len == 0) continue;
        same = same && (p[0] >= 0xFE) == (first >= 0xFE);
        p[0] = first;
        p += len;
      }
    }
    const uint64_t top = uint64_t(first >= 0xFE ? first : fold_byte(first)) << 56;
    for (Item& it : all) {
      if (!b->useprefix)
        it.prefix = Prefix{};
      else if (same)
        it.prefix.w[0] = (it.prefix.w[0] & ~(uint64_t(0xFF) << 56)) | (it.len ? top : 0);
      else
        it.prefix = make_prefix(k->blocks[it.arena - 1]->arena.data() + it.off, it.len);
    }
    if (b->items.empty() && b->arena.empty() && b->adopted.empty()) {
      b->items.swap(all);
      b->adopted.reserve(k->blocks.size());
      for (auto& bl : k->blocks) b->adopted.push_back(std::move(bl->arena));
      for (const auto& a : b->adopted) b->bases.push_back(a.data());
    } else {  // the key bytes join the build's own
      b->items.reserve(b->items.size() + all.size());
      for (Item it : all) {
        const uint8_t* p = k->blocks[it.arena - 1]->arena.data() + it.off;
        if (b->arena.size() + it.len > UINT32_MAX) throw std::bad_alloc();
        it.off   = uint32_t(b->arena.size());
        it.arena = 0;
        b->arena.append(p, it.len);
        b->items.push_back(it);
      }
    }
    return b->keep_within_budget();
  } catch (const std::bad_alloc&) {
    return b->out_of_memory();
  }
}

void btbulkreserve(BtBulk* b, size_t entries, size_t keybytes) {
  if (!b || b->failed) return;
  size_t items = b->items.size() + entries, bytes = b->arena.size() + keybytes;
  if (entries > b->budget / sizeof(Item) || bytes + items * sizeof(Item) > b->budget) return;
  try {
    b->items.reserve(items);
    b->arena.reserve(bytes);
  } catch (const std::bad_alloc&) {  // then they grow as they come
  }
}

int16_t btbulkend(BtBulk* b) {
  if (!b) {
    bterrno = BT_EBADHANDLE;
    return BT_FAIL;
  }
  int16_t r;
  if (b->failed) {
    bterrno = BT_ENOMEM;
    r       = BT_FAIL;
  } else if (!check_handle(b->h)) {
    r = BT_FAIL;
  } else {
    IndexFile* f = b->h->file;
    try {
      r = change_result(f, build(b));
    } catch (const std::bad_alloc&) {
      bterrno = BT_ENOMEM;
      r       = BT_FAIL;
    }
  }
  delete b;
  return r;
}

void btbulkcancel(BtBulk* b) { delete b; }
