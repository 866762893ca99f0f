// Videos padded ahead on threads come out as padded() makes them, each once,
// in the order asked for, across the rounds, and then NULL.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "fields.h"
#include "padded_ahead.h"

namespace {

using vtool::kFields;

TEST(PaddedAhead, EveryVideoInTheOrderGiven) {
  vtool::StoredRows rows;
  std::string texts[kFields];
  const size_t n = 9000;  // rounds of 2048 a thread: several rounds at 1 and 3 threads
  for (size_t i = 0; i < n; ++i) {
    texts[0]           = "Title " + std::to_string(i);
    texts[4]           = std::to_string(1900 + i % 100);
    texts[kFields - 1] = i % 2 ? std::string(i % 700, 'n') : "";  // notes long, short, never
    rows.add(texts, i + 2);
  }
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    vtool::PaddedAhead ahead(rows, order, threads);
    std::vector<char> buf;
    const char* want[kFields + 1];
    for (size_t i = 0; i < n; ++i) {
      const char* const* got = ahead.next();
      ASSERT_NE(got, nullptr) << i;
      rows.padded(order[i], buf, want);
      for (int f = 0; f < kFields; ++f) ASSERT_STREQ(got[f], want[f]) << i << " field " << f;
      ASSERT_EQ(got[kFields], nullptr);
    }
    EXPECT_EQ(ahead.next(), nullptr);
    EXPECT_EQ(ahead.next(), nullptr);
  }
  const std::vector<size_t> empty;
  vtool::PaddedAhead none(rows, empty, 2);
  EXPECT_EQ(none.next(), nullptr);
}

}  // namespace
