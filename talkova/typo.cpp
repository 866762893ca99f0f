// typo.cpp - edit distance for matching mistyped words to catalogue words.
#include <algorithm>
#include <vector>

#include "talkova/internal.h"

namespace talkova {

// Optimal string alignment (insertions, deletions, substitutions and swaps of
// neighbours) over bytes, with three rolling rows; a row whose best value
// passes the limit ends the work.
int edit_distance(std::string_view a, std::string_view b, int limit) {
  const size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > size_t(limit)) return limit + 1;
  if (n > 64 || m > 64) return a == b ? 0 : limit + 1;
  int rows[3][65];
  int* prev2 = rows[0];
  int* prev  = rows[1];
  int* cur   = rows[2];
  for (size_t j = 0; j <= m; ++j) prev[j] = int(j);
  for (size_t i = 1; i <= n; ++i) {
    cur[0]   = int(i);
    int best = cur[0];
    for (size_t j = 1; j <= m; ++j) {
      int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int v    = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        v = std::min(v, prev2[j - 2] + 1);
      cur[j] = v;
      best   = std::min(best, v);
    }
    if (best > limit) return limit + 1;
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  return std::min(prev[m], limit + 1);
}

uint64_t letter_mask(const std::string& w) {
  uint64_t m = 0;
  for (unsigned char c : w) {
    if (c >= 'a' && c <= 'z')
      m |= uint64_t(1) << (c - 'a');
    else if (c >= '0' && c <= '9')
      m |= uint64_t(1) << (26 + c - '0');
    else
      m |= uint64_t(1) << (36 + c % 28);
  }
  return m;
}

int typo_allowance(size_t len) {
  if (len < 5) return 0;
  if (len < 8) return 1;
  return 2;
}

}  // namespace talkova
