// btsearch.cpp - entry order, node search, descent, the cursor and its moves,
// and cursor following for the changes insertion and deletion make.
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <new>

#include "index/btint.h"

namespace {
// Eight bytes of a key as one word whose unsigned order is the bytes' order
// (the first byte most significant).
inline uint64_t load_be(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}
// The first n (< 8) bytes of a key the same way, the rest zero.
inline uint64_t load_be_part(const uint8_t* p, unsigned n) {
  uint8_t t[8] = {};
  std::memcpy(t, p, n);
  return load_be(t);
}
// ASCII a-z folded onto A-Z in all eight bytes of a word at once; every
// other byte (bytes 0x80 and above included) is left as it is.
inline uint64_t fold8(uint64_t x) {
  constexpr uint64_t ones = 0x0101010101010101u, high = 0x8080808080808080u;
  uint64_t low7  = x & ~high;
  uint64_t ge_a  = low7 + (0x80 - 'a') * ones;      // high bit: byte >= 'a'
  uint64_t gt_z  = low7 + (0x80 - 'z' - 1) * ones;  // high bit: byte > 'z'
  uint64_t lower = ge_a & ~gt_z & ~x & high;        // 'a'..'z', not above 0x7F
  return x ^ (lower >> 2);                          // clears 0x20 in those bytes
}
}  // namespace

int btkeycmp(const uint8_t* a, uint16_t alen, const uint8_t* b, uint16_t blen) {
  if (alen == 0) return blen == 0 ? 0 : -1;
  if (blen == 0) return 1;
  const unsigned n = std::min(alen, blen);
  // Keys beginning with 0xFE or 0xFF (binary free-space numbers) compare as
  // plain bytes, so that two different numbers never compare equal; others
  // with a-z folded onto A-Z. Both are compared eight bytes at a time: equal
  // words are equal under either order, and a word that differs is folded
  // and compared as a number, its first byte most significant.
  const bool plain = a[0] >= 0xFE || b[0] >= 0xFE;
  unsigned i       = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x = load_be(a + i), y = load_be(b + i);
    if (x == y) continue;
    if (!plain) {
      x = fold8(x);
      y = fold8(y);
      if (x == y) continue;
    }
    return x < y ? -1 : 1;
  }
  if (i < n) {
    uint64_t x = load_be_part(a + i, n - i), y = load_be_part(b + i, n - i);
    if (!plain) {
      x = fold8(x);
      y = fold8(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return alen == blen ? 0 : alen < blen ? -1 : 1;
}

namespace bt {

int cmp_entry(BtHandle* h, const uint8_t* p, int i, const uint8_t* key, uint16_t len,
              int32_t addr) {
  int c = cmp_keys(h, key, len, kptr(p, i), uint16_t(klen(p, i)));
  if (c) return c;
  int32_t ea = raddr(p, i);
  return addr < ea ? -1 : addr > ea ? 1 : 0;
}

bool key_eq(BtHandle* h, const uint8_t* p, int i, const uint8_t* key, uint16_t len) {
  return cmp_keys(h, key, len, kptr(p, i), uint16_t(klen(p, i))) == 0;
}

void btsearchnode(BtHandle* h, const uint8_t* p, const uint8_t* key, uint16_t len, int32_t addr,
                  int* r, int* i) {
  int n = count(p);
  if (n < 1) {
    *r = 1;
    *i = 0;
    return;
  }
  int lo = 0, hi = n - 1, mid = 0, c = 0;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    c   = cmp_entry(h, p, mid, key, len, addr);
    if (c == 0) {
      *r = 0;
      *i = mid;
      return;
    }
    if (c > 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  if (c > 0) mid++;
  if (mid < n) c = cmp_entry(h, p, mid, key, len, addr);
  *r = c;
  *i = mid;
}

void route(BtHandle* h, const uint8_t* p, const uint8_t* key, uint16_t len, int32_t addr,
           int32_t* childpage, int* slot) {
  int r, i;
  btsearchnode(h, p, key, len, addr, &r, &i);
  int k      = r == 0 ? i : i - 1;
  *slot      = k;
  *childpage = child(p, k);
}

namespace {

// Descends to the leaf the pair belongs in. Gives the leaf pinned, the
// search result and slot in it. Every level is checked against the height.
uint8_t* descend(BtHandle* h, const uint8_t* key, uint16_t len, int32_t addr, int32_t* leafpage,
                 int* r, int* i) {
  IndexFile* f = h->file;
  int32_t page = f->root;
  for (int depth = 1;; depth++) {
    if (depth > f->height) {
      bterrno = BT_EDAMAGED;
      return nullptr;
    }
    uint8_t* p = get_node(f, page, depth == f->height ? LEAF_NODE : INNER_NODE);
    if (!p) return nullptr;
    if (is_leaf(p)) {
      btsearchnode(h, p, key, len, addr, r, i);
      *leafpage = page;
      return p;
    }
    int slot;
    int32_t next;
    route(h, p, key, len, addr, &next, &slot);
    release_seen(f, page, p, depth);
    page = next;
  }
}

void set_cursor(BtHandle* h, int16_t state, int32_t page, int16_t slot) {
  h->cur       = {state, page, slot};
  h->walksteps = 0;
}

// Reads what is under the cursor: its RecAddr and, when wanted, the key.
// BT_DONE, the cursor state (BT_BOF, BT_EOF), or BT_FAIL (BT_EREAD,
// BT_EDAMAGED, BT_ESLOT, BT_ERELEASE).
int16_t read_cursor(BtHandle* h, RecAddr* addr, void* buf, uint16_t size, uint16_t* klenout) {
  if (h->cur.state != BT_DONE) return h->cur.state;
  IndexFile* f = h->file;
  uint8_t* p   = get_node(f, h->cur.page, LEAF_NODE);
  if (!p) return BT_FAIL;
  if (h->cur.slot < 0 || h->cur.slot >= count(p)) {
    pgrelease(f->cf, p);
    bterrno = BT_ESLOT;
    return BT_FAIL;
  }
  int s = h->cur.slot;
  if (addr) *addr = raddr(p, s);
  if (klenout) *klenout = uint16_t(klen(p, s));
  if (buf) {
    uint16_t kl = uint16_t(klen(p, s));
    uint16_t n  = std::min(kl, size);
    std::memcpy(buf, kptr(p, s), n);
    if (kl < size) static_cast<uint8_t*>(buf)[kl] = 0;
  }
  return release(f, p) == BT_DONE ? BT_DONE : BT_FAIL;
}

// A step to slot s of the leaf p the cursor is on, which holds it: the
// entry is read from the page already pinned (a walk's usual step, so it
// costs one pin, not two), which is then given back.
int16_t step_within(BtHandle* h, uint8_t* p, int s, RecAddr* addr) {
  h->cur.slot = int16_t(s);
  if (addr) *addr = raddr(p, s);
  return release(h->file, p) == BT_DONE ? BT_DONE : BT_FAIL;
}

// Counts a step across a leaf boundary: a walk in one direction over more
// leaves than the file has pages, with no change to the tree meanwhile, is
// going round a cycle.
bool walk_step(BtHandle* h, int dir) {
  IndexFile* f = h->file;
  if (h->walkchanges != f->changes || (dir > 0) != (h->walksteps > 0) || h->walksteps == 0) {
    h->walkchanges = f->changes;
    h->walksteps   = 0;
  }
  h->walksteps += dir;
  if (std::abs(h->walksteps) > page_bound(f)) {
    bterrno = BT_EDAMAGED;
    return false;
  }
  return true;
}

// The key under the cursor compared with key (below, at or above 0), or
// kUnreadable.
constexpr int kUnreadable = -2;
int cursor_key_cmp(BtHandle* h, const uint8_t* key, uint16_t len) {
  IndexFile* f = h->file;
  uint8_t* p   = get_node(f, h->cur.page, LEAF_NODE);
  if (!p) return kUnreadable;
  if (h->cur.slot < 0 || h->cur.slot >= count(p)) {
    pgrelease(f->cf, p);
    bterrno = BT_ESLOT;
    return kUnreadable;
  }
  int c = cmp_keys(h, key, len, kptr(p, h->cur.slot), uint16_t(klen(p, h->cur.slot)));
  pgrelease(f->cf, p);
  return c;
}

}  // namespace

int16_t btseek(BtHandle* h, const uint8_t* key, uint16_t len, int32_t addr) {
  IndexFile* f = h->file;
  if (f->root == 0) {
    set_cursor(h, BT_EOF, -1, -1);
    return BT_EOF;
  }
  int32_t page;
  int r, i;
  uint8_t* p = descend(h, key, len, addr, &page, &r, &i);
  if (!p) return BT_FAIL;
  if (r > 0) {
    int32_t nx = next_of(p);
    pgrelease(f->cf, p);
    if (nx == 0) {
      set_cursor(h, BT_EOF, -1, -1);
      return BT_EOF;
    }
    set_cursor(h, BT_DONE, nx, 0);
    return BT_DONE;
  }
  pgrelease(f->cf, p);
  set_cursor(h, BT_DONE, page, int16_t(i));
  return BT_DONE;
}

int16_t btlocate(BtHandle* h, const uint8_t* key, uint16_t len, int32_t addr, int32_t* page,
                 int* slot) {
  IndexFile* f = h->file;
  if (f->root == 0) {
    bterrno = BT_EEMPTY;
    return BT_FAIL;
  }
  int r, i;
  uint8_t* p = descend(h, key, len, addr, page, &r, &i);
  if (!p) return BT_FAIL;
  pgrelease(f->cf, p);
  *slot = i;
  if (r == 0) return BT_EXACT;
  bterrno = BT_ENOTFOUND;
  return BT_GREATER;
}

bool first_under(BtHandle* h, int32_t c, KeyCopy* out) {
  IndexFile* f = h->file;
  int32_t page = c;
  for (int steps = 0;; steps++) {
    if (steps > f->height) {
      bterrno = BT_EDAMAGED;
      return false;
    }
    uint8_t* p = get_node(f, page, ANY_NODE);
    if (!p) return false;
    if (!is_leaf(p)) {
      page = child0(p);
      pgrelease(f->cf, p);
      continue;
    }
    if (count(p) < 1) {
      pgrelease(f->cf, p);
      bterrno = BT_EDAMAGED;
      return false;
    }
    uint16_t len = uint16_t(klen(p, 0));
    out->buf.reset(new (std::nothrow) uint8_t[len ? len : 1]);
    if (!out->buf) {
      pgrelease(f->cf, p);
      bterrno = BT_ENOMEM;
      return false;
    }
    std::memcpy(out->buf.get(), kptr(p, 0), len);
    out->e = EntryDesc{out->buf.get(), len, raddr(p, 0), 1, c};
    pgrelease(f->cf, p);
    return true;
  }
}

// ---- cursor following ----
namespace {
template <typename Fn>
void each_pos(IndexFile* f, Fn fn) {
  for (BtHandle* h = live_handles; h; h = h->link) {
    if (h->file != f) continue;
    fn(h->cur);
    if (h->mark.state != BT_NOMARK) fn(h->mark);
  }
}
}  // namespace

void btfixins(IndexFile* f, int32_t leaf, int b) {
  each_pos(f, [&](BtPos& c) {
    if (c.state == BT_DONE && c.page == leaf && c.slot >= b) c.slot++;
  });
}

void btfixdel(IndexFile* f, int32_t leaf, int b, int n, int32_t nextleaf) {
  each_pos(f, [&](BtPos& c) {
    if (c.state != BT_DONE || c.page != leaf) return;
    if (c.slot > b) {
      c.slot--;
    } else if (c.slot == b && b >= n) {
      if (nextleaf)
        c = {BT_DONE, nextleaf, 0};
      else
        c = {BT_EOF, -1, -1};
    }
  });
}

void btfixshiftright(IndexFile* f, int32_t leaf, int m, int32_t right) {
  each_pos(f, [&](BtPos& c) {
    if (c.state == BT_DONE && c.page == leaf && c.slot >= m)
      c = {BT_DONE, right, int16_t(c.slot - m)};
  });
}

void btfixshiftleft(IndexFile* f, int32_t leaf, int k, int32_t left, int p) {
  each_pos(f, [&](BtPos& c) {
    if (c.state != BT_DONE || c.page != leaf) return;
    if (c.slot < k)
      c = {BT_DONE, left, int16_t(c.slot + p)};
    else
      c.slot = int16_t(c.slot - k);
  });
}

void btfixmove(IndexFile* f, int32_t from, int i, int32_t to, int j) {
  each_pos(f, [&](BtPos& c) {
    if (c.state != BT_DONE) return;
    if (c.page == to && c.slot >= j)
      c.slot++;
    else if (c.page == from && c.slot == i)
      c = {BT_DONE, to, int16_t(j)};
    else if (c.page == from && c.slot > i)
      c.slot--;
  });
}

int equal_key_across(BtHandle* h, const uint8_t* p, int i, const uint8_t* key, uint16_t len) {
  IndexFile* f    = h->file;
  int n           = count(p);
  int32_t side[2] = {i == 0 ? prev_of(p) : 0, i >= n ? next_of(p) : 0};
  for (int s = 0; s < 2; s++) {
    if (!side[s]) continue;
    uint8_t* q = get_node(f, side[s], LEAF_NODE);
    if (!q) return BT_FAIL;
    int nq  = count(q);
    bool eq = nq > 0 && key_eq(h, q, s == 0 ? nq - 1 : 0, key, len);
    pgrelease(f->cf, q);
    if (eq) return BT_DONE;
  }
  return 0;
}

}  // namespace bt

using namespace bt;

int16_t btfind(BtHandle* h, const void* key, uint16_t len, RecAddr* addr) {
  if (!check_handle(h)) return BT_FAIL;
  const uint8_t* k = static_cast<const uint8_t*>(key);
  int16_t r        = btseek(h, k, len, 0);
  if (r != BT_DONE) return r;
  int c = cursor_key_cmp(h, k, len);
  if (c == kUnreadable) return BT_FAIL;
  if (addr) read_cursor(h, addr, nullptr, 0, nullptr);
  settle_cache(h->file);
  return c == 0 ? BT_EXACT : BT_GREATER;
}

int16_t btfindrec(BtHandle* h, const void* key, uint16_t len, RecAddr* addr) {
  if (!check_handle(h)) return BT_FAIL;
  const uint8_t* k = static_cast<const uint8_t*>(key);
  RecAddr want     = addr ? *addr : 0;
  int16_t r        = btseek(h, k, len, want);
  if (r != BT_DONE) return r;
  int c = cursor_key_cmp(h, k, len);
  if (c == kUnreadable) return BT_FAIL;
  RecAddr got = 0;
  if (read_cursor(h, &got, nullptr, 0, nullptr) == BT_DONE && addr) *addr = got;
  settle_cache(h->file);
  return c == 0 && got == want ? BT_EXACT : BT_GREATER;
}

int16_t btnext(BtHandle* h, RecAddr* addr) {
  if (!check_handle(h)) return BT_FAIL;
  IndexFile* f = h->file;
  if (h->cur.state == BT_EOF) return BT_EOF;
  if (h->cur.state == BT_BOF) {
    if (f->root == 0) {
      set_cursor(h, BT_EOF, -1, -1);
      return BT_EOF;
    }
    set_cursor(h, BT_DONE, f->firstleaf, 0);
    return read_cursor(h, addr, nullptr, 0, nullptr);
  }
  uint8_t* p = get_node(f, h->cur.page, LEAF_NODE);
  if (!p) return BT_FAIL;
  BtPos c    = h->cur;
  bool cross = c.slot >= count(p) - 1;
  if (!cross && c.slot >= 0 && c.state == BT_DONE) return step_within(h, p, c.slot + 1, addr);
  if (cross)
    c = {BT_DONE, next_of(p), 0};
  else
    c.slot++;
  pgrelease(f->cf, p);
  if (c.page == 0) {
    set_cursor(h, BT_EOF, -1, -1);
    return BT_EOF;
  }
  if (cross && !walk_step(h, 1)) return BT_FAIL;
  h->cur = c;
  return read_cursor(h, addr, nullptr, 0, nullptr);
}

int16_t btlast(BtHandle* h, RecAddr* addr) {
  if (!check_handle(h)) return BT_FAIL;
  IndexFile* f = h->file;
  if (f->root == 0) {
    set_cursor(h, BT_BOF, -1, -1);
    return BT_BOF;
  }
  uint8_t* p = get_node(f, f->lastleaf, LEAF_NODE);
  if (!p) return BT_FAIL;
  int n = count(p);
  pgrelease(f->cf, p);
  set_cursor(h, BT_DONE, f->lastleaf, int16_t(n - 1));
  return read_cursor(h, addr, nullptr, 0, nullptr);
}

int16_t btprev(BtHandle* h, RecAddr* addr) {
  if (!check_handle(h)) return BT_FAIL;
  IndexFile* f = h->file;
  if (h->cur.state == BT_BOF) return BT_BOF;
  if (h->cur.state == BT_EOF) return btlast(h, addr);
  uint8_t* p = get_node(f, h->cur.page, LEAF_NODE);
  if (!p) return BT_FAIL;
  int32_t old = h->cur.page;
  if (h->cur.state == BT_DONE && h->cur.slot > 0 && h->cur.slot <= count(p))
    return step_within(h, p, h->cur.slot - 1, addr);
  if (h->cur.slot > 0) {
    h->cur.slot--;
    pgrelease(f->cf, p);
    return read_cursor(h, addr, nullptr, 0, nullptr);
  }
  int32_t pv = prev_of(p);
  pgrelease(f->cf, p);
  if (pv == 0) {
    set_cursor(h, BT_BOF, -1, -1);
    return BT_BOF;
  }
  if (!walk_step(h, -1)) return BT_FAIL;
  uint8_t* q = get_node(f, pv, LEAF_NODE);
  if (!q) {
    h->cur = {BT_DONE, old, 0};
    return BT_FAIL;
  }
  h->cur = {BT_DONE, pv, int16_t(count(q) - 1)};
  pgrelease(f->cf, q);
  return read_cursor(h, addr, nullptr, 0, nullptr);
}

int16_t btrecaddr(BtHandle* h, RecAddr* addr) {
  if (!check_handle(h)) return BT_FAIL;
  return read_cursor(h, addr, nullptr, 0, nullptr);
}

int16_t btkey(BtHandle* h, void* buf, uint16_t size) {
  if (!check_handle(h)) return BT_FAIL;
  return read_cursor(h, nullptr, buf, size, nullptr);
}

int16_t btkeylen(BtHandle* h, uint16_t* len) {
  if (!check_handle(h)) return BT_FAIL;
  uint16_t l = 0;
  int16_t r  = read_cursor(h, nullptr, nullptr, 0, &l);
  if (r == BT_DONE && len) *len = l;
  return r;
}

int16_t btmark(BtHandle* h) {
  if (!check_handle(h)) return BT_FAIL;
  h->mark = h->cur;
  return BT_DONE;
}

int16_t btgomark(BtHandle* h, RecAddr* addr) {
  if (!check_handle(h)) return BT_FAIL;
  if (h->mark.state == BT_NOMARK) {
    bterrno = BT_ENOMARK;
    return BT_FAIL;
  }
  BtPos saved = h->cur;
  set_cursor(h, h->mark.state, h->mark.page, h->mark.slot);
  if (h->cur.state != BT_DONE) return h->cur.state;
  int16_t r = read_cursor(h, addr, nullptr, 0, nullptr);
  if (r != BT_DONE) h->cur = saved;
  return r;
}
