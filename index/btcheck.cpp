// btcheck.cpp - verifies a whole index file against the invariants stated in
// index.h, reading it through the cache (so it sees unflushed changes) and
// changing nothing.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "index/btint.h"

namespace {

using namespace bt;

// A key with its record address, copied out of the page so that it stays valid after the page
// image it came from is gone.
struct Pair {
  std::vector<uint8_t> key;
  int32_t addr = 0;
};

// Caps the messages only; the problem count goes on past it.
constexpr size_t MAX_LINES = 100;

struct Ctx {
  BtHandle* h                   = nullptr;
  IndexFile* f                  = nullptr;
  std::vector<std::string>* out = nullptr;
  int32_t problems              = 0;
  std::vector<uint8_t> seen;  // 1 in the tree, 2 on the free list
  // Page numbers by depth, left to right. The root has depth 1, so slot 0 stays empty.
  std::vector<std::vector<int32_t>> levels;
  BtStats st;
  bool have_last = false;
  Pair last;  // last leaf entry seen, in tree order
};

// Counts every problem, even when the caller passed no list or the list is full, so the total can
// exceed the number of messages.
void problem(Ctx& c, int32_t page, const std::string& what) {
  c.problems++;
  if (c.out && c.out->size() < MAX_LINES) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "page %ld: ", long(page));
    c.out->push_back(buf + what);
  }
}

Pair pair_of(const uint8_t* p, int i) {
  Pair r;
  r.key.assign(kptr(p, i), kptr(p, i) + klen(p, i));
  r.addr = raddr(p, i);
  return r;
}

// Orders by key first and by record address on a tie, so duplicate keys still have one order: the
// same key with addresses 5 and 9 gives -1.
int cmp_pair(BtHandle* h, const uint8_t* p, int i, const Pair& b) {
  int c = cmp_keys(h, kptr(p, i), uint16_t(klen(p, i)), b.key.data(), uint16_t(b.key.size()));
  if (c) return c;
  int32_t a = raddr(p, i);
  return a < b.addr ? -1 : a > b.addr ? 1 : 0;
}

// What node_ok refused, in words.
std::string layout_fault(const IndexFile* f, const uint8_t* p) {
  const int P = f->pagesize;
  if (off0(p) == 0) return "a freed page where a node should be";
  if (!is_leaf(p) && int64_t(off0(p)) > f->highest) return "leftmost child outside the file";
  if (prev_of(p) < 0 || prev_of(p) > f->highest || next_of(p) < 0 || next_of(p) > f->highest)
    return "previous or next page outside the file";
  int n = count(p), e = es(p);
  // An internal node may go down to -1, which means it lacks even its leftmost child; a leaf stops
  // at 0.
  if (n < (is_leaf(p) ? 0 : -1) || NODE_HDR + std::max(n, 0) * e > P)
    return "entry count " + std::to_string(n) + " beyond the page";
  int ks = kstart(p);
  if (ks > P || ks < NODE_HDR + std::max(n, 0) * e)
    return "key-area start " + std::to_string(ks) + " overlaps the entries or the page end";
  return "key area not contiguous, not in entry order or not ending at the page end";
}

// Depth-first and left to right; the order matters, since both c.last and c.levels depend on it.
// Entries must lie in lo <= entry < hi, and a null bound means no limit on that side.
void visit(Ctx& c, int32_t page, int depth, const Pair* lo, const Pair* hi) {
  IndexFile* f = c.f;
  if (page < 1 || page > f->highest || size_t(page) >= c.seen.size()) {
    problem(c, page, "page number outside the file");
    return;
  }
  if (c.seen[page]) {
    problem(c, page, "reached twice in the tree");
    return;
  }
  // Marked before the page is read, so a page that turns out unreadable or malformed is not
  // reported again as unreferenced.
  c.seen[page] = 1;
  // Also bounds the recursion, whatever the child pointers say.
  if (depth > f->height) {
    problem(c, page, "deeper than the tree height");
    return;
  }
  uint8_t* pg = pgget(f->cf, page);
  if (!pg) {
    problem(c, page, "cannot be read");
    return;
  }
  // Works on a private copy so the cache page can be released before descending; no page is held
  // while the children are visited.
  std::vector<uint8_t> img(pg, pg + f->pagesize);
  pgrelease(f->cf, pg);
  const uint8_t* p = img.data();
  // Must pass before the entries are touched, because the accessors below take offsets and counts
  // from the page itself. A refused page is not descended into.
  if (!node_ok(f, p)) {
    problem(c, page, layout_fault(f, p));
    return;
  }
  const bool leaf = is_leaf(p);
  const int n     = count(p);
  if (size_t(depth) >= c.levels.size()) c.levels.resize(depth + 1);
  c.levels[depth].push_back(page);
  if (leaf != (depth == f->height))
    problem(c, page, leaf ? "leaf above the leaf level" : "internal node at the leaf level");
  int u = used(p, f->pagesize);
  c.st.nodebytes += u;
  c.st.capacity += f->pagesize;
  if (leaf) {
    c.st.leaves++;
    c.st.leafbytes += u;
    c.st.entries += std::max(n, 0);
    if (n == 0) problem(c, page, "empty leaf in the tree");
  } else {
    c.st.internals++;
    if (n < 0) problem(c, page, "internal node without a child");
  }
  for (int i = 0; i < n; i++) {
    if (i > 0) {
      int o = cmp_entry(c.h, p, i, kptr(p, i - 1), uint16_t(klen(p, i - 1)), raddr(p, i - 1));
      if (o >= 0)
        problem(c, page,
                "entries " + std::to_string(i - 1) + " and " + std::to_string(i) + " out of order");
      // Neighbours with equal keys must share the key bytes, and different keys must not. Empty
      // keys are exempt, having no bytes to share.
      bool eq = key_eq(c.h, p, i - 1, kptr(p, i), uint16_t(klen(p, i)));
      if (eq != shares(p, i - 1, i) && klen(p, i) > 0)
        problem(c, page,
                "entries " + std::to_string(i - 1) + " and " + std::to_string(i) +
                    (eq ? " have equal keys stored twice" : " share bytes of different keys"));
    }
    if (lo && cmp_pair(c.h, p, i, *lo) < 0)
      problem(c, page, "entry " + std::to_string(i) + " sorts below its separator");
    if (hi && cmp_pair(c.h, p, i, *hi) >= 0)
      problem(c, page, "entry " + std::to_string(i) + " sorts at or above the next separator");
  }
  if (leaf) {
    if (n > 0) {
      // Order inside a leaf is checked above; this joins one leaf to the next, and equality counts
      // as an error too.
      if (c.have_last && cmp_pair(c.h, p, 0, c.last) <= 0)
        problem(c, page, "first entry not above the previous leaf's last");
      c.last      = pair_of(p, n - 1);
      c.have_last = true;
    }
    return;
  }
  // Child -1 lies left of entry 0 and child j right of entry j. With n = 2 the ranges are lo to
  // e0, e0 to e1 and e1 to hi; with n = 0 the single child inherits both bounds, and with n = -1
  // the loop does not run.
  for (int j = -1; j < n; j++) {
    Pair l, r;
    const Pair* plo = lo;
    const Pair* phi = hi;
    if (j >= 0) {
      l   = pair_of(p, j);
      plo = &l;
    }
    if (j + 1 < n) {
      r   = pair_of(p, j + 1);
      phi = &r;
    }
    visit(c, child(p, j), depth + 1, plo, phi);
  }
}

}  // namespace

// Returns the number of problems, or BT_FAIL if the handle is refused. Both output pointers may be
// null.
int32_t btcheck(BtHandle* h, std::vector<std::string>* problems, BtStats* stats) {
  if (!check_handle(h)) return BT_FAIL;
  Ctx c;
  c.h          = h;
  c.f          = h->file;
  c.out        = problems;
  IndexFile* f = h->file;
  const int P  = f->pagesize;
  int32_t len  = dos_seek(f->cf->file, 0, DOS_SEEK_END);
  // pages appended since the last flush may be in the cache alone
  int64_t filepages = std::max<int64_t>(len < 0 ? 0 : len / P, pgdirtyend(f->cf));
  // Pages are numbered from 0, so a highest page of 9 means 10 pages.
  if (len < 0 || int64_t(f->highest) + 1 != filepages || len % P != 0)
    problem(c, 0,
            "file of " + std::to_string(len) + " bytes, header says " +
                std::to_string(int64_t(f->highest) + 1) + " pages of " + std::to_string(P));
  // Takes the smaller of the two sizes, so a header claiming more pages than exist cannot inflate
  // the array. visit and the free-list walk test page numbers against its size.
  int64_t limit = std::min<int64_t>(f->highest, filepages > 0 ? filepages - 1 : 0);
  c.seen.assign(size_t(limit) + 1, 0);
  c.st.height = f->height;
  if (f->root != 0)
    visit(c, f->root, 1, nullptr, nullptr);
  else if (f->height || f->firstleaf || f->lastleaf)
    problem(c, 0, "empty tree with a height or leaves");
  // each level chained in key order
  for (size_t d = 1; d < c.levels.size(); d++) {
    const auto& v = c.levels[d];
    // For a level holding pages 4, 7, 9, page 7 must link back to 4 and on to 9, and the outer
    // links must be 0. A page that visit refused is absent here, so its neighbours may be reported
    // as well.
    for (size_t j = 0; j < v.size(); j++) {
      uint8_t* p = pgget(f->cf, v[j]);
      if (!p) continue;
      int32_t pv = prev_of(p), nx = next_of(p);
      pgrelease(f->cf, p);
      if (pv != (j ? v[j - 1] : 0)) problem(c, v[j], "previous link does not match its level");
      if (nx != (j + 1 < v.size() ? v[j + 1] : 0))
        problem(c, v[j], "next link does not match its level");
    }
    if (d == f->height && !v.empty()) {
      if (f->firstleaf != v.front()) problem(c, 0, "first leaf is not the leftmost leaf");
      if (f->lastleaf != v.back()) problem(c, 0, "last leaf is not the rightmost leaf");
    }
  }
  // the free list: freed pages only, disjoint from the tree, no cycle
  int32_t pg = f->freehead;
  // The marks in seen end the walk: meeting a page already marked 2 means the list has looped.
  for (int64_t steps = 0; pg != 0; steps++) {
    if (pg < 0 || size_t(pg) >= c.seen.size()) {
      problem(c, pg, "free list leaves the file");
      break;
    }
    if (c.seen[pg] == 1) {
      problem(c, pg, "on the free list and in the tree");
      break;
    }
    if (c.seen[pg] == 2) {
      problem(c, pg, "free list runs in a cycle");
      break;
    }
    c.seen[pg] = 2;
    uint8_t* p = pgget(f->cf, pg);
    if (!p) {
      problem(c, pg, "free page cannot be read");
      break;
    }
    bool freed = is_freed(p);
    // A free page keeps the number of the next one at byte 4, with 0 ending the list.
    int32_t nx = int32_t(get_le32(p + 4));
    pgrelease(f->cf, p);
    if (!freed) problem(c, pg, "on the free list but not marked free");
    c.st.freepages++;
    pg = nx;
  }
  // Starts at 1 because page 0 is never a tree node. Pages behind a broken link or a refused node
  // also show up here, so one fault can produce many messages.
  for (size_t i = 1; i < c.seen.size(); i++)
    if (!c.seen[i]) problem(c, int32_t(i), "neither in the tree nor on the free list");
  // Filled in even when problems were found, and then covers only the pages that were reached.
  if (stats) *stats = c.st;
  return c.problems;
}
