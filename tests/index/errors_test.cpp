// errors_test.cpp - the index system's lifecycle, the error codes a caller
// can meet, failing disk operations, and damaged or hostile files refused
// with error 20 (never a crash or a hang).
#include <cstring>
#include <fstream>
#include <iterator>

#include "dos/bytes.h"
#include "fixture.h"
#include "fuzz/index_ops.h"
#include "index/btint.h"

namespace {

class ErrorsTest : public IndexDir {
 protected:
  void ins(BtHandle* h, const std::string& k, int32_t a, int16_t dup = 1) {
    ASSERT_EQ(btinsert(h, k.data(), uint16_t(k.size()), a, dup), 1) << k << " bterrno " << bterrno;
  }
  // A tree of three levels in 64-byte pages, closed.
  void make_tree(const char* name, int n = 60) {
    BtHandle* h = btcreate(name, nullptr, 64);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < n; i++) ins(h, key(i), i);
    BtStats st;
    ASSERT_EQ(problems(h, &st), "");
    ASSERT_GE(st.height, 3);
    ASSERT_EQ(btclose(h), 1);
  }
  static std::string key(int i) {
    char b[8];
    std::snprintf(b, sizeof b, "K%03d", i);
    return b;
  }
  // Every cursor and change operation on the handle, each expected to give
  // -1 with `code` (or, for moves that may stop short, a non-crash).
  void expect_refused(BtHandle* h, int16_t code) {
    RecAddr a;
    std::string k = key(30);
    EXPECT_EQ(btfind(h, k.data(), 4, &a), -1);
    EXPECT_EQ(bterrno, code);
    EXPECT_EQ(btinsert(h, "K0305", 5, 99, 1), -1);
    EXPECT_EQ(bterrno, code);
    EXPECT_EQ(btdelete(h, k.data(), 4, 30), -1);
    EXPECT_EQ(bterrno, code);
  }
  // Rewrites bytes of one page of a closed file.
  void patch(const char* name, int page, int off, const std::string& bytes, uint16_t P = 64) {
    std::string f = get(name);
    f.replace(size_t(page) * P + off, bytes.size(), bytes);
    put(name, f);
  }
  static std::string le32(uint32_t v) {
    std::string s(4, '\0');
    put_le32(reinterpret_cast<uint8_t*>(s.data()), v);
    return s;
  }
  static std::string le16(uint16_t v) {
    std::string s(2, '\0');
    put_le16(reinterpret_cast<uint8_t*>(s.data()), v);
    return s;
  }
  // The page number the header gives at an offset.
  int32_t hdr(const char* name, int off) {
    std::string f = get(name);
    return int32_t(get_le32(reinterpret_cast<const uint8_t*>(f.data()) + off));
  }
  void fix_check(const char* name) {
    std::string f = get(name);
    auto p        = reinterpret_cast<uint8_t*>(f.data());
    uint16_t x    = 0;
    for (int i = 0; i < 12; i++) x ^= get_le16(p + 2 * i);
    put_le16(p + 24, x);
    put(name, f);
  }
};

TEST_F(ErrorsTest, StartAndStop) {
  EXPECT_EQ(btpagesize(), 0);
  EXPECT_EQ(btopen("X.IDX", nullptr), nullptr);
  EXPECT_EQ(bterrno, BT_ENOTSTARTED);
  EXPECT_EQ(btcreate("X.IDX", nullptr, 0), nullptr);
  EXPECT_EQ(bterrno, BT_EPAGESIZE) << "nothing fits a cache that is not there";
  EXPECT_EQ(btexit(), -1);
  EXPECT_EQ(bterrno, BT_ENOTSTARTED);
  ASSERT_EQ(btinit(0, 0), 1);
  EXPECT_EQ(btpagesize(), 512);
  EXPECT_EQ(btinit(5, 512), -1);
  EXPECT_EQ(bterrno, BT_ESTARTED);
  ASSERT_EQ(btexit(), 1);
  ASSERT_EQ(btinit(3, 20), 1);
  EXPECT_EQ(btpagesize(), 512);
  // btexit closes (and flushes) what is still open
  BtHandle* a = btcreate("A.IDX", nullptr, 64);
  BtHandle* b = btopen("A.IDX", nullptr);
  ASSERT_TRUE(a && b);
  ins(a, "x", 1);
  EXPECT_EQ(btexit(), 1);
  EXPECT_EQ(btflush(a), -1) << "handles closed by btexit are gone";
  EXPECT_EQ(bterrno, BT_EBADHANDLE);
  ASSERT_EQ(btinit(0, 0), 1);
  BtHandle* c = btopen("A.IDX", nullptr);
  RecAddr r;
  EXPECT_EQ(btfind(c, "X", 1, &r), BT_EXACT);
  EXPECT_EQ(r, 1);
}

TEST_F(ErrorsTest, CreateAndOpenFailures) {
  ASSERT_EQ(btinit(5, 512), 1);
  EXPECT_EQ(btcreate("BIG.IDX", nullptr, 1024), nullptr);
  EXPECT_EQ(bterrno, BT_EPAGESIZE);
  EXPECT_FALSE(dos_exists("BIG.IDX"));
  EXPECT_EQ(btcreate("NODIR\\X.IDX", nullptr, 0), nullptr);
  EXPECT_EQ(bterrno, BT_ECREATE);
  dos_fault_fail(DOS_OP_OPEN, 2);  // the create works, the paged open fails
  EXPECT_EQ(btcreate("X.IDX", nullptr, 0), nullptr);
  EXPECT_EQ(bterrno, BT_EOPEN);
  dos_fault_fail(DOS_OP_WRITE, 1);
  EXPECT_EQ(btcreate("X.IDX", nullptr, 0), nullptr);
  EXPECT_EQ(bterrno, BT_EWRITE);
  EXPECT_EQ(btopen("NONE.IDX", nullptr), nullptr);
  EXPECT_EQ(bterrno, BT_EOPEN);
  BtHandle* h = btcreate("A.IDX", nullptr, 64);
  EXPECT_EQ(btcreate("A.IDX", nullptr, 64), nullptr) << "open elsewhere: not truncated";
  EXPECT_EQ(bterrno, BT_ECREATE);
  btclose(h);
  // check word, page size above the cache's, page size too small
  std::string good = get("A.IDX");
  std::string bad  = good;
  bad[24] ^= 1;
  put("BAD.IDX", bad);
  EXPECT_EQ(btopen("BAD.IDX", nullptr), nullptr);
  EXPECT_EQ(bterrno, BT_ECHECKWORD);
  struct {
    uint16_t P;
    int16_t code;
  } sizes[] = {{1024, BT_EPAGESIZE}, {20, BT_EDAMAGED}, {0, BT_EDAMAGED}};
  for (auto s : sizes) {
    std::string f = good;
    f.replace(0, 2, le16(s.P));
    put("S.IDX", f);
    fix_check("S.IDX");
    EXPECT_EQ(btopen("S.IDX", nullptr), nullptr) << s.P;
    EXPECT_EQ(bterrno, s.code) << s.P;
  }
  // a header naming pages beyond its highest page
  put("H.IDX", good);
  patch("H.IDX", 0, 2, le32(5));
  fix_check("H.IDX");
  EXPECT_EQ(btopen("H.IDX", nullptr), nullptr);
  EXPECT_EQ(bterrno, BT_EDAMAGED);
  // every refused open left nothing open: the next handle number is free
  int16_t fd = dos_open("A.IDX", DOS_RDONLY);
  EXPECT_EQ(fd, 5);
  dos_close(fd);
}

TEST_F(ErrorsTest, HandleAndCursorErrors) {
  ASSERT_EQ(btinit(5, 512), 1);
  BtHandle* h = btcreate("A.IDX", nullptr, 64);
  RecAddr a;
  uint16_t len;
  char buf[8];
  // an empty index
  EXPECT_EQ(btfind(h, "a", 1, &a), BT_EOF);
  EXPECT_EQ(btnext(h, &a), BT_EOF);
  EXPECT_EQ(btprev(h, &a), BT_BOF);
  EXPECT_EQ(btlast(h, &a), BT_BOF);
  EXPECT_EQ(btdelete(h, "a", 1, 1), -1);
  EXPECT_EQ(bterrno, BT_EEMPTY);
  EXPECT_EQ(btgomark(h, &a), -1);
  EXPECT_EQ(bterrno, BT_ENOMARK);
  ins(h, "abc", 1);
  ins(h, "ABC", 2);
  ins(h, "ab", 3);
  EXPECT_EQ(btdelete(h, "abc", 3, 9), -1);
  EXPECT_EQ(bterrno, BT_ENOTFOUND);
  EXPECT_EQ(btrekey(h, "ab", 2, 3, "abc", 3, 1, 1), -1);
  EXPECT_EQ(bterrno, BT_EDUPENTRY);
  EXPECT_EQ(btrekey(h, "ab", 2, 3, "x", 1, 3, 0), 1);
  EXPECT_EQ(btrekey(h, "zz", 2, 3, "y", 1, 3, 0), -1);
  EXPECT_EQ(bterrno, BT_ENOTFOUND);
  EXPECT_EQ(btrekey(h, "x", 1, 3, "ABC", 3, 7, 0), -1);
  EXPECT_EQ(bterrno, BT_EDUPKEY);
  EXPECT_EQ(btrekey(h, "nothing", 7, 3, "nothing", 7, 3, 0), 1) << "onto itself";
  // the key length limit is the file's page size less 28; no code is set
  std::string k36(36, 'k'), k37(37, 'k');
  ins(h, k36, 1);
  bterrno = 77;
  EXPECT_EQ(btinsert(h, k37.data(), 37, 1, 1), -1);
  EXPECT_EQ(bterrno, 77);
  EXPECT_EQ(btrekey(h, "x", 1, 3, k37.data(), 37, 1, 1), -1);
  EXPECT_EQ(bterrno, 77);
  // btkey: terminated only when the buffer is larger than the key
  ASSERT_EQ(btfind(h, "ab", 2, &a), BT_GREATER);
  ASSERT_EQ(btkeylen(h, &len), 1);
  EXPECT_EQ(len, 3);
  std::memset(buf, 'z', sizeof buf);
  EXPECT_EQ(btkey(h, buf, 3), 1);
  EXPECT_EQ(std::string(buf, 4), "abcz");
  EXPECT_EQ(btkey(h, buf, 8), 1);
  EXPECT_STREQ(buf, "abc");
  // a cursor slot outside its leaf
  h->cur.slot = 40;
  EXPECT_EQ(btrecaddr(h, &a), -1);
  EXPECT_EQ(bterrno, BT_ESLOT);
  // mark after the last entry
  EXPECT_EQ(btfind(h, "zzz", 3, &a), BT_EOF);
  EXPECT_EQ(btmark(h), 1);
  EXPECT_EQ(btgomark(h, &a), BT_EOF);
  EXPECT_EQ(btprev(h, &a), 1);
  EXPECT_EQ(a, 3) << "the last entry, x";
  // handles and files that are not live
  BtHandle fake{};
  EXPECT_EQ(btnext(&fake, &a), -1);
  EXPECT_EQ(bterrno, BT_EBADHANDLE);
  IndexFile* real = h->file;
  IndexFile other{};
  h->file = &other;
  EXPECT_EQ(btnext(h, &a), -1);
  EXPECT_EQ(bterrno, BT_EBADFILE);
  h->file = real;
  EXPECT_EQ(problems(h), "");
  EXPECT_EQ(btclose(h), 1);
  EXPECT_EQ(btclose(h), -1);
  EXPECT_EQ(bterrno, BT_EBADHANDLE);
}

TEST_F(ErrorsTest, DiskFailuresLeaveNothingPinned) {
  ASSERT_EQ(btinit(4, 512), 1);
  make_tree("T.IDX");
  // a failing read during a descent: 6, and the file still closes cleanly
  BtHandle* h = btopen("T.IDX", nullptr);
  RecAddr a;
  dos_fault_fail(DOS_OP_READ, 1);
  std::string k = key(30);
  EXPECT_EQ(btfind(h, k.data(), 4, &a), -1);
  EXPECT_EQ(bterrno, BT_EREAD);
  EXPECT_EQ(btfind(h, k.data(), 4, &a), BT_EXACT);
  // across a leaf boundary going back: the cursor is put on its leaf's
  // first entry and the previous leaf, not cached, cannot be read
  ASSERT_EQ(btfind(h, k.data(), 4, &a), BT_EXACT);
  int32_t leaf = h->cur.page;
  while (h->cur.slot > 0) ASSERT_EQ(btprev(h, &a), 1);
  BtHandle* w     = btopen("T.IDX", nullptr);
  std::string far = key(59);
  ASSERT_EQ(btfind(w, far.data(), 4, &a), BT_EXACT);  // fills the cache elsewhere
  ASSERT_EQ(btrecaddr(h, &a), 1);
  dos_fault_fail(DOS_OP_READ, 1);
  EXPECT_EQ(btprev(h, &a), -1);
  EXPECT_EQ(bterrno, BT_EREAD);
  EXPECT_EQ(h->cur.page, leaf);
  EXPECT_EQ(h->cur.slot, 0);
  EXPECT_EQ(btprev(h, &a), 1);
  EXPECT_EQ(btclose(w), 1);
  dos_fault_reset();
  // a failing write of an appended page, at the flush that writes it: 10,
  // and the page is written at the next flush
  BtHandle* n = btcreate("N.IDX", nullptr, 64);
  ins(n, "a", 1);
  dos_fault_fail(DOS_OP_WRITE, 1);
  EXPECT_EQ(btflush(n), -1);
  EXPECT_EQ(bterrno, BT_EFLUSH);
  EXPECT_EQ(btflush(n), 1);
  EXPECT_EQ(btdelete(n, "a", 1, 1), 1);
  // failing write-back at flush: 10, the header still written
  ins(n, "b", 2);
  dos_fault_fail(DOS_OP_WRITE, 1);
  EXPECT_EQ(btflush(n), -1);
  EXPECT_EQ(bterrno, BT_EFLUSH);
  EXPECT_EQ(btflush(n), 1);
  // nothing changed: the flush writes nothing, not even the header
  long w0 = dos_op_count(DOS_OP_WRITE);
  EXPECT_EQ(btflush(n), 1);
  EXPECT_EQ(dos_op_count(DOS_OP_WRITE), w0);
  // failing header write (the last write of a flush that changed it): 8
  const int32_t high = n->file->highest;
  for (int k = 0; n->file->highest == high; k++) ins(n, "k" + std::to_string(k), 10 + k);
  int dirty = 0;
  for (PageBuffer* b = n->file->cf->cache->head; b; b = b->next)
    dirty += b->file == n->file->cf->file && b->dirty;
  dos_fault_fail(DOS_OP_WRITE, dirty + 1);
  EXPECT_EQ(btflush(n), -1);
  EXPECT_EQ(bterrno, BT_EWRITE);
  EXPECT_EQ(btflush(n), 1) << "the header is written again at the next flush";
  // every buffer pinned: no page for a new node (7), no page to read (6)
  CacheFile* cf = n->file->cf;
  uint8_t* pin[4];
  for (int i = 0; i < 4; i++) ASSERT_NE(pin[i] = pgnew(cf, 100 + i), nullptr);
  int32_t pg;
  EXPECT_EQ(btallocpage(n, &pg), nullptr);
  EXPECT_EQ(bterrno, BT_ENOBUF);
  EXPECT_EQ(btfind(n, "b", 1, &a), -1);
  EXPECT_EQ(bterrno, BT_EREAD);
  for (int i = 0; i < 3; i++) pgrelease(cf, pin[i]);
  // a page still pinned when the file closes: 11, and the handle is gone
  EXPECT_EQ(btclose(n), -1);
  EXPECT_EQ(bterrno, BT_ECLOSE);
  EXPECT_EQ(btclose(h), 1);
}

// Damaged pages of each kind: the operations that meet them fail with 20.
TEST_F(ErrorsTest, DamagedPagesAreRefused) {
  ASSERT_EQ(btinit(5, 512), 1);
  make_tree("T.IDX");
  const std::string good = get("T.IDX");
  const int32_t root = hdr("T.IDX", 2), first = hdr("T.IDX", 10), highest = hdr("T.IDX", 6);
  struct Case {
    const char* what;
    int32_t page;
    int off;
    std::string bytes;
  } cases[] = {
      {"root entry count beyond the page", root, 12, le16(40)},
      {"root key-area start inside the entries", root, 14, le16(20)},
      {"root key-area start past the page", root, 14, le16(65)},
      {"root key offset outside the page", root, 16, le16(70)},
      {"root key length past the page end", root, 18, le16(30)},
      {"root child beyond the file", root, 24, le32(uint32_t(highest + 1))},
      {"root child 0", root, 24, le32(0)},
      {"root leftmost child is itself", root, 0, le32(uint32_t(root))},
      {"root leftmost child is a freed page marker", root, 0, le32(0)},
      {"leaf next beyond the file", first, 8, le32(uint32_t(highest + 7))},
      {"leaf count negative", first, 12, le16(0xFFFF)},
  };
  for (const auto& c : cases) {
    put("T.IDX", good);
    patch("T.IDX", c.page, c.off, c.bytes);
    BtHandle* h = btopen("T.IDX", nullptr);
    ASSERT_NE(h, nullptr) << c.what;
    RecAddr a;
    int16_t r = 0;
    // a walk over the whole index meets every page
    for (int16_t s = btnext(h, &a); s == 1; s = btnext(h, &a)) r++;
    // changes and finds at both ends meet the pages on the way down
    bool refused = r < 60;
    for (int n : {0, 59}) {
      std::string k = key(n), k2 = k + "5";
      refused |= btfind(h, k.data(), 4, &a) == -1;
      refused |= btdelete(h, k.data(), 4, n) == -1;
      refused |= btinsert(h, k2.data(), 5, 1, 1) == -1;
    }
    EXPECT_TRUE(refused) << c.what;
    EXPECT_TRUE(bterrno == BT_EDAMAGED) << c.what << ": bterrno " << bterrno;
    std::vector<std::string> probs;
    EXPECT_GT(btcheck(h, &probs, nullptr), 0) << c.what;
    btclose(h);
  }
}

// Cycles: a leaf chain that loops and a free list that runs into the tree.
TEST_F(ErrorsTest, CyclesEndWithDamage) {
  ASSERT_EQ(btinit(5, 512), 1);
  make_tree("T.IDX");
  const std::string good = get("T.IDX");
  const int32_t first    = hdr("T.IDX", 10);
  // the first leaf's next leads back to itself: a forward walk must end
  patch("T.IDX", first, 8, le32(uint32_t(first)));
  BtHandle* h = btopen("T.IDX", nullptr);
  RecAddr a;
  int16_t r;
  long steps = 0;
  while ((r = btnext(h, &a)) == 1 && steps < 100000) steps++;
  EXPECT_EQ(r, -1);
  EXPECT_EQ(bterrno, BT_EDAMAGED);
  EXPECT_LT(steps, 1000);
  btclose(h);
  // the free list's head is a page of the tree: allocation refuses it
  put("T.IDX", good);
  patch("T.IDX", 0, 18, le32(uint32_t(first)));
  fix_check("T.IDX");
  h = btopen("T.IDX", nullptr);
  int32_t pg;
  EXPECT_EQ(btallocpage(h, &pg), nullptr);
  EXPECT_EQ(bterrno, BT_EDAMAGED);
  btclose(h);
}

// Damaged files the fuzzer found making insertion add pages without end: a
// header naming far more pages than the file holds, and level chains that
// run in a cycle. Replayed through the fuzz target's own sequence of calls,
// each ends (with errors), leaves the file near its size, and the file then
// refuses changes with damage.
TEST_F(ErrorsTest, DamagedChainsStopInsertion) {
  ASSERT_EQ(btinit(5, 512), 1);
  for (const char* in : {"hang-1.bin", "hang-2.bin"}) {
    SCOPED_TRACE(in);
    std::ifstream f(std::string(VELMORA_SOURCE_DIR) + "/fuzz/corpus/index/" + in, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), {}};
    ASSERT_GT(bytes.size(), 64u);
    put("H.IDX", bytes);
    index_ops_run("H.IDX", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_LT(get("H.IDX").size(), bytes.size() + 200 * 33) << "the file grew without end";
    BtHandle* h = btopen("H.IDX", nullptr);
    ASSERT_NE(h, nullptr);
    int16_t r = 1;
    for (int i = 0; i < 40 && r == 1; i++) {
      std::string k = "K" + std::to_string(i);
      r             = btinsert(h, k.data(), uint16_t(k.size()), i, 1);
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(bterrno, BT_EDAMAGED);
    EXPECT_EQ(btinsert(h, "A", 1, 1000, 1), -1) << "a tree found damaged takes no more changes";
    EXPECT_EQ(bterrno, BT_EDAMAGED);
    btclose(h);
  }
}

}  // namespace

namespace {

// No page stays pinned after any operation, whichever read or write fails.
class FailEverywhere : public ErrorsTest {
 protected:
  static int pinned(BtHandle* h) {
    int n = 0;
    for (PageBuffer* b = h->file->cf->cache->head; b; b = b->next) n += b->pins;
    return n;
  }
};

TEST_F(FailEverywhere, EveryFailedOperationReleasesItsPages) {
  ASSERT_EQ(btinit(5, 512), 1);
  make_tree("T.IDX", 80);
  const std::string good = get("T.IDX");
  using Op               = int16_t (*)(BtHandle*);
  struct {
    const char* name;
    Op op;
  } ops[] = {
      {"insert", [](BtHandle* h) { return btinsert(h, "K0405", 5, 1, 1); }},
      {"insert splitting",
       [](BtHandle* h) { return btinsert(h, "K040xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 35, 1, 1); }},
      {"delete", [](BtHandle* h) { return btdelete(h, "K040", 4, 40); }},
      {"delete merging",
       [](BtHandle* h) {
         for (int i = 30; i < 50; i++) {
           std::string k = key(i);
           if (btdelete(h, k.data(), 4, i) != 1) return int16_t(-1);
         }
         return int16_t(1);
       }},
      {"rekey", [](BtHandle* h) { return btrekey(h, "K041", 4, 41, "K0035", 5, 41, 0); }},
      {"find",
       [](BtHandle* h) {
         RecAddr a;
         return btfind(h, "K060", 4, &a);
       }},
      {"walk back",
       [](BtHandle* h) {
         RecAddr a;
         int16_t r = btlast(h, &a);
         while (r == 1) r = btprev(h, &a);
         return r == BT_BOF ? int16_t(1) : r;
       }},
      {"flush", [](BtHandle* h) { return btflush(h); }},
  };
  for (auto& o : ops) {
    for (DosOp kind : {DOS_OP_READ, DOS_OP_WRITE}) {
      for (long k = 1; k <= 40; k++) {
        put("T.IDX", good);
        BtHandle* h = btopen("T.IDX", nullptr);
        ASSERT_NE(h, nullptr);
        dos_fault_fail(kind, k);
        int16_t r    = o.op(h);
        int16_t code = bterrno;
        dos_fault_reset();
        EXPECT_EQ(pinned(h), 0) << o.name << " failing at "
                                << (kind == DOS_OP_READ ? "read " : "write ") << k;
        if (r == -1) {
          EXPECT_TRUE(code == BT_EREAD || code == BT_EWRITE || code == BT_ENOBUF ||
                      code == BT_EFLUSH)
              << o.name << " k " << k << " bterrno " << code;
        }
        btclose(h);
      }
    }
  }
}

}  // namespace

namespace {

TEST_F(ErrorsTest, HandlesShareOneOpenFile) {
  ASSERT_EQ(btinit(5, 512), 1);
  BtHandle* a = btcreate("S.IDX", nullptr, 64);
  for (int i = 0; i < 30; i++) ins(a, key(i), i);
  BtHandle* b = btopen("S.IDX", nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->file, a->file) << "one record and one DOS file for both";
  int16_t probe = dos_open("S.IDX", DOS_RDONLY);
  EXPECT_EQ(probe, a->file->cf->file + 1);
  dos_close(probe);
  RecAddr x, y;
  ASSERT_EQ(btnext(a, &x), 1);
  ASSERT_EQ(btlast(b, &y), 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 29) << "independent cursors";
  ASSERT_EQ(btclose(a), 1);
  ASSERT_EQ(btprev(b, &y), 1);
  EXPECT_EQ(y, 28) << "the file stays open for the second handle";
  ins(b, "K100", 100);
  ASSERT_EQ(btclose(b), 1);
  BtHandle* c = btopen("S.IDX", nullptr);
  ASSERT_EQ(btlast(c, &y), 1);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(problems(c), "");
  btclose(c);
}

}  // namespace
