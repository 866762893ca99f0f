// btfile.cpp - the index system's start and stop, index files and handles
// (create, open, flush, close), page allocation, and the checked page access
// every other tree operation goes through.
#include <cstdlib>
#include <cstring>
#include <new>

#include "dos/dos.h"
#include "index/btint.h"

int16_t bterrno = 0;

namespace bt {

BtHandle* live_handles = nullptr;
IndexFile* open_files  = nullptr;

namespace {
PageCache* the_cache    = nullptr;
uint16_t cache_pagesize = 0;
uint16_t cache_nbufs    = 0;

bool file_open(const IndexFile* f) {
  for (IndexFile* p = open_files; p; p = p->link)
    if (p == f) return true;
  return false;
}
}  // namespace

bool check_handle(BtHandle* h) {
  BtHandle* p = live_handles;
  while (p && p != h) p = p->link;
  if (!h || !p) {
    bterrno = BT_EBADHANDLE;
    return false;
  }
  if (!file_open(h->file)) {
    bterrno = BT_EBADFILE;
    return false;
  }
  return true;
}

int bytes(const uint8_t* p, int j, int k) {
  if (j < 0) j = 0;
  if (k < j) return 0;
  return (k - j + 1) * es(p) + (koff(p, k) + klen(p, k) - koff(p, j));
}

int used(const uint8_t* p, uint16_t P) {
  int n = count(p);
  if (n < 0) n = 0;
  return NODE_HDR + n * es(p) + (P - kstart(p));
}

bool node_ok(const IndexFile* f, const uint8_t* p) {
  const int P      = f->pagesize;
  const int32_t hi = f->highest;
  uint32_t o       = off0(p);
  bool leaf        = o == LEAF_MARK;
  if (o == 0) return false;
  if (!leaf && (int64_t(o) > hi)) return false;
  int32_t pv = prev_of(p), nx = next_of(p);
  if (pv < 0 || pv > hi || nx < 0 || nx > hi) return false;
  int n = count(p);
  int e = leaf ? LEAF_ES : INNER_ES;
  if (n < (leaf ? 0 : -1) || NODE_HDR + (n > 0 ? n : 0) * e > P) return false;
  int ks = kstart(p);
  if (ks > P || ks < NODE_HDR + (n > 0 ? n : 0) * e) return false;
  if (n <= 0) return ks == P;
  // key bytes back to back in entry order, from the key-area start to P
  int expect = ks;
  for (int i = 0; i < n; i++) {
    const uint8_t* en = p + NODE_HDR + i * e;
    int off = get_le16(en), len = get_le16(en + 2);
    if (i > 0) {
      const uint8_t* pe = en - e;
      if (off == get_le16(pe) && len == get_le16(pe + 2)) goto child;  // shared copy
    }
    if (off != expect || off + len > P) return false;
    expect = off + len;
  child:
    if (!leaf) {
      int32_t c = int32_t(get_le32(en + 8));
      if (c < 1 || c > hi) return false;
    }
  }
  return expect == P;
}

uint8_t* get_raw(IndexFile* f, int32_t page) {
  // a page the header does not name, or that the file does not hold
  if (page < 1 || page > page_bound(f)) {
    bterrno = BT_EDAMAGED;
    return nullptr;
  }
  uint8_t* p = pgget(f->cf, page);
  if (!p) {
    bterrno = BT_EREAD;
    return nullptr;
  }
  return p;
}

namespace {
// A node is checked whole once after it is read from the file; this
// layer's own changes keep it sound, so later pins test only that it is
// still a node (a freed page is not). The highest page only grows while
// the file is open, so its page numbers stay inside it.
bool sound_node(const IndexFile* f, uint8_t* p) {
  PageBuffer* b = pgbuffer(p);
  bool ok       = !is_freed(p) && (b->checked || node_ok(f, p));
  if (ok) b->checked = 1;
  return ok;
}
}  // namespace

uint8_t* get_node(IndexFile* f, int32_t page, Kind kind) {
  uint8_t* p = get_raw(f, page);
  if (!p) return nullptr;
  bool ok = sound_node(f, p);
  if (ok && kind == LEAF_NODE) ok = is_leaf(p);
  if (ok && kind == INNER_NODE) ok = !is_leaf(p);
  if (!ok) {
    pgrelease(f->cf, p);
    bterrno = BT_EDAMAGED;
    return nullptr;
  }
  return p;
}

bool peek_off0(IndexFile* f, int32_t page, uint32_t* v) {
  uint8_t* p = get_raw(f, page);
  if (!p) return false;
  *v = off0(p);
  pgrelease(f->cf, p);
  return true;
}

bool next_on_level(IndexFile* f, int32_t page, int32_t* out) {
  uint8_t* p = get_node(f, page, ANY_NODE);
  if (!p) return false;
  *out = next_of(p);
  pgrelease(f->cf, p);
  return true;
}

bool next_after_child(IndexFile* f, const uint8_t* N, int j, int32_t* out) {
  const int32_t a = child(N, j);
  if (j + 1 < count(N) && !pgcached(f->cf, a)) {
    const int32_t b = child(N, j + 1);
    if (pgcached(f->cf, b)) {
      uint8_t* q = get_raw(f, b);
      if (!q) return false;
      // (a freed page keeps the free list where a node's previous link is)
      bool linked = sound_node(f, q) && prev_of(q) == a;
      pgrelease(f->cf, q);
      if (linked) {
        *out = b;
        return true;
      }
    }
  }
  return next_on_level(f, a, out);
}

void release_seen(IndexFile* f, int32_t page, uint8_t* p, int depth) {
  if (depth == 2 && f->level2[0] != page) {
    f->level2[1] = f->level2[0];
    f->level2[0] = page;
  }
  if (depth > 2)
    pgrelease_cold(f->cf, p);
  else
    pgrelease(f->cf, p);
}

void settle_cache(IndexFile* f) {
  // A cache with more buffers than this keeps plain recency order: it holds
  // more of the tree's upper levels than these three pages.
  constexpr uint16_t SMALL_CACHE = 8;
  if (cache_nbufs > SMALL_CACHE) return;
  const int32_t warm[3] = {f->level2[1], f->level2[0], f->root};
  pgsettle(f->cf, warm, 3);
}

namespace {
// Notes what a page on the rightmost path (recorded at depth d) holds now.
void record_right(IndexFile* f, int d, int32_t page, const uint8_t* p) {
  IndexFile::RightNode& r = f->right[d];
  r.page                  = page;
  r.count                 = int16_t(count(p));
  r.next                  = next_of(p);
  // a page put by a change that never checked it as a node is trusted no
  // further than its entries lie inside it
  r.inner =
      !is_leaf(p) && !is_freed(p) && r.count >= 0 && NODE_HDR + r.count * INNER_ES <= f->pagesize;
  r.last = r.inner ? child(p, r.count - 1) : 0;
}

int16_t change_descend(BtHandle* h, int32_t N, int32_t parent, int pslot, int depth,
                       const EntryDesc& e, LeafStep at_leaf, UpStep up, bool right) {
  IndexFile* f = h->file;
  uint8_t* p   = get_node(f, N, INNER_NODE);
  if (!p) return BT_FAIL;
  int32_t c;
  int k;
  route(h, p, e.key, e.len, e.addr, &c, &k);
  // A descent that has gone to the last child at every level so far is on
  // the rightmost path: its nodes are recorded as they are now.
  right = right && k == count(p) - 1 && depth < IndexFile::RIGHT_LEVELS;
  if (right) record_right(f, depth, N, p);
  // The leaf's parent is released warm: a change that fills, empties or
  // underfills the leaf comes straight back to it (shifting, merging,
  // re-synchronising), and a cold release would let the leaf itself take its
  // buffer.
  if (depth + 1 == f->height && depth > 2)
    pgrelease(f->cf, p);
  else
    release_seen(f, N, p, depth);
  uint32_t v;
  if (!peek_off0(f, c, &v)) return BT_FAIL;
  int16_t r;
  if (v == 0) {
    bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  if (v == LEAF_MARK) {
    if (depth + 1 != f->height) {
      bterrno = BT_EDAMAGED;
      return BT_FAIL;
    }
    if (right && c == f->lastleaf) {
      f->rightheight = f->height;
      f->rightgen    = f->cf->rewrites;
    }
    r = at_leaf(h, c, e, N, k);
  } else {
    if (depth + 1 >= f->height) {
      bterrno = BT_EDAMAGED;
      return BT_FAIL;
    }
    r = change_descend(h, c, N, k, depth + 1, e, at_leaf, up, right);
  }
  if (r < 0) return BT_FAIL;
  return up(h, N, k, parent, pslot, r);
}
}  // namespace

int16_t change_from_root(BtHandle* h, const EntryDesc& e, LeafStep at_leaf, UpStep up) {
  IndexFile* f = h->file;
  uint32_t v;
  if (!peek_off0(f, f->root, &v)) return BT_FAIL;
  if (v == 0) {
    bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  if (v == LEAF_MARK) {
    if (f->height != 1) {
      bterrno = BT_EDAMAGED;
      return BT_FAIL;
    }
    return at_leaf(h, f->root, e, 0, 0);
  }
  if (f->height < 2) {
    bterrno = BT_EDAMAGED;
    return BT_FAIL;
  }
  return change_descend(h, f->root, 0, 0, 1, e, at_leaf, up, true);
}

bool right_path_known(const IndexFile* f) {
  const int hgt = f->height;
  if (f->rightheight != hgt || hgt < 2 || hgt > IndexFile::RIGHT_LEVELS ||
      f->rightgen != f->cf->rewrites)
    return false;
  int32_t want = f->root;
  for (int d = 1; d < hgt; d++) {
    const IndexFile::RightNode& r = f->right[d];
    if (r.page != want || !r.inner || r.next != 0) return false;
    want = r.last;
  }
  return want == f->lastleaf && want != 0;
}

int16_t change_along_right(BtHandle* h, const EntryDesc& e, LeafStep at_leaf, UpStep up) {
  IndexFile* f  = h->file;
  const int hgt = f->height;
  // The route as it is before the change: the steps below change the
  // record as they change its nodes.
  int32_t node[IndexFile::RIGHT_LEVELS];
  int slot[IndexFile::RIGHT_LEVELS];
  for (int d = 1; d < hgt; d++) {
    node[d] = f->right[d].page;
    slot[d] = f->right[d].count - 1;
  }
  int16_t r = at_leaf(h, f->lastleaf, e, node[hgt - 1], slot[hgt - 1]);
  for (int d = hgt - 1; d >= 1 && r >= 0; d--)
    r = up(h, node[d], slot[d], d > 1 ? node[d - 1] : 0, d > 1 ? slot[d - 1] : 0, r);
  return r < 0 ? BT_FAIL : r;
}

int16_t put_node(IndexFile* f, uint8_t* p) {
  const int32_t pg = pgpageof(f->cf, p);
  for (int d = 1; d < IndexFile::RIGHT_LEVELS; d++)
    if (pg > 0 && f->right[d].page == pg) record_right(f, d, pg, p);
  if (pgput(f->cf, p, 0) != PG_DONE) {
    bterrno = BT_EWRITE;
    return BT_FAIL;
  }
  return BT_DONE;
}

int16_t release(IndexFile* f, uint8_t* p) {
  if (pgrelease(f->cf, p) != PG_DONE) {
    bterrno = BT_ERELEASE;
    return BT_FAIL;
  }
  return BT_DONE;
}

namespace {

uint16_t check_word(const IndexFile* f, uint8_t* hdr) {
  put_le16(hdr + 0, f->pagesize);
  put_le32(hdr + 2, uint32_t(f->root));
  put_le32(hdr + 6, uint32_t(f->highest));
  put_le32(hdr + 10, uint32_t(f->firstleaf));
  put_le32(hdr + 14, uint32_t(f->lastleaf));
  put_le32(hdr + 18, uint32_t(f->freehead));
  put_le16(hdr + 22, f->height);
  uint16_t x = 0;
  for (int i = 0; i < 12; i++) x ^= get_le16(hdr + 2 * i);
  put_le16(hdr + 24, x);
  return x;
}

IndexFile* find_file(const char* name) {
  for (IndexFile* f = open_files; f; f = f->link)
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

IndexFile* make_file(const char* name) {
  IndexFile* f = new (std::nothrow) IndexFile{};
  if (!f) return nullptr;
  size_t n = std::strlen(name);
  f->name  = static_cast<char*>(std::malloc(n + 1));
  if (!f->name) {
    delete f;
    return nullptr;
  }
  std::memcpy(f->name, name, n + 1);
  f->link    = open_files;
  open_files = f;
  return f;
}

void drop_file(IndexFile* f) {
  for (IndexFile** pp = &open_files; *pp; pp = &(*pp)->link)
    if (*pp == f) {
      *pp = f->link;
      break;
    }
  std::free(f->name);
  delete f;
}

BtHandle* make_handle(IndexFile* f, KeyCompare cmp) {
  BtHandle* h = new (std::nothrow) BtHandle{};
  if (!h) return nullptr;
  h->link      = live_handles;
  live_handles = h;
  h->file      = f;
  h->cmp       = cmp ? cmp : btkeycmp;
  h->cur       = {BT_BOF, -1, -1};
  h->mark      = {BT_NOMARK, -1, -1};
  return h;
}

void drop_handle(BtHandle* h) {
  for (BtHandle** pp = &live_handles; *pp; pp = &(*pp)->link)
    if (*pp == h) {
      *pp = h->link;
      break;
    }
  delete h;
}

// A header that the rest of the code can rely on: page numbers inside the
// file, the file addressable, empty exactly when the root is 0.
bool header_sane(const IndexFile* f) {
  if (f->highest < 0 || int64_t(f->highest) * f->pagesize + f->pagesize > INT32_MAX) return false;
  for (int32_t v : {f->root, f->firstleaf, f->lastleaf, f->freehead})
    if (v < 0 || v > f->highest) return false;
  bool empty = f->root == 0;
  if (empty != (f->height == 0) || empty != (f->firstleaf == 0) || empty != (f->lastleaf == 0))
    return false;
  return f->height <= MAX_HEIGHT;
}

}  // namespace
}  // namespace bt

using namespace bt;

int16_t btinit(uint16_t nbufs, uint16_t pagesize) {
  if (the_cache) {
    bterrno = BT_ESTARTED;
    return BT_FAIL;
  }
  if (nbufs == 0) nbufs = 5;
  if (pagesize == 0) pagesize = 512;
  if (nbufs < 4) nbufs = 4;
  if (pagesize < 26) pagesize = 512;
  the_cache = pgcreate(pagesize, nbufs);
  if (!the_cache) {
    bterrno = BT_ENOMEM;
    return BT_FAIL;
  }
  cache_pagesize = pagesize;
  cache_nbufs    = nbufs;
  return BT_DONE;
}

int16_t btexit() {
  bterrno = BT_OK;
  if (!the_cache) {
    bterrno = BT_ENOTSTARTED;
    return BT_FAIL;
  }
  int16_t err = 0;
  while (live_handles) {
    if (btclose(live_handles) != BT_DONE && !err) err = bterrno;
  }
  if (pgdestroy(the_cache) != PG_DONE && !err) err = BT_ESTARTED;
  the_cache      = nullptr;
  cache_pagesize = 0;
  cache_nbufs    = 0;
  bterrno        = err;
  return err ? BT_FAIL : BT_DONE;
}

uint16_t btpagesize() { return cache_pagesize; }

BtHandle* btcreate(const char* name, KeyCompare cmp, uint16_t pagesize) {
  bterrno = BT_OK;
  if (pagesize == 0) pagesize = 512;
  if (pagesize < 33) pagesize = 33;
  if (pagesize > btpagesize()) {
    bterrno = BT_EPAGESIZE;
    return nullptr;
  }
  if (!name) {
    bterrno = BT_ECREATE;
    return nullptr;
  }
  IndexFile* f = find_file(name);
  // Truncating a file other handles are using would pull the tree from
  // under them: refused.
  if (f) {
    bterrno = BT_ECREATE;
    return nullptr;
  }
  f = make_file(name);
  if (!f) {
    bterrno = BT_ENOMEM;
    return nullptr;
  }
  BtHandle* h = make_handle(f, cmp);
  if (!h) {
    drop_file(f);
    bterrno = BT_ENOMEM;
    return nullptr;
  }
  auto fail = [&](int16_t code) -> BtHandle* {
    if (f->cf) pgclose(f->cf);
    drop_handle(h);
    drop_file(f);
    bterrno = code;
    return nullptr;
  };
  int16_t fd = dos_create(name);
  if (fd < 0) return fail(BT_ECREATE);
  uint8_t word[2];
  put_le16(word, pagesize);
  int32_t wrote = dos_write(fd, word, 2);
  dos_close(fd);
  if (wrote != 2) return fail(BT_EWRITE);
  f->cf = pgopen(name, the_cache);
  if (!f->cf) return fail(BT_EOPEN);
  f->pagesize = pagesize;
  f->root = f->highest = f->firstleaf = f->lastleaf = f->freehead = 0;
  f->height                                                       = 0;
  f->filepages                                                    = 1;
  uint8_t* p                                                      = pgnew(f->cf, 0);
  if (!p) return fail(BT_ENOBUF);
  f->check = check_word(f, p);
  std::memcpy(f->ondisk, p, sizeof f->ondisk);
  if (pgput(f->cf, p, 1) != PG_DONE) return fail(BT_EWRITE);
  f->opencount++;
  return h;
}

static BtHandle* open_index(const char* name, KeyCompare cmp, bool readonly) {
  bterrno = BT_OK;
  if (!the_cache) {
    bterrno = BT_ENOTSTARTED;
    return nullptr;
  }
  if (!name) {
    bterrno = BT_EOPEN;
    return nullptr;
  }
  IndexFile* f = find_file(name);
  if (f && f->opencount > 0 && f->readonly != readonly) {
    bterrno = BT_EOPEN;
    return nullptr;
  }
  bool made = false;
  if (!f) {
    f = make_file(name);
    if (!f) {
      bterrno = BT_ENOMEM;
      return nullptr;
    }
    made = true;
  }
  BtHandle* h = make_handle(f, cmp);
  if (!h) {
    if (made) drop_file(f);
    bterrno = BT_ENOMEM;
    return nullptr;
  }
  if (f->opencount == 0) {
    auto fail = [&](int16_t code) -> BtHandle* {
      if (f->cf) {
        pgclose(f->cf);
        f->cf = nullptr;
      }
      drop_handle(h);
      if (made) drop_file(f);
      bterrno = code;
      return nullptr;
    };
    f->cf = pgopen(name, the_cache, readonly);
    if (!f->cf) return fail(pgerrno == PG_EPAGESIZE ? BT_EPAGESIZE : BT_EOPEN);
    f->readonly = readonly;
    // A page too small for one node entry and its header cannot be a file
    // this layer wrote.
    if (f->cf->pagesize < 33) return fail(BT_EDAMAGED);
    uint8_t* p = pgget(f->cf, 0);
    if (!p) return fail(BT_EREAD);
    uint16_t x = 0;
    for (int i = 0; i < 12; i++) x ^= get_le16(p + 2 * i);
    if (x != get_le16(p + 24)) {
      pgrelease(f->cf, p);
      return fail(BT_ECHECKWORD);
    }
    f->pagesize  = get_le16(p + 0);
    f->root      = int32_t(get_le32(p + 2));
    f->highest   = int32_t(get_le32(p + 6));
    f->firstleaf = int32_t(get_le32(p + 10));
    f->lastleaf  = int32_t(get_le32(p + 14));
    f->freehead  = int32_t(get_le32(p + 18));
    f->height    = get_le16(p + 22);
    f->check     = x;
    std::memcpy(f->ondisk, p, sizeof f->ondisk);
    if (pgrelease(f->cf, p) != PG_DONE) return fail(BT_ERELEASE);
    if (!header_sane(f)) return fail(BT_EDAMAGED);
    int32_t len = dos_seek(f->cf->file, 0, DOS_SEEK_END);
    if (len < 0) return fail(BT_EREAD);
    f->filepages = len / f->pagesize;
  }
  f->opencount++;
  return h;
}

BtHandle* btopen(const char* name, KeyCompare cmp) { return open_index(name, cmp, false); }
BtHandle* btopen_ro(const char* name, KeyCompare cmp) { return open_index(name, cmp, true); }

int16_t btflush(BtHandle* h) {
  bterrno = BT_OK;
  if (!check_handle(h)) return BT_FAIL;
  IndexFile* f = h->file;
  if (f->readonly) return BT_DONE;  // nothing was changed, and the file cannot be written
  int16_t err = 0;
  if (pgflush(f->cf) != PG_DONE) err = BT_EFLUSH;
  // The header page is written only when its words changed since they were
  // last read or written: most flushes (a change that allocated no page and
  // moved no end of the tree) then write the changed nodes alone.
  uint8_t now[sizeof f->ondisk];
  f->check          = check_word(f, now);
  const bool change = std::memcmp(now, f->ondisk, sizeof now) != 0;
  // A header page that is not in the cache has its words written alone: the
  // rest of the page is not theirs to change, and reading it first would
  // cost a read of a page nothing else uses.
  if (change && !pgcached(f->cf, 0)) {
    if (pgwriteblk(f->cf->file, 0, uint16_t(sizeof now), now) == PG_DONE)
      std::memcpy(f->ondisk, now, sizeof now);
    else if (!err)
      err = BT_EWRITE;
  } else if (change) {
    uint8_t* p = pgget(f->cf, 0);
    if (!p) {
      if (!err) err = BT_EREAD;
    } else {
      std::memcpy(p, now, sizeof now);
      if (pgput(f->cf, p, 1) != PG_DONE) {
        if (!err) err = BT_EWRITE;
      } else {
        std::memcpy(f->ondisk, now, sizeof now);
      }
    }
  }
  bterrno = err;
  return err ? BT_FAIL : BT_DONE;
}

int16_t btclose(BtHandle* h) {
  bterrno = BT_OK;
  if (!check_handle(h)) return BT_FAIL;
  IndexFile* f = h->file;
  int16_t err  = 0;
  if (btflush(h) != BT_DONE) err = bterrno;
  drop_handle(h);
  if (f->opencount > 0) f->opencount--;
  if (f->opencount == 0) {
    if (pgclose(f->cf) != PG_DONE && !err) err = BT_ECLOSE;
    drop_file(f);
  }
  bterrno = err;
  return err ? BT_FAIL : BT_DONE;
}

uint8_t* btallocpage(BtHandle* h, int32_t* page) {
  if (!check_handle(h)) return nullptr;
  IndexFile* f = h->file;
  if (f->freehead != 0) {
    int32_t pg = f->freehead;
    uint8_t* p = get_raw(f, pg);
    if (!p) return nullptr;
    int32_t nx = int32_t(get_le32(p + 4));
    // a page on the free list that is not marked free, or a link out of the
    // file, means the list runs into the tree
    if (!is_freed(p) || nx < 0 || nx > f->highest) {
      pgrelease(f->cf, p);
      bterrno = BT_EDAMAGED;
      return nullptr;
    }
    f->freehead = nx;
    *page       = pg;
    return p;
  }
  if (int64_t(f->highest) + 2 > INT32_MAX / f->pagesize) {
    bterrno = BT_ENOBUF;
    return nullptr;
  }
  // The new page goes at the end of the pages the header names, which must
  // be inside or just past the file: a header naming pages the file does not
  // have would otherwise make each allocation write far beyond its end.
  if (f->highest >= f->filepages) {
    bterrno = BT_EDAMAGED;
    return nullptr;
  }
  int32_t pg = f->highest + 1;
  uint8_t* p = pgnew(f->cf, pg);
  if (!p) {
    bterrno = BT_ENOBUF;
    return nullptr;
  }
  f->highest++;
  // Put changed, not written now: its user fills it at once, and it reaches
  // the file with that content when it is written back (a flush writes it
  // before the header that names it): one write instead of two.
  if (pgput(f->cf, p, 0) != PG_DONE) {
    f->highest--;
    bterrno = BT_EWRITE;
    return nullptr;
  }
  if (pg >= f->filepages) f->filepages = pg + 1;
  p = pgget(f->cf, pg);
  if (!p) {
    bterrno = BT_EREAD;
    return nullptr;
  }
  *page = pg;
  return p;
}

int16_t btfreepage(BtHandle* h, int32_t page, uint8_t* p) {
  if (!check_handle(h)) return BT_FAIL;
  IndexFile* f = h->file;
  int32_t pv = prev_of(p), nx = next_of(p);
  if (is_leaf(p)) {
    if (pv == 0) f->firstleaf = nx;
    if (nx == 0) f->lastleaf = pv;
  }
  if (pv != 0) {
    uint8_t* q = get_raw(f, pv);
    if (!q) return BT_FAIL;
    set_next(q, nx);
    if (put_node(f, q) != BT_DONE) return BT_FAIL;
  }
  if (nx != 0) {
    uint8_t* q = get_raw(f, nx);
    if (!q) return BT_FAIL;
    set_prev(q, pv);
    if (put_node(f, q) != BT_DONE) return BT_FAIL;
  }
  put_le32(p + 4, uint32_t(f->freehead));
  put_le32(p, 0);
  f->freehead = page;
  return BT_DONE;
}
