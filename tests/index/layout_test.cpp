// layout_test.cpp - the bytes of index files: the header of a new file and a
// few small trees built by insertion, splitting, merging and collapsing,
// compared with pages assembled here from the file format.
#include <cstring>

#include "dos/bytes.h"
#include "fixture.h"

namespace {

struct E {
  std::string key;
  int32_t addr;
  int32_t child = 0;
};

// A node page as the format lays it out: entries ascending, key bytes back
// to back from the key-area start to the end, equal neighbours (here: the
// same bytes, ignoring case) sharing the first one's copy.
std::string node(uint16_t P, bool leaf, int32_t child0, int32_t prev, int32_t next,
                 const std::vector<E>& es) {
  std::string pg(P, '\0');
  auto p = reinterpret_cast<uint8_t*>(pg.data());
  put_le32(p, leaf ? 0xFFFFFFFFu : uint32_t(child0));
  put_le32(p + 4, uint32_t(prev));
  put_le32(p + 8, uint32_t(next));
  put_le16(p + 12, uint16_t(es.size()));
  int esz      = leaf ? 8 : 12;
  size_t total = 0;
  std::vector<int> share(es.size(), -1);
  for (size_t i = 0; i < es.size(); i++) {
    if (i > 0 &&
        btkeycmp(reinterpret_cast<const uint8_t*>(es[i].key.data()), uint16_t(es[i].key.size()),
                 reinterpret_cast<const uint8_t*>(es[i - 1].key.data()),
                 uint16_t(es[i - 1].key.size())) == 0)
      share[i] = share[i - 1] >= 0 ? share[i - 1] : int(i - 1);
    else
      total += es[i].key.size();
  }
  int off = P - int(total);
  put_le16(p + 14, uint16_t(off));
  std::vector<int> offs(es.size());
  for (size_t i = 0; i < es.size(); i++) {
    if (share[i] >= 0) {
      offs[i] = offs[share[i]];
    } else {
      offs[i] = off;
      std::memcpy(p + off, es[i].key.data(), es[i].key.size());
      off += int(es[i].key.size());
    }
    uint8_t* en = p + 16 + i * esz;
    put_le16(en, uint16_t(offs[i]));
    put_le16(en + 2, uint16_t(es[share[i] >= 0 ? share[i] : i].key.size()));
    put_le32(en + 4, uint32_t(es[i].addr));
    if (!leaf) put_le32(en + 8, uint32_t(es[i].child));
  }
  return pg;
}

std::string header(uint16_t P, int32_t root, int32_t highest, int32_t first, int32_t last,
                   int32_t freehead, uint16_t height) {
  std::string pg(P, '\0');
  auto p = reinterpret_cast<uint8_t*>(pg.data());
  put_le16(p, P);
  put_le32(p + 2, uint32_t(root));
  put_le32(p + 6, uint32_t(highest));
  put_le32(p + 10, uint32_t(first));
  put_le32(p + 14, uint32_t(last));
  put_le32(p + 18, uint32_t(freehead));
  put_le16(p + 22, height);
  uint16_t x = 0;
  for (int i = 0; i < 12; i++) x ^= get_le16(p + 2 * i);
  put_le16(p + 24, x);
  return pg;
}

std::string hex_diff(const std::string& got, const std::string& want) {
  if (got.size() != want.size())
    return "size " + std::to_string(got.size()) + " want " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); i++)
    if (got[i] != want[i]) {
      char b[160];
      std::snprintf(b, sizeof b,
                    "first difference at byte %zu (page %zu offset %zu): %02X want %02X", i, i / 64,
                    i % 64, uint8_t(got[i]), uint8_t(want[i]));
      return b;
    }
  return "";
}

class LayoutTest : public IndexDir {
 protected:
  void SetUp() override {
    IndexDir::SetUp();
    ASSERT_EQ(btinit(5, 512), 1);
  }
  void ins(BtHandle* h, const std::string& k, int32_t a, int16_t dup = 1) {
    ASSERT_EQ(btinsert(h, k.data(), uint16_t(k.size()), a, dup), 1) << k << " bterrno " << bterrno;
  }
  void del(BtHandle* h, const std::string& k, int32_t a) {
    ASSERT_EQ(btdelete(h, k.data(), uint16_t(k.size()), a), 1) << k << " bterrno " << bterrno;
  }
  void expect_file(BtHandle* h, const std::string& name, const std::string& want) {
    ASSERT_EQ(btflush(h), 1);
    std::string got = get(name);
    EXPECT_EQ(hex_diff(got, want), "");
    EXPECT_EQ(problems(h), "");
  }
};

TEST_F(LayoutTest, NewFileIsOneHeaderPage) {
  struct Case {
    uint16_t asked, P;
  } cases[] = {{0, 512}, {10, 33}, {64, 64}, {200, 200}};
  for (auto c : cases) {
    BtHandle* h = btcreate("NEW.IDX", nullptr, c.asked);
    ASSERT_NE(h, nullptr) << c.asked;
    std::string f = get("NEW.IDX");
    EXPECT_EQ(f, header(c.P, 0, 0, 0, 0, 0, 0)) << c.asked;
    EXPECT_EQ(get_le16(reinterpret_cast<const uint8_t*>(f.data()) + 24), c.P) << "check word";
    ASSERT_EQ(btclose(h), 1);
    EXPECT_EQ(get("NEW.IDX"), header(c.P, 0, 0, 0, 0, 0, 0)) << "close rewrites the same header";
  }
}

TEST_F(LayoutTest, LeafWithSharedKeys) {
  BtHandle* h = btcreate("T.IDX", nullptr, 64);
  ins(h, "b", 1);
  ins(h, "a", 2);
  ins(h, "B", 3);  // equal to "b": shares its stored copy
  ins(h, "", 7);   // the empty key sorts first
  EXPECT_EQ(btinsert(h, "A", 1, 9, 0), -1);
  EXPECT_EQ(bterrno, BT_EDUPKEY);
  EXPECT_EQ(btinsert(h, "b", 1, 1, 1), -1);
  EXPECT_EQ(bterrno, BT_EDUPENTRY);
  std::string want = header(64, 1, 1, 1, 1, 0, 1) +
                     node(64, true, 0, 0, 0, {{"", 7}, {"a", 2}, {"b", 1}, {"b", 3}});
  expect_file(h, "T.IDX", want);
  char key[4] = {};
  RecAddr a;
  ASSERT_EQ(btfind(h, "B", 1, &a), BT_EXACT);
  EXPECT_EQ(a, 1);
  ASSERT_EQ(btnext(h, &a), 1);
  EXPECT_EQ(a, 3);
  ASSERT_EQ(btkey(h, key, 4), 1);
  EXPECT_STREQ(key, "b") << "the stored copy is the first one";
  btclose(h);
}

TEST_F(LayoutTest, SplitGrowRootThenCollapse) {
  BtHandle* h = btcreate("T.IDX", nullptr, 64);
  for (int i = 0; i < 4; i++) ins(h, std::string(4, char('A' + i)), i + 1);
  expect_file(h, "T.IDX",
              header(64, 1, 1, 1, 1, 0, 1) +
                  node(64, true, 0, 0, 0, {{"AAAA", 1}, {"BBBB", 2}, {"CCCC", 3}, {"DDDD", 4}}));
  // the full root leaf splits two against three; a new root above them
  ins(h, "EEEE", 5);
  expect_file(h, "T.IDX",
              header(64, 3, 3, 1, 2, 0, 2) + node(64, true, 0, 0, 2, {{"AAAA", 1}, {"BBBB", 2}}) +
                  node(64, true, 0, 1, 0, {{"CCCC", 3}, {"DDDD", 4}, {"EEEE", 5}}) +
                  node(64, false, 1, 0, 0, {{"CCCC", 3, 2}}));
  // emptying the right leaf frees it; the root is left one child and goes
  for (int i = 2; i < 5; i++) del(h, std::string(4, char('A' + i)), i + 1);
  ASSERT_EQ(btflush(h), 1);
  std::string f = get("T.IDX");
  EXPECT_EQ(f.substr(0, 64), header(64, 1, 3, 1, 1, 3, 1));
  EXPECT_EQ(f.substr(64, 64), node(64, true, 0, 0, 0, {{"AAAA", 1}, {"BBBB", 2}}));
  // freed pages: offset 0 is 0, offset 4 links the free list (3 -> 2 -> end),
  // the rest as the page was left
  std::string p2 = node(64, true, 0, 1, 0, {{"EEEE", 5}});
  p2.replace(0, 8, std::string(8, '\0'));
  std::string p3 = node(64, false, 1, 0, 0, {});
  p3.replace(0, 8, std::string("\0\0\0\0\2\0\0\0", 8));
  EXPECT_EQ(hex_diff(f.substr(128, 64), p2), "");
  EXPECT_EQ(hex_diff(f.substr(192, 64), p3), "");
  EXPECT_EQ(problems(h), "");
  // the next pages come off the free list, newest first
  for (int i = 2; i < 5; i++) ins(h, std::string(4, char('A' + i)), i + 1);
  ASSERT_EQ(btflush(h), 1);
  f = get("T.IDX");
  EXPECT_EQ(f.size(), 256u) << "the file did not grow";
  EXPECT_EQ(f.substr(0, 64), header(64, 2, 3, 1, 3, 0, 2));
  btclose(h);
}

TEST_F(LayoutTest, FullLeafLendsToItsRightNeighbour) {
  BtHandle* h     = btcreate("T.IDX", nullptr, 64);
  BtHandle* other = btopen("T.IDX", nullptr);
  for (int i = 0; i < 5; i++) ins(h, std::string(4, char('A' + i)), i + 1);
  ins(h, "AAAB", 6);
  ins(h, "AAAC", 7);  // the left leaf is full now
  RecAddr a;
  ASSERT_EQ(btfind(other, "BBBB", 4, &a), BT_EXACT);
  // no split: BBBB moves to the front of the right leaf, the new entry takes
  // its place, and the parent's separator becomes the right leaf's new first
  ins(h, "AAAD", 8);
  expect_file(h, "T.IDX",
              header(64, 3, 3, 1, 2, 0, 2) +
                  node(64, true, 0, 0, 2, {{"AAAA", 1}, {"AAAB", 6}, {"AAAC", 7}, {"AAAD", 8}}) +
                  node(64, true, 0, 1, 0, {{"BBBB", 2}, {"CCCC", 3}, {"DDDD", 4}, {"EEEE", 5}}) +
                  node(64, false, 1, 0, 0, {{"BBBB", 2, 2}}));
  // the other handle's cursor went along with its entry
  ASSERT_EQ(btrecaddr(other, &a), 1);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(other->cur.page, 2);
  ASSERT_EQ(btprev(other, &a), 1);
  EXPECT_EQ(a, 8);
  btclose(other);
  btclose(h);
}

TEST_F(LayoutTest, UnderfullLeafMergesIntoItsLeftNeighbour) {
  BtHandle* h     = btcreate("T.IDX", nullptr, 512);
  BtHandle* other = btopen("T.IDX", nullptr);
  auto key = [](int i) { return std::string(1, char('a' + i)) + std::string(59, ' ') + '\0'; };
  for (int i = 0; i < 8; i++) ins(h, key(i), 100 + i);
  BtStats st;
  ASSERT_EQ(problems(h, &st), "");
  ASSERT_EQ(st.leaves, 2u);
  // a cursor on the right leaf's last entry must come along in the merge
  RecAddr a;
  ASSERT_EQ(btlast(other, &a), 1);
  ASSERT_EQ(a, 107);
  del(h, key(4), 104);
  del(h, key(0), 100);
  ASSERT_EQ(problems(h, &st), "");
  ASSERT_EQ(st.leaves, 2u) << "still too full to merge";
  del(h, key(5), 105);
  ASSERT_EQ(problems(h, &st), "");
  EXPECT_EQ(st.leaves, 1u);
  EXPECT_EQ(st.height, 1);
  std::vector<E> want;
  for (int i : {1, 2, 3, 6, 7}) want.push_back({key(i), 100 + i});
  ASSERT_EQ(btflush(h), 1);
  std::string f = get("T.IDX");
  ASSERT_EQ(f.size(), 4u * 512);
  EXPECT_EQ(hex_diff(f.substr(512, 512), node(512, true, 0, 0, 0, want)), "");
  EXPECT_EQ(f.substr(0, 26), header(512, 1, 3, 1, 1, 3, 1).substr(0, 26));
  ASSERT_EQ(btrecaddr(other, &a), 1);
  EXPECT_EQ(a, 107);
  ASSERT_EQ(btprev(other, &a), 1);
  EXPECT_EQ(a, 106);
  btclose(other);
  btclose(h);
}

}  // namespace

namespace {
// Entry counts of the leaves in chain order, from the bytes of a file with
// 512-byte pages.
std::vector<int> leaf_counts(const std::string& f) {
  std::vector<int> v;
  auto at = [&](size_t o) { return reinterpret_cast<const uint8_t*>(f.data()) + o; };
  for (int32_t pg = int32_t(get_le32(at(10))); pg && v.size() < 100;
       pg         = int32_t(get_le32(at(size_t(pg) * 512 + 8))))
    v.push_back(int16_t(get_le16(at(size_t(pg) * 512 + 12))));
  return v;
}
}  // namespace

// Two neighbours that one node below the merge mark would hold are merged
// when the smaller of them loses an entry; the larger one, at half the mark
// or more, reads its neighbour for the merge only when it is cached anyway.
TEST_F(LayoutTest, OnlyTheSmallerOfTwoLeavesReadsItsNeighbourToMerge) {
  auto key = [](int i) { return std::string(1, char('a' + i)) + std::string(59, ' ') + '\0'; };
  // a leaf of one entry (86 bytes) left of one of five (366): the mark is
  // 372, half of it 186, and the two would merge once the right one has four
  auto start = [&](const char* name) {
    BtHandle* h = btcreate(name, nullptr, 512);
    for (int i = 0; i < 10; i++) ins(h, key(i), 100 + i);
    for (int i : {0, 1, 2, 9}) del(h, key(i), 100 + i);
    EXPECT_EQ(btflush(h), 1);
    EXPECT_EQ(leaf_counts(get(name)), (std::vector<int>{1, 5}));
    btclose(h);
    return btopen(name, nullptr);  // nothing of it in the cache
  };
  BtHandle* h = start("A.IDX");
  uint64_t r0 = pgstats.reads;
  del(h, key(8), 108);
  EXPECT_EQ(pgstats.reads - r0, 2u) << "the root and the leaf only";
  ASSERT_EQ(btflush(h), 1);
  EXPECT_EQ(leaf_counts(get("A.IDX")), (std::vector<int>{1, 4}));
  EXPECT_EQ(problems(h), "");
  // under half the mark the leaf reads its neighbour and merges into it
  btclose(h);
  h = btopen("A.IDX", nullptr);
  del(h, key(7), 107);
  r0 = pgstats.reads;
  del(h, key(6), 106);
  EXPECT_EQ(pgstats.reads - r0, 1u) << "the left neighbour";
  ASSERT_EQ(btflush(h), 1);
  EXPECT_EQ(leaf_counts(get("A.IDX")), (std::vector<int>{3}));
  EXPECT_EQ(problems(h), "");
  btclose(h);

  // with the neighbour in the cache the first deletion merges at once
  h = start("B.IDX");
  RecAddr a;
  ASSERT_EQ(btfind(h, key(3).data(), uint16_t(key(3).size()), &a), BT_EXACT);
  del(h, key(8), 108);
  ASSERT_EQ(btflush(h), 1);
  EXPECT_EQ(leaf_counts(get("B.IDX")), (std::vector<int>{5}));
  EXPECT_EQ(problems(h), "");
  btclose(h);
}

// A flush after changes that moved the header's words writes them without
// reading the header page when it is no longer cached, and the file opens
// again with them.
TEST_F(LayoutTest, FlushWritesTheHeaderWordsWithoutReadingThePage) {
  BtHandle* h = btcreate("T.IDX", nullptr, 512);
  auto key    = [](int i) { return "key " + std::to_string(1000 + i) + std::string(50, ' '); };
  for (int i = 0; i < 60; i++) ins(h, key(i), i);
  ASSERT_EQ(btflush(h), 1);
  for (int i = 60; i < 120; i++) ins(h, key(i), i);  // new pages: new words
  uint64_t r0 = pgstats.reads, w0 = pgstats.writes;
  ASSERT_EQ(btflush(h), 1);
  EXPECT_EQ(pgstats.reads, r0);
  EXPECT_GT(pgstats.writes, w0);
  std::string f = get("T.IDX");
  EXPECT_EQ(f.substr(26, 512 - 26), std::string(512 - 26, '\0')) << "the rest of the page kept";
  btclose(h);
  h = btopen("T.IDX", nullptr);
  ASSERT_NE(h, nullptr) << "bterrno " << bterrno;
  BtStats st;
  EXPECT_EQ(problems(h, &st), "");
  EXPECT_EQ(st.entries, 120u);
  btclose(h);
}
