// btint.h - internals shared by the B+ tree sources: node accessors, page
// access with validation, cursor following and the insertion and deletion
// steps. Not for use outside index/.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "dos/bytes.h"
#include "index/index.h"

namespace bt {

constexpr uint32_t LEAF_MARK  = 0xFFFFFFFFu;
constexpr int NODE_HDR        = 16;
constexpr int LEAF_ES         = 8;
constexpr int INNER_ES        = 12;
constexpr uint16_t MAX_HEIGHT = 100;  // no sound file comes near it

// ---- node accessors (p is a page image of page size P) ----
inline uint32_t off0(const uint8_t* p) { return get_le32(p); }
inline bool is_leaf(const uint8_t* p) { return get_le32(p) == LEAF_MARK; }
inline bool is_freed(const uint8_t* p) { return get_le32(p) == 0; }
inline int32_t child0(const uint8_t* p) { return int32_t(get_le32(p)); }
inline void set_child0(uint8_t* p, int32_t c) { put_le32(p, uint32_t(c)); }
inline int32_t prev_of(const uint8_t* p) { return int32_t(get_le32(p + 4)); }
inline int32_t next_of(const uint8_t* p) { return int32_t(get_le32(p + 8)); }
inline void set_prev(uint8_t* p, int32_t v) { put_le32(p + 4, uint32_t(v)); }
inline void set_next(uint8_t* p, int32_t v) { put_le32(p + 8, uint32_t(v)); }
inline int count(const uint8_t* p) { return int16_t(get_le16(p + 12)); }
inline void set_count(uint8_t* p, int n) { put_le16(p + 12, uint16_t(int16_t(n))); }
inline int kstart(const uint8_t* p) { return get_le16(p + 14); }
inline void set_kstart(uint8_t* p, int v) { put_le16(p + 14, uint16_t(v)); }
inline int es(const uint8_t* p) { return is_leaf(p) ? LEAF_ES : INNER_ES; }
inline uint8_t* ent(uint8_t* p, int i) { return p + NODE_HDR + i * es(p); }
inline const uint8_t* ent(const uint8_t* p, int i) { return p + NODE_HDR + i * es(p); }
inline int koff(const uint8_t* p, int i) { return get_le16(ent(p, i)); }
inline int klen(const uint8_t* p, int i) { return get_le16(ent(p, i) + 2); }
inline const uint8_t* kptr(const uint8_t* p, int i) { return p + koff(p, i); }
inline int32_t raddr(const uint8_t* p, int i) { return int32_t(get_le32(ent(p, i) + 4)); }
inline int32_t echild(const uint8_t* p, int i) { return int32_t(get_le32(ent(p, i) + 8)); }
// child(-1) is the leftmost child
inline int32_t child(const uint8_t* p, int j) { return j < 0 ? child0(p) : echild(p, j); }
inline void set_koff(uint8_t* p, int i, int v) { put_le16(ent(p, i), uint16_t(v)); }
// Entries i and j store one copy of their key bytes.
inline bool shares(const uint8_t* p, int i, int j) {
  return koff(p, i) == koff(p, j) && klen(p, i) == klen(p, j);
}

// Space used by entries j..k (shared key bytes counted once).
int bytes(const uint8_t* p, int j, int k);
// Bytes a node uses: its header, its entries and its key area.
int used(const uint8_t* p, uint16_t P);

// An entry being placed. The key is copied when it is written, so it may
// point into any pinned page or a caller's buffer.
struct EntryDesc {
  const uint8_t* key;
  uint16_t len;
  int32_t addr;
  int16_t dupok;
  int32_t child;
};

// An entry copied out of a page (separators built from the leaf level).
struct KeyCopy {
  std::unique_ptr<uint8_t[]> buf;
  EntryDesc e{};
};

// The most pages any walk over one level (or any chain) can visit: the
// pages the header names that the file really holds. A damaged header may
// claim far more pages than there are, so the highest page alone is no bound.
inline int32_t page_bound(const IndexFile* f) {
  return f->filepages - 1 < f->highest ? f->filepages - 1 : f->highest;
}

// A change that finds the tree damaged stops where it is, and the file
// takes no further changes until it is opened again (after a repair):
// changing a tree known to be unsound can only spread the damage, and a
// damaged level chain could otherwise make each later insertion add pages
// for every node of a cycle that each insertion lengthens.
inline bool changes_refused(IndexFile* f) {
  if (!f->damaged) return false;
  bterrno = BT_EDAMAGED;
  return true;
}
inline int16_t change_result(IndexFile* f, int16_t r) {
  if (r < 0 && bterrno == BT_EDAMAGED) f->damaged = true;
  return r;
}

// A key may be this many bytes shorter than a page at most: an internal
// node's header (16 bytes) and one 12-byte entry must fit beside it, so
// that every internal node can hold at least one separator.
constexpr int KEY_ROOM = NODE_HDR + INNER_ES;
// Whether a key is too long for the file and the cache (the caller fails
// with BT_FAIL and bterrno untouched).
inline bool key_too_long(const IndexFile* f, uint16_t len) {
  return len > uint16_t(btpagesize() - KEY_ROOM) || len > uint16_t(f->pagesize - KEY_ROOM);
}

// ---- handles and pages ----
bool check_handle(BtHandle* h);  // false with BT_EBADHANDLE / BT_EBADFILE
enum Kind { ANY_NODE, LEAF_NODE, INNER_NODE };
// Checks a node image against its file; false means damaged.
bool node_ok(const IndexFile* f, const uint8_t* p);
// Gets a page that must be a node (of the given kind), validated; null with
// bterrno BT_EDAMAGED (damaged, or page number outside the file) or BT_EREAD.
uint8_t* get_node(IndexFile* f, int32_t page, Kind kind);
// Gets a page without trusting it as a node (for reading offset 0).
uint8_t* get_raw(IndexFile* f, int32_t page);
// Puts a changed page (BT_EWRITE on failure): every change to a node goes
// through here, keeping the record of the rightmost path current.
int16_t put_node(IndexFile* f, uint8_t* p);

// A pinned page given back when its scope ends, on every way out: released
// unchanged, or put as changed once changed() was called; bterrno survives
// either. take() hands it to the caller's own put or release instead.
class PinnedPage {
 public:
  PinnedPage(IndexFile* f, uint8_t* p) : f_(f), p_(p) {}
  PinnedPage(const PinnedPage&)            = delete;
  PinnedPage& operator=(const PinnedPage&) = delete;
  ~PinnedPage() { drop(); }
  operator uint8_t*() const { return p_; }
  void changed() { changed_ = true; }
  uint8_t* take() {
    uint8_t* p = p_;
    p_         = nullptr;
    return p;
  }
  void reset(uint8_t* p) {
    drop();
    p_ = p;
  }

 private:
  void drop() {
    if (!p_) return;
    int16_t keep = bterrno;
    if (changed_)
      put_node(f_, p_);
    else
      pgrelease(f_->cf, p_);
    bterrno  = keep;
    p_       = nullptr;
    changed_ = false;
  }
  IndexFile* f_;
  uint8_t* p_;
  bool changed_ = false;
};
int16_t release(IndexFile* f, uint8_t* p);  // unchanged; BT_ERELEASE on failure
// Reads offset 0 of a page: the leaf mark, 0 for a freed page, else a
// child. false (bterrno set) when it cannot be read.
bool peek_off0(IndexFile* f, int32_t page, uint32_t* v);
// The next node on a page's level; false with bterrno when it cannot be read.
bool next_on_level(IndexFile* f, int32_t page, int32_t* out);
// next_on_level of child j of internal node N (j = -1: the leftmost child),
// sparing the read of that child when it is not in the cache but child
// j + 1 is and names it as its previous node: the level's chain is linked
// both ways, so child j + 1 is then the answer.
bool next_after_child(IndexFile* f, const uint8_t* N, int j, int32_t* out);
// Unpins a node seen on the way down at a depth (the root is 1). Below the
// two top levels it goes to the end of the cache that is reused first: a
// descent reads a node of each level, and with a cache smaller than the
// height, plain least-recently-used order would let each descent push out
// the root and its children, which every descent needs, for nodes it
// rarely meets again.
void release_seen(IndexFile* f, int32_t page, uint8_t* p, int depth);
// After a search or a change, with a small cache: every page of the file
// given up to the next victims except the root and the last two nodes at
// depth 2 a descent passed, which the next descent is the likeliest to
// meet again. The leaf and the nodes below depth 2 that the operation
// left in the cache are then the first reused: a random operation's next
// descent meets them rarely, the top of the tree always; and one that does
// come back at once (a cursor step, the next record's insertion) finds
// them still there, since nothing is reused before it asks.
void settle_cache(IndexFile* f);
// The descent of a change (insertion, deletion) from the root: at the leaf
// the entry routes to `at_leaf` makes the change; on the way back up each
// internal node gives the result of its child to `up`. The root's own
// result is returned (the caller grows or lowers the tree).
using LeafStep = int16_t (*)(BtHandle* h, int32_t leaf, const EntryDesc& e, int32_t parent,
                             int pslot);
using UpStep = int16_t (*)(BtHandle* h, int32_t node, int k, int32_t parent, int pslot, int16_t r);
int16_t change_from_root(BtHandle* h, const EntryDesc& e, LeafStep at_leaf, UpStep up);
// Whether the record of the rightmost path (IndexFile::right) is the tree's
// rightmost path now: it starts at the root, each node's last child is the
// next one down, the last of them leads to the last leaf, none has a next
// node, and nothing rewrote the file since.
bool right_path_known(const IndexFile* f);
// change_from_root for an entry above every entry of the tree, which every
// level routes to its last child: the same steps with the same arguments,
// the route taken from the rightmost path's record instead of the nodes.
// Only when right_path_known.
int16_t change_along_right(BtHandle* h, const EntryDesc& e, LeafStep at_leaf, UpStep up);

inline int cmp_keys(BtHandle* h, const uint8_t* a, uint16_t al, const uint8_t* b, uint16_t bl) {
  int c = h->cmp(a, al, b, bl);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}
// Compares the pair (key, addr) with entry i of p in the entry order.
int cmp_entry(BtHandle* h, const uint8_t* p, int i, const uint8_t* key, uint16_t len, int32_t addr);
bool key_eq(BtHandle* h, const uint8_t* p, int i, const uint8_t* key, uint16_t len);

// ---- search ----
void btsearchnode(BtHandle* h, const uint8_t* p, const uint8_t* key, uint16_t len, int32_t addr,
                  int* r, int* i);
// Puts the cursor on the first entry at or after (key, addr): BT_DONE, BT_EOF
// when there is none, or BT_FAIL.
int16_t btseek(BtHandle* h, const uint8_t* key, uint16_t len, int32_t addr);
// Where (key, addr) is or would go in its leaf: BT_EXACT when it is there,
// BT_GREATER (bterrno BT_ENOTFOUND) when not, BT_FAIL.
int16_t btlocate(BtHandle* h, const uint8_t* key, uint16_t len, int32_t addr, int32_t* page,
                 int* slot);
// First entry of the leftmost leaf under page c, copied, with child c.
bool first_under(BtHandle* h, int32_t c, KeyCopy* out);
// The child an internal node routes the sought pair to, and its slot.
void route(BtHandle* h, const uint8_t* p, const uint8_t* key, uint16_t len, int32_t addr,
           int32_t* childpage, int* slot);

// ---- cursor following ----
void btfixins(IndexFile* f, int32_t leaf, int b);
void btfixdel(IndexFile* f, int32_t leaf, int b, int n, int32_t nextleaf);
void btfixshiftright(IndexFile* f, int32_t leaf, int m, int32_t right);
void btfixshiftleft(IndexFile* f, int32_t leaf, int k, int32_t left, int p);
// One entry lent to a neighbour: (from, i) went to (to, j). Positions on it
// travel with it; the rest of both leaves keep their entries.
void btfixmove(IndexFile* f, int32_t from, int i, int32_t to, int j);
// Whether an entry with a key equal to key lies next to slot i of leaf p in
// the neighbouring leaves (the slot being at the leaf's start or end); -1
// when a neighbour cannot be read.
int equal_key_across(BtHandle* h, const uint8_t* p, int i, const uint8_t* key, uint16_t len);

// ---- insertion ----
// The handle whose cursor goes to the entry being inserted (btinsertat), or
// null. Set after the entry's btfixins, the cursor then follows every later
// move of the same insertion like any other.
extern BtHandle* place_cursor;
inline void btplaced(IndexFile* f, int32_t leaf, int slot) {
  if (place_cursor && place_cursor->file == f) place_cursor->cur = BtPos{1, leaf, int16_t(slot)};
}
bool btfits(BtHandle* h, uint8_t* p, const EntryDesc& e, int a);
int16_t btputentry(BtHandle* h, uint8_t* p, const EntryDesc& e, int a);
int16_t btinsertnode(BtHandle* h, int32_t page, const EntryDesc& e, int32_t parent, int pslot);
int16_t btshiftright(BtHandle* h, uint8_t* p, int32_t page, const EntryDesc& e, int a,
                     int32_t parent, int pslot);
int16_t btshiftleft(BtHandle* h, uint8_t* p, int32_t page, const EntryDesc& e, int a,
                    int32_t parent, int pslot);
int16_t btsplit(BtHandle* h, uint8_t* p, int32_t page, const EntryDesc& e, int i, int32_t parent,
                int pslot);
int32_t btnewnode(BtHandle* h, uint8_t* p, int32_t page);
int16_t btmovetail(BtHandle* h, uint8_t* q, int32_t qpage, int m);
int16_t btresync(BtHandle* h, int32_t page, int k, int32_t parent, int pslot);
int16_t btaddsep(BtHandle* h, int32_t page, int32_t c, int32_t parent, int pslot, KeyCopy* sep);
int16_t btgrowroot(BtHandle* h);

// ---- deletion ----
void btremoveentry(uint8_t* p, uint16_t P, int a);
int16_t btdelleaf(BtHandle* h, int32_t page, int32_t parent, int pslot, const EntryDesc& e);
int16_t btprune(BtHandle* h, int32_t page, int k, int32_t parent, int pslot);
int16_t btrebalance(BtHandle* h, int32_t parent, int b);
int16_t btmergepair(BtHandle* h, int32_t l, int32_t r);
int16_t btmerge(BtHandle* h, int32_t r);
int16_t btmovehead(BtHandle* h, uint8_t* r, int32_t rpage, int m);
int16_t btcollapse(BtHandle* h);

// Level results
constexpr int16_t LV_PLACED      = 1;
constexpr int16_t LV_SPLIT       = 2;
constexpr int16_t LV_FREED       = 3;
constexpr int16_t LV_SHIFTED     = 4;
constexpr int16_t LV_SHIFTPLACED = 5;
inline bool needs_resync(int16_t r) {
  return r == LV_SPLIT || r == LV_SHIFTED || r == LV_SHIFTPLACED;
}

extern BtHandle* live_handles;
extern IndexFile* open_files;

}  // namespace bt
