// records.cpp - cursor moves and the record operations.
//
// The Physical Index (id 0) walks NAME.DB in file order and keeps its
// position in recaddr. A named index keeps its position in its own BtHandle;
// its keys all begin with the low byte of its id, so they lie together in
// the tree and "belongs" tests that byte after every move. Changes go to
// NAME.DB first, then to every named index in chain order.
#include <cstdlib>
#include <cstring>

#include "dos/dos.h"
#include "engine/internal.h"

namespace eng {

// A key-index cursor before its first or after its last entry is an engine
// cursor before the first or after the last record: the states are passed on
// as they are.
static_assert(BT_BOF == I_BEFORE && BT_EOF == I_AFTER);

namespace {

uint8_t* g_key2    = nullptr;  // imodrec's second key buffer
uint16_t g_key2cap = 0;

bool physical(const IndexHandle* ih) { return ih->tree == nullptr; }

// The belongs test turned into a cursor state: I_DONE on a record of the
// index, else `off` (I_BEFORE or I_AFTER), I_FAIL on failure.
int16_t settle(IndexHandle* ih, int16_t off) {
  int16_t b = ibelongs(ih);
  if (b < 0) return -1;
  ih->state = b ? I_DONE : off;
  return ih->state;
}

// The state of a named cursor on a record taken again from where its
// key-index cursor stands, after a change that may have moved it (a re-keyed
// or deleted entry takes the cursors on it to the entry that followed). An
// entry of another part of the tree lies before this index's keys when its
// first byte is lower (the tree orders first bytes as plain bytes), else
// after them. A cursor before the first or after the last record stays so:
// its key-index cursor stands on a neighbour's entry, which may move.
int16_t rederive(IndexHandle* ih) {
  if (ih->state != I_DONE) return ih->state;
  RecAddr v;
  int16_t c = btrecaddr(ih->tree, &v);
  if (c == BT_BOF || c == BT_EOF) {
    ih->state = c;
    return c;
  }
  uint8_t b[2] = {0, 0};
  if (c != BT_DONE || btkey(ih->tree, b, 1) != BT_DONE) return fail(IE_KEYINDEX);
  if (int8_t(b[0]) == ih->id)
    ih->state = I_DONE;
  else
    ih->state = b[0] < uint8_t(ih->id) ? I_BEFORE : I_AFTER;
  return ih->state;
}

// After a move of the key index: BT_DONE leads to the belongs test; BT_BOF /
// BT_EOF are the new state; anything else is a key index failure.
int16_t after_move(IndexHandle* ih, int16_t r, int16_t off) {
  if (r == BT_DONE) return settle(ih, off);
  if (r == BT_BOF || r == BT_EOF) {
    ih->state = r;
    return r;
  }
  return fail(IE_KEYINDEX);
}

// Puts a named cursor just past the index's last key.
int16_t seek_past(IndexHandle* ih) {
  uint8_t k = uint8_t(ih->id + 1);
  RecAddr v;
  if (btfind(ih->tree, &k, 1, &v) == BT_FAIL) return fail(IE_KEYINDEX);
  return 1;
}

// One step on in file order from the block at *pos.
int16_t step_on(Database* db, RecAddr* pos) {
  int16_t len;
  if (*pos < db->firstrec || ireadlen(db->datafd, *pos, &len) != I_DONE) {
    return fail(IE_DATAFILE);
  }
  if (len == 0 || len == INT16_MIN) return fail(IE_DATAFILE);
  *pos += (len < 0 ? -int32_t(len) : int32_t(len)) + 2;
  return iwalk(db, pos);
}

int16_t phys_result(IndexHandle* ih, int16_t r, RecAddr pos) {
  if (r == I_DONE) {
    ih->state   = I_DONE;
    ih->recaddr = pos;
  } else if (r == I_AFTER) {
    ih->state   = I_AFTER;
    ih->recaddr = 0;
  }
  return r;
}

bool grow_key2() {
  if (g_key2cap >= g_keycap && g_key2) return true;
  uint8_t* k = static_cast<uint8_t*>(std::malloc(g_keycap ? g_keycap : 1));
  if (!k) {
    ierrno = IE_NOMEM;
    return false;
  }
  std::free(g_key2);
  g_key2    = k;
  g_key2cap = g_keycap;
  return true;
}

}  // namespace

int32_t imakekey(IndexHandle* ih, const char* const* fields, uint8_t* buf, uint16_t cap) {
  if (cap < 1) return fail(IE_KEYSIZE);
  int32_t n = 0;
  buf[n++]  = uint8_t(ih->id);
  for (int i = 0; i < ih->nkeyfields; ++i) {
    const char* f = fields[ih->keyfields[i]];
    if (!f) break;
    size_t l = std::strlen(f) + 1;
    if (n + l > cap) return fail(IE_KEYSIZE);
    std::memcpy(buf + n, f, l);
    n += int32_t(l);
  }
  return n;
}

int16_t ibelongs(IndexHandle* ih) {
  uint8_t b[2] = {0, 0};
  int16_t r    = btkey(ih->tree, b, 1);
  if (r == BT_DONE) return int8_t(b[0]) == ih->id ? 1 : 0;
  ierrno = (r == BT_BOF || r == BT_EOF) ? IE_NOREC : IE_KEYINDEX;
  return -1;
}

int16_t icurrent(Database* db, IndexHandle* ih, RecAddr* addr) {
  if (physical(ih)) {
    *addr = ih->recaddr;
    return 1;
  }
  int16_t r = btrecaddr(ih->tree, addr);
  if (r == BT_BOF || r == BT_EOF) {
    ih->state = r;
    return r;
  }
  if (r != BT_DONE) return fail(IE_KEYINDEX);
  return 1;
}

}  // namespace eng

using namespace eng;

int16_t ifirst(Database* db, IndexHandle* ih) {
  if (!vet_ih(db, ih)) return -1;
  if (physical(ih)) {
    RecAddr pos = db->firstrec;
    int16_t r   = iwalk(db, &pos);
    return phys_result(ih, r, pos);
  }
  uint8_t k = uint8_t(ih->id);
  RecAddr v;
  int16_t r = btfind(ih->tree, &k, 1, &v);
  if (r == BT_EXACT || r == BT_GREATER) return settle(ih, I_AFTER);
  if (r == BT_EOF) {
    ih->state = I_AFTER;
    return I_AFTER;
  }
  ierrno = IE_KEYINDEX;
  return r;
}

int16_t ilast(Database* db, IndexHandle* ih) {
  if (!vet_ih(db, ih)) return -1;
  if (physical(ih)) return fail(IE_PHYSICAL);
  if (seek_past(ih) != 1) return -1;
  RecAddr v;
  return after_move(ih, btprev(ih->tree, &v), I_BEFORE);
}

int16_t inext(Database* db, IndexHandle* ih) {
  if (!vet_ih(db, ih)) return -1;
  if (ih->state == I_BEFORE) return ifirst(db, ih);
  if (ih->state == I_AFTER) return I_AFTER;
  if (physical(ih)) {
    RecAddr pos = ih->recaddr;
    int16_t r   = step_on(db, &pos);
    return phys_result(ih, r, pos);
  }
  RecAddr v;
  return after_move(ih, btnext(ih->tree, &v), I_AFTER);
}

int16_t iprev(Database* db, IndexHandle* ih) {
  if (!vet_ih(db, ih)) return -1;
  if (physical(ih)) return fail(IE_PHYSICAL);
  if (ih->state == I_BEFORE) return I_BEFORE;
  if (ih->state == I_AFTER && seek_past(ih) != 1) return -1;
  RecAddr v;
  return after_move(ih, btprev(ih->tree, &v), I_BEFORE);
}

int16_t isetmark(Database* db, IndexHandle* ih) {
  if (!vet_ih(db, ih)) return -1;
  if (physical(ih)) return fail(IE_PHYSICAL);
  if (btmark(ih->tree) != BT_DONE) return fail(IE_KEYINDEX);
  return 1;
}

int16_t ifindmark(Database* db, IndexHandle* ih) {
  if (!vet_ih(db, ih)) return -1;
  if (physical(ih)) return fail(IE_PHYSICAL);
  RecAddr v;
  int16_t r = btgomark(ih->tree, &v);
  if (r == BT_FAIL) return fail(IE_KEYINDEX);
  ih->state = r;
  return r;
}

// The address of the record under a cursor on a record (I_DONE), checked.
static int16_t current_rec(Database* db, IndexHandle* ih, RecAddr* addr) {
  int16_t r = icurrent(db, ih, addr);
  if (r != I_DONE) return r;
  if (physical(ih) && *addr == 0) return fail(IE_NOREC);
  if (*addr < db->firstrec) return fail(IE_DATAFILE);
  ih->state = I_DONE;
  return 1;
}

int16_t igetreclen(Database* db, IndexHandle* ih, int16_t* len) {
  if (len) *len = 0;
  if (!vet_ih(db, ih)) return -1;
  if (ih->state != I_DONE) return ih->state;
  RecAddr a;
  int16_t r = current_rec(db, ih, &a);
  if (r != I_DONE) return r;
  int16_t l;
  if (ireadlen(db->datafd, a, &l) != I_DONE) return -1;
  if (l <= 0) {  // not a record: a damaged file or index
    return fail(IE_DATAFILE);
  }
  if (len) *len = l;
  return 1;
}

int16_t igetrec(Database* db, IndexHandle* ih, FieldList fields, char* buf, uint16_t bufsize) {
  if (!vet_ih(db, ih)) return -1;
  if (ih->state != I_DONE) return ih->state;
  if (!fields || !buf || bufsize == 0) return fail(IE_NOMEM);
  RecAddr a;
  int16_t r = current_rec(db, ih, &a);
  if (r != I_DONE) return r;
  int16_t l;
  if (ireadlen(db->datafd, a, &l) != I_DONE) return -1;
  if (l <= 0) return fail(IE_DATAFILE);
  uint16_t n = uint16_t(l) < bufsize ? uint16_t(l) : uint16_t(bufsize - 1);
  if (ireadbytes(db->datafd, a, n, buf) != n) return -1;
  buf[n] = 0;
  // A cut read: the NUL stands in for the first byte not read, so the field
  // it falls in ends there. With a buffer of the record's own length that
  // byte is the record's last NUL, and an empty last field still comes back.
  isplit(buf, n < uint16_t(l) ? uint16_t(n + 1) : n, fields, db->nfields);
  return 1;
}

int16_t iaddrec(Database* db, IndexHandle* ih, const char* const* fields) {
  if (!vet_db(db)) return -1;
  if (ih && !vet_ih(db, ih)) return -1;
  if (!vet_writable(db)) return -1;
  if (!fields) return fail(IE_BADFIELD);
  RecAddr addr = 0;
  if (istorerec(db, fields, &addr, nullptr) != I_DONE) return -1;
  int16_t res = I_DONE;
  for (IndexHandle* x = db->indexes; x; x = x->next) {
    if (physical(x)) continue;
    int32_t k = imakekey(x, fields, g_key, g_keycap);
    if (k < 0) {
      res = I_FAIL;
      continue;
    }
    // the given handle's cursor lands on the new entry as it is inserted
    if ((x == ih ? btinsertat : btinsert)(x->tree, g_key, uint16_t(k), addr, 1) != BT_DONE) {
      ierrno = IE_KEYINDEX;
      res    = I_FAIL;
    } else if (x == ih) {
      ih->state = I_DONE;
    }
  }
  if (ih && res == I_DONE) {
    ih->state = I_DONE;
    if (physical(ih)) ih->recaddr = addr;
  }
  return res;
}

int16_t imodrec(Database* db, IndexHandle* ih, const char* const* fields) {
  if (!vet_ih(db, ih)) return -1;
  if (!vet_writable(db)) return -1;
  if (ih->state != I_DONE) return ih->state;
  if (!fields) return fail(IE_BADFIELD);
  RecAddr addr;
  int16_t r = current_rec(db, ih, &addr);
  if (r != I_DONE) return r;
  Scratch* old = iloadrec(db, addr);
  if (!old) return -1;
  int32_t sum = 0;
  for (int i = 0; i < db->nfields && sum <= MAXBLOCK; ++i)
    sum += fields[i] ? int32_t(std::strlen(fields[i])) + 1 : 0;
  RecAddr naddr = addr;
  int16_t res;
  if (sum <= old->len) {
    res = irewrite(db, addr, old->len, fields, old);
  } else if (!db->tree) {  // the old block could not be freed
    ierrno = IE_KEYINDEX;
    res    = I_FAIL;
  } else {
    uint16_t nlen = 0;
    res           = istorerec(db, fields, &naddr, &nlen);
    if (res == I_DONE) res = ifree(db, addr, uint16_t(old->len), old->len);
    if (res != I_DONE && naddr != addr && ierrno == IE_DATAFILE) {
      // The old block could not be freed and is as it was: the new copy
      // goes back to free space, so the record stays where it was.
      int16_t e = ierrno;
      ifree(db, naddr, nlen, int16_t(nlen));
      ierrno = e;
    }
  }
  if (res != I_DONE) {
    freescratch(old);
    return -1;
  }
  for (IndexHandle* x = db->indexes; x; x = x->next) {
    if (physical(x)) {
      x->recaddr = naddr;
      x->state   = I_DONE;
      continue;
    }
    int32_t ok = imakekey(x, old->fields, g_key, g_keycap);
    int32_t nk = ok < 0 || !grow_key2() ? -1 : imakekey(x, fields, g_key2, g_key2cap);
    if (ok < 0 || nk < 0) {
      res = I_FAIL;
      continue;
    }
    if (btrekey(x->tree, g_key, uint16_t(ok), addr, g_key2, uint16_t(nk), naddr, 1) != BT_DONE) {
      ierrno = IE_KEYINDEX;
      res    = I_FAIL;
    }
  }
  // A re-keyed entry moved every cursor that stood on it, whichever handle
  // did the change, possibly off the end of its index: no named cursor may
  // keep "on a record" unless its key-index cursor is on one of its keys.
  for (IndexHandle* x = db->indexes; x; x = x->next)
    if (!physical(x) && rederive(x) == I_FAIL) res = I_FAIL;
  freescratch(old);
  return res;
}

int16_t idelrec(Database* db, IndexHandle* ih) {
  if (!vet_ih(db, ih)) return -1;
  if (!vet_writable(db)) return -1;
  if (ih->state != I_DONE) return fail(IE_NOREC);
  RecAddr addr;
  int16_t r = current_rec(db, ih, &addr);
  if (r != I_DONE) {
    if (r != I_FAIL) return fail(IE_NOREC);
  }
  Scratch* rec = iloadrec(db, addr);
  if (!rec) return -1;
  if (ifree(db, addr, uint16_t(rec->len), rec->len) != I_DONE) {
    freescratch(rec);
    return -1;
  }
  int16_t res = I_DONE;
  for (IndexHandle* x = db->indexes; x; x = x->next) {
    if (physical(x)) {
      if (x->state == I_DONE) {
        RecAddr pos = x->recaddr;
        int16_t r2  = step_on(db, &pos);
        if (phys_result(x, r2, pos) == I_FAIL) res = I_FAIL;
      }
      continue;
    }
    int32_t k = imakekey(x, rec->fields, g_key, g_keycap);
    if (k < 0) {
      res = I_FAIL;
      continue;
    }
    if (btdelete(x->tree, g_key, uint16_t(k), addr) != BT_DONE) {
      ierrno = IE_KEYINDEX;
      res    = I_FAIL;
    }
  }
  for (IndexHandle* x = db->indexes; x; x = x->next)
    if (!physical(x) && rederive(x) == I_FAIL) res = I_FAIL;
  freescratch(rec);
  return res;
}
