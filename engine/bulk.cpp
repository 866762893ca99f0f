// bulk.cpp - loading many records into a datafile that holds none yet.
//
// Records are appended to NAME.DB back to back through a write buffer
// (blocks of a length word and the fields, exactly as istorerec writes them
// at the end of the file), and every named index's key is collected in the
// key index's bulk builder, which builds the whole tree at the end. A
// buffer's records reach NAME.DB before the index holds any key, so an
// interruption leaves records that index repair finds; a torn last write
// leaves a cut-short block at the end of the file, which repair makes free.
//
// The buffer goes out in runs of up to 1 MiB written behind (dos_write_behind)
// while the caller makes the next records; each run ends on a multiple of
// DOS_DIRECT_ALIGN in the file, cutting the record there in two, so the runs
// after the first go straight to the disk. Every write behind is waited for
// before the tree is built, which keeps the order above.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "dos/bytes.h"
#include "dos/dos.h"
#include "engine/internal.h"

namespace eng {
namespace {

constexpr size_t kWriteRun = size_t(1) << 20;  // bytes a write of NAME.DB takes at most
// Memory the keys may take before they are sorted in runs on disk: a
// million videos' title keys fit, where the key index's own default would
// spill them.
constexpr size_t kKeyMemory = size_t(256) << 20;

struct BulkLoad {
  Database* db = nullptr;
  BtBulk* keys = nullptr;
  RecAddr end  = 0;  // where the buffer's first byte goes
  std::vector<uint8_t> buf;  // room for a run and a record more, made once
  size_t used = 0;           // bytes of buf in use
  std::vector<uint16_t> lens;
  bool failed = false;
  int16_t err = 0;
};

BulkLoad g_bulk;

// The load has failed for good: the first reason is kept for ibulkend.
void spoil(int16_t code) {
  if (!g_bulk.failed) g_bulk.err = code;
  g_bulk.failed = true;
  ierrno        = code;
}

// The bytes of the next run: up to the first multiple of DOS_DIRECT_ALIGN
// at least kWriteRun - DOS_DIRECT_ALIGN on from where the buffer starts.
size_t run_size() {
  constexpr size_t A = DOS_DIRECT_ALIGN;
  return kWriteRun - size_t(g_bulk.end) % A;
}

// Writes the buffer's full runs (all of it with `all`), keeping the rest.
bool write_out(bool all) {
  std::vector<uint8_t>& b = g_bulk.buf;
  size_t done             = 0;
  while (g_bulk.used - done >= run_size() || (all && done < g_bulk.used)) {
    const size_t n = std::min(run_size(), g_bulk.used - done);
    iforgetlen();
    const int16_t fd = g_bulk.db->datafd;
    if (dos_seek(fd, g_bulk.end, DOS_SEEK_SET) != g_bulk.end ||
        dos_write_run(fd, b.data() + done, n) != int64_t(n)) {
      spoil(IE_DATAFILE);
      return false;
    }
    g_bulk.end += RecAddr(n);
    done += n;
  }
  std::memmove(b.data(), b.data() + done, g_bulk.used - done);
  g_bulk.used -= done;
  return true;
}

}  // namespace
}  // namespace eng

using namespace eng;

int16_t ibulkstart(Database* db) {
  if (!vet_db(db) || !vet_writable(db)) return -1;
  if (g_bulk.db && !list_has(g_open, g_bulk.db)) {  // its datafile was closed
    btbulkcancel(g_bulk.keys);
    g_bulk = BulkLoad{};
  }
  if (g_bulk.db || !db->tree) {
    ierrno = g_bulk.db ? IE_ISOPEN : IE_NOIDXPART;
    return -1;
  }
  int32_t flen = ifilelen(db->datafd);
  if (flen < 0) return -1;
  if (flen != db->firstrec) return fail(IE_DATAFILE);
  BtBulk* b = btbulkstart(db->tree, kKeyMemory);
  if (!b) {
    ierrno = bterrno == BT_ENOMEM ? IE_NOMEM : IE_KEYINDEX;
    return -1;
  }
  g_bulk      = BulkLoad{};
  g_bulk.db   = db;
  g_bulk.keys = b;
  g_bulk.end  = db->firstrec;
  g_bulk.lens.resize(size_t(db->nfields));
  try {
    g_bulk.buf.resize(kWriteRun + MAXBLOCK + 2);
  } catch (const std::bad_alloc&) {
    btbulkcancel(b);
    g_bulk = BulkLoad{};
    return fail(IE_NOMEM);
  }
  dos_write_behind(db->datafd, true);  // without it each run is written at once
  return 1;
}

int16_t ibulkadd(Database* db, const char* const* fields) {
  if (!vet_db(db)) return -1;
  if (db != g_bulk.db) return fail(IE_NOTOPEN);
  if (g_bulk.failed) {
    ierrno = g_bulk.err;
    return -1;
  }
  if (!fields) return fail(IE_BADFIELD);
  int32_t sum = imeasure(db, fields, g_bulk.lens.data());
  if (sum <= 0) return -1;
  return ibulkadd_measured(db, fields, g_bulk.lens.data(), sum);
}

int16_t eng::ibulkadd_measured(Database* db, const char* const* fields, const uint16_t* lens,
                               int32_t sum) {
  if (db != g_bulk.db) return fail(IE_NOTOPEN);
  if (g_bulk.failed) {
    ierrno = g_bulk.err;
    return -1;
  }
  const RecAddr addr = g_bulk.end + RecAddr(g_bulk.used);
  if (addr > INT32_MAX - 2 - sum) {
    spoil(IE_DATAFILE);
    return -1;
  }
  uint8_t* p = g_bulk.buf.data() + g_bulk.used;
  put_le16(p, uint16_t(sum));
  p += 2;
  const int nf = db->nfields;
  bool together = true;  // back to back, as a record read from a datafile holds them
  for (int i = 1; i < nf && together; ++i)
    together = uintptr_t(fields[i]) == uintptr_t(fields[i - 1]) + lens[i - 1];
  if (together) {
    std::memcpy(p, fields[0], size_t(sum));
  } else {
    for (int i = 0; i < nf; ++i) {
      std::memcpy(p, fields[i], lens[i]);
      p += lens[i];
    }
  }
  g_bulk.used += 2 + size_t(sum);
  if (g_bulk.used >= run_size() && !write_out(false)) return -1;
  for (IndexHandle* x = db->indexes; x; x = x->next) {
    if (!x->tree) continue;
    int32_t k = imakekey(x, fields, g_key, g_keycap);
    if (k < 0) {
      spoil(ierrno);
      return -1;
    }
    if (btbulkadd(g_bulk.keys, g_key, uint16_t(k), addr) != BT_DONE) {
      spoil(bterrno == BT_ENOMEM ? IE_NOMEM : IE_KEYINDEX);
      return -1;
    }
  }
  return 1;
}

int16_t ibulkend(Database* db) {
  if (!vet_db(db)) return -1;
  if (db != g_bulk.db) return fail(IE_NOTOPEN);
  bool ok = !g_bulk.failed && write_out(true);
  // Every record on its way to the disk before the tree holds its key.
  if (dos_write_behind(db->datafd, false) != 0 && !g_bulk.failed) spoil(IE_DATAFILE);
  ok = ok && !g_bulk.failed;
  int16_t r = 1;
  if (ok) {
    if (btbulkend(g_bulk.keys) != BT_DONE) {
      ierrno = bterrno == BT_ENOMEM ? IE_NOMEM : IE_KEYINDEX;
      r      = -1;
    }
  } else {
    btbulkcancel(g_bulk.keys);
    ierrno = g_bulk.err;
    r      = -1;
  }
  for (IndexHandle* x = db->indexes; x; x = x->next) {
    x->state   = I_BEFORE;
    x->recaddr = 0;
  }
  g_bulk = BulkLoad{};
  return r;
}
