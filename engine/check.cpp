// check.cpp - verifying an open datafile: NAME.DB's blocks against the
// free-space entries and the keys of every named index, and the tree itself.
//
// The check runs in steps, each over what the ones before collected:
//   1. walk NAME.DB's blocks (the figures of NAME.DB, its records' fields);
//   2. the key index's own check of the tree (the figures of NAME.IDX);
//   3. every entry of the tree against the blocks;
//   4. every free block against its free-space entries;
//   5. every live record against the keys of each named index.
// Problems are reported in that order, except that NAME.DB's come after the
// tree's own: step 1 runs first so that its figures are there even when the
// check cannot go on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "dos/bytes.h"
#include "dos/dos.h"
#include "engine/internal.h"

using namespace eng;

namespace {

// What is damaged: the beginning of a problem's line and its count.
enum class Kind { Data, Tree, Space, Key };

struct Checker {
  void (*report)(void*, const char*);
  void* ctx;
  ICheckStats* st;
  std::vector<std::string>* held = nullptr;  // lines kept back until release()

  void line(Kind k, const std::string& text) {
    ++st->problems;
    switch (k) {
      case Kind::Data: ++st->dataproblems; break;
      case Kind::Tree: ++st->treeproblems; break;
      case Kind::Space: ++st->spaceproblems; break;
      case Kind::Key: ++st->keyproblems; break;
    }
    if (!report) return;
    if (held)
      held->push_back(text);
    else
      report(ctx, text.c_str());
  }
  void say(Kind k, const char* fmt, long a = 0, long b = 0) {
    static const char* const prefix[] = {"data file: ", "index file: ", "free space: ", "index: "};
    char text[160];
    std::snprintf(text, sizeof text, fmt, a, b);
    line(k, prefix[int(k)] + std::string(text));
  }
  // An index's problem, named by the index: "index NAME: ...".
  void say_ix(const IndexHandle* ih, const char* fmt, long a = 0, long b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, a, b);
    line(Kind::Key, "index " + std::string(ih->name) + ": " + text);
  }
  void release(std::vector<std::string>& lines) {
    for (const std::string& s : lines) report(ctx, s.c_str());
    lines.clear();
  }
};

// The blocks of NAME.DB, by address.
struct Blocks {
  std::map<RecAddr, int16_t> live;                     // address -> stored length
  std::map<RecAddr, uint16_t> free;                    // address -> size
  std::map<RecAddr, std::vector<std::string>> fields;  // of the records that load
};

// The entries of the tree met in step 3.
struct Entries {
  std::map<RecAddr, uint16_t> byaddr, bysize;      // free-space entries, by the block they name
  std::map<RecAddr, uint16_t> aside;               // set-aside entries
  std::map<int16_t, IndexHandle*> byid;            // the named indexes
  std::map<int16_t, std::map<RecAddr, int>> seen;  // keys per index and record
};

// Step 1. Walks NAME.DB from the first block to the end of the file, stopping
// at the first block that does not fit. With load, each record's fields are
// read and kept for the key checks. False when the file's length cannot be
// had (ierrno).
bool walk_blocks(Database* db, Checker& c, Blocks& b, bool load) {
  int32_t flen = ifilelen(db->datafd);
  if (flen < 0) return false;
  RecAddr p   = db->firstrec;
  bool broken = false;
  while (p < flen) {
    int16_t len;
    if (p > flen - 2 || ireadlen(db->datafd, p, &len) != I_DONE) {
      c.say(Kind::Data, "%ld bytes at offset %ld are too few for a block (an append cut short)",
            long(flen - p), long(p));
      broken = true;
      break;
    }
    if (len == 0 || len == INT16_MIN || (len < 0 ? -int32_t(len) : len) > flen - p - 2) {
      if (len == 0)
        c.say(Kind::Data, "the length word at offset %ld is zero", long(p));
      else
        c.say(Kind::Data, "the length word at offset %ld (%ld) runs past the end of the file",
              long(p), long(len));
      broken = true;
      break;
    }
    if (len > 0) {
      b.live[p] = len;
      c.st->records++;
      c.st->recordbytes += len;
      if (load) {
        Scratch* s = iloadrec(db, p);
        if (!s) {
          c.say(Kind::Data, "the record at offset %ld is not %ld NUL-terminated fields", long(p),
                db->nfields);
        } else {
          std::vector<std::string>& f = b.fields[p];
          int32_t used                = 0;
          for (int i = 0; i < db->nfields; ++i) {
            f.emplace_back(s->fields[i]);
            used += int32_t(f.back().size()) + 1;
          }
          freescratch(s);
          // Only a free block taken whole leaves spare bytes, 1 or 2 of them;
          // more is a change cut short or a damaged length word.
          if (len - used > 2)
            c.say(Kind::Data, "the record at offset %ld leaves %ld bytes of its block unused",
                  long(p), long(len - used));
        }
      }
      p += len + 2;
    } else {
      b.free[p] = uint16_t(-len);
      c.st->freeblocks++;
      c.st->freebytes += -int32_t(len);
      p += -int32_t(len) + 2;
    }
  }
  if (p > flen) {
    c.say(Kind::Data, "the last block runs past the end of the file (%ld)", long(p));
    broken = true;
  }
  c.st->blocksok = !broken;
  return true;
}

// Step 2. The key index's check of the whole tree, with its figures. False
// when it cannot run (ierrno).
bool check_tree(Database* db, Checker& c) {
  std::vector<std::string> tp;
  BtStats s;
  if (btcheck(db->tree, &tp, &s) < 0) {
    fail(IE_KEYINDEX);
    return false;
  }
  for (const std::string& t : tp) c.line(Kind::Tree, "index file: " + t);
  ICheckStats& st = *c.st;
  st.treeread     = true;
  st.height       = s.height;
  st.entries      = s.entries;
  st.leaves       = s.leaves;
  st.internals    = s.internals;
  st.freepages    = s.freepages;
  st.nodebytes    = s.nodebytes;
  st.capacity     = s.capacity;
  return true;
}

// Step 3, a set-aside entry (0xFD): it names a free block of its size, once.
void check_aside(Checker& c, const Blocks& b, Entries& e, const uint8_t* key, uint16_t kl,
                 RecAddr v) {
  RecAddr a = -1;
  bool ok   = iaside_addr(key, kl, &a);
  auto f    = ok ? b.free.find(a) : b.free.end();
  if (f == b.free.end())
    c.say(Kind::Space, "set-aside entry for %ld names no free block", long(a));
  else if (f->second != uint32_t(v))
    c.say(Kind::Space, "set-aside block at %ld listed with size %ld", long(a), long(v));
  else if (!e.aside.emplace(a, uint16_t(v)).second)
    c.say(Kind::Space, "set-aside block at %ld listed twice", long(a));
}

// Step 3, a free block's address entry (0xFE): it names a free block of its
// size, once.
void check_freeaddr(Checker& c, const Blocks& b, Entries& e, const uint8_t* key, uint16_t kl,
                    RecAddr v) {
  RecAddr a = kl == 5 ? RecAddr(get_be32(&key[1])) : -1;
  auto f    = b.free.find(a);
  if (kl != 5 || f == b.free.end())
    c.say(Kind::Space, "entry for %ld names no free block", long(a));
  else if (f->second != uint32_t(v))
    c.say(Kind::Space, "block at %ld listed with size %ld", long(a), long(v));
  if (!e.byaddr.emplace(a, uint16_t(v)).second)
    c.say(Kind::Space, "block at %ld listed twice", long(a));
}

// Step 3, a free block's size entry (0xFF): the block it names has that size,
// and is named once.
void check_freesize(Checker& c, const Blocks& b, Entries& e, const uint8_t* key, uint16_t kl,
                    RecAddr v) {
  uint16_t s = kl == 3 ? get_be16(&key[1]) : 0;
  auto f     = b.free.find(v);
  if (kl != 3 || f == b.free.end())
    c.say(Kind::Space, "size entry names no free block at %ld", long(v));
  else if (f->second != s)
    c.say(Kind::Space, "block at %ld listed by size %ld", long(v), long(s));
  if (!e.bysize.emplace(v, s).second)
    c.say(Kind::Space, "block at %ld listed twice by size", long(v));
}

// Step 3, a record's key: its index exists, and the record it names holds
// that key.
void check_key(Checker& c, const Blocks& b, Entries& e, const uint8_t* key, uint16_t kl,
               RecAddr v) {
  uint8_t tag = key[0];
  auto ix     = e.byid.find(int16_t(int8_t(tag)));
  if (ix == e.byid.end()) {
    c.say(Kind::Tree, "key of unknown index %ld", long(tag));
    return;
  }
  e.seen[ix->first][v]++;
  auto rec = b.fields.find(v);
  if (rec == b.fields.end()) {
    c.say_ix(ix->second, "a key names no record at offset %ld", long(v));
    return;
  }
  std::vector<const char*> fp;
  for (auto& s : rec->second) fp.push_back(s.c_str());
  std::vector<uint8_t> want(g_keycap);
  int32_t wl = imakekey(ix->second, fp.data(), want.data(), g_keycap);
  // Equal keys share one stored copy, which may differ in letter case.
  if (wl < 0 || btkeycmp(want.data(), uint16_t(wl), key, kl) != 0)
    c.say_ix(ix->second, "wrong key for the record at offset %ld", long(v));
}

// Step 3. Every entry of the tree, in key order, by its first byte.
void check_entries(Database* db, Checker& c, const Blocks& b, Entries& e) {
  for (IndexHandle* ih = db->indexes; ih; ih = ih->next)
    if (ih->tree) e.byid[int16_t(int8_t(uint8_t(ih->id)))] = ih;
  std::vector<uint8_t> key(g_keycap + 1);
  uint8_t none   = 0;
  RecAddr v      = 0;
  int16_t r      = btfind(db->tree, &none, 0, &v);
  uint32_t limit = 0;
  while (r == BT_DONE || r == BT_EXACT || r == BT_GREATER) {
    if (++limit > 100000000u) break;
    uint16_t kl = 0;
    if (btrecaddr(db->tree, &v) != BT_DONE || btkeylen(db->tree, &kl) != BT_DONE || kl > g_keycap ||
        btkey(db->tree, key.data(), g_keycap) != BT_DONE) {
      c.say(Kind::Tree, "an entry cannot be read");
      break;
    }
    uint8_t tag = kl ? key[0] : 0;
    if (kl == 0)
      c.say(Kind::Tree, "an empty key");
    else if (tag == K_DEF) {
    }  // definitions were read at open
    else if (tag == K_ASIDE)
      check_aside(c, b, e, key.data(), kl, v);
    else if (tag == K_FREEADDR)
      check_freeaddr(c, b, e, key.data(), kl, v);
    else if (tag == K_FREESIZE)
      check_freesize(c, b, e, key.data(), kl, v);
    else
      check_key(c, b, e, key.data(), kl, v);
    r = btnext(db->tree, &v);
  }
  if (r == BT_FAIL) c.say(Kind::Tree, "the walk of the tree failed");
}

// Step 4. Every free block has both its entries, or its set-aside entry
// alone (then it is counted, not a problem).
void check_free_blocks(Checker& c, const Blocks& b, const Entries& e) {
  ICheckStats& st = *c.st;
  for (auto& [a, s] : b.free) {
    if (e.aside.count(a)) {
      // Set aside by index repair: out of free space, its bytes kept.
      if (e.byaddr.count(a) || e.bysize.count(a))
        c.say(Kind::Space, "block at %ld is both set aside and listed as free", long(a));
      if (st.aside++ == 0) st.firstaside = a;
      st.asidebytes += s;
      continue;
    }
    if (!e.byaddr.count(a)) c.say(Kind::Space, "block at %ld has no address entry", long(a));
    if (!e.bysize.count(a)) c.say(Kind::Space, "block at %ld has no size entry", long(a));
  }
}

// Step 5. Each named index holds exactly one key per live record; the keys
// it holds are counted.
void check_record_keys(Checker& c, const Blocks& b, Entries& e, std::vector<ICheckIndex>& counts) {
  for (auto& [id, ih] : e.byid) {
    auto& m      = e.seen[id];
    int32_t keys = 0;
    for (auto& [a, n] : m) keys += n;
    counts.push_back(ICheckIndex{ih->name, keys});
    for (auto& [a, len] : b.live) {
      auto k = m.find(a);
      int n  = k == m.end() ? 0 : k->second;
      if (n != 1) c.say_ix(ih, "the record at offset %ld has %ld keys", long(a), long(n));
    }
  }
}

std::vector<ICheckIndex> g_counts;  // the per-index figures of the last check

}  // namespace

int32_t icheck_db(Database* db, void (*report)(void* ctx, const char* problem), void* ctx,
                  ICheckStats* stats) {
  if (!vet_db(db)) return I_FAIL;
  ICheckStats own;
  ICheckStats& st = stats ? *stats : own;
  st              = ICheckStats{};
  g_counts.clear();
  st.indexpart = db->tree != nullptr;
  try {
    Checker c{report, ctx, &st};
    Blocks b;
    std::vector<std::string> datalines;
    c.held = &datalines;
    if (!db->tree) {
      // NAME.DB's figures alone; there is nothing to check it against.
      Checker quiet{nullptr, nullptr, &st};
      if (!walk_blocks(db, quiet, b, false)) return I_FAIL;
      st.problems = st.dataproblems = 0;
      return fail(IE_NOIDXPART);
    }
    if (!walk_blocks(db, c, b, true)) return I_FAIL;
    c.held = nullptr;
    if (iflush_db(db) != I_DONE) return I_FAIL;
    if (!check_tree(db, c)) return I_FAIL;
    if (report) c.release(datalines);
    Entries e;
    check_entries(db, c, b, e);
    check_free_blocks(c, b, e);
    check_record_keys(c, b, e, g_counts);
    st.nindexes = int16_t(g_counts.size());
    st.indexes  = g_counts.data();
    ierrno      = IE_NONE;
    return st.problems;
  } catch (const std::bad_alloc&) {
    return fail(IE_NOMEM);
  }
}
