// edit.cpp - what the editing keys do to the text: typing, Del, Backspace,
// deleting a line and reformatting a paragraph.
#include "editor/text.h"

namespace {

// The start of the line before the one starting at ls (ls itself for the
// first line).
uint16_t previous_line(const Editor& e, uint16_t ls) {
  return ls == 0 ? 0 : ed_line_start(e, uint16_t(ls - 1));
}

}  // namespace

EdStatus ed_type(Editor& e, int key) {
  uint8_t c = uint8_t(key & 0xFF);
  // The end marker, a soft line end and a soft space are no characters of
  // the text, and 0x8D would not survive the next load of the notes (the
  // letters that share these code page bytes cannot be held).
  if (c == ED_EOT || c == ED_SOFT_END || c == ED_SOFT_SPACE || c == ED_FILE_SOFT) return ED_BEEP;
  bool wrapped = false;
  uint16_t ls  = ed_line_start(e, e.cur);
  if (c != ED_HARD_END && ed_line_end(e, ls) - ls >= e.width - 1) {
    int before = ed_line_of(e, e.cur);
    ed_wrap_paragraph(e, e.cur);
    wrapped = ed_line_of(e, e.cur) > before;
  }
  // From capacity - 1 on the byte under the cursor may be the end marker,
  // which must stay: nothing is typed there.
  if (e.cur >= e.capacity - 1) return ED_BEEP;
  if (e.insert || ed_ends_line(e.text[e.cur])) {
    if (e.len >= ed_limit(e)) return ED_FULL;
    ed_insert(e, e.cur, &c, 1, ed_limit(e));
    if (wrapped && e.justify) {
      bool changed;
      return ed_justify_line(e, previous_line(e, ed_line_start(e, e.cur)), &changed);
    }
    return ED_OK;
  }
  e.text[e.cur++] = c;
  return ED_OK;
}

void ed_delete_char(Editor& e) {
  if (e.cur >= e.len) return;  // the end marker stays
  if (!ed_is_line_end(e.text[e.cur])) {
    ed_remove(e, e.cur, 1);
    return;
  }
  if (e.cur > ed_line_start(e, e.cur))
    e.text[e.cur] = ' ';  // join the lines with a space
  else
    ed_remove(e, e.cur, 1);
  ed_wrap_paragraph(e, e.cur);
}

void ed_backspace(Editor& e) {
  if (e.cur == 0) return;
  e.cur--;
  ed_delete_char(e);
}

void ed_delete_line(Editor& e) {
  uint16_t ls = ed_line_start(e, e.cur);
  uint16_t le = ed_line_end(e, ls);
  ed_remove(e, ls, uint16_t(le - ls + (le < e.len ? 1 : 0)));
  e.cur = ls;
}

EdStatus ed_reformat(Editor& e) {
  uint16_t ps = ed_paragraph_start(e, e.cur);
  e.cur       = ps;
  ed_wrap_paragraph(e, ps);
  e.cur       = ps;
  EdStatus st = ED_OK;
  uint16_t ls = ps;
  for (;;) {
    if (e.justify) {
      // Justification stops after the first line that gets justified.
      bool changed = false;
      st           = ed_justify_line(e, ls, &changed);
      if (st != ED_OK || changed) break;
    }
    uint16_t le = ed_line_end(e, ls);
    if (e.text[le] != ED_SOFT_END) break;
    ls = uint16_t(le + 1);
  }
  // To the end of the paragraph, then the start of the next one.
  uint16_t p = ed_line_start(e, ls);
  for (;;) {
    uint16_t le = ed_line_end(e, p);
    if (e.text[le] != ED_SOFT_END) {
      p = le;
      break;
    }
    p = uint16_t(le + 1);
  }
  e.cur = p < e.len ? uint16_t(p + 1) : p;
  return st;
}
