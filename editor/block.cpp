// block.cpp - the marked block (copy, cut), the scrap (paste) and search.
#include "editor/text.h"

#include <cstdlib>
#include <cstring>

bool ed_block_range(const Editor& e, uint16_t* lo, uint16_t* hi) {
  if (e.mark < 0) return false;
  uint16_t m = e.mark > e.len ? e.len : uint16_t(e.mark);
  uint16_t a = m < e.cur ? m : e.cur;
  uint16_t b = m < e.cur ? e.cur : m;
  // Both ends are in the block, the end marker never is.
  *lo = a;
  *hi = b < e.len ? uint16_t(b + 1) : e.len;
  return true;
}

bool ed_block_copy(Editor& e) {
  uint16_t lo, hi;
  if (!ed_block_range(e, &lo, &hi)) return false;
  std::free(e.scrap);
  e.scrap     = nullptr;
  e.scrap_len = 0;
  if (hi == lo) return true;
  e.scrap = static_cast<uint8_t*>(std::malloc(hi - lo));
  if (!e.scrap) return false;
  std::memcpy(e.scrap, e.text + lo, hi - lo);
  e.scrap_len = uint16_t(hi - lo);
  return true;
}

void ed_block_cut(Editor& e) {
  uint16_t lo, hi;
  if (!ed_block_range(e, &lo, &hi)) return;
  ed_block_copy(e);  // without memory there is no scrap, the cut goes on
  ed_remove(e, lo, uint16_t(hi - lo));
  e.cur = ed_line_start(e, lo);
  // Lines joined by the cut may now be too long for the window.
  ed_wrap_paragraph(e, e.cur);
}

EdStatus ed_paste(Editor& e) {
  if (!e.scrap || e.scrap_len == 0) return ED_OK;
  if (!ed_insert(e, e.cur, e.scrap, e.scrap_len, ed_limit(e))) return ED_SCRAP_FULL;
  return ED_OK;
}

int ed_find(const Editor& e, const char* target, size_t n) {
  if (n == 0) return e.cur;  // nothing to find: found where the search starts
  if (e.cur >= e.len || n > size_t(e.len - e.cur)) return -1;
  const uint8_t* t = reinterpret_cast<const uint8_t*>(target);
  for (size_t p = e.cur; p + n <= e.len; p++)
    if (e.text[p] == t[0] && std::memcmp(e.text + p, t, n) == 0) return int(p);
  return -1;
}
