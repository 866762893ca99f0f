// search.cpp - Alt+S: ask for the target on the editor's bottom row, then
// find it from the cursor forward.
//
// The target lives for the whole program and is shared by every editor; the
// first search starts with it blank.
#include "editor/screen.h"
#include "editor/text.h"
#include "kit/kit.h"

#include <cstring>

namespace {
char target[ED_TARGET_SIZE];
EdLineReader line_reader = nullptr;
}  // namespace

char* ed_search_target() { return target; }

EdLineReader ed_set_line_reader(EdLineReader reader) {
  EdLineReader previous = line_reader;
  line_reader           = reader;
  return previous;
}

void ed_search(Editor& e, int* top) {
  int previous = win_current();
  int w        = win_open_auto(e.bottom, e.left, e.bottom, e.right, nullptr, WIN_VISIBLE, 0, 0);
  if (w < 0) {
    beep();
    return;
  }
  // The field is the window's width less 15, filled with the last target.
  int width = e.right - e.left + 1 - 15;
  if (width < 1) width = 1;
  if (width > ED_TARGET_SIZE - 1) width = ED_TARGET_SIZE - 1;
  char field[ED_TARGET_SIZE];
  size_t n = std::strlen(target);
  if (n > size_t(width)) n = size_t(width);
  std::memset(field, ' ', size_t(width));
  std::memcpy(field, target, n);
  field[width] = '\0';
  win_print_at_attr(0, 0, "Target:", -1);
  win_goto(0, 8);
  if (line_reader) line_reader(field);
  n = std::strlen(field);
  while (n > 0 && field[n - 1] == ' ') n--;
  field[n] = '\0';
  std::memcpy(target, field, n + 1);
  win_close(w);
  win_select(previous);
  // Every way out of the prompt searches, Esc included.
  int at = ed_find(e, target, n);
  if (at < 0) {
    beep();
    return;
  }
  int row = e.row;
  e.cur   = uint16_t(at);
  *top    = ed_line_of(e, e.cur) - row;  // the cursor keeps its screen row
}
