// open.cpp - making and freeing an editor on its window.
#include "editor/text.h"
#include "kit/kit.h"

// Opens the window first, since its columns and rows size the editor; if making the editor fails,
// the window is closed again before null is returned.
Editor* ed_open(int top, int left, int bottom, int right, int capacity) {
  int w = win_open_default(top, left, bottom, right, nullptr);
  if (w < 0) return nullptr;
  Editor* e = ed_make(capacity, win_cols(w), win_rows(w));
  if (!e) {
    win_close(w);
    return nullptr;
  }
  e->window = int16_t(w);
  e->top    = int16_t(top);
  e->left   = int16_t(left);
  e->bottom = int16_t(bottom);
  e->right  = int16_t(right);
  return e;
}

int ed_close(Editor* ed) {
  if (!ed || ed->tag != ED_TAG) return -1;
  // A failed close returns before ed_free, so the editor stays allocated and its tag valid.
  if (win_close(ed->window) < 0) return -1;
  ed_free(ed);
  return 0;
}
