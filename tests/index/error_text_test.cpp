// The key index's reasons in words: one for every code of bterrno and of
// pgerrno, none for other numbers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "index/index.h"

namespace {

// The code lists are kept by hand, so a code added to either family goes untested until it is
// listed here.
TEST(ErrorText, EveryIndexAndCacheCodeHasItsOwnText) {
  const int16_t bt[] = {BT_OK,         BT_ECREATE,   BT_EOPEN,      BT_ENOTSTARTED, BT_ESTARTED,
                        BT_ENOMEM,     BT_EREAD,     BT_ENOBUF,     BT_EWRITE,      BT_ERELEASE,
                        BT_EFLUSH,     BT_ECLOSE,    BT_ECHECKWORD, BT_EPAGESIZE,   BT_EBADFILE,
                        BT_EBADHANDLE, BT_ESLOT,     BT_EDUPKEY,    BT_EDUPENTRY,   BT_EEMPTY,
                        BT_EDAMAGED,   BT_ENOTFOUND, BT_ENOMARK};
  const int16_t pg[] = {PG_OK,  PG_EBADCACHE, PG_ENOMEM,    PG_ENOBUF,
                        PG_EIO, PG_EPINNED,   PG_EPAGESIZE, PG_EBADFILE};
  // Holds copies as std::string, so texts are compared by their characters and not by pointer.
  std::set<std::string> seen;
  for (int16_t c : bt) {
    const char* text = bterror_text(c);
    // Stops the test on a null, which must not reach the std::string built by the insert below.
    ASSERT_NE(text, nullptr) << c;
    EXPECT_TRUE(seen.insert(text).second) << "two codes share \"" << text << "\"";
  }
  // Texts need to differ only within one family; an index code and a cache code may share wording.
  seen.clear();
  for (int16_t c : pg) {
    const char* text = pgerror_text(c);
    ASSERT_NE(text, nullptr) << c;
    EXPECT_TRUE(seen.insert(text).second) << "two codes share \"" << text << "\"";
  }
  EXPECT_EQ(bterror_text(-1), nullptr);
  EXPECT_EQ(bterror_text(999), nullptr);
  // 5 has to stay unused as a cache code: every code listed above must give a text.
  EXPECT_EQ(pgerror_text(5), nullptr);
  EXPECT_EQ(pgerror_text(-1), nullptr);
}

}  // namespace
