// datafile.cpp - making, opening, flushing and closing datafiles, and the
// index part of an open Database (its tree and one IndexHandle per
// definition read from NAME.IDX).
#include <cstdlib>
#include <cstring>

#include "dos/dos.h"
#include "engine/internal.h"

namespace eng {

namespace {

char* dupstr(const char* s, size_t n) {
  char* d = static_cast<char*>(std::malloc(n + 1));
  if (d) {
    std::memcpy(d, s, n);
    d[n] = 0;
  }
  return d;
}

const uint8_t k_physdef[] = {0,   'P', 'h', 'y', 's', 'i', 'c', 'a',
                             'l', ' ', 'I', 'n', 'd', 'e', 'x', 0};

void free_ih(IndexHandle* ih) {
  std::free(ih->name);
  std::free(ih->keyfields);
  std::free(ih);
}

// Frees what a Database owns and closes its data file; I_DONE, or I_FAIL
// with IE_DATAFILE.
int16_t release_db(Database* db) {
  int16_t r = I_DONE;
  std::free(db->datapath);
  db->datapath = nullptr;
  iforgetlen();
  if (db->datafd >= 0 && dos_close(db->datafd) != 0) {
    ierrno = IE_DATAFILE;
    r      = I_FAIL;
  }
  db->datafd = -1;
  std::free(db->fieldnames);
  std::free(db->nameblock);
  db->fieldnames = nullptr;
  db->nameblock  = nullptr;
  return r;
}

}  // namespace

IndexHandle* imake_physical(Database* db) {
  IndexHandle* ih = static_cast<IndexHandle*>(std::calloc(1, sizeof(IndexHandle)));
  if (ih) ih->name = dupstr(I_PHYSICAL_NAME, std::strlen(I_PHYSICAL_NAME));
  if (ih) ih->keyfields = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * size_t(db->nfields)));
  if (!ih || !ih->name || !ih->keyfields) {
    if (ih) free_ih(ih);
    ierrno = IE_NOMEM;
    return nullptr;
  }
  ih->id         = 0;
  ih->db         = db;
  ih->nkeyfields = db->nfields;
  for (int i = 0; i < db->nfields; ++i) ih->keyfields[i] = int16_t(i);
  ih->state = I_BEFORE;
  list_push(&db->indexes, ih);
  db->nindexes++;
  return ih;
}

IndexHandle* imake_ih(Database* db, int16_t id, const uint8_t* def, uint16_t deflen) {
  // def: 0x00, name, NUL, then each key field name and its NUL.
  const char* p   = reinterpret_cast<const char*>(def) + 1;
  const char* end = reinterpret_cast<const char*>(def) + deflen;
  const void* nul = std::memchr(p, 0, size_t(end - p));
  if (deflen < 2 || !nul) {
    ierrno = IE_NOIDXPART;
    return nullptr;
  }
  if (id == 0) return imake_physical(db);
  size_t namelen  = size_t(static_cast<const char*>(nul) - p);
  IndexHandle* ih = static_cast<IndexHandle*>(std::calloc(1, sizeof(IndexHandle)));
  if (ih) ih->name = dupstr(p, namelen);
  if (!ih || !ih->name) {
    if (ih) free_ih(ih);
    ierrno = IE_NOMEM;
    return nullptr;
  }
  // Key fields: every name must be a complete, NUL-ended field name of the
  // datafile (compared exactly).
  int count = 0;
  for (const char* q = p + namelen + 1; q < end; ++count) {
    const void* z = std::memchr(q, 0, size_t(end - q));
    if (!z) {
      free_ih(ih);
      ierrno = IE_NOIDXPART;
      return nullptr;
    }
    q = static_cast<const char*>(z) + 1;
  }
  ih->keyfields = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * size_t(count ? count : 1)));
  if (!ih->keyfields) {
    free_ih(ih);
    ierrno = IE_NOMEM;
    return nullptr;
  }
  const char* q = p + namelen + 1;
  for (int i = 0; i < count; ++i) {
    int f = 0;
    while (f < db->nfields && std::strcmp(db->fieldnames[f], q) != 0) ++f;
    if (f == db->nfields) {
      free_ih(ih);
      ierrno = IE_NOIDXPART;
      return nullptr;
    }
    ih->keyfields[i] = int16_t(f);
    q += std::strlen(q) + 1;
  }
  ih->nkeyfields = int16_t(count);
  ih->tree       = db->readonly ? btopen_ro(db->idxpath, nullptr) : btopen(db->idxpath, nullptr);
  if (!ih->tree) {
    free_ih(ih);
    ierrno = IE_KEYINDEX;
    return nullptr;
  }
  ih->id    = id;
  ih->db    = db;
  ih->state = I_BEFORE;
  list_push(&db->indexes, ih);
  db->nindexes++;
  return ih;
}

int16_t iopen_idxpart(Database* db, const char* idxname) {
  db->idxpath = dupstr(idxname, std::strlen(idxname));
  if (!db->idxpath) {
    return fail(IE_NOMEM);
  }
  db->tree = db->readonly ? btopen_ro(db->idxpath, nullptr) : btopen(db->idxpath, nullptr);
  if (!db->tree) {
    return fail(IE_NOIDXPART);
  }
  bool physical = false;
  for (;;) {
    RecAddr v = 0;
    int16_t r = btnext(db->tree, &v);
    if (r == BT_EOF) break;
    uint16_t kl = 0;
    if (r != BT_DONE || btkeylen(db->tree, &kl) != BT_DONE ||
        btkey(db->tree, g_key, g_keycap) != BT_DONE) {
      return fail(IE_KEYINDEX);
    }
    if (kl > g_keycap) {
      return fail(IE_KEYSIZE);
    }
    if (kl == 0 || g_key[0] != K_DEF) break;
    // Ids are unique and in range, and id 0 is the Physical Index.
    int16_t id  = int16_t(uint16_t(v));
    bool isphys = kl == sizeof k_physdef && std::memcmp(g_key, k_physdef, kl) == 0;
    bool clash  = id < 0 || id > MAXID || (id == 0) != isphys || db->nindexes > MAXID;
    for (IndexHandle* o = db->indexes; o && !clash; o = o->next) clash = o->id == id;
    if (clash) {
      return fail(IE_NOIDXPART);
    }
    physical = physical || isphys;
    if (!imake_ih(db, id, g_key, kl)) return I_FAIL;
  }
  if (!physical) {
    return fail(IE_NOIDXPART);
  }
  return I_DONE;
}

int16_t idrop_idxpart(Database* db) {
  int16_t r = I_DONE;
  std::free(db->idxpath);
  db->idxpath = nullptr;
  if (db->tree && btclose(db->tree) != BT_DONE) {
    ierrno = IE_KEYINDEX;
    r      = I_FAIL;
  }
  db->tree = nullptr;
  while (db->indexes) {
    IndexHandle* ih = db->indexes;
    std::free(ih->name);
    std::free(ih->keyfields);
    if (ih->tree && btclose(ih->tree) != BT_DONE) {
      ierrno = IE_KEYINDEX;
      r      = I_FAIL;
    }
    list_unlink(&db->indexes, ih);
    db->nindexes--;
    retire_ih(ih);
  }
  return r;
}

int16_t inew_idxfile(const char* idxname, int16_t pagesize) {
  BtHandle* t = btcreate(idxname, nullptr, uint16_t(pagesize));
  if (!t) {
    ierrno = bterrno == BT_EPAGESIZE ? IE_PAGESIZE : IE_KEYINDEX;
    return I_FAIL;
  }
  if (btinsert(t, k_physdef, sizeof k_physdef, 0, 0) != BT_DONE) {
    ierrno = bterrno == BT_ENOMEM ? IE_NOMEM : IE_KEYINDEX;
    btclose(t);
    dos_delete(idxname);
    return I_FAIL;
  }
  if (btclose(t) != BT_DONE) {
    ierrno = IE_KEYINDEX;
    dos_delete(idxname);
    return I_FAIL;
  }
  return I_DONE;
}

// iopen_db and iopen_db_ro; fd >= 0 is NAME.DB already open for writing
// and locked (icreate_db's), which the Database takes over (closed on
// failure).
Database* open_db(const char* name, bool readonly, int16_t fd = -1);

}  // namespace eng

using namespace eng;

Database* icreate_db(const char* name, int16_t pagesize, const char* const* fieldnames) {
  ierrno = IE_NONE;
  if (!ensure_started()) return nullptr;
  if (!name) {
    ierrno = IE_BADNAME;
    return nullptr;
  }
  if (ifind_db(name)) {
    ierrno = IE_ISOPEN;
    return nullptr;
  }
  char dbn[I_NAMEBUF], idxn[I_NAMEBUF];
  if (!idbname(name, dbn, I_NAMEBUF) || !iidxname(name, idxn, I_NAMEBUF)) {
    ierrno = IE_BADNAME;
    return nullptr;
  }
  if (!fieldnames || !fieldnames[0]) {
    ierrno = IE_BADFIELD;
    return nullptr;
  }
  // NAME.DB is opened (made when missing) without being emptied, and locked
  // before anything is written: a datafile some other program has open is
  // never replaced from under it. The handle, lock and all, becomes the new
  // Database's, so no other program can step in between.
  if (ireadonly_db(name) == 1) {  // never replaced, as it is never changed
    ierrno = IE_READONLY;
    return nullptr;
  }
  int16_t fd = dos_open(dbn, DOS_RDWR | DOS_BINARY | DOS_CREAT);
  if (fd < 0) {
    ierrno = IE_DATAFILE;
    return nullptr;
  }
  if (dos_lock(fd, false) != 0) {
    dos_close(fd);
    ierrno = IE_LOCKED;
    return nullptr;
  }
  // A file that is already empty (a new one) is not truncated: on some file
  // systems emptying a file marks it as being replaced, and closing it then
  // writes back everything written since, which a large load would wait for.
  const int32_t was = dos_seek(fd, 0, DOS_SEEK_END);
  bool ok =
      was >= 0 && (was == 0 || dos_truncate(fd, 0) == 0) && iwriteheader(fd, fieldnames) == I_DONE;
  if (!ok) {
    int16_t e = ierrno == IE_NOMEM ? IE_NOMEM : IE_DATAFILE;
    dos_close(fd);
    dos_delete(dbn);
    ierrno = e;
    return nullptr;
  }
  if (inew_idxfile(idxn, pagesize) != I_DONE) {
    int16_t e = ierrno;
    dos_close(fd);
    dos_delete(dbn);
    ierrno = e;
    return nullptr;
  }
  return open_db(name, false, fd);
}

Database* iopen_db(const char* name) { return open_db(name, false); }

Database* iopen_db_ro(const char* name) { return open_db(name, true); }

int16_t ireadonly_db(const char* name) {
  char dbn[I_NAMEBUF], idxn[I_NAMEBUF];
  if (!name || !idbname(name, dbn, I_NAMEBUF) || !iidxname(name, idxn, I_NAMEBUF)) return 0;
  if (!dos_exists(dbn)) return 0;
  return !dos_writable(dbn) || (dos_exists(idxn) && !dos_writable(idxn)) ? 1 : 0;
}

Database* eng::open_db(const char* name, bool readonly, int16_t fd) {
  ierrno      = IE_NONE;
  auto refuse = [&](int16_t e) -> Database* {
    if (fd >= 0) dos_close(fd);
    ierrno = e;
    return nullptr;
  };
  if (!ensure_started()) return refuse(ierrno);
  if (!name) return refuse(IE_BADNAME);
  if (ifind_db(name)) return refuse(IE_ISOPEN);
  ierrno = IE_NONE;
  if (!ensure_keybuf()) return refuse(ierrno);
  Database* db = static_cast<Database*>(std::calloc(1, sizeof(Database)));
  if (!db) return refuse(IE_NOMEM);
  db->datafd   = fd;
  fd           = -1;  // the Database's now: release_db closes it
  db->readonly = readonly ? 1 : 0;
  list_push(&g_open, db);
  auto fail = [&] {
    int16_t e = ierrno;
    idrop_idxpart(db);
    release_db(db);
    list_unlink(&g_open, db);
    retire_db(db);
    ierrno = e;
    return nullptr;
  };
  char dbn[I_NAMEBUF], idxn[I_NAMEBUF];
  if (!idbname(name, dbn, I_NAMEBUF) || !iidxname(name, idxn, I_NAMEBUF)) {
    ierrno = IE_BADNAME;
    return fail();
  }
  db->datapath = dupstr(dbn, std::strlen(dbn));
  if (!db->datapath) {
    ierrno = IE_NOMEM;
    return fail();
  }
  // A datafile made read-only (or on a read-only medium) is never opened
  // for changes, not even by a user the system would let write it.
  if (db->datafd < 0 && !readonly && ireadonly_db(name) == 1) {
    ierrno = IE_READONLY;
    return fail();
  }
  if (db->datafd < 0) {
    db->datafd = dos_open(dbn, (readonly ? DOS_RDONLY : DOS_RDWR) | DOS_BINARY);
    if (db->datafd < 0) {
      ierrno = IE_OPENDATA;
      return fail();
    }
    // Held until the data file is closed: readers share it, a writer has
    // it alone. Another program's lock is refused at once, never waited for.
    if (dos_lock(db->datafd, readonly) != 0) {
      ierrno = IE_LOCKED;
      return fail();
    }
  }
  if (ireadheader(db) != I_DONE) return fail();
  if (iopen_idxpart(db, idxn) != I_DONE) {
    int16_t e = ierrno;
    idrop_idxpart(db);
    if (!imake_physical(db)) return fail();
    ierrno = e;
  }
  return db;
}

int16_t iclose_db(Database* db) {
  if (!vet_db(db)) return I_FAIL;
  iprepare_drop(db);  // keys index repair made for it
  int16_t first = 0;
  if (iflush_db(db) != I_DONE) first = ierrno;
  if (idrop_idxpart(db) != I_DONE && first == 0) first = ierrno;
  if (release_db(db) != I_DONE && first == 0) first = ierrno;
  list_unlink(&g_open, db);
  retire_db(db);
  ierrno = first;
  return first ? I_FAIL : I_DONE;
}

int16_t iflush_db(Database* db) {
  if (!vet_db(db)) return I_FAIL;
  // Every handle on NAME.IDX shares its pages, so one flush writes them all
  // and the header, free-space entries included.
  if (db->tree && btflush(db->tree) != BT_DONE) {
    return fail(IE_KEYINDEX);
  }
  return I_DONE;
}
