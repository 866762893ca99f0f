// btdelete.cpp - key deletion and re-keying. Deletion never borrows: an
// underfull node is merged into its left neighbour when the result stays
// below three quarters of a page (tried by the smaller of the two, see
// merge_settled); an emptied leaf is freed at once; parents
// drop references to freed children on the way back up, and the root loses
// a level when it is left with one child.
#include "index/btint.h"

namespace bt {

namespace {

uint16_t underflow_mark(uint16_t P) { return uint16_t((uint32_t(P - NODE_HDR) * 3) / 4); }

// Whether a page has been freed (offset 0 is 0); -1 when unreadable.
int is_freed_page(IndexFile* f, int32_t page) {
  uint32_t v;
  if (!peek_off0(f, page, &v)) return BT_FAIL;
  return v == 0 ? 1 : 0;
}

}  // namespace

void btremoveentry(uint8_t* p, uint16_t P, int a) {
  const bool leaf = is_leaf(p);
  const int E     = es(p);
  int n           = count(p);
  if (!leaf && a == -1) {
    if (n <= 0) {
      set_count(p, -1);
      return;
    }
    set_child0(p, echild(p, 0));
    a = 0;
  }
  if (a < 0 || a >= n) return;  // no such entry: nothing to remove
  bool shared = (a > 0 && shares(p, a, a - 1)) || (a < n - 1 && shares(p, a, a + 1));
  int off = koff(p, a), len = klen(p, a);
  std::memmove(ent(p, a), ent(p, a + 1), size_t(n - a - 1) * E);
  std::memset(ent(p, n - 1), 0, E);
  set_count(p, n - 1);
  if (!shared && len > 0) {
    int ks = kstart(p);
    std::memmove(p + ks + len, p + ks, size_t(off - ks));
    std::memset(p + ks, 0, len);
    set_kstart(p, ks + len);
    for (int i = 0; i < a; i++) set_koff(p, i, koff(p, i) + len);
  }
  (void)P;
}

int16_t btdelleaf(BtHandle* h, int32_t page, int32_t parent, int pslot, const EntryDesc& e) {
  IndexFile* f = h->file;
  uint8_t* p   = get_node(f, page, LEAF_NODE);
  if (!p) return BT_FAIL;
  int r, i;
  btsearchnode(h, p, e.key, e.len, e.addr, &r, &i);
  if (r != 0) {
    pgrelease(f->cf, p);
    bterrno = BT_ENOTFOUND;
    return BT_FAIL;
  }
  int n = count(p);
  int16_t res;
  if (n > 1) {
    btremoveentry(p, f->pagesize, i);
    btfixdel(f, page, i, n - 1, next_of(p));
    res = LV_PLACED;
  } else {
    int32_t nx = next_of(p);
    if (btfreepage(h, page, p) != BT_DONE) {
      int16_t keep = bterrno;
      put_node(f, p);
      bterrno = keep;
      return BT_FAIL;
    }
    btfixdel(f, page, 0, 0, nx);
    res = LV_FREED;
  }
  if (res == LV_PLACED && used(p, f->pagesize) < underflow_mark(f->pagesize)) {
    int16_t rb = btrebalance(h, parent, pslot);
    if (rb == BT_FAIL || rb == LV_FREED) res = rb;
  }
  int16_t keep = bterrno;
  if (put_node(f, p) != BT_DONE) return BT_FAIL;
  bterrno = keep;
  return res;
}

int16_t btprune(BtHandle* h, int32_t page, int k, int32_t parent, int pslot) {
  IndexFile* f = h->file;
  PinnedPage N(f, get_node(f, page, INNER_NODE));
  if (!N) return BT_FAIL;
  int n = count(N);
  int j = k - 1 < -1 ? -1 : k - 1;
  if (j < n) {
    int fr = is_freed_page(f, child(N, j));
    if (fr < 0) return BT_FAIL;
    if (!fr) {
      j++;
      if (j < n) {
        fr = is_freed_page(f, child(N, j));
        if (fr < 0) return BT_FAIL;
        if (!fr) j++;
      }
    }
  }
  int32_t e = 0;
  if (j == -1) {
    if (n > 0) {
      e = child(N, 0);
    } else if (next_of(N)) {
      uint8_t* nn = get_node(f, next_of(N), INNER_NODE);
      if (!nn) return BT_FAIL;
      e = child0(nn);
      pgrelease(f->cf, nn);
    }
  } else if (j <= n) {
    if (!next_on_level(f, child(N, j - 1), &e)) return BT_FAIL;
  }
  while (j < count(N) && child(N, j) != e) btremoveentry(N, f->pagesize, j);
  int16_t res = LV_PLACED;
  if (parent && count(N) == -1) {
    if (btfreepage(h, page, N) != BT_DONE) {
      N.changed();
      return BT_FAIL;
    }
    res = LV_FREED;
  } else if (!parent && count(N) == 0) {
    res = LV_FREED;
  }
  if (put_node(f, N.take()) != BT_DONE) return BT_FAIL;
  if (parent && res == LV_PLACED) return btrebalance(h, parent, pslot);
  return res;
}

int16_t btrebalance(BtHandle* h, int32_t parent, int b) {
  if (parent == 0) return LV_PLACED;
  IndexFile* f = h->file;
  PinnedPage pp(f, get_node(f, parent, INNER_NODE));
  if (!pp) return BT_FAIL;
  int n = count(pp);
  if (b >= n) {
    bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  int32_t L   = b >= 0 ? child(pp, b - 1) : child0(pp);
  bool merged = false;
  if (b >= 0) {
    int32_t C = child(pp, b);
    int fr    = is_freed_page(f, C);
    if (fr < 0) return BT_FAIL;
    if (!fr) {
      int16_t r = btmergepair(h, L, C);
      if (r < 0) return BT_FAIL;
      if (r == LV_PLACED) return LV_PLACED;
      merged = true;
    }
  }
  if (b < n - 1) {
    int32_t D = child(pp, b + 1);
    int fr    = is_freed_page(f, L);
    if (fr < 0) return BT_FAIL;
    if (!fr) {
      int16_t r = btmergepair(h, L, D);
      if (r < 0) return BT_FAIL;
      if (r == LV_FREED) merged = true;
    }
  }
  return merged ? LV_FREED : LV_PLACED;
}

namespace {

// The fewest bytes a merge of node p with its neighbour (either side) can
// come to, or -1 when p alone does not tell. Every leaf in the tree holds
// an entry (btcheck calls an empty one damage), and under the default
// comparison equal keys are equal bytes, so a leaf's neighbour brings at
// least one entry slot: a key it shares across the seam is still its own
// entry's. An internal node's neighbour brings at least the slot of the
// separator for its leftmost child.
int merge_floor(BtHandle* h, const uint8_t* p) {
  if (h->cmp != btkeycmp || count(p) <= 0) return -1;
  return used(p, h->file->pagesize) + (is_leaf(p) ? LEAF_ES : INNER_ES);
}

// Whether the merge of neighbours l and r is settled by the one of them
// that is in the cache, without reading the other: NO_MERGE, MAY_MERGE
// (read both and decide), or BT_FAIL when the cached one cannot be had or
// does not name the other as its neighbour.
//
// No merge when the cached node alone rules it out. Nor, unless both are
// cached, when it is at least half the merge mark full: of two neighbours
// that fit in one node below the mark one is under half of it, and that
// one's own turn (a deletion from it, or the loss of a child) tries the
// merge with its left neighbour. So a node that a deletion takes just
// under three quarters does not read its neighbour for a merge that would
// need that neighbour to be nearly empty.
constexpr int NO_MERGE  = 1;
constexpr int MAY_MERGE = 0;
int merge_settled(BtHandle* h, int32_t l, int32_t r) {
  IndexFile* f     = h->file;
  const bool has_r = pgcached(f->cf, r), has_l = pgcached(f->cf, l);
  if (!has_r && !has_l) return MAY_MERGE;
  PinnedPage x(f, get_node(f, has_r ? r : l, ANY_NODE));
  if (!x) return BT_FAIL;
  if ((has_r ? prev_of(x) : next_of(x)) != (has_r ? l : r)) {
    bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  const uint16_t T = underflow_mark(f->pagesize);
  const int least  = merge_floor(h, x);
  if (least >= 0 && uint16_t(least) >= T) return NO_MERGE;
  if (!(has_r && has_l) && count(x) > 0 && used(x, f->pagesize) >= T / 2) return NO_MERGE;
  return MAY_MERGE;
}

}  // namespace

int16_t btmergepair(BtHandle* h, int32_t l, int32_t r) {
  IndexFile* f  = h->file;
  const int set = merge_settled(h, l, r);
  if (set < 0) return BT_FAIL;
  if (set == NO_MERGE) return LV_PLACED;
  // An internal merge adds a separator for R's leftmost child: found before
  // the pair is pinned, so that the descent has a buffer.
  KeyCopy sep;
  {
    uint8_t* R = get_node(f, r, ANY_NODE);
    if (!R) return BT_FAIL;
    bool inner = !is_leaf(R);
    int32_t c0 = child0(R);
    pgrelease(f->cf, R);
    if (inner && !first_under(h, c0, &sep)) return BT_FAIL;
  }
  uint8_t* L = get_node(f, l, ANY_NODE);
  if (!L) return BT_FAIL;
  uint8_t* R = get_node(f, r, is_leaf(L) ? LEAF_NODE : INNER_NODE);
  if (!R || next_of(L) != r || prev_of(R) != l) {
    if (R) pgrelease(f->cf, R);
    pgrelease(f->cf, L);
    bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  const bool leaf = is_leaf(L);
  int nL = count(L), nR = count(R);
  bool merge;
  if (!leaf && nL == 0 && nR == 0) {
    merge = true;
  } else {
    int a = 0;
    if (leaf) {
      if (nL > 0 && nR > 0 &&
          cmp_keys(h, kptr(L, nL - 1), uint16_t(klen(L, nL - 1)), kptr(R, 0),
                   uint16_t(klen(R, 0))) == 0)
        a = -klen(R, 0);
    } else {
      bool eqL = nL > 0 && key_eq(h, L, nL - 1, sep.e.key, sep.e.len);
      bool eqR = nR > 0 && key_eq(h, R, 0, sep.e.key, sep.e.len);
      a        = 12;
      if (eqL && eqR)
        a -= sep.e.len;
      else if (!eqL && !eqR)
        a += sep.e.len;
    }
    int size = bytes(L, 0, nL - 1) + bytes(R, 0, nR - 1) + a + NODE_HDR;
    merge    = uint16_t(size) < underflow_mark(f->pagesize);
  }
  pgrelease(f->cf, R);
  pgrelease(f->cf, L);
  if (!merge) return LV_PLACED;
  return btmerge(h, r);
}

int16_t btmerge(BtHandle* h, int32_t r) {
  IndexFile* f = h->file;
  uint8_t* R   = get_node(f, r, ANY_NODE);
  if (!R) return BT_FAIL;
  int m = is_leaf(R) ? count(R) : count(R) + 1;
  if (btmovehead(h, R, r, m) != BT_DONE || btfreepage(h, r, R) != BT_DONE) {
    int16_t keep = bterrno;
    put_node(f, R);
    bterrno = keep;
    return BT_FAIL;
  }
  if (put_node(f, R) != BT_DONE) return BT_FAIL;
  return LV_FREED;
}

int16_t btmovehead(BtHandle* h, uint8_t* R, int32_t rpage, int m) {
  IndexFile* f    = h->file;
  const int P     = f->pagesize;
  const bool leaf = is_leaf(R);
  const int E     = es(R);
  const int nR    = count(R);
  if (m <= 0) return BT_DONE;
  int32_t lpage = prev_of(R);
  if (!lpage) {
    bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  PinnedPage L(f, get_node(f, lpage, leaf ? LEAF_NODE : INNER_NODE));
  if (!L) return BT_FAIL;
  const int nLbefore = count(L);
  int mm             = m;
  if (!leaf) {
    KeyCopy sep;
    if (!first_under(h, child0(R), &sep)) return BT_FAIL;
    if (btputentry(h, L, sep.e, count(L)) != BT_DONE) return BT_FAIL;
    mm = m - 1;
  }
  if (mm > nR) {
    bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  if (mm > 0) {
    const int nL    = count(L);
    bool shareFirst = nL > 0 && cmp_keys(h, kptr(L, nL - 1), uint16_t(klen(L, nL - 1)), kptr(R, 0),
                                         uint16_t(klen(R, 0))) == 0;
    const int rs = koff(R, 0), rl0 = klen(R, 0);
    const int rend = koff(R, mm - 1) + klen(R, mm - 1);
    const int cs   = shareFirst ? rs + rl0 : rs;
    const int blk  = rend > cs ? rend - cs : 0;
    int ksL        = kstart(L);
    if (NODE_HDR + (nL + mm) * E > ksL - blk) {
      bterrno = BT_EDAMAGED;
      return BT_FAIL;
    }
    std::memmove(L + ksL - blk, L + ksL, size_t(P - ksL));
    for (int i = 0; i < nL; i++) set_koff(L, i, koff(L, i) - blk);
    set_kstart(L, ksL - blk);
    std::memcpy(L + P - blk, R + cs, size_t(blk));
    for (int t = 0; t < mm; t++) {
      uint8_t* d = ent(L, nL + t);
      std::memcpy(d, ent(R, t), E);
      int o = koff(R, t);
      if (shareFirst && o == rs && klen(R, t) == rl0) {
        put_le16(d, uint16_t(koff(L, nL - 1)));
        put_le16(d + 2, uint16_t(klen(L, nL - 1)));
      } else {
        put_le16(d, uint16_t(o - cs + (P - blk)));
      }
    }
    set_count(L, nL + mm);
  }
  // R loses what moved
  int ks = kstart(R);
  if (!leaf && m == nR + 1) {
    std::memset(R + ks, 0, size_t(P - ks));
    std::memset(ent(R, 0), 0, size_t(nR > 0 ? nR : 0) * E);
    set_kstart(R, P);
    set_count(R, -1);
  } else {
    // entries that stay: leaf mm..nR-1; internal: entry mm's child becomes
    // the leftmost child and entries mm+1.. stay
    int keep0 = leaf ? mm : mm + 1;
    if (!leaf) set_child0(R, echild(R, mm));
    int newks = keep0 < nR ? koff(R, keep0) : P;
    std::memset(R + ks, 0, size_t(newks - ks));
    set_kstart(R, newks);
    std::memmove(ent(R, 0), ent(R, keep0), size_t(nR - keep0) * E);
    std::memset(ent(R, nR - keep0), 0, size_t(keep0) * E);
    set_count(R, nR - keep0);
  }
  if (leaf) btfixshiftleft(f, rpage, mm, lpage, nLbefore);
  return put_node(f, L.take());
}

int16_t btcollapse(BtHandle* h) {
  IndexFile* f = h->file;
  uint8_t* p   = get_raw(f, f->root);
  if (!p) return BT_FAIL;
  if (is_freed(p)) {
    f->root = 0;
  } else {
    int32_t nr = child0(p);
    if (btfreepage(h, f->root, p) != BT_DONE) {
      int16_t keep = bterrno;
      put_node(f, p);
      bterrno = keep;
      return BT_FAIL;
    }
    f->root = nr;
  }
  if (f->height > 0) f->height--;
  return put_node(f, p);
}

}  // namespace bt

using namespace bt;

namespace {

int16_t delete_at_leaf(BtHandle* h, int32_t leaf, const EntryDesc& e, int32_t parent, int pslot) {
  return btdelleaf(h, leaf, parent, pslot, e);
}
// A child that was freed: its parent drops the references to it.
int16_t delete_up(BtHandle* h, int32_t node, int k, int32_t parent, int pslot, int16_t r) {
  return r == LV_FREED ? btprune(h, node, k, parent, pslot) : r;
}

}  // namespace

namespace {
int16_t delete_entry(BtHandle* h, const void* key, uint16_t len, RecAddr addr);
int16_t rekey_entry(BtHandle* h, const void* okey, uint16_t olen, RecAddr oaddr, const void* nkey,
                    uint16_t nlen, RecAddr naddr, int16_t dupok);
}  // namespace

int16_t btdelete(BtHandle* h, const void* key, uint16_t len, RecAddr addr) {
  if (!check_handle(h)) return BT_FAIL;
  if (changes_refused(h->file)) return BT_FAIL;
  return change_result(h->file, delete_entry(h, key, len, addr));
}

int16_t btrekey(BtHandle* h, const void* okey, uint16_t olen, RecAddr oaddr, const void* nkey,
                uint16_t nlen, RecAddr naddr, int16_t dupok) {
  if (!check_handle(h)) return BT_FAIL;
  if (changes_refused(h->file)) return BT_FAIL;
  return change_result(h->file, rekey_entry(h, okey, olen, oaddr, nkey, nlen, naddr, dupok));
}

namespace {
int16_t delete_entry(BtHandle* h, const void* key, uint16_t len, RecAddr addr) {
  IndexFile* f = h->file;
  if (f->readonly) {
    bterrno = BT_EWRITE;
    return BT_FAIL;
  }
  if (f->root == 0) {
    bterrno = BT_EEMPTY;
    return BT_FAIL;
  }
  f->changes++;
  EntryDesc e{static_cast<const uint8_t*>(key), len, addr, 1, 0};
  int16_t r = change_from_root(h, e, delete_at_leaf, delete_up);
  if (r < 0) return BT_FAIL;
  if (r == LV_FREED && btcollapse(h) != BT_DONE) return BT_FAIL;
  settle_cache(f);
  return BT_DONE;
}

int16_t rekey_entry(BtHandle* h, const void* okey, uint16_t olen, RecAddr oaddr, const void* nkey,
                    uint16_t nlen, RecAddr naddr, int16_t dupok) {
  IndexFile* f = h->file;
  if (f->readonly) {
    bterrno = BT_EWRITE;
    return BT_FAIL;
  }
  if (key_too_long(f, nlen)) return BT_FAIL;
  const uint8_t* ok = static_cast<const uint8_t*>(okey);
  const uint8_t* nk = static_cast<const uint8_t*>(nkey);
  if (cmp_keys(h, ok, olen, nk, nlen) == 0 && oaddr == naddr) return BT_DONE;
  f->changes++;
  int32_t npage, opage;
  int nslot, oslot;
  int16_t r = btlocate(h, nk, nlen, naddr, &npage, &nslot);
  if (r == BT_EXACT) {
    bterrno = BT_EDUPENTRY;
    return BT_FAIL;
  }
  if (r != BT_GREATER) return BT_FAIL;
  PinnedPage p(f, get_node(f, npage, LEAF_NODE));
  if (!p) return BT_FAIL;
  int n = count(p);
  if (!dupok) {
    if ((nslot < n && key_eq(h, p, nslot, nk, nlen)) ||
        (nslot > 0 && key_eq(h, p, nslot - 1, nk, nlen))) {
      bterrno = BT_EDUPKEY;
      return BT_FAIL;
    }
    int x = equal_key_across(h, p, nslot, nk, nlen);
    if (x < 0) return BT_FAIL;
    if (x) {
      bterrno = BT_EDUPKEY;
      return BT_FAIL;
    }
  }
  r = btlocate(h, ok, olen, oaddr, &opage, &oslot);
  if (r != BT_EXACT) {
    if (r == BT_GREATER) bterrno = BT_ENOTFOUND;
    return BT_FAIL;
  }
  EntryDesc ne{nk, nlen, naddr, int16_t(dupok ? 1 : 0), 0};
  if (opage != npage) {
    // the leaf of the new pair is only looked at: let it go before the
    // deletion, which may need every buffer
    p.reset(nullptr);
    if (btdelete(h, ok, olen, oaddr) != BT_DONE) return BT_FAIL;
    return btinsert(h, nk, nlen, naddr, dupok) == BT_DONE ? BT_DONE : BT_FAIL;
  }
  btremoveentry(p, f->pagesize, oslot);
  btfixdel(f, npage, oslot, count(p), next_of(p));
  if (oslot < nslot) nslot--;
  p.changed();
  int fit = btfits(h, p, ne, nslot) ? 1 : 0;
  if (fit) {
    if (btputentry(h, p, ne, nslot) != BT_DONE) return BT_FAIL;
    btfixins(f, npage, nslot);
    return put_node(f, p.take());
  }
  if (put_node(f, p.take()) != BT_DONE) return BT_FAIL;
  return btinsert(h, nk, nlen, naddr, dupok) == BT_DONE ? BT_DONE : BT_FAIL;
}
}  // namespace
