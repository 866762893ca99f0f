// index.h - the key index: a page cache and one B+ tree per index file.
//
// An index file holds one B+ tree of entries. An entry is a key (an opaque
// byte string) and a RecAddr (a signed 32-bit value). Entries are ordered by
// key under the file's KeyCompare and, for equal keys, by RecAddr as signed
// numbers, so an entry is unique as the pair (key, RecAddr).
//
// FILE FORMAT. The file is an array of pages of P bytes (P fixed at create,
// 33 to the cache page size, 512 by default); page n lies at byte n * P.
// All integers are little-endian; there is no magic number.
//
//   Page 0, the header:
//     0  u16  page size P
//     2  u32  root page (0: empty tree)
//     6  u32  highest page number allocated so far
//    10  u32  first leaf          (0: empty tree)
//    14  u32  last leaf           (0: empty tree)
//    18  u32  head of the free-page list (0: none)
//    22  u16  height in levels (0: empty, 1: the root is a leaf)
//    24  u16  check word: XOR of the twelve words at 0..22
//    26..P-1  zero
//
//   Node pages (1 ..):
//     0  u32  leaf: 0xFFFFFFFF; internal: leftmost child; freed page: 0
//     4  u32  previous node on the level (0: none); freed: next free page
//     8  u32  next node on the level (0: none)
//    12  s16  entry count n; an internal node with no child at all: -1
//    14  u16  key-area start (P when the node holds no key bytes)
//    16       n entries, ascending:
//               leaf      8 bytes: key offset u16, key length u16, RecAddr u32
//               internal 12 bytes: the same, then the child page u32
//             free space, then the key area up to P-1.
//
//   An internal node with n entries has n + 1 children: the leftmost child
//   holds what sorts below entry 0, the child of entry i what sorts at or
//   above entry i and below entry i + 1. Separators are copies of the first
//   entry of the leftmost leaf under their child, taken when they were made;
//   deletion never corrects them, so a separator may name a deleted entry.
//
// INVARIANTS of a sound tree (btcheck verifies all of them):
//   * Key bytes lie back to back in entry order from the key-area start to
//     the end of the page. Adjacent entries whose keys compare equal share
//     one copy (the same key offset); the copy is the first one stored.
//   * A node uses 16 + n * es + (P - key-area start) <= P bytes.
//   * Each level is chained through prev/next in key order; the header's
//     first and last leaf are the ends of the leaf chain; every leaf is at
//     depth `height`.
//   * Every entry under a child is at or above its separator and below the
//     next separator of the parent.
//   * Freed pages are on the free-page list, disjoint from the tree; the file
//     never shrinks and holds exactly highest + 1 pages after a flush.
//
// PAGE CACHE. One PageCache (buffers of the cache page size) serves every
// open file. Pages are pinned while used and replaced least recently used
// among unpinned buffers. A new file's header is written at once; changed
// pages, newly appended ones too, lazily (eviction, flush, close, destroy),
// and a flush writes the header last.
//
// DAMAGE. Index pages may be damaged or hostile. Every page is checked
// before the code trusts it (entry count against capacity, key-area start,
// each key offset and length, page numbers against the highest page), a
// descent deeper than the header's height and a walk longer than the file
// are refused; all of this fails with BT_EDAMAGED (20), or BT_EREAD (6) for a
// page that cannot be read, and never overruns a buffer or hangs.
//
// KEYS. A key may be up to (file page size - 28) bytes long (and never more
// than the cache page size - 28), so that an internal node can always hold
// one entry with the longest key; a longer key is refused with BT_FAIL and
// bterrno left as it was. The default
// comparison folds ASCII a-z onto A-Z, except that keys beginning with 0xFE
// or 0xFF (the record engine's binary free-space keys) compare as plain
// bytes, so different numbers never compare equal.
//
// CURSORS. Every handle has a cursor and a mark; both follow their entries
// through every change made through any handle on the file: insertions,
// entries lent to a neighbour, splits and merges keep them on their entry;
// removing the entry under them moves them to the entry that followed (or
// after the last). Equal keys are refused (flag 0) when any entry of the
// index has an equal key, the neighbouring leaves included.
//
// Return values: BT_DONE (1) done, BT_FAIL (-1) failed (reason in bterrno;
// the page cache's PG_DONE / PG_FAIL with pgerrno); cursor operations also
// give BT_BOF (-2, before the first entry) and BT_EOF (-3, after the last),
// finds BT_EXACT (2, the key) and BT_GREATER (3, the next greater key).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using RecAddr = int32_t;

// ---- results ----
constexpr int16_t BT_DONE    = 1;
constexpr int16_t BT_FAIL    = -1;
constexpr int16_t BT_BOF     = -2;  // cursor before the first entry
constexpr int16_t BT_EOF     = -3;  // cursor after the last entry
constexpr int16_t BT_EXACT   = 2;   // find: the key was found
constexpr int16_t BT_GREATER = 3;   // find: cursor on the next greater key
constexpr int16_t BT_NOMARK  = -1;  // mark state: never set

// ---- page cache results and error codes (pgerrno) ----
constexpr int16_t PG_DONE      = 1;
constexpr int16_t PG_FAIL      = -1;
constexpr int16_t PG_OK        = 0;
constexpr int16_t PG_EBADCACHE = 1;  // not a live PageCache
constexpr int16_t PG_ENOMEM    = 2;  // out of memory
constexpr int16_t PG_ENOBUF    = 3;  // every buffer pinned (or unwritable)
constexpr int16_t PG_EIO       = 4;  // seek, read, write or open failed
constexpr int16_t PG_EPINNED   = 6;  // a page was still pinned at close
constexpr int16_t PG_EPAGESIZE = 7;  // file page size above the cache's
constexpr int16_t PG_EBADFILE  = 8;  // not a live CacheFile

// ---- index error codes (bterrno) ----
constexpr int16_t BT_OK          = 0;
constexpr int16_t BT_ECREATE     = 1;   // the index file cannot be created
constexpr int16_t BT_EOPEN       = 2;   // cannot be opened for paged access
constexpr int16_t BT_ENOTSTARTED = 3;   // the index system is not started
constexpr int16_t BT_ESTARTED    = 4;   // started already / cache destroy failed
constexpr int16_t BT_ENOMEM      = 5;   // out of memory
constexpr int16_t BT_EREAD       = 6;   // a page cannot be read
constexpr int16_t BT_ENOBUF      = 7;   // no buffer for a new page
constexpr int16_t BT_EWRITE      = 8;   // putting a changed page failed
constexpr int16_t BT_ERELEASE    = 9;   // releasing an unchanged page failed
constexpr int16_t BT_EFLUSH      = 10;  // writing back changed pages failed
constexpr int16_t BT_ECLOSE      = 11;  // closing the file in the cache failed
constexpr int16_t BT_ECHECKWORD  = 12;  // the header's check word is wrong
constexpr int16_t BT_EPAGESIZE   = 13;  // page size above the cache's
constexpr int16_t BT_EBADFILE    = 14;  // not an open IndexFile
constexpr int16_t BT_EBADHANDLE  = 15;  // not a live BtHandle
constexpr int16_t BT_ESLOT       = 16;  // cursor slot outside its page
constexpr int16_t BT_EDUPKEY     = 17;  // equal key exists, not allowed
constexpr int16_t BT_EDUPENTRY   = 18;  // same key and RecAddr exist
constexpr int16_t BT_EEMPTY      = 19;  // the index is empty
constexpr int16_t BT_EDAMAGED    = 20;  // the tree is damaged
constexpr int16_t BT_ENOTFOUND   = 21;  // the entry is not in the index
constexpr int16_t BT_ENOMARK     = 22;  // no mark has been set

extern int16_t pgerrno;
extern int16_t bterrno;

// The reason of a bterrno or pgerrno code in words ("the tree is damaged"),
// or NULL for a number that is not one of its codes.
const char* bterror_text(int16_t code);
const char* pgerror_text(int16_t code);

// ---- the page cache ----
struct PageBuffer {
  PageBuffer* next;   // towards the most recently used end (null at the tail)
  PageBuffer* prev;   // towards the least recently used end (null at the head)
  uint16_t pins;      // users holding the page
  int16_t file;       // DOS handle of the page's file; -1: no page
  int32_t page;       // page number; -1: no page
  uint16_t size;      // the page size of that file (bytes written back)
  uint16_t dirty;     // 1: changes not yet written
  uint16_t checked;   // 1: its user has checked the page since it was read (0 on every load)
  PageBuffer* hnext;  // next buffer in the same slot of the lookup table
  uint8_t* data;      // the data area, right after this header
};
// The buffer of a data pointer the cache handed out (its header lies just
// before it).
inline PageBuffer* pgbuffer(uint8_t* data) { return reinterpret_cast<PageBuffer*>(data) - 1; }

struct PageCache {
  PageCache* link;    // list of live caches
  PageBuffer* head;   // least recently used
  PageBuffer* tail;   // most recently used
  uint16_t pagesize;  // size of every buffer's data area
  // The buffers lie in one block, stride bytes apart, so a data pointer is
  // told to be one of them by its place alone. With more than a few buffers
  // a table finds a page's buffer by (file, page number) in constant time.
  uint8_t* slab;
  size_t stride;
  uint16_t nbufs;
  PageBuffer** table;  // null for a small cache: lookups walk the list
  uint32_t tmask;      // table size - 1 (a power of two)
};

struct CacheFile {
  CacheFile* link;  // list of live cache files
  int16_t file;     // DOS handle
  PageCache* cache;
  uint16_t pagesize;  // the file's page size (its first two bytes)
  uint32_t rewrites;  // pgdiscard calls: its pages changed outside the cache
};

// Block transfers counted since the program started (for measurements).
struct PgStats {
  uint64_t reads  = 0;  // pages read from files (pgreadblk)
  uint64_t writes = 0;  // pages written to files (pgwriteblk)
};
extern PgStats pgstats;

PageCache* pgcreate(uint16_t pagesize, uint16_t nbufs);
int16_t pgdestroy(PageCache* cache);
// readonly: the file is opened for reading only (its pages must never be
// changed through the cache).
CacheFile* pgopen(const char* name, PageCache* cache, bool readonly = false);
int16_t pgclose(CacheFile* cf);
uint8_t* pgget(CacheFile* cf, int32_t page);  // pinned, or null
uint8_t* pgnew(CacheFile* cf, int32_t page);  // zeroed, pinned, or null
// Whether the page is in a buffer now (a pgget of it would read nothing).
bool pgcached(CacheFile* cf, int32_t page);
// One past the highest page of the file that a buffer holds changed (0:
// none): the length in pages the file will have once they are written.
int32_t pgdirtyend(CacheFile* cf);
// The page number a pinned data pointer holds; -1 for a pointer that is
// none of the cache's.
int32_t pgpageof(CacheFile* cf, uint8_t* data);
int16_t pgput(CacheFile* cf, uint8_t* data, int16_t writenow);  // changed
int16_t pgrelease(CacheFile* cf, uint8_t* data);                // unchanged
// pgrelease, but the buffer goes to the least recently used end: the first
// to be reused (a page its user does not expect to need again soon).
int16_t pgrelease_cold(CacheFile* cf, uint8_t* data);
// Reorders the cache after an operation on the file: its unpinned pages
// become the least recently used ones after the empty buffers (each in
// their order), then the pages of
// `warm` that are cached the most recently used ones, the last given last.
// Reads and writes nothing.
void pgsettle(CacheFile* cf, const int32_t* warm, int nwarm);
int16_t pgflush(CacheFile* cf);
int16_t pgreadblk(int16_t fd, int32_t page, uint16_t size, void* buf);
// Writes count pages of size bytes from buf, pages page.. page + count - 1,
// in large writes (bypassing the buffers: the caller discards them first).
int16_t pgwriterun(int16_t fd, int32_t page, int32_t count, uint16_t size, const void* buf);
// Forgets every unpinned page of the file without writing it (a pinned one
// stays and gives PG_FAIL with PG_EPINNED): for a caller about to rewrite
// the file whole.
int16_t pgdiscard(CacheFile* cf);
int16_t pgwriteblk(int16_t fd, int32_t page, uint16_t size, const void* buf);

// ---- the index ----
// Compares key A (length alen) with key B; returns exactly -1, 0 or 1.
using KeyCompare = int (*)(const uint8_t* a, uint16_t alen, const uint8_t* b, uint16_t blen);

// The default comparison (chosen by a null KeyCompare).
int btkeycmp(const uint8_t* a, uint16_t alen, const uint8_t* b, uint16_t blen);

struct IndexFile {
  // the header's thirteen words; while the file is open this is the authority
  uint16_t pagesize;
  int32_t root;
  int32_t highest;
  int32_t firstleaf;
  int32_t lastleaf;
  int32_t freehead;
  uint16_t height;
  uint16_t check;
  IndexFile* link;     // list of open index files
  uint16_t opencount;  // live handles on this file
  CacheFile* cf;
  char* name;          // as given at open; matched exactly
  uint32_t changes;    // bumped by every tree change (bounds cursor walks)
  int32_t filepages;   // whole pages the file holds (measured at open, raised
                       // by appends): with the height, the bound of every walk
  bool damaged;        // a change found the tree damaged: no more changes
  uint8_t ondisk[26];  // the header as last read from or written to page 0
  bool readonly;       // opened with btopen_ro: never changed, never written
  bool scattered;      // the last insertion looked at was not above every entry
  uint8_t probes;      // insertions since (a look for the end every 16th)
  // The tree's rightmost path as last seen, for routing an entry above every
  // entry without reading a node: right[d] is the internal node at depth d
  // (the root is 1) as a change's descent down that path found it, and as
  // every later change to that page left it. rightheight: the height when
  // the descent ended at the last leaf (0: never). Trusted only while it
  // still links the root to the last leaf (see right_path_known).
  struct RightNode {
    int32_t page;
    int32_t next;   // the next node on its level (0: the last one)
    int32_t last;   // its last child
    int16_t count;  // entry count
    bool inner;     // an internal node (not a leaf, not freed)
  };
  static constexpr int RIGHT_LEVELS = 16;
  RightNode right[RIGHT_LEVELS];
  uint16_t rightheight;
  uint32_t rightgen;  // cf->rewrites when it was recorded
  // The last two nodes at depth 2 that a descent passed (0: none), newest
  // first: with the root, what a small cache keeps between operations.
  int32_t level2[2];
};

// A cursor or mark position. state BT_DONE: on (page, slot) of a leaf;
// BT_BOF before the first entry, BT_EOF after the last (page and slot -1); a
// mark never set has state BT_NOMARK.
struct BtPos {
  int16_t state;
  int32_t page;
  int16_t slot;
};

struct BtHandle {
  BtHandle* link;  // list of live handles
  IndexFile* file;
  KeyCompare cmp;
  BtPos cur;  // the cursor
  BtPos mark;
  // walk bound: leaf boundaries crossed in one direction since the tree last
  // changed; more than the file has pages means a cycle in the leaf chain
  uint32_t walkchanges;
  int32_t walksteps;
};

int16_t btinit(uint16_t nbufs, uint16_t pagesize);
int16_t btexit();
uint16_t btpagesize();  // the cache page size; 0 while stopped

BtHandle* btcreate(const char* name, KeyCompare cmp, uint16_t pagesize);
BtHandle* btopen(const char* name, KeyCompare cmp);
// Opens an index file for reading only (a read-only medium, a shared
// reader): searches and cursor moves work; insertions, deletions and
// re-keying fail with BT_EWRITE, and a flush writes nothing. A file cannot be
// open for reading only and for changes at once (BT_EOPEN).
BtHandle* btopen_ro(const char* name, KeyCompare cmp);
int16_t btclose(BtHandle* h);
int16_t btflush(BtHandle* h);

// Page allocation (used by insertion and deletion). Freed pages are reused
// newest first; the file grows only when the free list is empty.
uint8_t* btallocpage(BtHandle* h, int32_t* page);
int16_t btfreepage(BtHandle* h, int32_t page, uint8_t* data);

// Search and cursor. Out RecAddrs may be null; they are written only when
// the result puts the cursor on an entry.
int16_t btfind(BtHandle* h, const void* key, uint16_t len, RecAddr* addr);
int16_t btfindrec(BtHandle* h, const void* key, uint16_t len, RecAddr* addr);
int16_t btnext(BtHandle* h, RecAddr* addr);
int16_t btprev(BtHandle* h, RecAddr* addr);
int16_t btlast(BtHandle* h, RecAddr* addr);
int16_t btrecaddr(BtHandle* h, RecAddr* addr);
int16_t btkey(BtHandle* h, void* buf, uint16_t size);
int16_t btkeylen(BtHandle* h, uint16_t* len);
int16_t btmark(BtHandle* h);
int16_t btgomark(BtHandle* h, RecAddr* addr);

// Changes. dupok: 1 allows an entry whose key equals an existing one.
int16_t btinsert(BtHandle* h, const void* key, uint16_t len, RecAddr addr, int16_t dupok);
// btinsert that also leaves h's cursor on the new entry (when it succeeds),
// sparing the search a caller would otherwise make to stand on it.
int16_t btinsertat(BtHandle* h, const void* key, uint16_t len, RecAddr addr, int16_t dupok);
int16_t btdelete(BtHandle* h, const void* key, uint16_t len, RecAddr addr);
int16_t btrekey(BtHandle* h, const void* okey, uint16_t olen, RecAddr oaddr, const void* nkey,
                uint16_t nlen, RecAddr naddr, int16_t dupok);

// ---- bulk build ----
// Builds the tree of a file bottom-up from many entries at once: the
// entries given (in any order) and those the tree holds already are sorted
// together (in memory up to a budget, beyond it in sorted runs on temporary
// files merged at the end) and packed level by level into new pages, which
// are written in long runs. The result is an ordinary tree that btinsert and
// btdelete then maintain. Equal keys are allowed; a (key, RecAddr) pair given
// twice fails with BT_EDUPENTRY. Every handle's cursor on the file goes before the
// first entry and its mark is cleared. A key longer than the insertion limit
// fails as btinsert does. Nothing of the file changes before btbulkend; a
// failure there may leave the file half rebuilt (the record engine's index
// repair remakes it).
struct BtBulk;
BtBulk* btbulkstart(BtHandle* h, size_t membudget);  // 0: 64 MiB; null with BT_ENOMEM
int16_t btbulkadd(BtBulk* b, const void* key, uint16_t len, RecAddr addr);
// Room for that many more entries of that many key bytes in all, when the
// caller knows (taken at once rather than as they come; never fails: within
// the budget, else nothing is taken).
void btbulkreserve(BtBulk* b, size_t entries, size_t keybytes);
// Entries gathered before their tree is known (index repair makes the keys
// of the indexes as it reads the records, before the new file exists), each
// key's first byte a stand-in: btbulkadopt hands them all to b as btbulkadd
// would each, without copying them, with `first` as every key's first byte
// (an index's id), and frees k, whatever it returns. The entries are sorted
// as they come, a block at a time, on a thread the set starts for itself, in
// the default order with the stand-in byte (the build checks the order it
// gets). btbulkkeys takes the expected entries and key bytes as a hint of
// the room to take; NULL with BT_ENOMEM. btbulkkeysbytes: the memory the
// entries take.
struct BtBulkKeys;
BtBulkKeys* btbulkkeys(size_t entries, size_t keybytes);
int16_t btbulkkeysadd(BtBulkKeys* k, const void* key, uint16_t len, RecAddr addr);
size_t btbulkkeysbytes(const BtBulkKeys* k);
void btbulkkeysfree(BtBulkKeys* k);
int16_t btbulkadopt(BtBulk* b, BtBulkKeys* k, uint8_t first);
int16_t btbulkend(BtBulk* b);  // builds, flushes and frees b; BT_DONE / BT_FAIL
void btbulkcancel(BtBulk* b);  // frees b, changing nothing

// ---- the checker ----
struct BtStats {
  uint16_t height    = 0;
  uint32_t entries   = 0;  // leaf entries
  uint32_t leaves    = 0;
  uint32_t internals = 0;
  uint32_t freepages = 0;
  uint64_t leafbytes = 0;  // bytes used in leaves (header included)
  uint64_t nodebytes = 0;  // bytes used in all nodes
  uint64_t capacity  = 0;  // pages in the tree x page size
};

// Verifies the whole file of h (flushing nothing, changing nothing): node
// layout, key order along the leaf chain, chain ends, leaf depth, separator
// routing, shared keys, the free list and the highest page against the file
// length. Appends one line per problem ("page 7: ...", at most 100 lines)
// to problems when it is given and fills stats when given; a page that cannot be read is a
// problem too. Returns the number of problems (0: sound), or -1 with bterrno
// for a bad handle.
int32_t btcheck(BtHandle* h, std::vector<std::string>* problems, BtStats* stats = nullptr);
