// handles.cpp - the list of open databases, handle vetting, start and stop
// of the engine, and the small query operations.
#include <cstdlib>
#include <cstring>

#include "dos/dos.h"
#include "engine/internal.h"

int16_t ierrno = 0;

namespace eng {

Database* g_open  = nullptr;
uint8_t* g_key    = nullptr;
uint16_t g_keycap = 0;
uint16_t g_keylen = 0;

namespace {

// Retired records: off every list, their resources freed. Keeping them
// (rather than freeing them) is what stops a stale pointer from ever naming
// a later handle.
Link* g_retired_db = nullptr;
Link* g_retired_ih = nullptr;

char** g_names    = nullptr;  // iindexnames' array
int g_namescap    = 0;
char** g_keynames = nullptr;  // ikeyfields' array
int g_keynamescap = 0;

bool g_atexit = false;

// Grows one of the result arrays to hold n entries (the old one is freed).
bool grow(char*** arr, int* cap, int n) {
  if (n <= *cap) return true;
  char** a = static_cast<char**>(std::malloc(sizeof(char*) * n));
  if (!a) return false;
  std::free(*arr);
  *arr = a;
  *cap = n;
  return true;
}

void atexit_closeall() { icloseall(); }

}  // namespace

bool same_name_ic(const char* a, const char* b) { return dos_iequal(a, b); }

void list_push(void* head_ptr, void* rec) {
  Link** head = static_cast<Link**>(head_ptr);
  Link* r     = static_cast<Link*>(rec);
  r->next     = *head;
  *head       = r;
}

bool list_has(void* head, const void* rec) {
  // Bounded by nothing but the chain itself: the engine builds every chain
  // and never makes a cycle.
  for (Link* l = static_cast<Link*>(head); l; l = l->next)
    if (l == rec) return true;
  return false;
}

int list_unlink(void* head_ptr, void* rec) {
  Link** pp = static_cast<Link**>(head_ptr);
  for (; *pp; pp = &(*pp)->next) {
    if (*pp == rec) {
      *pp                           = (*pp)->next;
      static_cast<Link*>(rec)->next = nullptr;
      return 1;
    }
  }
  return 0;
}

bool vet_db(Database* db) {
  ierrno = IE_NONE;
  if (!db || !list_has(g_open, db)) {
    ierrno = IE_NOTOPEN;
    return false;
  }
  return true;
}

bool vet_ih(Database* db, IndexHandle* ih) {
  if (!vet_db(db)) return false;
  if (!ih || !list_has(db->indexes, ih)) {
    ierrno = IE_BADHANDLE;
    return false;
  }
  return true;
}

bool vet_writable(Database* db) {
  if (!db->readonly) return true;
  ierrno = IE_READONLY;
  return false;
}

void retire_db(Database* db) {
  std::memset(db, 0, sizeof *db);
  db->datafd = -1;
  list_push(&g_retired_db, db);
}

void retire_ih(IndexHandle* ih) {
  std::memset(ih, 0, sizeof *ih);
  list_push(&g_retired_ih, ih);
}

bool ensure_started() {
  if (btpagesize() != 0) return true;
  return iinit(5, 512) == I_DONE;
}

bool ensure_keybuf() {
  if (g_key) return true;
  uint16_t cap = btpagesize();
  g_key        = static_cast<uint8_t*>(std::malloc(cap ? cap : 1));
  if (!g_key) {
    ierrno = IE_NOMEM;
    return false;
  }
  g_keycap = cap;
  return true;
}

}  // namespace eng

using namespace eng;

int16_t iinit(int16_t nbufs, int16_t pagesize) {
  if (btpagesize() != 0) return fail(IE_STARTED);
  if (!g_atexit) {
    // Registered once: a restarted engine still closes everything at exit.
    if (dos_atexit(atexit_closeall) == 0) g_atexit = true;
  }
  if (btinit(uint16_t(nbufs), uint16_t(pagesize)) != BT_DONE) return fail(IE_KEYINDEX);
  ierrno = IE_NONE;
  return I_DONE;
}

int16_t icloseall() {
  ierrno        = IE_NONE;
  int16_t first = 0;
  while (g_open) {
    if (iclose_db(g_open) != I_DONE && first == 0) first = ierrno;
  }
  if (btpagesize() != 0 && btexit() != BT_DONE && first == 0) first = IE_KEYINDEX;
  // The key buffer was sized for the stopped cache; a restart sizes it anew.
  std::free(g_key);
  g_key    = nullptr;
  g_keycap = 0;
  ierrno   = first;
  return first ? I_FAIL : I_DONE;
}

Database* ifind_db(const char* name) {
  char path[I_NAMEBUF];
  if (!name || !idbname(name, path, I_NAMEBUF)) {
    ierrno = IE_BADNAME;
    return nullptr;
  }
  for (Database* db = g_open; db; db = db->next)
    if (db->datapath && std::strcmp(db->datapath, path) == 0) return db;
  return nullptr;
}

IndexHandle* ihandle(Database* db, const char* name) {
  if (!vet_db(db)) return nullptr;
  if (name) {
    for (IndexHandle* ih = db->indexes; ih; ih = ih->next)
      if (same_name_ic(ih->name, name)) return ih;
  }
  ierrno = db->tree ? IE_NOINDEX : IE_NOIDXPART;
  return nullptr;
}

int16_t inumfields(Database* db) {
  if (!vet_db(db)) return I_FAIL;
  return db->nfields;
}

char** ifieldnames(Database* db) {
  if (!vet_db(db)) return nullptr;
  return db->fieldnames;
}

char** iindexnames(Database* db) {
  if (!vet_db(db)) return nullptr;
  if (!grow(&g_names, &g_namescap, db->nindexes + 1)) {
    ierrno = IE_NOMEM;
    return nullptr;
  }
  int n = 0;
  for (IndexHandle* ih = db->indexes; ih && n < db->nindexes; ih = ih->next)
    g_names[n++] = ih->name;
  g_names[n] = nullptr;
  return g_names;
}

char** ikeyfields(Database* db, IndexHandle* ih) {
  if (!vet_ih(db, ih)) return nullptr;
  if (!grow(&g_keynames, &g_keynamescap, ih->nkeyfields + 1)) {
    ierrno = IE_NOMEM;
    return nullptr;
  }
  int n = 0;
  for (int i = 0; i < ih->nkeyfields; ++i) {
    int f = ih->keyfields[i];
    if (f >= 0 && f < db->nfields) g_keynames[n++] = db->fieldnames[f];
  }
  g_keynames[n] = nullptr;
  return g_keynames;
}
