// prepared.cpp - the keys of a datafile's indexes, made while index repair
// reads its records, for the iaddindex calls that follow the repair.
//
// Repair reads every byte of NAME.DB once (to keep it as NAME.DBK and to plan
// the salvage), so the records' keys cost little more then, while making
// them afterwards means reading the whole file again. They are made for each
// index the datafile had (repair is followed by adding those again) and for
// the program's own index of titles, and they belong to the records as the
// repair leaves them: they are used only while nothing at all has been
// written since, as the count of writes tells (taken when the repair ends and
// after each iaddindex that used them). They are dropped once used, when
// found stale, at the next repair and when the datafile is closed, and never
// held beyond a budget (then iaddindex reads the records again, as without).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "dos/dos.h"
#include "engine/internal.h"

namespace eng {

namespace {

// Bytes of keys held at most: a million videos' title keys fit.
constexpr size_t kBudget = size_t(128) << 20;

// A stand-in for each key's first byte, the id of the index, which is
// known only when iaddindex hands the keys to the tree's bulk build.
constexpr uint8_t kSomeId = 1;

struct KeySet {
  std::vector<int16_t> fields;  // the key fields, in key order
  // The keys with their records' addresses, as the bulk build takes them.
  std::unique_ptr<BtBulkKeys, void (*)(BtBulkKeys*)> keys{nullptr, btbulkkeysfree};
  bool ok = true;  // false: a key too long for the tree (imakekey refuses it)
};

class Prepared : public SalvageSink {
 public:
  Database* db = nullptr;
  std::vector<KeySet> sets;
  int32_t records = 0;
  bool failed     = false;
  long writes     = -1;  // the count of writes when last known fresh; -1: the repair is not over
  int32_t flen    = -1;
  int16_t last = -1;            // the last field any key takes
  std::vector<const char*> f;  // the fields of the record in hand, up to last
  std::vector<size_t> lens;    // their lengths with the NUL
  std::vector<uint8_t> key;    // the key in hand

  void record(RecAddr addr, const uint8_t* fields, size_t n) override;
  void give_up();  // nothing is prepared after all
};

Prepared* g_prep = nullptr;

void add_set(Prepared* p, const int16_t* f, int16_t n) {
  std::vector<int16_t> v(f, f + n);
  for (const KeySet& s : p->sets)
    if (s.fields == v) return;
  for (int16_t k : v) p->last = std::max(p->last, k);
  p->sets.emplace_back();
  p->sets.back().fields = std::move(v);
}

void Prepared::record(RecAddr addr, const uint8_t* fields, size_t n) {
  if (failed) return;
  try {
    // Only the fields up to the last one a key takes are looked for (a
    // record of the plan has every field: the scan checked its NULs).
    f.resize(size_t(last) + 1);
    lens.resize(size_t(last) + 1);
    const uint8_t* p   = fields;
    const uint8_t* end = fields + n;
    for (int16_t i = 0; i <= last; ++i) {
      const void* z = p < end ? std::memchr(p, 0, size_t(end - p)) : nullptr;
      if (!z) {  // never for a record of the plan; then nothing is prepared
        give_up();
        return;
      }
      f[size_t(i)]    = reinterpret_cast<const char*>(p);
      lens[size_t(i)] = size_t(static_cast<const uint8_t*>(z) - p) + 1;
      p               = static_cast<const uint8_t*>(z) + 1;
    }
    for (KeySet& s : sets) {
      if (!s.ok) continue;
      size_t len = 1;
      for (int16_t k : s.fields) len += lens[size_t(k)];
      if (len > g_keycap) {  // with the id byte, longer than a key may be
        s.ok = false;
        s.keys.reset();
        continue;
      }
      key.resize(len);
      uint8_t* out = key.data();
      *out++       = kSomeId;
      for (int16_t k : s.fields) {
        std::memcpy(out, f[size_t(k)], lens[size_t(k)]);
        out += lens[size_t(k)];
      }
      if (btbulkkeysadd(s.keys.get(), key.data(), uint16_t(len), addr) != BT_DONE) {
        give_up();
        return;
      }
    }
    ++records;
    // The memory taken: the bytes written (room reserved and not yet
    // written costs no memory of the machine).
    size_t held = 0;
    for (const KeySet& s : sets) held += btbulkkeysbytes(s.keys.get());
    if (held > kBudget) give_up();
  } catch (const std::bad_alloc&) {
    give_up();
  }
}

void Prepared::give_up() {
  failed = true;
  std::vector<KeySet>().swap(sets);  // the memory goes at once
}

}  // namespace

void iprepare_drop() {
  delete g_prep;
  g_prep = nullptr;
}

void iprepare_drop(Database* db) {
  if (g_prep && g_prep->db == db) iprepare_drop();
}

SalvageSink* iprepare_begin(Database* db) {
  iprepare_drop();
  if (!ensure_keybuf()) return nullptr;
  Prepared* p = new (std::nothrow) Prepared;
  if (!p) return nullptr;
  try {
    p->db = db;
    for (IndexHandle* ih = db->indexes; ih; ih = ih->next)
      if (ih->tree && ih->nkeyfields > 0) add_set(p, ih->keyfields, ih->nkeyfields);
    for (int16_t i = 0; i < db->nfields; ++i)
      if (same_name_ic(db->fieldnames[i], "title")) add_set(p, &i, 1);
  } catch (const std::bad_alloc&) {
    delete p;
    return nullptr;
  }
  if (p->sets.empty()) {
    delete p;
    return nullptr;
  }
  // Room for a key every 256 bytes of NAME.DB and an eighth of its bytes,
  // taken at once rather than by doubling (within the budget; room not yet
  // written costs no memory of the machine).
  iforgetlen();
  int32_t flen = ifilelen(db->datafd);
  iforgetlen();
  size_t per = kBudget / p->sets.size() / 2, room = flen > 0 ? size_t(flen) : 0;
  for (KeySet& s : p->sets) {
    // (an entry takes about 40 bytes besides its key)
    s.keys.reset(btbulkkeys(std::min(room / 256, per / 40), std::min(room / 8, per)));
    if (!s.keys) {
      delete p;
      return nullptr;
    }
  }
  g_prep = p;
  return p;
}

void iprepare_seal(Database* db, int32_t records) {
  if (!g_prep || g_prep->db != db || g_prep->failed || g_prep->records != records) {
    iprepare_drop();
    return;
  }
  iforgetlen();
  g_prep->flen   = ifilelen(db->datafd);
  g_prep->writes = dos_op_count(DOS_OP_WRITE);
  if (g_prep->flen < 0) iprepare_drop();
}

bool iprepared_fresh(Database* db) {
  if (!g_prep || g_prep->db != db) return false;
  iforgetlen();
  if (g_prep->writes < 0 || g_prep->writes != dos_op_count(DOS_OP_WRITE) ||
      ifilelen(db->datafd) != g_prep->flen) {
    iprepare_drop();  // something has been written since: they may no longer be the records' keys
    return false;
  }
  return true;
}

void iprepare_restamp(Database* db) {
  if (g_prep && g_prep->db == db && g_prep->writes >= 0)
    g_prep->writes = dos_op_count(DOS_OP_WRITE);
}

int16_t iprepared_feed(IndexHandle* ih, BtBulk* b) {
  if (!g_prep || g_prep->db != ih->db || g_prep->writes < 0) return 0;
  std::vector<int16_t> want(ih->keyfields, ih->keyfields + ih->nkeyfields);
  for (size_t i = 0; i < g_prep->sets.size(); ++i) {
    KeySet& s = g_prep->sets[i];
    if (s.fields != want || !s.ok) continue;
    // Handed over whole (the bulk build frees them whatever happens).
    BtBulkKeys* keys = s.keys.release();
    g_prep->sets.erase(g_prep->sets.begin() + std::ptrdiff_t(i));
    if (g_prep->sets.empty()) iprepare_drop();
    return btbulkadopt(b, keys, uint8_t(ih->id)) == BT_DONE ? I_DONE : I_FAIL;
  }
  return 0;
}

}  // namespace eng
