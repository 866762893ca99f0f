// btinsert.cpp - key insertion: placing an entry in a node, lending entries
// to a neighbour under the same parent, byte-balanced splits, and parents
// re-synchronising with the child level (separators are rebuilt from the
// leaves, never handed up by the child that split).
#include <cstdlib>

#include "index/btint.h"

namespace bt {

BtHandle* place_cursor = nullptr;

namespace {

// Guards against a split that would not make room, which would otherwise
// recurse without end. A split leaves the new entry a half that holds at
// most half the node's bytes, and an entry of the longest key fits an empty
// node: a sound node places the entry after one split, or after a second
// when the halves come out uneven around a long key; eight nested splits
// can only mean a page whose byte counts lie.
int split_depth               = 0;
constexpr int MAX_SPLIT_DEPTH = 8;

// The slot an entry goes to in a node: as the node search gives it, except
// that in an internal node an entry below the first entry of the leftmost
// leaf becomes the leftmost child (slot -1). BT_FAIL with BT_EDUPENTRY when the pair is present.
int16_t entry_slot(BtHandle* h, const uint8_t* p, const EntryDesc& e, int* slot) {
  int r, i;
  btsearchnode(h, p, e.key, e.len, e.addr, &r, &i);
  if (r == 0) {
    bterrno = BT_EDUPENTRY;
    return BT_FAIL;
  }
  if (!is_leaf(p) && i == 0) {
    if (count(p) == -1) {
      i = -1;
    } else {
      KeyCopy first;
      if (!first_under(h, child0(p), &first)) return BT_FAIL;
      int c = cmp_keys(h, e.key, e.len, first.e.key, first.e.len);
      if (c == 0) c = e.addr < first.e.addr ? -1 : e.addr > first.e.addr ? 1 : 0;
      if (c == 0) {
        bterrno = BT_EDUPENTRY;
        return BT_FAIL;
      }
      if (c < 0) i = -1;
    }
  }
  *slot = i;
  return BT_DONE;
}

inline int iabs(int v) { return v < 0 ? -v : v; }

}  // namespace

// Whether an entry fits a node at slot a: FITS, NO_ROOM, or BT_FAIL when
// the separator of a new leftmost child cannot be read.
constexpr int FITS    = 1;
constexpr int NO_ROOM = 0;
static int fits(BtHandle* h, uint8_t* p, const EntryDesc& e, int a) {
  IndexFile* f = h->file;
  int n        = count(p);
  bool leaf    = is_leaf(p);
  if (leaf ? n == 0 : n == -1) return FITS;
  EntryDesc t = e;
  KeyCopy sep;
  if (!leaf && a == -1) {
    if (!first_under(h, child0(p), &sep)) return BT_FAIL;
    t = sep.e;
    a = 0;
  }
  int freeb = f->pagesize - NODE_HDR - bytes(p, 0, n - 1);
  bool share =
      (a > 0 && key_eq(h, p, a - 1, t.key, t.len)) || (a < n && key_eq(h, p, a, t.key, t.len));
  int need = es(p) + (share ? 0 : t.len);
  return freeb >= need ? FITS : NO_ROOM;
}

bool btfits(BtHandle* h, uint8_t* p, const EntryDesc& e, int a) { return fits(h, p, e, a) == FITS; }

int16_t btputentry(BtHandle* h, uint8_t* p, const EntryDesc& e, int a) {
  IndexFile* f    = h->file;
  const int P     = f->pagesize;
  const bool leaf = is_leaf(p);
  const int E     = es(p);
  EntryDesc t     = e;
  KeyCopy sep;
  if (!leaf && a == -1) {
    if (count(p) == -1) {
      set_child0(p, e.child);
      set_count(p, 0);
      return BT_DONE;
    }
    if (!first_under(h, child0(p), &sep)) return BT_FAIL;
    set_child0(p, e.child);
    t = sep.e;
    a = 0;
  }
  int n      = count(p);
  int shared = -1;
  if (a < n && key_eq(h, p, a, t.key, t.len))
    shared = a;
  else if (a > 0 && key_eq(h, p, a - 1, t.key, t.len))
    shared = a - 1;
  int ks = kstart(p);
  int off, len, base = 0;
  if (shared >= 0) {
    off = koff(p, shared);
    len = klen(p, shared);
  } else {
    len  = t.len;
    base = a < n ? koff(p, a) : P;
    off  = base - len;
  }
  // a wrong fit decision must never write past the page
  if (NODE_HDR + (n + 1) * E > ks - (shared >= 0 ? 0 : len)) {
    bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  std::memmove(ent(p, a + 1), ent(p, a), size_t(n - a) * E);
  if (shared < 0 && len > 0) {
    std::memmove(p + ks - len, p + ks, size_t(base - ks));
    std::memcpy(p + off, t.key, len);
    set_kstart(p, ks - len);
    for (int i = 0; i < a; i++) set_koff(p, i, koff(p, i) - len);
  }
  uint8_t* en = ent(p, a);
  put_le16(en, uint16_t(off));
  put_le16(en + 2, uint16_t(len));
  put_le32(en + 4, uint32_t(t.addr));
  if (!leaf) put_le32(en + 8, uint32_t(t.child));
  set_count(p, n + 1);
  return BT_DONE;
}

int16_t btinsertnode(BtHandle* h, int32_t page, const EntryDesc& e, int32_t parent, int pslot) {
  IndexFile* f = h->file;
  PinnedPage p(f, get_node(f, page, ANY_NODE));
  if (!p) return BT_FAIL;
  const bool leaf = is_leaf(p);
  int i;
  if (entry_slot(h, p, e, &i) != BT_DONE) return BT_FAIL;
  if (leaf && !e.dupok) {
    int n = count(p);
    if ((i < n && key_eq(h, p, i, e.key, e.len)) || (i > 0 && key_eq(h, p, i - 1, e.key, e.len))) {
      bterrno = BT_EDUPKEY;
      return BT_FAIL;
    }
    // at either end of the leaf the equal key may be the neighbour leaf's
    int x = equal_key_across(h, p, i, e.key, e.len);
    if (x < 0) return BT_FAIL;
    if (x) {
      bterrno = BT_EDUPKEY;
      return BT_FAIL;
    }
  }
  int16_t res;
  int fit = fits(h, p, e, i);
  if (fit < 0) return BT_FAIL;
  if (fit) {
    if (btputentry(h, p, e, i) != BT_DONE) return BT_FAIL;
    if (leaf) {
      btfixins(f, page, i);
      btplaced(f, page, i);
    }
    res = LV_PLACED;
  } else {
    int16_t rr = btshiftright(h, p, page, e, i, parent, pslot);
    if (rr < 0) return BT_FAIL;
    int16_t rl = LV_PLACED;
    if (rr != LV_SHIFTPLACED) {
      rl = btshiftleft(h, p, page, e, i, parent, pslot);
      if (rl < 0) return BT_FAIL;
    }
    if (rr == LV_SHIFTPLACED || rl == LV_SHIFTPLACED) {
      res = LV_SHIFTPLACED;
    } else {
      if (entry_slot(h, p, e, &i) != BT_DONE) return BT_FAIL;
      fit = fits(h, p, e, i);
      if (fit < 0) return BT_FAIL;
      if (fit) {
        if (btputentry(h, p, e, i) != BT_DONE) return BT_FAIL;
        if (leaf) {
          btfixins(f, page, i);
          btplaced(f, page, i);
        }
        res = (rr == LV_SHIFTED || rl == LV_SHIFTED) ? LV_SHIFTED : LV_PLACED;
      } else {
        res = btsplit(h, p, page, e, i, parent, pslot);
        if (res < 0) return BT_FAIL;
      }
    }
  }
  if (put_node(f, p.take()) != BT_DONE) return BT_FAIL;
  return res;
}

int16_t btshiftright(BtHandle* h, uint8_t* p, int32_t page, const EntryDesc& e, int a,
                     int32_t parent, int pslot) {
  if (parent == 0) return LV_PLACED;
  IndexFile* f    = h->file;
  const int P     = f->pagesize;
  const bool leaf = is_leaf(p);
  int32_t qpage   = next_of(p);
  {
    // The parent is looked at now and changed at the end, not held pinned
    // meanwhile: the moves below may descend to the leaves for separators.
    uint8_t* pp = get_node(f, parent, INNER_NODE);
    if (!pp) return BT_FAIL;
    // No right neighbour under the same parent; or the separator to replace
    // is not the neighbour's (see btshiftleft).
    bool ok = pslot < count(pp) - 1 && child(pp, pslot + 1) == qpage;
    pgrelease(f->cf, pp);
    if (!ok) return LV_PLACED;
  }
  PinnedPage q(f, qpage ? get_node(f, qpage, leaf ? LEAF_NODE : INNER_NODE) : nullptr);
  if (!q) {
    if (!qpage) bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  int16_t res = LV_PLACED;
  bool placed = false, all = true;
  const int qslot  = leaf ? 0 : -1;
  const int lowest = leaf ? a : (a > 0 ? a : 0);
  for (int i = count(p) - 1; i >= lowest; i--) {
    EntryDesc d{kptr(p, i), uint16_t(klen(p, i)), raddr(p, i), 1, leaf ? 0 : echild(p, i)};
    int fit = fits(h, q, d, qslot);
    if (fit < 0) return BT_FAIL;
    if (!fit) {
      all = false;
      break;
    }
    if (btputentry(h, q, d, qslot) != BT_DONE) return BT_FAIL;
    btremoveentry(p, uint16_t(P), i);
    if (leaf) btfixmove(f, page, i, qpage, 0);
    res = LV_SHIFTED;
    fit = fits(h, p, e, a);
    if (fit < 0) return BT_FAIL;
    if (fit) {
      if (btputentry(h, p, e, a) != BT_DONE) return BT_FAIL;
      if (leaf) {
        btfixins(f, page, a);
        btplaced(f, page, a);
      }
      res    = LV_SHIFTPLACED;
      placed = true;
      break;
    }
  }
  // Everything from the new entry's slot on has gone: it may go first in q.
  // (An internal node's leftmost child never moves, so a new leftmost child
  // cannot follow it.)
  if (!placed && all && (leaf || a >= 0)) {
    int fit = fits(h, q, e, qslot);
    if (fit < 0) return BT_FAIL;
    if (fit) {
      if (btputentry(h, q, e, qslot) != BT_DONE) return BT_FAIL;
      if (leaf) {
        btfixins(f, qpage, 0);
        btplaced(f, qpage, 0);
      }
      res = LV_SHIFTPLACED;
    }
  }
  if (res == LV_SHIFTED || res == LV_SHIFTPLACED) {
    uint8_t* pp = get_node(f, parent, INNER_NODE);
    if (!pp) return BT_FAIL;
    btremoveentry(pp, uint16_t(P), pslot + 1);
    if (put_node(f, pp) != BT_DONE) return BT_FAIL;
    if (put_node(f, q.take()) != BT_DONE) return BT_FAIL;
  }
  return res;
}

int16_t btshiftleft(BtHandle* h, uint8_t* p, int32_t page, const EntryDesc& e, int a,
                    int32_t parent, int pslot) {
  if (parent == 0 || pslot < 0) return LV_PLACED;
  IndexFile* f    = h->file;
  const int P     = f->pagesize;
  const bool leaf = is_leaf(p);
  int32_t qpage   = prev_of(p);
  if (!qpage) {
    bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  {
    // The separator at the slot must be this node's, or (for a node a split
    // has just made) its left neighbour's: an earlier shift in the same
    // insertion may have taken it away, and removing whatever now sits at
    // the slot would lose a child for good.
    uint8_t* pp = get_node(f, parent, INNER_NODE);
    if (!pp) return BT_FAIL;
    bool ours = pslot < count(pp) && (child(pp, pslot) == page || child(pp, pslot) == qpage);
    pgrelease(f->cf, pp);
    if (!ours) return LV_PLACED;
  }
  PinnedPage q(f, get_node(f, qpage, leaf ? LEAF_NODE : INNER_NODE));
  if (!q) return BT_FAIL;
  int16_t res = LV_PLACED;
  bool placed = false;
  if (leaf) {
    while (a > 0) {
      EntryDesc d{kptr(p, 0), uint16_t(klen(p, 0)), raddr(p, 0), 1, 0};
      int nq  = count(q);
      int fit = fits(h, q, d, nq);
      if (fit < 0) return BT_FAIL;
      if (!fit) break;
      if (btputentry(h, q, d, nq) != BT_DONE) return BT_FAIL;
      btremoveentry(p, uint16_t(P), 0);
      btfixmove(f, page, 0, qpage, nq);
      a--;
      res = LV_SHIFTED;
      fit = fits(h, p, e, a);
      if (fit < 0) return BT_FAIL;
      if (fit) {
        if (btputentry(h, p, e, a) != BT_DONE) return BT_FAIL;
        btfixins(f, page, a);
        btplaced(f, page, a);
        res    = LV_SHIFTPLACED;
        placed = true;
        break;
      }
    }
  } else {
    while (a >= 0) {
      KeyCopy sep;
      if (!first_under(h, child0(p), &sep)) return BT_FAIL;
      int nq  = count(q);
      int fit = fits(h, q, sep.e, nq);
      if (fit < 0) return BT_FAIL;
      if (!fit) break;
      if (btputentry(h, q, sep.e, nq) != BT_DONE) return BT_FAIL;
      btremoveentry(p, uint16_t(P), -1);
      a--;
      res = LV_SHIFTED;
      fit = fits(h, p, e, a);
      if (fit < 0) return BT_FAIL;
      if (fit) {
        if (btputentry(h, p, e, a) != BT_DONE) return BT_FAIL;
        res    = LV_SHIFTPLACED;
        placed = true;
        break;
      }
    }
  }
  if (!placed && a == (leaf ? 0 : -1)) {
    int nq  = count(q);
    int fit = fits(h, q, e, nq);
    if (fit < 0) return BT_FAIL;
    if (fit) {
      if (btputentry(h, q, e, nq) != BT_DONE) return BT_FAIL;
      if (leaf) {
        btfixins(f, qpage, nq);
        btplaced(f, qpage, nq);
      }
      res = LV_SHIFTPLACED;
    }
  }
  if (res == LV_SHIFTED || res == LV_SHIFTPLACED) {
    uint8_t* pp = get_node(f, parent, INNER_NODE);
    if (!pp) return BT_FAIL;
    btremoveentry(pp, uint16_t(P), pslot);
    if (put_node(f, pp) != BT_DONE) return BT_FAIL;
    if (put_node(f, q.take()) != BT_DONE) return BT_FAIL;
  }
  return res;
}

int16_t btsplit(BtHandle* h, uint8_t* p, int32_t page, const EntryDesc& e, int i, int32_t parent,
                int pslot) {
  IndexFile* f    = h->file;
  const int cap   = f->pagesize - NODE_HDR;
  const bool leaf = is_leaf(p);
  const int E     = es(p);
  const int n     = count(p);
  if (split_depth > MAX_SPLIT_DEPTH) {
    bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  EntryDesc t = e;
  KeyCopy sep;
  if (!leaf && i == -1) {
    // the new child goes leftmost; what is split is the old leftmost child
    // re-entered at slot 0
    if (!first_under(h, child0(p), &sep)) return BT_FAIL;
    set_child0(p, e.child);
    t = sep.e;
    i = 0;
  }
  auto eqk    = [&](int j) { return key_eq(h, p, j, t.key, t.len); };
  auto rbytes = [&](int s) { return leaf ? bytes(p, s, n - 1) : bytes(p, s + 1, n - 1); };
  int L       = bytes(p, 0, i - 1);
  int R       = rbytes(i);
  bool right  = L > R;
  if (!right) {
    int L2 = L + E + ((i > 0 && eqk(i - 1)) ? 0 : t.len);
    right  = !(L2 < cap);
  }
  int s = i;
  if (right) {
    L = bytes(p, 0, i - 1);
    R = bytes(p, i, n - 1) + (leaf ? ((i < n && eqk(i)) ? LEAF_ES : t.len + LEAF_ES) : 0);
    while (L > R && s > 1) {
      int d;
      if (leaf) {
        bool sh = s == i ? eqk(s - 1) : shares(p, s - 1, s);
        d       = LEAF_ES + (sh ? 0 : klen(p, s - 1));
      } else if (s == i) {
        d = INNER_ES + ((s < n && eqk(s)) ? 0 : t.len);
      } else if (s + 1 == i) {
        d = INNER_ES + (eqk(s) ? 0 : klen(p, s));
      } else {
        d = INNER_ES + (shares(p, s, s + 1) ? 0 : klen(p, s));
      }
      if (R + d >= cap) break;
      if (iabs(L - R) <= iabs(L - (R + d))) break;
      s--;
      R += d;
      L = bytes(p, 0, s - 1);
    }
  } else {
    // the new entry counted as a leaf entry's size here in an internal node
    // too, as the split-point rule has it
    L = bytes(p, 0, i - 1) + LEAF_ES + ((i > 0 && eqk(i - 1)) ? 0 : t.len);
    R = rbytes(i);
    while (L < R && s < n) {
      bool sh = s == i ? eqk(s) : shares(p, s - 1, s);
      int d   = E + (sh ? 0 : klen(p, s));
      if (L + d >= cap) break;
      if (iabs(R - L) <= iabs(R - (L + d))) break;
      s++;
      L += d;
      R = rbytes(s);
    }
  }
  int32_t np = btnewnode(h, p, page);
  if (np < 0) return BT_FAIL;
  if (btmovetail(h, p, page, n - s) != BT_DONE) return BT_FAIL;
  split_depth++;
  int16_t r = btinsertnode(h, right ? np : page, t, parent, pslot);
  split_depth--;
  if (r < 0) return BT_FAIL;
  return LV_SPLIT;
}

int32_t btnewnode(BtHandle* h, uint8_t* p, int32_t page) {
  IndexFile* f = h->file;
  const int P  = f->pagesize;
  int32_t np;
  uint8_t* q = btallocpage(h, &np);
  if (!q) return BT_FAIL;
  const bool leaf = is_leaf(p);
  std::memset(q, 0, P);
  if (leaf)
    put_le32(q, LEAF_MARK);
  else
    set_child0(q, child0(p));
  set_prev(q, page);
  set_next(q, next_of(p));
  set_count(q, leaf ? 0 : -1);
  set_kstart(q, P);
  if (put_node(f, q) != BT_DONE) return BT_FAIL;
  int32_t nx = next_of(p);
  if (nx) {
    uint8_t* r = get_node(f, nx, ANY_NODE);
    if (!r) return BT_FAIL;
    set_prev(r, np);
    if (put_node(f, r) != BT_DONE) return BT_FAIL;
  } else if (leaf) {
    f->lastleaf = np;
  }
  set_next(p, np);
  return np;
}

int16_t btmovetail(BtHandle* h, uint8_t* q, int32_t qpage, int m) {
  IndexFile* f    = h->file;
  const int P     = f->pagesize;
  const bool leaf = is_leaf(q);
  const int E     = es(q);
  const int n     = count(q);
  if (m <= 0) return BT_DONE;  // an internal node split at its end: the insertion fills it
  int32_t rpage = next_of(q);
  uint8_t* r    = get_node(f, rpage, leaf ? LEAF_NODE : INNER_NODE);
  if (!r) return BT_FAIL;
  const int k     = n - m;
  const int first = leaf ? k : k + 1;
  if (!leaf) set_child0(r, echild(q, k));
  const int moved = n - first;
  if (moved > 0) {
    int bs = koff(q, first);
    std::memcpy(r + bs, q + bs, size_t(P - bs));
    std::memcpy(ent(r, 0), ent(q, first), size_t(moved) * E);
    set_kstart(r, bs);
  }
  set_count(r, moved);
  int ks = kstart(q);
  if (k > 0) {
    int endk  = koff(q, k - 1) + klen(q, k - 1);
    int shift = P - endk;
    std::memmove(q + ks + shift, q + ks, size_t(endk - ks));
    std::memset(q + ks, 0, size_t(shift));
    for (int j = 0; j < k; j++) set_koff(q, j, koff(q, j) + shift);
    set_kstart(q, ks + shift);
  } else {
    std::memset(q + ks, 0, size_t(P - ks));
    set_kstart(q, P);
  }
  std::memset(ent(q, k), 0, size_t(n - k) * E);
  set_count(q, k);
  if (leaf) btfixshiftright(f, qpage, k, rpage);
  return put_node(f, r);
}

int16_t btaddsep(BtHandle* h, int32_t page, int32_t c, int32_t parent, int pslot, KeyCopy* sep) {
  if (!first_under(h, c, sep)) return BT_FAIL;
  sep->e.child = c;
  sep->e.dupok = 1;
  return btinsertnode(h, page, sep->e, parent, pslot);
}

int16_t btresync(BtHandle* h, int32_t page, int k, int32_t parent, int pslot) {
  IndexFile* f = h->file;
  PinnedPage N(f, get_node(f, page, INNER_NODE));
  if (!N) return BT_FAIL;
  int j = k - 1 < -1 ? -1 : k - 1;
  if (j >= count(N)) {
    bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  int32_t c;
  if (!next_after_child(f, N, j, &c)) return BT_FAIL;
  j++;
  if (j < count(N) && c == child(N, j)) {
    if (!next_on_level(f, c, &c)) return BT_FAIL;
    j++;
  }
  int32_t end = 0;
  if (j < count(N)) {
    end = child(N, j);
  } else if (next_of(N)) {
    uint8_t* nn = get_node(f, next_of(N), INNER_NODE);
    if (!nn) return BT_FAIL;
    end = child0(nn);
    pgrelease(f->cf, nn);
  }
  int16_t res = LV_PLACED;
  int32_t cur = page;
  // The walk stays on the child level, which the separators added here never
  // lengthen (they may split N's level, not the child's): a walk longer than
  // the file had pages when it began is a cycle. The bound is taken now,
  // since splits in the loop add pages.
  const int32_t limit = page_bound(f);
  for (int32_t steps = 0; c != end; steps++) {
    if (c == 0 || steps > limit) {
      bterrno = BT_EDAMAGED;
      return BT_FAIL;
    }
    KeyCopy sep;
    int16_t r = btaddsep(h, cur, c, parent, pslot, &sep);
    if (r < 0) return BT_FAIL;
    if (needs_resync(r)) {
      int rr, i;
      btsearchnode(h, N, sep.e.key, sep.e.len, sep.e.addr, &rr, &i);
      if (i >= count(N)) {
        int32_t nx = next_of(N);
        N.reset(nullptr);
        if (!nx) {
          bterrno = BT_EDAMAGED;
          return BT_FAIL;
        }
        N.reset(get_node(f, nx, INNER_NODE));
        if (!N) return BT_FAIL;
        cur = nx;
      }
      res = r;
    }
    if (!next_on_level(f, c, &c)) return BT_FAIL;
  }
  return res;
}

int16_t btgrowroot(BtHandle* h) {
  IndexFile* f = h->file;
  const int P  = f->pagesize;
  int32_t O    = f->root;
  for (;;) {
    if (f->height >= MAX_HEIGHT) {
      bterrno = BT_EDAMAGED;
      return BT_FAIL;
    }
    int32_t rp;
    uint8_t* R = btallocpage(h, &rp);
    if (!R) return BT_FAIL;
    std::memset(R, 0, P);
    set_child0(R, O);
    set_count(R, 0);
    set_kstart(R, P);
    if (put_node(f, R) != BT_DONE) return BT_FAIL;
    f->root = rp;
    f->height++;
    int32_t target = rp;
    int32_t x;
    if (!next_on_level(f, O, &x)) return BT_FAIL;
    // as in btresync: O's level does not grow while its separators go into
    // the new level, so the pages there were now bound its length
    const int32_t limit = page_bound(f);
    for (int32_t steps = 0; x != 0; steps++) {
      if (steps > limit) {
        bterrno = BT_EDAMAGED;
        return BT_FAIL;
      }
      KeyCopy sep;
      int16_t r = btaddsep(h, target, x, 0, 0, &sep);
      if (r < 0) return BT_FAIL;
      if (r == LV_SPLIT && !next_on_level(f, target, &target)) return BT_FAIL;
      if (!next_on_level(f, x, &x)) return BT_FAIL;
    }
    if (target == rp) return BT_DONE;
    O = rp;
  }
}

}  // namespace bt

using namespace bt;

namespace {

int16_t insert_at_leaf(BtHandle* h, int32_t leaf, const EntryDesc& e, int32_t parent, int pslot) {
  return btinsertnode(h, leaf, e, parent, pslot);
}
// A child that split or lent entries: its parent takes separators for the
// child level's new shape.
int16_t insert_up(BtHandle* h, int32_t node, int k, int32_t parent, int pslot, int16_t r) {
  return needs_resync(r) ? btresync(h, node, k, parent, pslot) : r;
}

int16_t insert_entry(BtHandle* h, const void* key, uint16_t len, RecAddr addr, int16_t dupok);

// An entry above every entry of the tree goes to the end of the last leaf:
// every separator on the way down is at or below that leaf's entries, so
// the descent would end there. When it fits, it is placed without the
// descent (entries given in order then cost one page each); NOT_APPENDED
// sends the entry down the ordinary way; else BT_DONE or BT_FAIL. While insertions land
// elsewhere, only every 16th looks, so that they do not pay a page for it.
constexpr int16_t NOT_APPENDED = 0;
int16_t append_to_last(BtHandle* h, const EntryDesc& e, bool* above) {
  IndexFile* f = h->file;
  if (f->lastleaf == 0) return NOT_APPENDED;
  if (f->scattered && ++f->probes % 16 != 0) return NOT_APPENDED;
  PinnedPage p(f, get_node(f, f->lastleaf, LEAF_NODE));
  if (!p) return BT_FAIL;
  const int n  = count(p);
  f->scattered = n < 1 || next_of(p) != 0 || cmp_entry(h, p, n - 1, e.key, e.len, e.addr) <= 0;
  if (f->scattered) return NOT_APPENDED;
  *above = true;
  if (!e.dupok && key_eq(h, p, n - 1, e.key, e.len))
    return NOT_APPENDED;  // refused the ordinary way
  if (!btfits(h, p, e, n)) return NOT_APPENDED;
  if (btputentry(h, p, e, n) != BT_DONE) return BT_FAIL;
  btfixins(f, f->lastleaf, n);
  btplaced(f, f->lastleaf, n);
  return put_node(f, p.take()) == BT_DONE ? BT_DONE : BT_FAIL;
}

}  // namespace

int16_t btinsert(BtHandle* h, const void* key, uint16_t len, RecAddr addr, int16_t dupok) {
  if (!check_handle(h)) return BT_FAIL;
  if (changes_refused(h->file)) return BT_FAIL;
  return change_result(h->file, insert_entry(h, key, len, addr, dupok));
}

int16_t btinsertat(BtHandle* h, const void* key, uint16_t len, RecAddr addr, int16_t dupok) {
  if (!check_handle(h)) return BT_FAIL;
  if (changes_refused(h->file)) return BT_FAIL;
  place_cursor = h;
  int16_t r    = insert_entry(h, key, len, addr, dupok);
  place_cursor = nullptr;
  return change_result(h->file, r);
}

namespace {
int16_t insert_entry(BtHandle* h, const void* key, uint16_t len, RecAddr addr, int16_t dupok) {
  IndexFile* f = h->file;
  if (f->readonly) {
    bterrno = BT_EWRITE;
    return BT_FAIL;
  }
  if (key_too_long(f, len)) return BT_FAIL;
  f->changes++;
  EntryDesc e{static_cast<const uint8_t*>(key), len, addr, int16_t(dupok ? 1 : 0), 0};
  const int P = f->pagesize;
  if (f->root == 0) {
    int32_t pg;
    uint8_t* p = btallocpage(h, &pg);
    if (!p) return BT_FAIL;
    std::memset(p, 0, P);
    put_le32(p, LEAF_MARK);
    set_kstart(p, P);
    if (put_node(f, p) != BT_DONE) return BT_FAIL;
    f->root = f->firstleaf = f->lastleaf = pg;
    f->height                            = 1;
    return btinsertnode(h, pg, e, 0, 0) == LV_PLACED ? BT_DONE : BT_FAIL;
  }
  bool above = false;
  int16_t r0 = append_to_last(h, e, &above);
  if (r0 != NOT_APPENDED) return r0;
  // An entry above every entry that the last leaf has no room for: the
  // descent would go down the rightmost path, which is known when the last
  // such insertion (or any change down that path) has just walked it.
  int16_t r = above && right_path_known(f) ? change_along_right(h, e, insert_at_leaf, insert_up)
                                           : change_from_root(h, e, insert_at_leaf, insert_up);
  if (r < 0) return BT_FAIL;
  if (needs_resync(r) && btgrowroot(h) != BT_DONE) return BT_FAIL;
  settle_cache(f);
  return BT_DONE;
}
}  // namespace
