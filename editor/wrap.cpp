// wrap.cpp - word wrap and right justification.
//
// Wrapping a line joins the lines after it while it is short and ends with a
// soft line end (the soft end turns back into the space it replaced), then,
// once it has W - 1 characters or more, breaks it at the first space after
// the last word that fits in W - 2 columns by turning that space into a soft
// line end. A line without such a space (one long word) gets a soft line end
// put in after its first W - 2 characters, so no character is lost; wrapping
// it again joins and breaks it at the same place.
#include "editor/text.h"

namespace {

// Removes the soft spaces of the line starting at ls.
void drop_soft_spaces(Editor& e, uint16_t ls) {
  uint16_t p = ls;
  while (p < e.len && !ed_ends_line(e.text[p])) {
    if (e.text[p] == ED_SOFT_SPACE)
      ed_remove(e, p, 1);
    else
      p++;
  }
}

}  // namespace

bool ed_wrap_line(Editor& e, uint16_t ls, uint16_t* next) {
  const int fit = e.width - 2;  // the most characters a wrapped line keeps
  for (;;) {
    drop_soft_spaces(e, ls);
    uint16_t le = ed_line_end(e, ls);
    if (le - ls < e.width - 1) {
      if (e.text[le] != ED_SOFT_END) return false;  // the paragraph ends here
      e.text[le] = ' ';                             // join the next line
      continue;
    }
    // Break at the first space of the last run of spaces that follows a
    // word and lies within the first `fit` columns.
    for (uint16_t q = uint16_t(ls + fit); q > ls; q--) {
      if (e.text[q] == ' ' && e.text[q - 1] != ' ') {
        e.text[q] = ED_SOFT_END;
        *next     = uint16_t(q + 1);
        return true;
      }
    }
    uint16_t at = uint16_t(ls + fit);
    if (e.text[at] == ' ') {  // a line of spaces: break inside them
      e.text[at] = ED_SOFT_END;
      *next      = uint16_t(at + 1);
      return true;
    }
    static const uint8_t soft = ED_SOFT_END;
    if (ed_insert(e, at, &soft, 1, ed_limit(e))) {
      *next = uint16_t(at + 1);
      return true;
    }
    // No room to break the word: it stays whole on one long line.
    if (e.text[le] != ED_SOFT_END) return false;
    *next = uint16_t(le + 1);
    return true;
  }
}

void ed_wrap_paragraph(Editor& e, uint16_t pos) {
  uint16_t ls   = ed_line_start(e, pos);
  uint16_t next = 0;
  // Every step moves forward to a later line start, so this ends.
  while (ed_wrap_line(e, ls, &next)) ls = next;
}

void ed_wrap_all(Editor& e) {
  uint16_t p = 0;
  for (;;) {
    ed_wrap_paragraph(e, p);
    // On to the start of the next paragraph.
    uint16_t q = ed_line_start(e, p);
    for (;;) {
      uint16_t le = ed_line_end(e, q);
      if (le >= e.len) return;
      q = uint16_t(le + 1);
      if (e.text[le] == ED_HARD_END) break;
    }
    p = q;
  }
}

EdStatus ed_justify_line(Editor& e, uint16_t ls, bool* changed) {
  *changed    = false;
  uint16_t le = ed_line_end(e, ls);
  if (le == ls || le - ls >= e.width - 1 || e.text[le] != ED_SOFT_END) return ED_OK;
  drop_soft_spaces(e, ls);
  le          = ed_line_end(e, ls);
  int missing = e.width - 1 - (le - ls);
  int words   = 0;
  uint16_t p  = ls;
  while (p < le && e.text[p] == ' ') p++;
  uint16_t first = p;
  while (p < le) {
    words++;
    while (p < le && e.text[p] != ' ') p++;
    while (p < le && e.text[p] == ' ') p++;
  }
  if (words == 0 || missing <= 0) return ED_OK;
  const int share           = missing / words;
  static const uint8_t soft = ED_SOFT_SPACE;
  // Soft spaces go in front of the second and later words, and what remains
  // in front of the line end, so the line ends at column W - 1.
  p = first;
  for (int w = 1; w <= words && missing > 0; w++) {
    while (!ed_ends_line(e.text[p]) && e.text[p] != ' ') p++;
    while (e.text[p] == ' ') p++;
    int put = w == words ? missing : share < 1 ? 1 : share;
    if (put > missing) put = missing;
    for (int i = 0; i < put; i++) {
      if (!ed_insert(e, p, &soft, 1, ed_limit(e))) return ED_FULL;
      *changed = true;
      p++;
      missing--;
    }
  }
  return ED_OK;
}
