// NAME.DB bytes and the free space kept for it in NAME.IDX.
#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "engine_fixture.h"

namespace {

// The free-space entries of the tree: (tag, number in the key, value).
using Entry = std::tuple<int, long, long>;
std::vector<Entry> free_entries(Database* db) {
  std::vector<Entry> out;
  uint8_t k[16];
  RecAddr v    = 0;
  uint8_t none = 0;
  for (int16_t r = btfind(db->tree, &none, 0, &v); r == 1 || r == 2 || r == 3;
       r         = btnext(db->tree, &v)) {
    uint16_t kl = 0;
    btkeylen(db->tree, &kl);
    btkey(db->tree, k, sizeof k);
    if (k[0] == 0xFE && kl == 5) out.emplace_back(0xFE, long(get_be32(k + 1)), long(v));
    if (k[0] == 0xFF && kl == 3) out.emplace_back(0xFF, long(get_be16(k + 1)), long(v));
  }
  return out;
}

// A two-field record whose block holds exactly n bytes (n >= 3).
Rec sized(size_t n, char c = 's') { return Rec({"x", std::string(n - 3, c)}); }

class StorageTest : public EngineTest {
 protected:
  Database* db_      = nullptr;
  IndexHandle* phys_ = nullptr;
  void SetUp() override {
    EngineTest::SetUp();
    db_ = icreate_db("videos", 0, kTwo);
    ASSERT_NE(db_, nullptr);
    phys_ = ihandle(db_, "Physical Index");
    ASSERT_NE(phys_, nullptr);
  }
  RecAddr add(const Rec& r) {
    EXPECT_EQ(iaddrec(db_, phys_, r.list()), 1);
    return phys_->recaddr;
  }
  // Deletes the record at addr through the Physical Index.
  void del(RecAddr addr) {
    for (int16_t r = ifirst(db_, phys_); r == 1; r = inext(db_, phys_)) {
      if (phys_->recaddr == addr) {
        ASSERT_NE(idelrec(db_, phys_), -1);
        return;
      }
    }
    FAIL() << "no record at " << addr;
  }
  std::vector<uint8_t> file() { return bytes("VIDEOS.DB"); }
  int32_t problems() { return checked(db_); }
};

TEST_F(StorageTest, HeaderAndRecordBytes) {
  std::vector<uint8_t> want = {11, 0, 2, 0, 't', 'i', 't', 'l', 'e', 0, 's', 't', 'a', 'r', 0};
  EXPECT_EQ(file(), want);
  EXPECT_EQ(db_->firstrec, 15);
  Rec r({"ab", ""});
  EXPECT_EQ(add(r), 15);
  for (int b : {4, 0, int('a'), int('b'), 0, 0}) want.push_back(uint8_t(b));
  EXPECT_EQ(file(), want);
  // A new index file holds only the Physical Index definition.
  EXPECT_TRUE(free_entries(db_).empty());
  iclose_db(db_);
  db_ = iopen_db("videos");
  ASSERT_NE(db_, nullptr);
  EXPECT_EQ(ierrno, IE_NONE);
  char** names = iindexnames(db_);
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[0], "Physical Index");
  EXPECT_EQ(names[1], nullptr);
}

TEST_F(StorageTest, FreeSpaceCases) {
  // Each case: block sizes laid down in order, the blocks then deleted, the
  // size of a record then added; what the file holds afterwards.
  struct Case {
    const char* what;
    std::vector<int> sizes;
    std::vector<int> deleted;  // indexes into sizes
    int add;                   // 0: nothing added
    std::vector<int> words;    // length words in file order afterwards
    size_t free_entries;
  } cases[] = {
      {"delete the only record", {20}, {0}, 0, {-20}, 2},
      {"same size reuses the block", {20}, {0}, 20, {20}, 0},
      {"one byte smaller takes it whole", {20}, {0}, 19, {20}, 0},
      {"two bytes smaller takes it whole", {20}, {0}, 18, {20}, 0},
      {"three bytes smaller splits", {20}, {0}, 17, {17, -1}, 2},
      {"much smaller splits", {40, 10}, {0}, 10, {10, -28, 10}, 2},
      {"merge with both sides", {10, 20, 30, 5}, {0, 2, 1}, 0, {-64, 5}, 2},
      {"merge with the previous", {10, 20, 5}, {0, 1}, 0, {-32, 5}, 2},
      {"merge with the next", {10, 20, 5}, {1, 0}, 0, {-32, 5}, 2},
      {"only the largest is tried", {30, 5, 10, 5}, {0, 2}, 8, {8, -20, 5, -10, 5}, 4},
      {"too big for the largest goes to the end",
       {30, 5, 10, 5},
       {0, 2},
       31,
       {-30, 5, -10, 5, 31},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    iclose_db(db_);
    db_ = icreate_db("videos", 0, kTwo);
    ASSERT_NE(db_, nullptr);
    phys_ = ihandle(db_, "Physical Index");
    std::vector<RecAddr> at;
    for (int s : c.sizes) at.push_back(add(sized(size_t(s))));
    for (int d : c.deleted) del(at[size_t(d)]);
    Rec extra = sized(size_t(c.add ? c.add : 3), 'n');
    if (c.add) add(extra);
    std::vector<uint8_t> b = file();
    std::vector<int> words;
    for (size_t p = 15; p + 2 <= b.size(); p += size_t(std::abs(word_at(b, p))) + 2)
      words.push_back(word_at(b, p));
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(free_entries(db_).size(), c.free_entries);
    EXPECT_EQ(problems(), 0);
    if (c.add) {  // the added record reads back whole, whatever its block
      std::vector<std::vector<std::string>> recs;
      for (int16_t r = ifirst(db_, phys_); r == 1; r = inext(db_, phys_))
        recs.push_back(read_rec(db_, phys_));
      EXPECT_NE(std::find(recs.begin(), recs.end(), extra.f), recs.end());
    }
  }
}

TEST_F(StorageTest, MergedBlocksNeverPassTheLengthLimit) {
  RecAddr a = add(sized(20000));
  RecAddr b = add(sized(20000));
  RecAddr c = add(sized(12000));
  add(sized(5));
  del(a);
  del(b);  // 20000 + 20000 + 2 would not fit a length word
  del(c);  // but b and c together do
  std::vector<uint8_t> f = file();
  EXPECT_EQ(word_at(f, size_t(a)), -20000);
  EXPECT_EQ(word_at(f, size_t(b)), -(20000 + 12000 + 2));
  EXPECT_EQ(problems(), 0);
  EXPECT_EQ(free_entries(db_).size(), 4u);
}

TEST_F(StorageTest, FreeKeysThatDifferOnlyInLetterBytesStayDistinct) {
  // Free blocks at 0x4100 and 0x6100 of sizes 0x41 and 0x61: under a
  // case-folding comparison both their address keys and their size keys
  // would be equal.
  add(sized(0x4100 - 15 - 2));
  RecAddr x = add(sized(0x41));
  add(sized(size_t(0x6100 - (0x4100 + 0x41 + 2) - 2)));
  RecAddr y = add(sized(0x61));
  add(sized(5));
  ASSERT_EQ(x, 0x4100);
  ASSERT_EQ(y, 0x6100);
  del(x);
  del(y);
  std::vector<Entry> want = {
      {0xFE, 0x4100, 0x41}, {0xFE, 0x6100, 0x61}, {0xFF, 0x41, 0x4100}, {0xFF, 0x61, 0x6100}};
  EXPECT_EQ(free_entries(db_), want);
  EXPECT_EQ(problems(), 0);
  // The larger block is the one found for a record that only it can hold.
  size_t before = file().size();
  EXPECT_EQ(add(sized(90)), 0x6100);
  EXPECT_EQ(file().size(), before);
  EXPECT_EQ(problems(), 0);
}

TEST_F(StorageTest, WalkInFileOrderSkipsFreeBlocks) {
  std::vector<RecAddr> at;
  for (int i = 0; i < 6; ++i) at.push_back(add(Rec({"t" + std::to_string(i), "s"})));
  del(at[0]);
  del(at[3]);
  del(at[5]);
  std::vector<std::string> want = {"t1", "t2", "t4"};
  EXPECT_EQ(titles(db_, phys_), want);
  EXPECT_EQ(inext(db_, phys_), -3);
}

// Damaged data files are refused with 7 and never read out of bounds.
TEST_F(StorageTest, DamagedDataFilesAreRefused) {
  add(Rec({"alpha", "one"}));
  add(Rec({"beta", "two"}));
  iclose_db(db_);
  db_                             = nullptr;
  const std::vector<uint8_t> good = bytes("VIDEOS.DB");
  struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> make;
    bool opens;  // the header is sound: the damage shows when walking
  } cases[] = {
      {"header longer than the file", [](auto& b) { put_le16(b.data(), 60000); }, false},
      {"more fields than names", [](auto& b) { put_le16(b.data() + 2, 3); }, false},
      {"no fields", [](auto& b) { put_le16(b.data() + 2, 0); }, false},
      {"name block without its NUL", [](auto& b) { b[14] = 'x'; }, false},
      {"file shorter than a header", [](auto& b) { b.resize(3); }, false},
      {"length word of 0", [](auto& b) { put_le16(b.data() + 15, 0); }, true},
      {"length past the end", [](auto& b) { put_le16(b.data() + 15, 3000); }, true},
      {"free block past the end", [](auto& b) { put_le16(b.data() + 15, uint16_t(-3000)); }, true},
      {"fields not NUL-terminated", [](auto& b) { std::fill(b.begin() + 17, b.begin() + 27, 'z'); },
       true},
      {"torn last record", [](auto& b) { b.resize(b.size() - 3); }, true},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> b = good;
    d.make(b);
    put_bytes("VIDEOS.DB", b);
    Database* db = iopen_db("videos");
    if (!d.opens) {
      EXPECT_EQ(db, nullptr);
      EXPECT_EQ(ierrno, IE_DATAFILE);
      continue;
    }
    ASSERT_NE(db, nullptr);
    IndexHandle* ph = ihandle(db, "Physical Index");
    int16_t r       = ifirst(db, ph);
    bool failed     = false;
    for (int steps = 0; r == 1 && steps < 10; ++steps) {
      char* f[3];
      char buf[64];
      if (igetrec(db, ph, f, buf, sizeof buf) != 1 || !f[0] || !f[1]) failed = true;
      r = inext(db, ph);
    }
    EXPECT_NE(r, 1);  // the walk ended
    if (r == -1) {
      EXPECT_EQ(ierrno, IE_DATAFILE);
      failed = true;
    }
    EXPECT_TRUE(failed);
    // Building an index reads every record whole and reports the damage.
    const char* keys[] = {"title", nullptr};
    EXPECT_EQ(iaddindex(db, "title", keys), -1);
    iclose_db(db);
  }
}

}  // namespace
