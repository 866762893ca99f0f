// The engine's reasons in words: one for every code, none for other numbers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/engine.h"

namespace {

TEST(ErrorText, EveryCodeHasItsOwnText) {
  const int16_t codes[] = {IE_NONE,     IE_NOTOPEN,  IE_BADHANDLE, IE_ISOPEN,   IE_NOREC,
                           IE_NOMEM,    IE_PHYSICAL, IE_DATAFILE,  IE_NOINDEX,  IE_KEYINDEX,
                           IE_OPENDATA, IE_KEYSIZE,  IE_NOIDXPART, IE_NOID,     IE_BADNAME,
                           IE_DUPINDEX, IE_BADFIELD, IE_SAMEFILE,  IE_PAGESIZE, IE_IDXEXISTS,
                           IE_STARTED,  IE_READONLY, IE_LOCKED};
  std::set<std::string> seen;
  for (int16_t c : codes) {
    const char* text = ierror_text(c);
    ASSERT_NE(text, nullptr) << c;
    EXPECT_TRUE(seen.insert(text).second) << "two codes share \"" << text << "\"";
  }
  for (int16_t c : {int16_t(-1), int16_t(14), int16_t(15), int16_t(999)})
    EXPECT_EQ(ierror_text(c), nullptr) << c;
}

}  // namespace
