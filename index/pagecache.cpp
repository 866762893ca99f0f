// pagecache.cpp - the page cache and block I/O under the key index.
//
// A small pool of fixed-size buffers, kept on one list in recency order
// (head = least recently used). Lookups walk from the tail, victims are taken
// from the head among unpinned buffers. Each buffer's header sits right
// before its data area; a data pointer given back is matched against the
// buffers (a handful) rather than trusted.
#include <cstdlib>
#include <cstring>
#include <new>

#include "dos/bytes.h"
#include "dos/dos.h"
#include "index/index.h"

int16_t pgerrno = 0;
PgStats pgstats;

namespace {

PageCache* live_caches = nullptr;
CacheFile* live_files  = nullptr;

bool cache_live(const PageCache* c) {
  for (PageCache* p = live_caches; p; p = p->link)
    if (p == c) return true;
  return false;
}

bool file_live(const CacheFile* f) {
  for (CacheFile* p = live_files; p; p = p->link)
    if (p == f) return true;
  return false;
}

// Checks a CacheFile and its cache; sets pgerrno PG_EBADFILE or
// PG_EBADCACHE when either is dead.
bool check_file(const CacheFile* cf) {
  if (!cf || !file_live(cf)) {
    pgerrno = PG_EBADFILE;
    return false;
  }
  if (!cache_live(cf->cache)) {
    pgerrno = PG_EBADCACHE;
    return false;
  }
  return true;
}

// The buffer owning a data pointer, or null when the pointer is none of the
// cache's (a caller's error, refused rather than followed).
PageBuffer* owner(PageCache* c, uint8_t* data) {
  if (!data || !c->slab) return nullptr;
  uintptr_t d    = reinterpret_cast<uintptr_t>(data),
            base = reinterpret_cast<uintptr_t>(c->slab) + sizeof(PageBuffer);
  if (d < base || d >= base + c->stride * c->nbufs || (d - base) % c->stride != 0) return nullptr;
  return pgbuffer(data);
}

// ---- the lookup table (large caches) ----
uint32_t slot_of(const PageCache* c, int16_t fd, int32_t page) {
  uint32_t h = uint32_t(page) * 2654435761u ^ uint32_t(uint16_t(fd)) * 40503u;
  return (h ^ (h >> 15)) & c->tmask;
}

void table_drop(PageCache* c, PageBuffer* b) {
  if (!c->table || b->file < 0) return;
  for (PageBuffer** pp = &c->table[slot_of(c, b->file, b->page)]; *pp; pp = &(*pp)->hnext)
    if (*pp == b) {
      *pp = b->hnext;
      break;
    }
  b->hnext = nullptr;
}

// Gives the buffer a page (or none, fd -1), keeping the table in step.
void set_page(PageCache* c, PageBuffer* b, int16_t fd, int32_t page) {
  table_drop(c, b);
  b->file = fd;
  b->page = fd < 0 ? -1 : page;
  if (c->table && fd >= 0) {
    PageBuffer*& head = c->table[slot_of(c, fd, page)];
    b->hnext          = head;
    head              = b;
  }
}

void unlink_buf(PageCache* c, PageBuffer* b) {
  if (b->prev)
    b->prev->next = b->next;
  else
    c->head = b->next;
  if (b->next)
    b->next->prev = b->prev;
  else
    c->tail = b->prev;
  b->next = b->prev = nullptr;
}

void touch(PageCache* c, PageBuffer* b) {
  if (c->tail == b) return;
  unlink_buf(c, b);
  b->prev = c->tail;
  if (c->tail)
    c->tail->next = b;
  else
    c->head = b;
  c->tail = b;
}

// Makes a buffer the least recently used one (the next to be reused).
void to_head(PageCache* c, PageBuffer* b) {
  if (c->head == b) return;
  unlink_buf(c, b);
  b->next = c->head;
  if (c->head)
    c->head->prev = b;
  else
    c->tail = b;
  c->head = b;
}

PageBuffer* lookup(PageCache* c, int16_t fd, int32_t page) {
  if (c->table) {
    for (PageBuffer* b = c->table[slot_of(c, fd, page)]; b; b = b->hnext)
      if (b->file == fd && b->page == page) return b;
    return nullptr;
  }
  for (PageBuffer* b = c->tail; b; b = b->prev)
    if (b->file == fd && b->page == page) return b;
  return nullptr;
}

PageBuffer* victim(PageCache* c) {
  for (PageBuffer* b = c->head; b; b = b->next) {
    if (b->pins != 0) continue;
    if (b->dirty) {
      if (pgwriteblk(b->file, b->page, b->size, b->data) != PG_DONE) {
        pgerrno = PG_EIO;  // keep it as it is and try the next one
        continue;
      }
    }
    b->dirty = 0;
    set_page(c, b, -1, -1);
    return b;
  }
  pgerrno = PG_ENOBUF;
  return nullptr;
}

// Offset of a page, or -1 when it does not fit a 32-bit file position.
int32_t page_offset(int32_t page, uint16_t size) {
  if (page < 0) return -1;
  int64_t off = int64_t(page) * size;
  if (off > INT32_MAX) return PG_FAIL;
  return int32_t(off);
}

}  // namespace

int16_t pgreadblk(int16_t fd, int32_t page, uint16_t size, void* buf) {
  int32_t off = page_offset(page, size);
  if (off < 0) return PG_FAIL;
  if (dos_seek(fd, off, DOS_SEEK_SET) != off) return PG_FAIL;
  if (dos_read(fd, buf, size) != int32_t(size)) return PG_FAIL;
  pgstats.reads++;
  return PG_DONE;
}

int16_t pgwriteblk(int16_t fd, int32_t page, uint16_t size, const void* buf) {
  int32_t off = page_offset(page, size);
  if (off < 0) return PG_FAIL;
  if (dos_seek(fd, off, DOS_SEEK_SET) != off) return PG_FAIL;
  if (dos_write(fd, buf, size) != int32_t(size)) return PG_FAIL;
  pgstats.writes++;
  return PG_DONE;
}

int16_t pgwriterun(int16_t fd, int32_t page, int32_t count, uint16_t size, const void* buf) {
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  // DOS writes take at most 65535 bytes: whole pages, up to 32 KiB at once
  const int32_t per = size ? (32768 / size > 0 ? 32768 / size : 1) : 1;
  while (count > 0) {
    int32_t k   = count < per ? count : per;
    int32_t off = page_offset(page, size);
    if (off < 0 || int64_t(off) + int64_t(k) * size > INT32_MAX) return PG_FAIL;
    uint16_t n = uint16_t(k * size);
    if (dos_seek(fd, off, DOS_SEEK_SET) != off) return PG_FAIL;
    if (dos_write(fd, p, n) != int32_t(n)) return PG_FAIL;
    pgstats.writes += uint64_t(k);
    p += n;
    page += k;
    count -= k;
  }
  return PG_DONE;
}

int16_t pgdiscard(CacheFile* cf) {
  pgerrno = PG_OK;
  if (!check_file(cf)) return PG_FAIL;
  cf->rewrites++;
  int16_t res = PG_DONE;
  for (PageBuffer* b = cf->cache->head; b; b = b->next) {
    if (b->file != cf->file) continue;
    if (b->pins) {
      pgerrno = PG_EPINNED;
      res     = PG_FAIL;
      continue;
    }
    set_page(cf->cache, b, -1, -1);
    b->dirty = 0;
  }
  return res;
}

PageCache* pgcreate(uint16_t pagesize, uint16_t nbufs) {
  pgerrno      = PG_OK;
  PageCache* c = new (std::nothrow) PageCache{};
  if (!c) {
    pgerrno = PG_ENOMEM;
    return nullptr;
  }
  c->link     = live_caches;
  live_caches = c;
  c->head = c->tail = nullptr;
  c->pagesize       = pagesize;
  c->stride         = (sizeof(PageBuffer) + pagesize + 15) / 16 * 16;
  c->nbufs          = nbufs;
  c->slab           = static_cast<uint8_t*>(std::malloc(c->stride * (nbufs ? nbufs : 1)));
  if (nbufs > 8) {
    uint32_t t = 16;
    while (t < 2u * nbufs) t *= 2;
    c->table = static_cast<PageBuffer**>(std::calloc(t, sizeof(PageBuffer*)));
    c->tmask = t - 1;
  }
  if (!c->slab || (nbufs > 8 && !c->table)) {
    std::free(c->slab);
    std::free(c->table);
    live_caches = c->link;
    delete c;
    pgerrno = PG_ENOMEM;
    return nullptr;
  }
  for (uint16_t i = 0; i < nbufs; i++) {
    PageBuffer* b = reinterpret_cast<PageBuffer*>(c->slab + c->stride * i);
    b->hnext      = nullptr;
    b->data       = reinterpret_cast<uint8_t*>(b + 1);
    b->pins       = 0;
    b->file       = -1;
    b->page       = -1;
    b->size       = pagesize;
    b->dirty      = 0;
    b->checked    = 0;
    std::memset(b->data, 0, pagesize);
    b->prev = nullptr;
    b->next = c->head;
    if (c->head)
      c->head->prev = b;
    else
      c->tail = b;
    c->head = b;
  }
  return c;
}

int16_t pgdestroy(PageCache* c) {
  pgerrno = PG_OK;
  if (!c || !cache_live(c)) {
    pgerrno = PG_EBADCACHE;
    return PG_FAIL;
  }
  int16_t rc    = PG_DONE;
  PageBuffer* b = c->head;
  while (b) {
    PageBuffer* nx = b->next;
    if (b->dirty && b->file >= 0 && pgwriteblk(b->file, b->page, b->size, b->data) != PG_DONE) {
      pgerrno = PG_EIO;
      rc      = PG_FAIL;
    }
    b = nx;
  }
  std::free(c->slab);
  std::free(c->table);
  for (PageCache** pp = &live_caches; *pp; pp = &(*pp)->link)
    if (*pp == c) {
      *pp = c->link;
      break;
    }
  delete c;
  return rc;
}

CacheFile* pgopen(const char* name, PageCache* c, bool readonly) {
  pgerrno = PG_OK;
  if (!c || !cache_live(c)) {
    pgerrno = PG_EBADCACHE;
    return nullptr;
  }
  CacheFile* cf = new (std::nothrow) CacheFile{};
  if (!cf) {
    pgerrno = PG_ENOMEM;
    return nullptr;
  }
  int16_t fd = dos_open(name, (readonly ? DOS_RDONLY : DOS_RDWR) | DOS_BINARY);
  if (fd < 0) {
    delete cf;
    pgerrno = PG_EIO;
    return nullptr;
  }
  // Pages are read and written at random, one at a time: through a mapping
  // of the file they cost no system call (a host that cannot map it gets
  // calls as before).
  dos_map_file(fd, true);
  uint8_t word[2];
  if (pgreadblk(fd, 0, 2, word) != PG_DONE) {
    dos_close(fd);
    delete cf;
    pgerrno = PG_EIO;
    return nullptr;
  }
  uint16_t size = get_le16(word);
  if (size > c->pagesize) {
    dos_close(fd);
    delete cf;
    pgerrno = PG_EPAGESIZE;
    return nullptr;
  }
  cf->file     = fd;
  cf->cache    = c;
  cf->pagesize = size;
  cf->link     = live_files;
  live_files   = cf;
  return cf;
}

void pgsettle(CacheFile* cf, const int32_t* warm, int nwarm) {
  if (!check_file(cf)) return;
  PageCache* c = cf->cache;
  // From the most recently used end, each of the file's unpinned buffers
  // goes to the other end, so they keep their order among themselves. A
  // walk visits every buffer once: those moved come to lie before the ones
  // not yet visited, so it counts its steps rather than follow the links
  // to the end.
  // Empty buffers go before them all: they cost nothing to reuse.
  for (int empty = 0; empty < 2; empty++) {
    PageBuffer* b = c->tail;
    for (uint16_t i = 0; i < c->nbufs && b; i++) {
      PageBuffer* older = b->prev;
      if (empty ? b->file < 0 : b->file == cf->file && b->pins == 0) to_head(c, b);
      b = older;
    }
  }
  for (int i = 0; i < nwarm; i++) {
    PageBuffer* w = warm[i] > 0 ? lookup(c, cf->file, warm[i]) : nullptr;
    if (w) touch(c, w);
  }
}

int16_t pgrelease_cold(CacheFile* cf, uint8_t* data) {
  pgerrno = PG_OK;
  if (!check_file(cf)) return PG_FAIL;
  PageCache* c  = cf->cache;
  PageBuffer* b = owner(c, data);
  if (!b || b->pins == 0 || b->file != cf->file) {
    pgerrno = PG_EBADFILE;
    return PG_FAIL;
  }
  b->pins--;
  to_head(c, b);
  return PG_DONE;
}

int16_t pgflush(CacheFile* cf) {
  pgerrno = PG_OK;
  if (!check_file(cf)) return PG_FAIL;
  int16_t rc = PG_DONE;
  for (PageBuffer* b = cf->cache->head; b; b = b->next) {
    if (b->file != cf->file || !b->dirty) continue;
    if (pgwriteblk(cf->file, b->page, cf->pagesize, b->data) == PG_DONE) {
      b->dirty = 0;
    } else {
      pgerrno = PG_EIO;
      rc      = PG_FAIL;
    }
  }
  return rc;
}

int16_t pgclose(CacheFile* cf) {
  pgerrno = PG_OK;
  if (!check_file(cf)) return PG_FAIL;
  int16_t rc  = pgflush(cf);
  int16_t err = pgerrno;
  for (PageBuffer* b = cf->cache->head; b; b = b->next) {
    if (b->file != cf->file) continue;
    if (b->pins != 0) {
      // A caller's error. The buffer is taken away from the file all the
      // same, so that no later file given this DOS handle ever sees it.
      rc      = PG_FAIL;
      err     = PG_EPINNED;
      b->pins = 0;
    }
    set_page(cf->cache, b, -1, -1);
    b->dirty = 0;
  }
  dos_close(cf->file);
  for (CacheFile** pp = &live_files; *pp; pp = &(*pp)->link)
    if (*pp == cf) {
      *pp = cf->link;
      break;
    }
  delete cf;
  pgerrno = rc == PG_DONE ? PG_OK : err;
  return rc;
}

uint8_t* pgget(CacheFile* cf, int32_t page) {
  pgerrno = PG_OK;
  if (!check_file(cf)) return nullptr;
  PageCache* c  = cf->cache;
  PageBuffer* b = lookup(c, cf->file, page);
  if (!b) {
    b = victim(c);
    if (!b) {
      pgerrno = PG_ENOBUF;
      return nullptr;
    }
    if (pgreadblk(cf->file, page, cf->pagesize, b->data) != PG_DONE) {
      pgerrno = PG_EIO;
      return nullptr;
    }
    set_page(c, b, cf->file, page);
    b->size    = cf->pagesize;
    b->dirty   = 0;
    b->checked = 0;
    pgerrno    = PG_OK;  // a skipped write-back is not this call's failure
  }
  b->pins++;
  touch(c, b);
  return b->data;
}

int32_t pgpageof(CacheFile* cf, uint8_t* data) {
  if (!check_file(cf)) return -1;
  PageBuffer* b = owner(cf->cache, data);
  return b && b->file == cf->file ? b->page : -1;
}

int32_t pgdirtyend(CacheFile* cf) {
  if (!check_file(cf)) return 0;
  int32_t end = 0;
  for (PageBuffer* b = cf->cache->head; b; b = b->next)
    if (b->file == cf->file && b->dirty && b->page >= end) end = b->page + 1;
  return end;
}

bool pgcached(CacheFile* cf, int32_t page) {
  pgerrno = PG_OK;
  if (!check_file(cf)) return false;
  return lookup(cf->cache, cf->file, page) != nullptr;
}

uint8_t* pgnew(CacheFile* cf, int32_t page) {
  pgerrno = PG_OK;
  if (!check_file(cf)) return nullptr;
  PageCache* c  = cf->cache;
  PageBuffer* b = victim(c);
  if (!b) {
    pgerrno = PG_ENOBUF;
    return nullptr;
  }
  pgerrno = PG_OK;
  b->pins++;
  set_page(c, b, cf->file, page);
  b->size    = cf->pagesize;
  b->dirty   = 0;
  b->checked = 0;
  std::memset(b->data, 0, c->pagesize);
  touch(c, b);
  return b->data;
}

int16_t pgput(CacheFile* cf, uint8_t* data, int16_t writenow) {
  pgerrno = PG_OK;
  if (!check_file(cf)) return PG_FAIL;
  PageBuffer* b = owner(cf->cache, data);
  if (!b || b->pins == 0 || b->file != cf->file) {
    pgerrno = PG_EBADFILE;
    return PG_FAIL;
  }
  b->pins--;
  if (writenow) {
    if (pgwriteblk(cf->file, b->page, cf->pagesize, b->data) != PG_DONE) {
      pgerrno = PG_EIO;
      return PG_FAIL;
    }
    b->dirty = 0;
  } else {
    b->dirty = 1;
  }
  touch(cf->cache, b);
  return PG_DONE;
}

int16_t pgrelease(CacheFile* cf, uint8_t* data) {
  pgerrno = PG_OK;
  if (!check_file(cf)) return PG_FAIL;
  PageBuffer* b = owner(cf->cache, data);
  if (!b || b->pins == 0 || b->file != cf->file) {
    pgerrno = PG_EBADFILE;
    return PG_FAIL;
  }
  b->pins--;
  touch(cf->cache, b);
  return PG_DONE;
}
