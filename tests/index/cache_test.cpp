// cache_test.cpp - the page cache: hits, pins, replacement, write policy,
// close and destroy rules, and its error codes.
#include "fixture.h"

namespace {

PageBuffer* buf_of(uint8_t* data) { return reinterpret_cast<PageBuffer*>(data) - 1; }

class CacheTest : public IndexDir {
 protected:
  // A file of `pages` pages of 64 bytes; page n is filled with byte n, and
  // its first word is the page size.
  void make_file(const std::string& name, int pages, uint16_t psize = 64) {
    std::string s;
    for (int n = 0; n < pages; n++) s += std::string(psize, char(n));
    s[0] = char(psize & 0xFF);
    s[1] = char(psize >> 8);
    put(name, s);
  }
  void TearDown() override {
    if (cf_) pgclose(cf_);
    if (c_) pgdestroy(c_);
    IndexDir::TearDown();
  }
  PageCache* c_  = nullptr;
  CacheFile* cf_ = nullptr;
};

TEST_F(CacheTest, HitReadsNothingAndPinsTwice) {
  make_file("A.IDX", 4);
  c_  = pgcreate(64, 4);
  cf_ = pgopen("A.IDX", c_);
  ASSERT_NE(cf_, nullptr);
  uint8_t* p = pgget(cf_, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[5], 2);
  uint64_t reads = pgstats.reads;
  uint8_t* q     = pgget(cf_, 2);
  EXPECT_EQ(q, p);
  EXPECT_EQ(pgstats.reads, reads);
  EXPECT_EQ(buf_of(p)->pins, 2);
  EXPECT_EQ(c_->tail, buf_of(p));
  EXPECT_EQ(pgrelease(cf_, p), 1);
  EXPECT_EQ(pgrelease(cf_, q), 1);
  EXPECT_EQ(buf_of(p)->pins, 0);
  EXPECT_EQ(pgrelease(cf_, p), -1) << "an unpinned page cannot be released again";
}

TEST_F(CacheTest, EveryBufferPinnedRefusesNewPages) {
  make_file("A.IDX", 8);
  c_  = pgcreate(64, 4);
  cf_ = pgopen("A.IDX", c_);
  uint8_t* held[4];
  for (int i = 0; i < 4; i++) ASSERT_NE(held[i] = pgget(cf_, i + 1), nullptr);
  EXPECT_EQ(pgget(cf_, 6), nullptr);
  EXPECT_EQ(pgerrno, PG_ENOBUF);
  EXPECT_EQ(pgnew(cf_, 9), nullptr);
  EXPECT_EQ(pgerrno, PG_ENOBUF);
  EXPECT_NE(pgget(cf_, 3), nullptr) << "a cached page is still found";
  pgrelease(cf_, held[2]);
  for (int i = 0; i < 4; i++) pgrelease(cf_, held[i]);
}

TEST_F(CacheTest, DirtyVictimIsWrittenBeforeReuse) {
  make_file("A.IDX", 8);
  c_         = pgcreate(64, 4);
  cf_        = pgopen("A.IDX", c_);
  uint8_t* p = pgget(cf_, 1);
  p[10]      = 0xAB;
  ASSERT_EQ(pgput(cf_, p, 0), 1);
  EXPECT_EQ(get("A.IDX")[64 + 10], 1) << "a lazy put writes nothing";
  for (int n = 2; n <= 5; n++) pgrelease(cf_, pgget(cf_, n));  // evicts page 1
  EXPECT_EQ(uint8_t(get("A.IDX")[64 + 10]), 0xAB);
  uint8_t* again = pgget(cf_, 1);
  EXPECT_EQ(again[10], 0xAB);
  pgrelease(cf_, again);
}

// After pgsettle the file's unpinned pages are the next victims, oldest
// first, then the warm ones in the order given; a pinned page and another
// file's page keep their places.
TEST_F(CacheTest, SettleLeavesTheWarmPagesForLast) {
  make_file("A.IDX", 12);
  make_file("B.IDX", 2);
  c_             = pgcreate(64, 6);
  cf_            = pgopen("A.IDX", c_);
  CacheFile* cfb = pgopen("B.IDX", c_);
  ASSERT_NE(cfb, nullptr);
  pgrelease(cfb, pgget(cfb, 1));  // the least recently used buffer
  for (int n = 1; n <= 4; n++) pgrelease(cf_, pgget(cf_, n));
  uint8_t* pinned      = pgget(cf_, 5);
  const int32_t warm[] = {3, 1, 9};  // 9 is not cached: passed over
  pgsettle(cf_, warm, 3);
  // victims now: pages 2 and 4, B's page 1, pages 3 and 1 (5 is pinned)
  std::string gone;
  for (int n = 6; n <= 10; n++) {
    pgrelease(cf_, pgget(cf_, n));
    for (int p = 1; p <= 4; p++)
      if (!pgcached(cf_, p) && gone.find(char('0' + p)) == std::string::npos) gone += char('0' + p);
    if (!pgcached(cfb, 1) && gone.find('B') == std::string::npos) gone += 'B';
  }
  EXPECT_EQ(gone, "24B31");
  EXPECT_TRUE(pgcached(cf_, 5));
  pgrelease(cf_, pinned);
  pgclose(cfb);
}

// Empty buffers stay the first to be reused after pgsettle.
TEST_F(CacheTest, SettleKeepsEmptyBuffersFirst) {
  make_file("A.IDX", 4);
  c_  = pgcreate(64, 3);
  cf_ = pgopen("A.IDX", c_);
  pgrelease(cf_, pgget(cf_, 1));
  pgsettle(cf_, nullptr, 0);
  pgrelease(cf_, pgget(cf_, 2));
  pgrelease(cf_, pgget(cf_, 3));
  EXPECT_TRUE(pgcached(cf_, 1));
}

TEST_F(CacheTest, WritePolicy) {
  make_file("A.IDX", 2);
  c_  = pgcreate(64, 4);
  cf_ = pgopen("A.IDX", c_);
  // appended page written at once
  uint8_t* p = pgnew(cf_, 2);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; i++) EXPECT_EQ(p[i], 0);
  p[3] = 7;
  ASSERT_EQ(pgput(cf_, p, 1), 1);
  std::string s = get("A.IDX");
  ASSERT_EQ(s.size(), 192u);
  EXPECT_EQ(s[128 + 3], 7);
  // a lazy change reaches the file at the flush
  p    = pgget(cf_, 1);
  p[0] = 9;
  pgput(cf_, p, 0);
  EXPECT_EQ(get("A.IDX")[64], 1);
  EXPECT_EQ(pgflush(cf_), 1);
  EXPECT_EQ(get("A.IDX")[64], 9);
  // and at destruction
  p    = pgget(cf_, 1);
  p[1] = 5;
  pgput(cf_, p, 0);
  EXPECT_EQ(pgdestroy(c_), 1);
  c_ = nullptr;
  EXPECT_EQ(get("A.IDX")[65], 5);
  EXPECT_EQ(pgget(cf_, 1), nullptr);
  EXPECT_EQ(pgerrno, PG_EBADCACHE);
  dos_close(cf_->file);
  cf_ = nullptr;  // its cache is gone; the record is not freed by a destroy
}

TEST_F(CacheTest, ReadAndOpenFailures) {
  make_file("A.IDX", 2);
  make_file("BIG.IDX", 1, 1024);
  c_ = pgcreate(64, 4);
  EXPECT_EQ(pgopen("NONE.IDX", c_), nullptr);
  EXPECT_EQ(pgerrno, PG_EIO);
  int16_t before = dos_open("A.IDX", DOS_RDONLY);
  dos_close(before);
  EXPECT_EQ(pgopen("BIG.IDX", c_), nullptr);
  EXPECT_EQ(pgerrno, PG_EPAGESIZE);
  int16_t after = dos_open("A.IDX", DOS_RDONLY);
  EXPECT_EQ(after, before) << "the refused file was closed again";
  dos_close(after);
  cf_ = pgopen("A.IDX", c_);
  ASSERT_NE(cf_, nullptr);
  EXPECT_EQ(pgget(cf_, 2), nullptr) << "beyond the end";
  EXPECT_EQ(pgerrno, PG_EIO);
  dos_fault_fail(DOS_OP_READ, 1);
  EXPECT_EQ(pgget(cf_, 1), nullptr);
  EXPECT_EQ(pgerrno, PG_EIO);
  uint8_t* p = pgget(cf_, 1);
  ASSERT_NE(p, nullptr);
  dos_fault_fail(DOS_OP_WRITE, 1);
  EXPECT_EQ(pgput(cf_, p, 1), -1);
  EXPECT_EQ(pgerrno, PG_EIO);
  EXPECT_EQ(buf_of(p)->pins, 0);
  EXPECT_EQ(buf_of(p)->dirty, 0);
}

TEST_F(CacheTest, DeadObjectsAreRefused) {
  make_file("A.IDX", 2);
  c_ = pgcreate(64, 4);
  PageCache fake{};
  CacheFile fakef{};
  EXPECT_EQ(pgopen("A.IDX", &fake), nullptr);
  EXPECT_EQ(pgerrno, PG_EBADCACHE);
  EXPECT_EQ(pgdestroy(&fake), -1);
  EXPECT_EQ(pgerrno, PG_EBADCACHE);
  for (auto op : {+[](CacheFile* f) { return pgget(f, 1) == nullptr ? -1 : 1; },
                  +[](CacheFile* f) { return pgnew(f, 1) == nullptr ? -1 : 1; },
                  +[](CacheFile* f) { return int(pgflush(f)); },
                  +[](CacheFile* f) { return int(pgclose(f)); }}) {
    EXPECT_EQ(op(&fakef), -1);
    EXPECT_EQ(pgerrno, PG_EBADFILE);
  }
}

TEST_F(CacheTest, ClosedFilesPagesAreNeverFoundUnderAReusedHandle) {
  make_file("A.IDX", 3);
  put("B.IDX", std::string(64 * 3, 'b').replace(0, 2, "\x40\x00", 2));
  c_              = pgcreate(64, 4);
  CacheFile* a    = pgopen("A.IDX", c_);
  uint8_t* p      = pgget(a, 1);
  uint8_t* pinned = pgget(a, 2);
  pgrelease(a, p);
  int16_t fd = a->file;
  EXPECT_EQ(pgclose(a), -1) << "page 2 still pinned";
  EXPECT_EQ(pgerrno, PG_EPINNED);
  cf_ = pgopen("B.IDX", c_);
  ASSERT_EQ(cf_->file, fd);
  for (int n : {1, 2}) {
    uint8_t* q = pgget(cf_, n);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[5], 'b') << "page " << n << " read afresh";
    pgrelease(cf_, q);
  }
  (void)pinned;
}

}  // namespace
