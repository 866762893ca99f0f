// draw.cpp - the window shows R lines from the view start, one line a row.
//
// Each character is shown ANDed with the display mask, a line end as a blank
// or as its marker (20 hard, 29 soft), the end marker and the rest of a row
// as blanks; rows after the text are blank. Only cells that differ from what
// was last written (e.drawn) go out, so a redraw after each key stays cheap.
#include "editor/screen.h"
#include "editor/text.h"
#include "kit/kit.h"

#include <algorithm>
#include <vector>

int ed_top_line(const Editor& e) { return ed_line_of(e, e.view); }

void ed_place(Editor& e, int top) {
  int line = ed_line_of(e, e.cur);
  int last = ed_line_count(e) - 1;
  if (top > last) top = last;
  if (top > line) top = line;
  if (top < line - e.rows + 1) top = line - e.rows + 1;
  if (top < 0) top = 0;
  e.view = ed_line_at(e, top);
  e.line = int16_t(line);
  e.row  = int16_t(line - top);
  e.col  = int16_t(e.cur - ed_line_start(e, e.cur));
}

void ed_draw(Editor& e) {
  const int normal = win_get_attr(e.window, WA_NORMAL);
  const int bright = win_get_attr(e.window, WA_HIGHLIGHT);
  uint16_t lo = 0, hi = 0;
  bool block = ed_block_range(e, &lo, &hi);
  if (block && hi == lo && lo == e.len) hi = uint16_t(lo + 1);  // the cursor cell on the end marker
  std::vector<int> want(size_t(e.width));
  win_update_begin();
  uint16_t p = e.view;
  bool more  = true;  // lines left to show
  for (int r = 0; r < e.rows; r++) {
    int c = 0;
    if (more) {
      uint16_t le = ed_line_end(e, p);
      for (; p <= le && c < e.width; p++, c++) {
        uint8_t ch = e.text[p];
        int shown;
        if (p < le)
          shown = ch & e.mask;
        else if (e.markers && ch == ED_HARD_END)
          shown = 20;
        else if (e.markers && ch == ED_SOFT_END)
          shown = 29;
        else
          shown = ' ';
        int attr        = block && p >= lo && p < hi ? bright : normal;
        want[size_t(c)] = attr << 8 | shown;
      }
      if (le >= e.len)
        more = false;
      else
        p = uint16_t(le + 1);
    }
    for (; c < e.width; c++) want[size_t(c)] = normal << 8 | ' ';
    int at        = -1;  // the window cursor's column on this row, -1 unknown
    int32_t* done = e.drawn + size_t(r) * size_t(e.width);
    for (c = 0; c < e.width; c++) {
      if (done[c] == want[size_t(c)]) continue;
      if (at != c) win_goto(r, c);
      win_putc_attr(want[size_t(c)] & 0xFF, want[size_t(c)] >> 8);
      done[c] = want[size_t(c)];
      at      = c + 1;
    }
  }
  win_goto(e.row, e.col < e.width ? e.col : e.width - 1);
  win_update_end();
}

void ed_forget_drawn(Editor& e) {
  std::fill(e.drawn, e.drawn + size_t(e.rows) * size_t(e.width), -1);
}
