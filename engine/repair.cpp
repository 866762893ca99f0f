// repair.cpp - what index repair does around its plan (salvage.cpp): reading
// the old index's hints, keeping the old files, writing the plan into
// NAME.DB and listing its free space in the new NAME.IDX, and the report of
// the last repair.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "dos/bytes.h"
#include "dos/dos.h"
#include "engine/internal.h"

namespace eng {

namespace {

IRepairReport g_report{};
std::vector<IRepairRegion> g_regions;

// Entries an old tree in a file of that name can hold at most (a leaf
// entry takes 8 bytes or more), so that a walk of a damaged tree whose links
// run in a circle still ends soon.
uint32_t max_entries(const char* idxname) {
  int16_t fd = dos_open(idxname, DOS_RDONLY | DOS_BINARY);
  if (fd < 0) return 0;
  int32_t n = dos_seek(fd, 0, DOS_SEEK_END);
  dos_close(fd);
  return n > 0 ? uint32_t(n / 8) + 16 : 0;
}

void walk_old(BtHandle* t, uint32_t limit, OldIndex* old) {
  std::vector<uint8_t> key(size_t(g_keycap) + 1);
  uint8_t none = 0;
  RecAddr v    = 0;
  int16_t r    = btfind(t, &none, 0, &v);
  for (uint32_t n = 0; (r == BT_DONE || r == BT_EXACT || r == BT_GREATER) && n < limit; ++n) {
    uint16_t kl = 0;
    if (btrecaddr(t, &v) != BT_DONE || btkeylen(t, &kl) != BT_DONE || kl == 0 || kl > g_keycap ||
        btkey(t, key.data(), g_keycap) != BT_DONE)
      break;
    old->read   = true;
    uint8_t tag = key[0];
    RecAddr a   = 0;
    if (tag == K_DEF || tag == K_FREESIZE) {
      // definitions were read at open; sizes say nothing an address does not
    } else if (tag == K_FREEADDR) {
      if (kl == 5) old->freed.push_back(RecAddr(get_be32(&key[1])));
    } else if (tag == K_ASIDE) {
      if (iaside_addr(key.data(), kl, &a) && v > 0 && v <= MAXBLOCK)
        old->aside.emplace_back(a, uint16_t(v));
    } else if (v > 0) {
      old->records.push_back(v);
    }
    r = btnext(t, &v);
  }
  auto tidy = [](auto& vec) {
    std::sort(vec.begin(), vec.end());
    vec.erase(std::unique(vec.begin(), vec.end()), vec.end());
  };
  tidy(old->records);
  tidy(old->freed);
  tidy(old->aside);
}

constexpr size_t kCopyRun = size_t(1) << 20;  // bytes per read and write of a copy

// Copies the file open as `in` (from its start) to a new file `to`, in long
// runs through the host's cache, which writes them out behind the repair
// (past the cache, the repair would wait on the disk). The copy is handed
// to the system, not forced to the disk, as the mended NAME.DB is.
// I_DONE, or I_FAIL with the new file deleted.
int16_t copy_open(int16_t in, const char* to) {
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kCopyRun]);
  if (!buf || dos_seek(in, 0, DOS_SEEK_SET) != 0) return I_FAIL;
  int16_t out = dos_create(to);
  bool ok     = out >= 0;
  while (ok) {
    int64_t got = dos_read_run(in, buf.get(), kCopyRun);
    if (got < 0) ok = false;
    if (got <= 0) break;
    ok = dos_write_run(out, buf.get(), size_t(got)) == got;
  }
  if (out >= 0 && dos_close(out) != 0) ok = false;
  if (!ok && out >= 0) dos_delete(to);
  return ok ? I_DONE : I_FAIL;
}

// Keeps the old NAME.IDX under the name `to`: as a second name of the same
// file where the file system has hard links and `link` allows (no byte is
// copied: the new index is made as a new file, irecreate_idx deleting the
// name NAME.IDX first, so the old one stays as it is), else as a copy.
int16_t keep_index(const char* idxname, const char* to, bool link) {
  if (link && dos_link(idxname, to) == 0) return I_DONE;
  int16_t in = dos_open(idxname, DOS_RDONLY | DOS_BINARY);
  if (in < 0) return I_FAIL;
  int16_t r = copy_open(in, to);
  dos_close(in);
  return r;
}

// NAME.DB as the salvage scan reads it, in long runs, several at once on
// the handle's reader threads.
class FileSource : public SalvageSource {
 public:
  explicit FileSource(int16_t in) : in_(in) {}
  int64_t read(uint8_t* p, size_t n) override { return dos_read_run(in_, p, n); }
  bool start_reads(DosPiece* p, size_t count) override {
    return dos_read_pieces_begin(in_, p, count) == 0;
  }
  void end_reads() override { dos_read_pieces_end(in_); }

 private:
  int16_t in_;
};

// Whether writing the plan changes any byte of NAME.DB.
bool changes_datafile(const SalvagePlan& plan) {
  if (plan.pad > 0) return true;
  return std::any_of(plan.blocks.begin(), plan.blocks.end(),
                     [](const SalvageBlock& b) { return b.write; });
}

// name with its extension (after the last dot) replaced by ext, which has
// as many characters as the old one, so the name still fits.
void with_ext(const char* name, const char* ext, char* out) {
  std::snprintf(out, I_NAMEBUF, "%s", name);
  char* dot = std::strrchr(out, '.');
  if (dot && std::strlen(dot + 1) == std::strlen(ext)) std::memcpy(dot + 1, ext, std::strlen(ext));
}

}  // namespace

void iaside_key(uint8_t* k, RecAddr a) {
  static const char hex[] = "0123456789ABCDEF";
  k[0]                    = K_ASIDE;
  uint32_t v              = uint32_t(a);
  for (int i = 0; i < 8; ++i) k[1 + i] = uint8_t(hex[(v >> (28 - 4 * i)) & 15]);
}

bool iaside_addr(const uint8_t* k, uint16_t kl, RecAddr* a) {
  if (kl != 9 || k[0] != K_ASIDE) return false;
  uint32_t v = 0;
  for (int i = 1; i < 9; ++i) {
    uint8_t c = k[i];
    int d     = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = (v << 4) | uint32_t(d);
  }
  if (v > uint32_t(INT32_MAX)) return false;
  *a = RecAddr(v);
  return true;
}

void iold_index(Database* db, const char* idxname, OldIndex* old) {
  try {
    uint32_t limit = max_entries(idxname);
    if (db->tree) {
      walk_old(db->tree, limit, old);
      return;
    }
    if (limit == 0) return;
    BtHandle* t = btopen(idxname, nullptr);
    if (!t) return;
    walk_old(t, limit, old);
    btclose(t);
  } catch (const std::bad_alloc&) {
    *old = OldIndex{};  // without hints the scan still finds every whole record
  }
}

BtHandle* OldIndexFile::tree() {
  if (db_->tree) return db_->tree;
  if (!opened_) {
    opened_ = true;
    if (max_entries(idxname_) > 0) own_ = btopen(idxname_, nullptr);
  }
  return own_;
}

OldIndexFile::~OldIndexFile() {
  if (own_) btclose(own_);
}

const OldIndex& OldIndexFile::get() {
  if (walked_) return old_;
  walked_ = true;
  try {
    uint32_t limit = max_entries(idxname_);
    if (BtHandle* t = limit > 0 || db_->tree ? tree() : nullptr) walk_old(t, limit, &old_);
  } catch (const std::bad_alloc&) {
    old_ = OldIndex{};  // without hints the scan still finds every whole record
  }
  return old_;
}

bool OldIndexFile::readable() {
  if (walked_) return old_.read;
  // The first step of the walk: whether it would read anything.
  BtHandle* t = max_entries(idxname_) > 0 ? tree() : nullptr;
  if (!t) return false;
  uint8_t none = 0, k = 0;
  RecAddr v   = 0;
  uint16_t kl = 0;
  int16_t r   = btfind(t, &none, 0, &v);
  return (r == BT_DONE || r == BT_EXACT || r == BT_GREATER) && btrecaddr(t, &v) == BT_DONE &&
         btkeylen(t, &kl) == BT_DONE && kl > 0 && kl <= g_keycap && btkey(t, &k, 1) == BT_DONE;
}

// The old files are kept as NAME.DBK and NAME.IDK, which always belong
// together. The scan reads NAME.DB first, changing nothing. NAME.IDX is
// replaced wholesale, so it is always kept (a second name of the file, or a
// copy); NAME.DB only when the plan writes into it: otherwise NAME.DB itself
// is its old file, byte for byte, and no NAME.DBK is written. Each backup is
// made whole under a temporary name (NAME.DB$, NAME.ID$) first; only then is
// an older backup deleted and the new one given its name, NAME.IDK before
// NAME.DBK, so a backup of an earlier repair is never lost for one that is
// incomplete (a crash between the two leaves the older NAME.DBK beside the
// new NAME.IDK: no data lost, and NAME.DB unchanged). An older NAME.DBK goes
// once the new NAME.IDK is in place, also when NAME.DB needs none, and an
// older NAME.IDK when there is no NAME.IDX to keep, so no stale half of an
// earlier pair is left.
int16_t ikeep_and_plan(Database* db, const char* idxname, OldHints& old, SalvagePlan* plan,
                       IRepairReport* rep, SalvageSink* sink) {
  char dbk[I_NAMEBUF], idk[I_NAMEBUF], dbt[I_NAMEBUF], idt[I_NAMEBUF];
  with_ext(idxname, "DBK", dbk);
  with_ext(idxname, "IDK", idk);
  with_ext(idxname, "DB$", dbt);
  with_ext(idxname, "ID$", idt);
  bool hasidx  = dos_exists(idxname);
  auto give_up = [&] {
    dos_delete(dbt);
    dos_delete(idt);
    ierrno = IE_BACKUP;
    return I_FAIL;
  };
  // Left by a repair cut short, a temporary name may be another name of the
  // live NAME.IDX: it is removed, never written through.
  if ((dos_exists(dbt) && dos_delete(dbt) != 0) || (dos_exists(idt) && dos_delete(idt) != 0))
    return give_up();
  // The index pages still held are written first, so that the old file
  // kept is the index as the datafile last had it. Where they cannot be
  // (a damaged tree), the file is copied as it stands instead: pages written
  // when the index part is dropped must not reach a second name of it.
  bool link = !(hasidx && db->tree && btflush(db->tree) != BT_DONE);
  iforgetlen();
  int32_t flen = ifilelen(db->datafd);
  if (flen < 0 || dos_seek(db->datafd, 0, DOS_SEEK_SET) != 0) return give_up();
  FileSource src(db->datafd);
  bool scanned = false;
  try {
    scanned = isalvage_scan(src, flen, db->firstrec, db->nfields, old, plan, sink);
  } catch (const std::bad_alloc&) {
    iforgetlen();
    give_up();
    return fail(IE_NOMEM);
  }
  iforgetlen();
  if (!scanned) return give_up();
  bool keepdb = changes_datafile(*plan);
  if (hasidx && keep_index(idxname, idt, link) != I_DONE) return give_up();
  if (keepdb && copy_open(db->datafd, dbt) != I_DONE) return give_up();
  if (dos_exists(idk) && dos_delete(idk) != 0) return give_up();
  if (hasidx && dos_rename(idt, idk) != 0) return give_up();
  if (dos_exists(dbk) && dos_delete(dbk) != 0) return give_up();
  if (keepdb && dos_rename(dbt, dbk) != 0) return give_up();
  std::snprintf(rep->databackup, I_NAMEBUF, "%s", keepdb ? dbk : "");
  std::snprintf(rep->idxbackup, I_NAMEBUF, "%s", hasidx ? idk : "");
  return I_DONE;
}

int16_t isalvage_apply(Database* db, const SalvagePlan& plan) {
  int16_t fd = db->datafd;
  if (plan.pad > 0) {
    int32_t end      = ifilelen(fd);
    uint8_t zeros[3] = {0, 0, 0};
    iforgetlen();
    if (end < 0 || dos_seek(fd, end, DOS_SEEK_SET) != end ||
        dos_write(fd, zeros, uint16_t(plan.pad)) != plan.pad) {
      iforgetlen();
      return fail(IE_DATAFILE);
    }
    iforgetlen();
  }
  // Set-aside blocks first, then records: a repair cut short leaves damage
  // the next repair finds again, and the old bytes are in NAME.DBK (a plan
  // that writes anything always has one).
  for (int pass = 0; pass < 2; ++pass)
    for (const SalvageBlock& b : plan.blocks) {
      if (!b.write || (b.kind == SV_RECORD) != (pass == 1)) continue;
      int16_t w = b.kind == SV_RECORD ? int16_t(b.len) : int16_t(-int32_t(b.len));
      if (iputword(fd, b.addr, w) != I_DONE) return I_FAIL;
    }
  return I_DONE;
}

int16_t isalvage_list(Database* db, const SalvagePlan& plan) {
  ifreelisted();
  for (const SalvageBlock& b : plan.blocks) {
    int16_t r = BT_DONE;
    if (b.kind == SV_FREE) {
      uint8_t ks[3], ka[5];
      ks[0] = K_FREESIZE;
      put_be16(ks + 1, b.len);
      ka[0] = K_FREEADDR;
      put_be32(ka + 1, uint32_t(b.addr));
      if (btinsert(db->tree, ks, 3, b.addr, 1) != BT_DONE ||
          btinsert(db->tree, ka, 5, b.len, 0) != BT_DONE)
        r = BT_FAIL;
    } else if (b.kind == SV_ASIDE) {
      uint8_t k[9];
      iaside_key(k, b.addr);
      r = btinsert(db->tree, k, 9, b.len, 0);
    }
    if (r != BT_DONE) return fail(IE_KEYINDEX);
  }
  return I_DONE;
}

// Fills the report from a plan (the regions are kept in g_regions).
void isalvage_report(const SalvagePlan& plan, bool oldread, IRepairReport* rep) {
  g_regions.clear();
  rep->skippedbytes = 0;
  for (auto& [a, n] : plan.skipped) {
    g_regions.push_back({a, n});
    rep->skippedbytes += n;
  }
  rep->records    = plan.records;
  rep->mended     = plan.mended;
  rep->kept_aside = plan.kept_aside;
  rep->nskipped   = int32_t(g_regions.size());
  rep->skipped    = g_regions.empty() ? nullptr : g_regions.data();
  rep->oldindex   = oldread;
}

IRepairReport* irepair_report() { return &g_report; }

}  // namespace eng

const IRepairReport* irepairinfo() { return &eng::g_report; }
