// check.cpp - verifying an open datafile: NAME.DB's blocks against the
// free-space entries and the keys of every named index, and the tree itself.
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

struct Checker {
  Database* db;
  void (*report)(void*, const char*);
  void* ctx;
  int32_t problems = 0;

  void say(const char* fmt, long a = 0, long b = 0) {
    ++problems;
    if (!report) return;
    char line[160];
    std::snprintf(line, sizeof line, fmt, a, b);
    report(ctx, line);
  }
  // An index's problem, named by the index: "index NAME: ...".
  void say_ix(const IndexHandle* ih, const char* fmt, long a = 0, long b = 0) {
    ++problems;
    if (!report) return;
    char line[160];
    std::snprintf(line, sizeof line, fmt, a, b);
    report(ctx, ("index " + std::string(ih->name) + ": " + line).c_str());
  }
};

}  // namespace

int32_t icheck_db(Database* db, void (*report)(void* ctx, const char* problem), void* ctx,
                  ICheckNotes* notes) {
  if (!vet_db(db)) return -1;
  if (!db->tree) return fail(IE_NOIDXPART);
  if (notes) *notes = ICheckNotes{};
  try {
    Checker c{db, report, ctx};
    if (iflush_db(db) != I_DONE) return -1;
    std::vector<std::string> tp;
    if (btcheck(db->tree, &tp) < 0) return fail(IE_KEYINDEX);
    for (const std::string& s : tp) {
      ++c.problems;
      if (report) report(ctx, ("index file: " + s).c_str());
    }

    // The blocks of NAME.DB.
    std::map<RecAddr, int16_t> live;      // address -> stored length
    std::map<RecAddr, uint16_t> freeb;    // address -> size
    std::map<RecAddr, std::vector<std::string>> fields;
    int32_t flen = ifilelen(db->datafd);
    if (flen < 0) return -1;
    RecAddr p = db->firstrec;
    while (p < flen) {
      int16_t len;
      if (p > flen - 2 || ireadlen(db->datafd, p, &len) != I_DONE) {
        c.say("data file: %ld bytes at offset %ld are too few for a block (an append cut short)",
              long(flen - p), long(p));
        break;
      }
      if (len == 0 || len == INT16_MIN || (len < 0 ? -int32_t(len) : len) > flen - p - 2) {
        if (len == 0) c.say("data file: the length word at offset %ld is zero", long(p));
        else c.say("data file: the length word at offset %ld (%ld) runs past the end of the file",
                   long(p), long(len));
        break;
      }
      if (len > 0) {
        live[p] = len;
        Scratch* s = iloadrec(db, p);
        if (!s) {
          c.say("data file: the record at offset %ld is not %ld NUL-terminated fields", long(p),
                db->nfields);
        } else {
          std::vector<std::string>& f = fields[p];
          int32_t used = 0;
          for (int i = 0; i < db->nfields; ++i) {
            f.emplace_back(s->fields[i]);
            used += int32_t(f.back().size()) + 1;
          }
          freescratch(s);
          // Only a free block taken whole leaves spare bytes, 1 or 2 of them;
          // more is a change cut short or a damaged length word.
          if (len - used > 2)
            c.say("data file: the record at offset %ld leaves %ld bytes of its block unused",
                  long(p), long(len - used));
        }
        p += len + 2;
      } else {
        freeb[p] = uint16_t(-len);
        p += -int32_t(len) + 2;
      }
    }
    if (p > flen) c.say("data file: the last block runs past the end of the file (%ld)", long(p));

    // Every entry of the tree.
    std::map<RecAddr, uint16_t> byaddr, bysize;   // free entries seen
    std::map<RecAddr, uint16_t> aside;            // set-aside blocks seen
    std::map<int16_t, IndexHandle*> byid;
    std::map<int16_t, std::map<RecAddr, int>> seen;
    for (IndexHandle* ih = db->indexes; ih; ih = ih->next)
      if (ih->tree) byid[int16_t(int8_t(uint8_t(ih->id)))] = ih;
    std::vector<uint8_t> key(g_keycap + 1);
    uint8_t none = 0;
    RecAddr v = 0;
    int16_t r = btfind(db->tree, &none, 0, &v);
    uint32_t limit = 0;
    while (r == BT_DONE || r == BT_EXACT || r == BT_GREATER) {
      if (++limit > 100000000u) break;
      uint16_t kl = 0;
      if (btrecaddr(db->tree, &v) != BT_DONE || btkeylen(db->tree, &kl) != BT_DONE ||
          kl > g_keycap || btkey(db->tree, key.data(), g_keycap) != BT_DONE) {
        c.say("index file: an entry cannot be read");
        break;
      }
      uint8_t tag = kl ? key[0] : 0;
      if (kl == 0) {
        c.say("index file: an empty key");
      } else if (tag == K_DEF) {
        // definitions were read at open
      } else if (tag == K_ASIDE) {
        RecAddr a = -1;
        bool ok = iaside_addr(key.data(), kl, &a);
        auto f = ok ? freeb.find(a) : freeb.end();
        if (f == freeb.end())
          c.say("free space: set-aside entry for %ld names no free block", long(a));
        else if (f->second != uint32_t(v))
          c.say("free space: set-aside block at %ld listed with size %ld", long(a), long(v));
        else if (!aside.emplace(a, uint16_t(v)).second)
          c.say("free space: set-aside block at %ld listed twice", long(a));
      } else if (tag == K_FREEADDR) {
        RecAddr a = kl == 5 ? RecAddr(get_be32(&key[1])) : -1;
        auto f = freeb.find(a);
        if (kl != 5 || f == freeb.end())
          c.say("free space: entry for %ld names no free block", long(a));
        else if (f->second != uint32_t(v))
          c.say("free space: block at %ld listed with size %ld", long(a), long(v));
        if (!byaddr.emplace(a, uint16_t(v)).second) c.say("free space: block at %ld listed twice", long(a));
      } else if (tag == K_FREESIZE) {
        uint16_t s = kl == 3 ? get_be16(&key[1]) : 0;
        auto f = freeb.find(v);
        if (kl != 3 || f == freeb.end())
          c.say("free space: size entry names no free block at %ld", long(v));
        else if (f->second != s)
          c.say("free space: block at %ld listed by size %ld", long(v), long(s));
        if (!bysize.emplace(v, s).second) c.say("free space: block at %ld listed twice by size", long(v));
      } else {
        auto ix = byid.find(int16_t(int8_t(tag)));
        if (ix == byid.end()) {
          c.say("index file: key of unknown index %ld", long(tag));
        } else {
          seen[ix->first][v]++;
          auto rec = fields.find(v);
          if (rec == fields.end()) {
            c.say_ix(ix->second, "a key names no record at offset %ld", long(v));
          } else {
            std::vector<const char*> fp;
            for (auto& s : rec->second) fp.push_back(s.c_str());
            std::vector<uint8_t> want(g_keycap);
            int32_t wl = imakekey(ix->second, fp.data(), want.data(), g_keycap);
            // Equal keys share one stored copy, which may differ in letter case.
            if (wl < 0 || btkeycmp(want.data(), uint16_t(wl), key.data(), kl) != 0)
              c.say_ix(ix->second, "wrong key for the record at offset %ld", long(v));
          }
        }
      }
      r = btnext(db->tree, &v);
    }
    if (r == BT_FAIL) c.say("index file: the walk of the tree failed");
    for (auto& [a, s] : freeb) {
      if (aside.count(a)) {
        // Set aside by index repair: out of free space, its bytes kept.
        if (byaddr.count(a) || bysize.count(a))
          c.say("free space: block at %ld is both set aside and listed as free", long(a));
        if (notes) {
          if (notes->aside++ == 0) notes->firstaside = a;
          notes->asidebytes += s;
        }
        continue;
      }
      if (!byaddr.count(a)) c.say("free space: block at %ld has no address entry", long(a));
      if (!bysize.count(a)) c.say("free space: block at %ld has no size entry", long(a));
    }
    for (auto& [id, ih] : byid) {
      auto& m = seen[id];
      for (auto& [a, len] : live) {
        auto e = m.find(a);
        int n = e == m.end() ? 0 : e->second;
        if (n != 1) c.say_ix(ih, "the record at offset %ld has %ld keys", long(a), long(n));
      }
    }
    ierrno = IE_NONE;
    return c.problems;
  } catch (const std::bad_alloc&) {
    return fail(IE_NOMEM);
  }
}
