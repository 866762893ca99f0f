// store.cpp - NAME.DB: its header, reading and writing blocks, and the walk
// in file order.
//
// Everything read from the file is checked before it is trusted: a length
// word must be non-zero and its block must lie inside the file, a header's
// name block must hold exactly its N names, a record must hold its fields
// NUL-terminated inside its block. Anything else is a damaged file
// (IE_DATAFILE). The
// walk advances at least three bytes a step, so it always ends.
//
// Writes are ordered so that the file walks correctly after any of them
// stops: a record's data goes before its length word, so a block turns into
// a record only once its data is there; a failed write is undone where the
// old bytes are known.
#include <cstdlib>
#include <cstring>

#include "dos/bytes.h"
#include "dos/dos.h"
#include "engine/internal.h"

namespace eng {

namespace {

// The length of the data file last asked for, until the next write to it
// (or its close): walks and reads ask for it at every step.
int16_t g_lenfd = -1;
int32_t g_len   = 0;

// The read buffer: every read of NAME.DB goes through it. A read that
// misses fills it from the address asked for onward, so a record's length
// word and its fields come with one read, and a walk in file order finds the
// blocks after it already there; a miss just past the buffer's end (a walk
// in file order) reads a larger run. A write to the file or its close
// forgets it.
constexpr int32_t kReadAhead = 1024;  // a record of ordinary size with its length word
constexpr int32_t kReadRun   = 32768;
struct ReadBuf {
  int16_t fd  = -1;
  int32_t off = 0;
  int32_t n   = 0;
  uint8_t b[kReadRun];
};
ReadBuf g_rb;

}  // namespace

void iforgetlen() {
  g_lenfd = -1;
  g_rb.fd = -1;
}

namespace {

bool seek_to(int16_t fd, int32_t addr);

// Copies the n bytes at addr of fd into out; false (IE_DATAFILE) unless all
// of them could be read.
bool read_at(int16_t fd, int32_t addr, void* out, int32_t n) {
  if (addr < 0 || n < 0 || addr > INT32_MAX - n) {
    ierrno = IE_DATAFILE;
    return false;
  }
  if (fd == g_rb.fd && addr >= g_rb.off && addr + n <= g_rb.off + g_rb.n) {
    std::memcpy(out, g_rb.b + (addr - g_rb.off), size_t(n));
    return true;
  }
  if (n > kReadAhead) {
    if (!seek_to(fd, addr) || dos_read(fd, out, uint16_t(n)) != n) {
      ierrno = IE_DATAFILE;
      return false;
    }
    return true;
  }
  const bool onward = fd == g_rb.fd && addr > g_rb.off && addr <= g_rb.off + g_rb.n;
  g_rb.fd           = -1;
  if (!seek_to(fd, addr)) return false;
  int32_t got = dos_read(fd, g_rb.b, uint16_t(onward ? kReadRun : kReadAhead));
  if (got < 0) {
    ierrno = IE_DATAFILE;
    return false;
  }
  g_rb.fd  = fd;
  g_rb.off = addr;
  g_rb.n   = got;
  if (got < n) {
    ierrno = IE_DATAFILE;
    return false;
  }
  std::memcpy(out, g_rb.b, size_t(n));
  return true;
}

}  // namespace

int32_t ifilelen(int16_t fd) {
  if (fd == g_lenfd) return g_len;
  int32_t n = dos_seek(fd, 0, DOS_SEEK_END);
  if (n < 0) {
    ierrno = IE_DATAFILE;
    return n;
  }
  g_lenfd = fd;
  g_len   = n;
  return n;
}

namespace {

bool seek_to(int16_t fd, int32_t addr) {
  if (addr < 0 || dos_seek(fd, addr, DOS_SEEK_SET) != addr) {
    ierrno = IE_DATAFILE;
    return false;
  }
  return true;
}

// Writes n bytes at addr; the count written, or -1.
int32_t write_at(int16_t fd, int32_t addr, const void* p, uint16_t n) {
  bool known = fd == g_lenfd;
  iforgetlen();
  if (!seek_to(fd, addr)) return -1;
  int32_t put = dos_write(fd, p, n);
  if (known && put == n) {  // a whole write: the new length is known
    g_lenfd = fd;
    if (addr + n > g_len) g_len = addr + n;
  }
  return put;
}

}  // namespace

int16_t ireadlen(int16_t fd, RecAddr addr, int16_t* len) {
  *len = 0;
  uint8_t b[2];
  if (!read_at(fd, addr, b, 2)) return -1;
  *len = int16_t(get_le16(b));
  return 1;
}

int32_t ireadbytes(int16_t fd, RecAddr addr, uint16_t n, void* buf) {
  if (addr > INT32_MAX - 2 || !read_at(fd, addr + 2, buf, n)) return -1;
  return n;
}

void isplit(char* buf, uint16_t n, char** fields, int16_t nfields) {
  int i      = 0;
  uint16_t p = 0;
  while (i < nfields && p < n) {
    fields[i++] = buf + p;
    p           = uint16_t(p + std::strlen(buf + p) + 1);  // buf[n] is a NUL
  }
  for (; i <= nfields; ++i) fields[i] = nullptr;
}

int16_t iputword(int16_t fd, RecAddr addr, int16_t word) {
  uint8_t b[2];
  put_le16(b, uint16_t(word));
  if (write_at(fd, addr, b, 2) != 2) return fail(IE_DATAFILE);
  return 1;
}

// Writes a length word that replaces `old`; when the write fails or comes
// short, `old` is written back (0: there is nothing to put back), so a
// failed change never leaves a torn length word behind. -1 with IE_DATAFILE.
static int16_t setword(int16_t fd, RecAddr addr, int16_t word, int16_t old) {
  if (iputword(fd, addr, word) == I_DONE) return 1;
  if (old != 0) iputword(fd, addr, old);
  return fail(IE_DATAFILE);
}

void freescratch(Scratch* s) {
  if (!s) return;
  std::free(s->buf);
  std::free(s->fields);
  std::free(s);
}

// Reads the length word at addr and checks the block it starts lies in the
// file: 1 with *len, or -1 with IE_DATAFILE.
static int16_t readblock(int16_t fd, RecAddr addr, int32_t flen, int16_t* len) {
  if (addr < 0 || addr > flen - 2) return fail(IE_DATAFILE);
  if (ireadlen(fd, addr, len) != I_DONE) return -1;
  int32_t size = *len < 0 ? -int32_t(*len) : *len;
  if (*len == 0 || size > MAXBLOCK || size > flen - addr - 2) return fail(IE_DATAFILE);
  return 1;
}

// True when the n bytes of buf hold nfields NUL-terminated fields.
static bool well_formed(const char* buf, int32_t n, int16_t nfields) {
  int found       = 0;
  const char* p   = buf;
  const char* end = buf + n;
  while (found < nfields && p < end) {
    const void* z = std::memchr(p, 0, size_t(end - p));
    if (!z) break;
    ++found;
    p = static_cast<const char*>(z) + 1;
  }
  return found == nfields;
}

Scratch* iloadrec(Database* db, RecAddr addr) {
  int32_t flen = ifilelen(db->datafd);
  if (flen < 0) return nullptr;
  if (addr < db->firstrec || addr > flen - 2) {
    ierrno = IE_DATAFILE;
    return nullptr;
  }
  int16_t len;
  if (ireadlen(db->datafd, addr, &len) != I_DONE) return nullptr;
  if (len <= 0 || len > flen - addr - 2) {  // a free block or past the end
    ierrno = IE_DATAFILE;
    return nullptr;
  }
  Scratch* s = static_cast<Scratch*>(std::calloc(1, sizeof(Scratch)));
  if (s) s->buf = static_cast<char*>(std::malloc(size_t(len) + 1));
  if (s) s->fields = static_cast<char**>(std::malloc(sizeof(char*) * (size_t(db->nfields) + 1)));
  if (!s || !s->buf || !s->fields) {
    freescratch(s);
    ierrno = IE_NOMEM;
    return nullptr;
  }
  s->len = len;
  // the body mostly comes from the read that brought the length word
  if (ireadbytes(db->datafd, addr, uint16_t(len), s->buf) != len) {
    freescratch(s);
    ierrno = IE_DATAFILE;
    return nullptr;
  }
  s->buf[len] = 0;
  if (!well_formed(s->buf, len, db->nfields)) {
    freescratch(s);
    ierrno = IE_DATAFILE;
    return nullptr;
  }
  isplit(s->buf, uint16_t(len), s->fields, db->nfields);
  return s;
}

// The fields' bytes (text and NUL each) back to back, in a new buffer,
// after `room` bytes left for the caller; *total counts the fields' bytes.
static char* gather(int16_t nfields, const char* const* fields, const uint16_t* lens,
                    int32_t* total, int32_t room = 0) {
  int32_t n = 0;
  for (int i = 0; i < nfields; ++i) n += lens[i];
  char* b = static_cast<char*>(std::malloc(size_t(n + room) ? size_t(n + room) : 1));
  if (!b) {
    ierrno = IE_NOMEM;
    return nullptr;
  }
  int32_t p = room;
  for (int i = 0; i < nfields; ++i) {
    std::memcpy(b + p, fields[i], lens[i]);  // lens[i] includes the NUL
    p += lens[i];
  }
  *total = n;
  return b;
}

int16_t iputrec(int16_t fd, RecAddr addr, int16_t len, int16_t nfields, const char* const* fields,
                const uint16_t* lens, bool* wordtried) {
  *wordtried = false;
  // A record appended at the end of the file goes out in one write, length
  // word first: nothing of the file depends on bytes past its end, and
  // whatever part of a failed append reached the file becomes free space
  // (istorerec's giveback). Elsewhere the body is written first and the
  // length word last, so that the old word covers the block until then.
  const bool append = fd == g_lenfd && addr == g_len;
  int32_t n;
  char* buf = gather(nfields, fields, lens, &n, append ? 2 : 0);
  if (!buf) return -1;
  if (append) {
    put_le16(reinterpret_cast<uint8_t*>(buf), uint16_t(len));
    *wordtried  = true;
    int32_t put = write_at(fd, addr, buf, uint16_t(n + 2));
    std::free(buf);
    return put == n + 2 ? int16_t(1) : fail(IE_DATAFILE);
  }
  char* body  = buf;
  int32_t put = write_at(fd, addr + 2, body, uint16_t(n));
  std::free(body);
  if (put != n) return fail(IE_DATAFILE);
  *wordtried = true;
  return iputword(fd, addr, len);
}

int16_t iwriteheader(int16_t fd, const char* const* names) {
  int32_t total = 0;
  int32_t count = 0;
  for (; names[count]; ++count) total += int32_t(std::strlen(names[count])) + 1;
  if (count == 0 || count > 32767 || total > 65535) return fail(IE_DATAFILE);
  char* block = static_cast<char*>(std::malloc(size_t(total)));
  if (!block) return fail(IE_NOMEM);
  int32_t p = 0;
  for (int i = 0; i < count; ++i) {
    size_t l = std::strlen(names[i]) + 1;
    std::memcpy(block + p, names[i], l);
    p += int32_t(l);
  }
  int32_t put = write_at(fd, 4, block, uint16_t(total));
  std::free(block);
  uint8_t head[4];
  put_le16(head, uint16_t(total));
  put_le16(head + 2, uint16_t(count));
  if (put != total || write_at(fd, 0, head, 4) != 4) return fail(IE_DATAFILE);
  return 1;
}

int16_t ireadheader(Database* db) {
  uint8_t head[4];
  int32_t flen = ifilelen(db->datafd);
  if (flen < 0) return -1;
  if (!read_at(db->datafd, 0, head, 4)) return fail(IE_DATAFILE);
  uint16_t l = get_le16(head), n = get_le16(head + 2);
  if (n == 0 || n > 32767 || l < n || int32_t(l) > flen - 4) return fail(IE_DATAFILE);
  db->fieldnames = static_cast<char**>(std::malloc(sizeof(char*) * (size_t(n) + 1)));
  db->nameblock  = static_cast<char*>(std::malloc(l));
  if (!db->fieldnames || !db->nameblock) return fail(IE_NOMEM);
  if (!read_at(db->datafd, 4, db->nameblock, l)) return fail(IE_DATAFILE);
  // Exactly n names, the last one ending the block.
  int nuls = 0;
  for (uint16_t i = 0; i < l; ++i)
    if (db->nameblock[i] == 0) ++nuls;
  if (db->nameblock[l - 1] != 0 || nuls != n) return fail(IE_DATAFILE);
  char* p = db->nameblock;
  for (int i = 0; i < n; ++i) {
    db->fieldnames[i] = p;
    p += std::strlen(p) + 1;
  }
  db->fieldnames[n] = nullptr;
  db->nfields       = int16_t(n);
  db->firstrec      = 4 + l;
  return 1;
}

int16_t iwalk(Database* db, RecAddr* pos) {
  int32_t flen = ifilelen(db->datafd);
  if (flen < 0) return -1;
  RecAddr p = *pos;
  while (p != flen) {
    int16_t len;
    if (readblock(db->datafd, p, flen, &len) != 1) return -1;
    if (len > 0) {
      *pos = p;
      return 1;
    }
    p += -int32_t(len) + 2;
  }
  return I_AFTER;
}

// ---- free space ----

namespace {

void key_addr(uint8_t* k, RecAddr a) {
  k[0] = K_FREEADDR;
  put_be32(k + 1, uint32_t(a));
}
void key_size(uint8_t* k, uint16_t s) {
  k[0] = K_FREESIZE;
  put_be16(k + 1, s);
}

int16_t treefail() { return fail(IE_KEYINDEX); }

// Removes both entries of the free block (a, s).
int16_t unlist(BtHandle* t, RecAddr a, uint16_t s) {
  uint8_t ks[3], ka[5];
  key_size(ks, s);
  key_addr(ka, a);
  if (btdelete(t, ks, 3, a) != BT_DONE || btdelete(t, ka, 5, s) != BT_DONE) return treefail();
  return 1;
}

// Changes the entries of free block (a, s) into those of (na, ns).
int16_t relist(BtHandle* t, RecAddr a, uint16_t s, RecAddr na, uint16_t ns) {
  uint8_t ks[3], ka[5], nks[3], nka[5];
  key_size(ks, s);
  key_addr(ka, a);
  key_size(nks, ns);
  key_addr(nka, na);
  if (btrekey(t, ks, 3, a, nks, 3, na, 1) != BT_DONE ||
      btrekey(t, ka, 5, s, nka, 5, ns, 1) != BT_DONE)
    return treefail();
  return 1;
}

// The free block whose 0xFE entry is under the cursor, if it is one.
bool free_under(BtHandle* t, RecAddr value, RecAddr* a, uint16_t* s) {
  uint8_t k[10];
  if (btkey(t, k, sizeof k) != BT_DONE) return false;
  uint16_t kl = 0;
  if (btkeylen(t, &kl) != BT_DONE || kl != 5 || k[0] != K_FREEADDR) return false;
  if (value < 1 || value > MAXBLOCK) return false;
  *a = RecAddr(get_be32(k + 1));
  *s = uint16_t(value);
  return true;
}

}  // namespace

namespace {

// The datafile (with the tree) whose free-space list was last seen empty:
// until a block is listed again, a new record goes at the end of the file
// without a look at the tree. Only ifree and index repair list blocks.
Database* g_nofree_db   = nullptr;
BtHandle* g_nofree_tree = nullptr;

}  // namespace

void ifreelisted() { g_nofree_db = nullptr; }

RecAddr ialloc(Database* db, uint16_t* need, int16_t* oldword) {
  int16_t fd = db->datafd;
  if (db->tree && !(db == g_nofree_db && db->tree == g_nofree_tree)) {
    RecAddr a = 0;
    int16_t r = btlast(db->tree, &a);
    if (r == BT_FAIL) {
      treefail();
      return 0;
    }
    uint8_t k[10];
    uint16_t kl = 0;
    bool listed = r == BT_DONE && btkey(db->tree, k, sizeof k) == BT_DONE &&
                  btkeylen(db->tree, &kl) == BT_DONE && kl == 3 && k[0] == K_FREESIZE;
    // The last entry is no free block: none is listed.
    if (!listed && (r == BT_DONE || r == BT_BOF)) {
      g_nofree_db   = db;
      g_nofree_tree = db->tree;
    }
    if (listed) {
      uint16_t size = get_be16(k + 1);
      if (*need <= size) {
        // The tree must agree with the file before space is handed out.
        int16_t word;
        int32_t flen = ifilelen(fd);
        if (size < 1 || size > MAXBLOCK || a < db->firstrec || flen < 0 || a > flen - 2 - size ||
            ireadlen(fd, a, &word) != I_DONE || word != -int16_t(size)) {
          treefail();
          return 0;
        }
        if (uint32_t(*need) + 2 >= size) {
          if (unlist(db->tree, a, size) != 1) return 0;
          *need = size;
        } else {
          uint16_t rest = uint16_t(size - *need - 2);
          RecAddr ra    = a + *need + 2;
          if (iputword(fd, ra, int16_t(-rest)) != I_DONE) return 0;
          if (relist(db->tree, a, size, ra, rest) != 1) return 0;
        }
        *oldword = int16_t(-size);
        return a;
      }
    }
  }
  int32_t end = ifilelen(fd);
  if (end < 0) return 0;
  if (end > INT32_MAX - 2 - *need) {
    ierrno = IE_DATAFILE;
    return 0;
  }
  *oldword = 0;
  return end;
}

int16_t ifree(Database* db, RecAddr addr, uint16_t len, int16_t oldword) {
  ifreelisted();
  BtHandle* t = db->tree;
  if (!t) return treefail();
  int16_t fd = db->datafd;
  uint8_t ka[5];
  key_addr(ka, addr);
  RecAddr v = 0;
  int16_t r = btfind(t, ka, 5, &v);
  if (r == BT_EXACT) return treefail();  // listed as free already: the tree is wrong
  if (r != BT_GREATER && r != BT_EOF) return treefail();
  RecAddr a1 = 0, a2 = 0;
  uint16_t s1 = 0, s2 = 0;
  bool has2 = r == BT_GREATER && free_under(t, v, &a2, &s2);
  r         = btprev(t, &v);
  if (r == BT_FAIL) return treefail();
  bool has1 = r == BT_DONE && free_under(t, v, &a1, &s1);

  bool touch1 = has1 && int64_t(a1) + s1 + 2 == addr;
  bool touch2 = has2 && int64_t(addr) + len + 2 == a2;
  // A neighbour is merged only when the file agrees that it is free.
  int16_t w;
  if ((touch1 && (ireadlen(fd, a1, &w) != I_DONE || w != -int16_t(s1))) ||
      (touch2 && (ireadlen(fd, a2, &w) != I_DONE || w != -int16_t(s2))))
    return treefail();
  if (touch1 && touch2 && int32_t(s1) + len + s2 + 4 <= MAXBLOCK) {
    uint16_t n = uint16_t(s1 + len + s2 + 4);
    if (setword(fd, a1, int16_t(-n), int16_t(-s1)) != 1) return -1;
    if (relist(t, a1, s1, a1, n) != 1 || unlist(t, a2, s2) != 1) return -1;
    return 1;
  }
  if (touch1 && int32_t(s1) + len + 2 <= MAXBLOCK) {
    uint16_t n = uint16_t(s1 + len + 2);
    if (setword(fd, a1, int16_t(-n), int16_t(-s1)) != 1) return -1;
    return relist(t, a1, s1, a1, n);
  }
  if (touch2 && int32_t(len) + s2 + 2 <= MAXBLOCK) {
    uint16_t n = uint16_t(len + s2 + 2);
    if (setword(fd, addr, int16_t(-n), oldword) != 1) return -1;
    return relist(t, a2, s2, addr, n);
  }
  if (setword(fd, addr, int16_t(-int32_t(len)), oldword) != 1) return -1;
  uint8_t ks[3];
  key_size(ks, len);
  if (btinsert(t, ks, 3, addr, 1) != BT_DONE || btinsert(t, ka, 5, len, 0) != BT_DONE)
    return treefail();
  return 1;
}

// The lengths (text + NUL) of the nfields fields and their sum; -1 when a
// field is missing or the record cannot fit a block.
int32_t imeasure(Database* db, const char* const* fields, uint16_t* lens) {
  int32_t sum = 0;
  for (int i = 0; i < db->nfields; ++i) {
    if (!fields[i]) return fail(IE_BADFIELD);
    size_t l = std::strlen(fields[i]) + 1;
    if (l > size_t(MAXBLOCK) || sum + int32_t(l) > MAXBLOCK) return fail(IE_DATAFILE);
    lens[i] = uint16_t(l);
    sum += int32_t(l);
  }
  return sum;
}

// Gives the room ialloc handed out for a record that could not be written
// back to free space, so that NAME.DB and its free-space entries agree
// again: a free block taken whole or split is listed again (merged with the
// remainder it was split from), and whatever of an append reached the end of
// the file becomes a listed free block. Keeps ierrno.
static void giveback(Database* db, RecAddr a, uint16_t need, int16_t oldword) {
  int16_t e    = ierrno;
  uint16_t len = need;
  if (oldword == 0) {
    iforgetlen();
    int32_t flen = ifilelen(db->datafd);
    // An append that came short inside its length word: the word becomes
    // that of a one-byte free block, so that no torn word ends the file.
    if (flen > a && flen - a - 2 < 1) {
      uint8_t b[3] = {0, 0, 0};
      put_le16(b, uint16_t(-1));
      if (write_at(db->datafd, a, b, 3) != 3) {
        ierrno = e;
        return;
      }
      iforgetlen();
      flen = ifilelen(db->datafd);
    }
    if (flen < 0 || flen - a - 2 < 1 || flen - a - 2 > need) {
      ierrno = e;
      return;
    }
    len = uint16_t(flen - a - 2);
  }
  if (db->tree)
    ifree(db, a, len, oldword);
  else
    iputword(db->datafd, a, int16_t(-int32_t(len)));  // listed again at index repair
  ierrno = e;
}

int16_t istorerec(Database* db, const char* const* fields, RecAddr* addr, uint16_t* stored) {
  uint16_t* lens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * size_t(db->nfields)));
  if (!lens) return fail(IE_NOMEM);
  int32_t sum = imeasure(db, fields, lens);
  int16_t res = -1;
  if (sum > 0) {
    uint16_t need   = uint16_t(sum);
    int16_t oldword = 0;
    RecAddr a       = ialloc(db, &need, &oldword);
    bool wordtried  = false;
    if (a != 0) {
      if (iputrec(db->datafd, a, int16_t(need), db->nfields, fields, lens, &wordtried) == I_DONE) {
        *addr = a;
        if (stored) *stored = need;
        res = 1;
      } else {
        if (wordtried && oldword != 0) iputword(db->datafd, a, oldword);  // a torn word
        giveback(db, a, need, oldword);
      }
    }
  }
  std::free(lens);
  return res;
}

int16_t irewrite(Database* db, RecAddr addr, int16_t old, const char* const* fields,
                 const Scratch* oldrec) {
  int16_t fd     = db->datafd;
  uint16_t* lens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * size_t(db->nfields)));
  if (!lens) return fail(IE_NOMEM);
  int32_t sum = imeasure(db, fields, lens);
  if (sum < 0) {
    std::free(lens);
    return -1;
  }
  int32_t need = sum + 2 >= old ? old : sum;
  if (need < old && !db->tree) {  // the tail could not be freed
    std::free(lens);
    return treefail();
  }
  int32_t n;
  char* body = gather(db->nfields, fields, lens, &n);
  std::free(lens);
  if (!body) return -1;
  // Puts the old record back after a step went wrong.
  auto undo = [&] {
    int16_t e = ierrno;
    write_at(fd, addr + 2, oldrec->buf, uint16_t(old));
    iputword(fd, addr, old);
    ierrno = e;
  };
  int32_t put = write_at(fd, addr + 2, body, uint16_t(n));
  std::free(body);
  if (put != n) {
    if (put > 0) undo();
    return fail(IE_DATAFILE);
  }
  if (need < old) {
    // The tail's length word goes first, while the old length still covers
    // it; then the record's own length; then the tail joins free space.
    RecAddr tail  = addr + need + 2;
    uint16_t tlen = uint16_t(old - need - 2);
    if (iputword(fd, tail, int16_t(-tlen)) != I_DONE ||
        iputword(fd, addr, int16_t(need)) != I_DONE) {
      undo();
      return fail(IE_DATAFILE);
    }
    if (ifree(db, tail, tlen, int16_t(-tlen)) != I_DONE) {
      undo();
      return -1;
    }
  }
  return 1;
}

}  // namespace eng
