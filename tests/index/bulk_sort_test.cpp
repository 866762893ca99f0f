// The bulk build's sort of many entries (cut into parts sorted at once and
// merged) gives the one order of the keys and addresses, whatever the parts:
// long common beginnings, keys equal but for letter case, equal keys with
// many addresses, and entries already in order before the rest. Entries
// gathered before the tree is known and adopted are sorted with the others.
#include <algorithm>
#include <random>

#include "fixture.h"

namespace {

struct Ent {
  std::string key;
  int32_t addr;
};

bool before(const Ent& a, const Ent& b) {
  int c = btkeycmp(reinterpret_cast<const uint8_t*>(a.key.data()), uint16_t(a.key.size()),
                   reinterpret_cast<const uint8_t*>(b.key.data()), uint16_t(b.key.size()));
  return c != 0 ? c < 0 : a.addr < b.addr;
}

using BulkSort = IndexDir;

// Walks the tree from its first entry: it holds exactly `want`, in the
// order of the keys and addresses, checks clean, and is closed.
void expect_holds(BtHandle* h, std::vector<Ent> want) {
  std::vector<std::string> problems;
  EXPECT_EQ(btcheck(h, &problems), 0) << (problems.empty() ? "" : problems[0]);
  std::sort(want.begin(), want.end(), before);
  size_t i  = 0;
  RecAddr a = 0;
  char key[600];
  for (int16_t r = btfind(h, "", 0, &a); r != BT_FAIL && r != BT_EOF && i < want.size();
       r = btnext(h, &a), ++i) {
    uint16_t len = 0;
    ASSERT_EQ(btkeylen(h, &len), BT_DONE);
    ASSERT_EQ(btkey(h, key, sizeof key), BT_DONE);
    // Keys equal but for letter case are one key: the tree may give either
    // spelling.
    ASSERT_EQ(btkeycmp(reinterpret_cast<const uint8_t*>(key), len,
                       reinterpret_cast<const uint8_t*>(want[i].key.data()),
                       uint16_t(want[i].key.size())),
              0)
        << "entry " << i << ": " << std::string(key, len) << ", want " << want[i].key;
    ASSERT_EQ(a, want[i].addr) << "entry " << i;
  }
  EXPECT_EQ(i, want.size());
  EXPECT_EQ(btclose(h), BT_DONE);
}

TEST_F(BulkSort, ManyEntriesComeOutInTheOneOrder) {
  ASSERT_EQ(btinit(5, 512), 1);
  std::mt19937 rnd(7);
  const char* starts[] = {"The Long Road ", "the long road ", "Alien Nights ", "A", ""};
  for (size_t sorted_first : {size_t(0), size_t(30000)}) {
    SCOPED_TRACE(sorted_first ? "the first entries in order" : "in no order");
    std::vector<Ent> in;
    for (int i = 0; i < 70000; ++i) {
      std::string k = starts[rnd() % 5];
      int tail      = int(rnd() % 4);
      for (int j = 0; j < tail; ++j) k += char("aAbB0"[rnd() % 5]);
      in.push_back({k, int32_t(i + 1)});  // many equal keys, each address once
    }
    if (sorted_first) std::sort(in.begin(), in.begin() + long(sorted_first), before);
    BtHandle* h = btcreate("BULK.IDX", nullptr, 512);
    ASSERT_NE(h, nullptr);
    BtBulk* b = btbulkstart(h, 0);
    ASSERT_NE(b, nullptr);
    for (const Ent& e : in)
      ASSERT_EQ(btbulkadd(b, e.key.data(), uint16_t(e.key.size()), e.addr), 1);
    ASSERT_EQ(btbulkend(b), 1) << "bterrno " << bterrno;
    expect_holds(h, in);
  }
}

// Entries gathered beforehand, their first byte a stand-in: adopted into a
// bulk build that holds others (and into an empty one), each key gets the
// first byte given and the tree holds exactly the entries, in order. They
// are gathered in blocks sorted on a thread of their own, in the order the
// stand-in gives; the first byte given may give another (0xFE: keys compare
// as plain bytes, "the" after "The"). A key too long for the tree refuses
// the whole set.
TEST_F(BulkSort, AdoptedEntriesTakeTheirFirstByteAndJoinTheOthers) {
  ASSERT_EQ(btinit(5, 512), 1);
  std::mt19937 rnd(11);
  for (uint8_t first : {uint8_t('z'), uint8_t(0xFE)})
    for (bool others : {true, false}) {
      SCOPED_TRACE(std::string(others ? "into a build holding others" : "into an empty build") +
                   ", first byte " + std::to_string(first));
      std::vector<Ent> want;
      BtHandle* h = btcreate("ADOPT.IDX", nullptr, 512);
      ASSERT_NE(h, nullptr);
      BtBulk* b = btbulkstart(h, 0);
      ASSERT_NE(b, nullptr);
      for (int i = 0; others && i < 500; ++i) {
        std::string k = "\x07" + std::to_string(rnd() % 1000);
        ASSERT_EQ(btbulkadd(b, k.data(), uint16_t(k.size()), 100000 + i), 1);
        want.push_back({k, 100000 + i});
      }
      BtBulkKeys* k = btbulkkeys(10, 10);  // grows past its room as needed
      ASSERT_NE(k, nullptr);
      for (int i = 0; i < 40000; ++i) {  // a few blocks and a part of one
        std::string key =
            "\x01" + std::string(rnd() % 2 ? "the " : "The ") + std::to_string(rnd() % 30000);
        ASSERT_EQ(btbulkkeysadd(k, key.data(), uint16_t(key.size()), i + 1), 1);
        key[0] = char(first);
        want.push_back({key, i + 1});
      }
      EXPECT_GT(btbulkkeysbytes(k), 40000u * 10);
      ASSERT_EQ(btbulkadopt(b, k, first), 1);
      ASSERT_EQ(btbulkend(b), 1) << "bterrno " << bterrno;
      expect_holds(h, want);
    }
  // A key longer than the tree takes: the set is refused (and freed).
  BtHandle* h = btcreate("LONG.IDX", nullptr, 512);
  ASSERT_NE(h, nullptr);
  BtBulk* b = btbulkstart(h, 0);
  BtBulkKeys* k = btbulkkeys(0, 0);
  std::string huge(600, 'x');
  ASSERT_EQ(btbulkkeysadd(k, huge.data(), uint16_t(huge.size()), 1), 1);
  EXPECT_EQ(btbulkadopt(b, k, 1), -1);
  btbulkcancel(b);
  ASSERT_EQ(btclose(h), BT_DONE);
}

}  // namespace
