// indexes.cpp - defining named indexes, rebuilding NAME.IDX and reading an
// index file's page size.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "dos/bytes.h"
#include "dos/dos.h"
#include "engine/internal.h"

namespace eng {

int32_t idefkey(const char* name, const char* const* fields, int16_t nfields, uint8_t* buf,
                uint16_t cap) {
  int32_t n = 0;
  auto add  = [&](const char* s) {
    size_t l = std::strlen(s) + 1;
    if (n + l > cap) return false;
    std::memcpy(buf + n, s, l);
    n += int32_t(l);
    return true;
  };
  if (cap < 1) return fail(IE_KEYSIZE);
  buf[n++] = K_DEF;
  bool ok  = add(name);
  for (int i = 0; ok && i < nfields; ++i) ok = add(fields[i]);
  if (!ok) return fail(IE_KEYSIZE);
  return n;
}

}  // namespace eng

using namespace eng;

namespace {

// NAME.DB's records in file order, read in long runs: for building a whole
// index, where reading each record through the record buffer would cost a
// copy and a look-up per record. It only reads a file that walks cleanly:
// any block the physical walk or iloadrec would refuse stops it (ok()
// false), and the caller then walks the file the ordinary way, which
// reports the damage as it always has.
class RecordRuns {
 public:
  explicit RecordRuns(Database* db) : db_(db), pos_(db->firstrec) {
    flen_ = ifilelen(db->datafd);
    ok_   = flen_ >= 0;
  }
  // The next record: true with its address and fields (pointing into the
  // run, valid until the next call); false at the end or when stopped.
  bool next(RecAddr* addr, char** fields) {
    while (ok_ && pos_ != flen_) {
      int16_t w = 0;
      if (pos_ > flen_ - 2 || !have(pos_, 2)) return stop();
      w            = int16_t(get_le16(at(pos_)));
      int32_t size = w < 0 ? -int32_t(w) : w;
      if (w == 0 || size > MAXBLOCK || size > flen_ - pos_ - 2) return stop();
      if (w < 0) {
        pos_ += size + 2;
        continue;
      }
      if (!have(pos_, size + 2)) return stop();
      char* f   = reinterpret_cast<char*>(at(pos_ + 2));
      char* end = f + size;
      for (int16_t i = 0; i < db_->nfields; ++i) {
        char* z = f < end ? static_cast<char*>(std::memchr(f, 0, size_t(end - f))) : nullptr;
        if (!z) return stop();  // a field missing its NUL
        fields[i] = f;
        f         = z + 1;
      }
      fields[db_->nfields] = nullptr;
      *addr                = pos_;
      pos_ += size + 2;
      return true;
    }
    return false;
  }
  // True when every block up to the end was read.
  bool ok() const { return ok_ && pos_ == flen_; }

 private:
  static constexpr size_t kRun = size_t(1) << 20;
  uint8_t* at(int32_t off) { return buf_.data() + (off - boff_); }
  // The n bytes at off are in the buffer (reading on as far as needed).
  bool have(int32_t off, int32_t n) {
    if (off >= boff_ && off + n <= boff_ + int32_t(buf_.size())) return true;
    int32_t want = int32_t(std::min<int64_t>(std::max<int64_t>(kRun, n), flen_ - off));
    if (want < n) return false;
    buf_.resize(size_t(want));
    if (dos_seek(db_->datafd, off, DOS_SEEK_SET) != off ||
        dos_read_run(db_->datafd, buf_.data(), size_t(want)) != want)
      return false;
    boff_ = off;
    return true;
  }
  bool stop() {
    ok_ = false;
    return false;
  }

  Database* db_;
  int32_t flen_ = 0;
  int32_t pos_;
  bool ok_ = false;
  std::vector<uint8_t> buf_;
  int32_t boff_ = 0;
};

}  // namespace

// The new index's keys given to the key index's bulk build, which sorts
// them with the entries the tree holds and packs the tree bottom-up: far
// fewer page writes than one insertion per record. The build puts every
// cursor on the file before the first entry and clears every mark, so it is
// used only when no other named index of db stands on a record or holds a
// mark; cursors before the first or after the last record do not depend on
// the tree's cursor.
enum BulkResult : int16_t {
  BULK_BUILT    = 1,
  BULK_NOT_USED = 0,  // or given up before anything of the file changed: the
                      // caller inserts key by key, which reports any damaged
                      // record or bad key as it always has
  BULK_FAILED = -1,   // the build itself failed, which may leave NAME.IDX
                      // half rebuilt (index repair remakes it)
};
// Memory the keys may take before the bulk build sorts them in runs on
// disk: a million videos' title keys fit (as in a bulk load), where the key
// index's own default would spill them.
constexpr size_t kKeyMemory = size_t(256) << 20;

static BulkResult add_keys_in_bulk(Database* db, IndexHandle* nih, IndexHandle* phys,
                                   bool prepared) {
  for (IndexHandle* ih = db->indexes; ih; ih = ih->next) {
    if (ih == nih || !ih->tree) continue;
    if (ih->state == I_DONE || ih->tree->mark.state != BT_NOMARK) return BULK_NOT_USED;
  }
  BtBulk* b = btbulkstart(nih->tree, kKeyMemory);
  if (!b) return BULK_NOT_USED;
  bool ok = true;
  // The keys made by the repair just before, when they are there.
  int16_t fed = prepared ? iprepared_feed(nih, b) : int16_t(0);
  if (fed == I_FAIL) ok = false;
  if (fed == 0) {
    try {
      std::vector<char*> fields(size_t(db->nfields) + 1);
      RecordRuns runs(db);
      RecAddr addr = 0;
      while (ok && runs.next(&addr, fields.data())) {
        int32_t k = imakekey(nih, fields.data(), g_key, g_keycap);
        ok        = k >= 0 && btbulkadd(b, g_key, uint16_t(k), addr) == BT_DONE;
      }
      ok = ok && runs.ok();
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  iforgetlen();
  if (!ok) {
    btbulkcancel(b);
    return BULK_NOT_USED;
  }
  // The file walked to its end, as the key-by-key walk leaves it.
  phys->state   = I_AFTER;
  phys->recaddr = 0;
  return btbulkend(b) == BT_DONE ? BULK_BUILT : BULK_FAILED;
}

int16_t iaddindex(Database* db, const char* name, const char** fieldnames) {
  if (!vet_db(db) || !vet_writable(db)) return I_FAIL;
  const bool prepared = iprepared_fresh(db);  // asked before anything is written
  if (!name || !fieldnames) return fail(IE_KEYSIZE);
  for (IndexHandle* ih = db->indexes; ih; ih = ih->next)
    if (same_name_ic(ih->name, name)) return fail(IE_DUPINDEX);
  int count = 0;
  for (; fieldnames[count]; ++count) {
    if (count >= 32767) return fail(IE_KEYSIZE);
    int f = 0;
    while (f < db->nfields && !same_name_ic(db->fieldnames[f], fieldnames[count])) ++f;
    if (f == db->nfields) return fail(IE_BADFIELD);
    fieldnames[count] = db->fieldnames[f];
  }
  int32_t kl = idefkey(name, fieldnames, int16_t(count), g_key, g_keycap);
  if (kl < 0) return I_FAIL;
  int16_t id = 0;
  for (;; ++id) {
    if (id > MAXID) return fail(IE_NOID);
    bool used = false;
    for (IndexHandle* ih = db->indexes; ih && !used; ih = ih->next) used = ih->id == id;
    if (!used) break;
  }
  if (!db->tree || btinsert(db->tree, g_key, uint16_t(kl), id, 0) != BT_DONE)
    return fail(IE_KEYINDEX);
  IndexHandle* nih = imake_ih(db, id, g_key, uint16_t(kl));
  if (!nih) return I_FAIL;

  // Keys from the records, in file order.
  IndexHandle* phys = ihandle(db, I_PHYSICAL_NAME);
  if (!phys) return I_FAIL;
  BulkResult bulk = add_keys_in_bulk(db, nih, phys, prepared);
  if (bulk == BULK_BUILT) {
    if (ifirst(db, nih) == I_FAIL) return I_FAIL;
    if (prepared) iprepare_restamp(db);  // only NAME.IDX was written
    ierrno = IE_NONE;
    return I_DONE;
  }
  if (bulk == BULK_FAILED) return fail(IE_KEYINDEX);
  int16_t res = I_DONE, err = IE_NONE;
  int16_t r = ifirst(db, phys);
  while (r == I_DONE) {
    Scratch* rec = iloadrec(db, phys->recaddr);
    int32_t k    = rec ? imakekey(nih, rec->fields, g_key, g_keycap) : -1;
    if (k >= 0 && btinsert(nih->tree, g_key, uint16_t(k), phys->recaddr, 1) != BT_DONE) {
      ierrno = IE_KEYINDEX;
      k      = -1;
    }
    if (k < 0) {
      res = I_FAIL;
      err = ierrno;
    }
    freescratch(rec);
    r = inext(db, phys);
  }
  if (r == I_FAIL) {
    res = I_FAIL;
    err = ierrno;
  }
  if (res == I_DONE && ifirst(db, nih) == I_FAIL) return I_FAIL;
  ierrno = err;
  return res;
}

// Index repair: the old index's hints are read and the old files kept
// before anything changes; then the index part goes, NAME.DB is salvaged
// (salvage.cpp plans, isalvage_apply writes) and a new NAME.IDX lists its
// free space. Keys are added afterwards (iaddindex), from the records.
int16_t irecreate_idx(Database* db, int16_t pagesize, int16_t overwrite) {
  ierrno             = IE_NONE;
  IRepairReport* rep = irepair_report();
  *rep               = IRepairReport{};
  rep->result        = I_FAIL;
  if (!vet_db(db) || !vet_writable(db)) return I_FAIL;
  char idxn[I_NAMEBUF];
  if (!iidxname(db->datapath, idxn, I_NAMEBUF)) return fail(IE_BADNAME);
  if (dos_exists(idxn) && overwrite != 1) {
    idrop_idxpart(db);
    return fail(IE_IDXEXISTS);
  }
  try {
    SalvagePlan plan;
    bool oldread = false;
    {
      OldIndexFile old(db, idxn);  // closed before the index part goes
      SalvageSink* keys = iprepare_begin(db);
      if (ikeep_and_plan(db, idxn, old, &plan, rep, keys) != I_DONE) return I_FAIL;
      oldread = old.readable();
    }
    if (idrop_idxpart(db) != I_DONE) return I_FAIL;
    // The old NAME.IDX may live on as NAME.IDK, a second name of the same
    // file: the new index is a new file, never the old one emptied.
    if (dos_exists(idxn) && dos_delete(idxn) != 0) return fail(IE_KEYINDEX);
    isalvage_report(plan, oldread, rep);
    if (isalvage_apply(db, plan) != I_DONE) return I_FAIL;

    if (inew_idxfile(idxn, pagesize) != I_DONE) return I_FAIL;
    if (iopen_idxpart(db, idxn) != I_DONE || isalvage_list(db, plan) != I_DONE) {
      int16_t e = ierrno;
      idrop_idxpart(db);
      return fail(e);
    }
  } catch (const std::bad_alloc&) {
    return fail(IE_NOMEM);
  }

  iprepare_seal(db, rep->records);
  rep->result = I_DONE;
  return I_DONE;
}

int16_t iidxpagesize(const char* name) {
  if (!name) return I_FAIL;
  int16_t fd = dos_open(name, DOS_RDWR | DOS_BINARY);
  if (fd < 0) return I_FAIL;
  uint8_t h[26];
  int32_t n = dos_read(fd, h, sizeof h);
  dos_close(fd);
  if (n != int32_t(sizeof h)) return I_FAIL;
  uint16_t x = 0;
  for (int i = 0; i < 12; ++i) x ^= get_le16(h + 2 * i);
  if (x != get_le16(h + 24)) return I_FAIL;
  return int16_t(get_le16(h));
}
