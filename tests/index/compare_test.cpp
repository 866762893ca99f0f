// compare_test.cpp - the default key comparison, and the record engine's
// binary free-space keys kept apart in an index.
#include "fixture.h"

namespace {

int cmp(const std::string& a, const std::string& b) {
  return btkeycmp(reinterpret_cast<const uint8_t*>(a.data()), uint16_t(a.size()),
                  reinterpret_cast<const uint8_t*>(b.data()), uint16_t(b.size()));
}

TEST(KeyCompare, Table) {
  using std::string;
  struct Case {
    string a, b;
    int want;
  } cases[] = {
      {"", "", 0},
      {"", "a", -1},
      {"a", "", 1},
      {"abc", "ABC", 0},
      {"aBc", "AbC", 0},
      {"ab", "abc", -1},
      {"abd", "ABC", 1},
      {"Z", "a", 1},        // letters fold: A..Z, a..z together
      {"[", "a", 1},        // 0x5B sorts after the folded letters
      {"`", "A", 1},        // 0x60 after A too
      {"\xE9", "z", 1},     // 0xE9 after every letter
      {"\xE9", "\xC9", 1},  // no folding above 127
      {string("a\0b", 3), string("a\0c", 3), -1},
      // free-space keys: plain bytes, so case-different bytes stay different
      {string("\xFE\0\0\0\x41", 5), string("\xFE\0\0\0\x61", 5), -1},
      {string("\xFF\0\x61", 3), string("\xFF\0\x41", 3), 1},
      {string("\xFE\0\0\0\x41", 5), string("\xFE\0\0\0\x41", 5), 0},
      {"\xFE", "\xFF", -1},
      {"\xFF", "zzz", 1},
      // keys longer than a word: whole words first, then the part left over
      {"the night of the hunter", "THE NIGHT OF THE HUNTER", 0},
      {"the night of the hunter", "THE NIGHT OF THE HUNTERS", -1},
      {"0123456789abcdeF", "0123456789ABCDEg", -1},  // case differs in the word, order after it
      {"01234567z", "01234567[", -1},                // the left-over byte folds too
      {"01234567\xE9x", "01234567\xC9x", 1},         // no folding above 127 inside a word
      {"0123456@a", "0123456`A", -1},                // '@' and '`' are no letters
      {string("\xFE"
              "0123456"
              "89abcdefA",
              17),
       string("\xFE"
              "0123456"
              "89abcdefa",
              17),
       -1},
      {string("\xFE"
              "0123456"
              "a",
              9),
       string("\xFE"
              "0123456"
              "A",
              9),
       1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cmp(c.a, c.b), c.want) << "'" << c.a << "' vs '" << c.b << "'";
    EXPECT_EQ(cmp(c.b, c.a), -c.want) << "'" << c.b << "' vs '" << c.a << "'";
  }
}

class FreeSpaceKeys : public IndexDir {};

// Two free blocks whose addresses differ only in a byte that case folding
// would merge (0x41 / 0x61): both entries by address go in with equal keys
// refused, and each is found exactly.
TEST_F(FreeSpaceKeys, DifferentNumbersNeverCompareEqual) {
  ASSERT_EQ(btinit(5, 512), 1);
  BtHandle* h = btcreate("F.IDX", nullptr, 0);
  const std::string a1("\xFE\x00\x00\x01\x41", 5), a2("\xFE\x00\x00\x01\x61", 5);
  const std::string s1("\xFF\x00\x41", 3), s2("\xFF\x00\x61", 3);
  ASSERT_EQ(btinsert(h, a1.data(), 5, 0x41, 0), 1);
  ASSERT_EQ(btinsert(h, a2.data(), 5, 0x61, 0), 1) << "bterrno " << bterrno;
  ASSERT_EQ(btinsert(h, s1.data(), 3, 0x141, 1), 1);
  ASSERT_EQ(btinsert(h, s2.data(), 3, 0x161, 1), 1);
  RecAddr a;
  EXPECT_EQ(btfind(h, a2.data(), 5, &a), BT_EXACT);
  EXPECT_EQ(a, 0x61);
  EXPECT_EQ(btfind(h, a1.data(), 5, &a), BT_EXACT);
  EXPECT_EQ(a, 0x41);
  // the largest free block is the very last entry
  ASSERT_EQ(btlast(h, &a), 1);
  EXPECT_EQ(a, 0x161);
  char key[8];
  ASSERT_EQ(btkey(h, key, sizeof key), 1);
  EXPECT_EQ(std::string(key, 3), s2);
  ASSERT_EQ(btdelete(h, s1.data(), 3, 0x141), 1);
  EXPECT_EQ(btfind(h, s1.data(), 3, &a), BT_GREATER);
  EXPECT_EQ(a, 0x161);
  EXPECT_EQ(problems(h), "");
  btclose(h);
}

}  // namespace
