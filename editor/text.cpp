// text.cpp - the text buffer: making it, its lines, insertion and deletion,
// and the cursor moves that stay inside the text.
#include "editor/text.h"
#include "kit/keycodes.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Ctrl+letter is the letter's control character.
constexpr int16_t ctrl(char letter) { return int16_t(letter & 0x1F); }

const int16_t ed_default_keys[ED_NKEYS] = {
    KC_INS,  // toggle insert mode
    KC_F7,   // toggle justify mode
    KC_F8,   // toggle line-end markers
    KC_F9,   // toggle the display mask
    KC_F10,  // reformat paragraph
    KC_UP,
    KC_DOWN,
    KC_LEFT,
    KC_RIGHT,
    ctrl('A'),  // word left
    ctrl('F'),  // word right
    ctrl('Y'),  // delete line
    ctrl('Z'),  // scroll text up
    ctrl('W'),  // scroll text down
    KC_PGUP,
    KC_PGDN,
    KC_HOME,
    KC_END,
    KC_ESC,        // leave
    KC_CTRL_PGUP,  // start of text
    KC_CTRL_PGDN,  // end of text
    KC_CTRL_HOME,  // top row of the window
    KC_CTRL_END,   // bottom row of the window
    KC_TAB,
    KC_ALT_M,  // mark a block
    KC_ALT_C,  // copy the block
    KC_ALT_X,  // cut the block
    KC_ALT_P,  // paste
    KC_ALT_S,  // search
    0,
};

Editor* ed_make(int capacity, int width, int rows) {
  if (capacity < 3 || capacity > 0x7FFF - ED_SLACK || width < 3 || rows < 1) return nullptr;
  Editor* e = new (std::nothrow) Editor{};
  if (!e) return nullptr;
  e->text = static_cast<uint8_t*>(std::calloc(size_t(capacity) + ED_SLACK, 1));
  if (!e->text) {
    delete e;
    return nullptr;
  }
  e->tag       = ED_TAG;
  e->reformat  = 1;
  e->capacity  = int16_t(capacity);
  e->text[0]   = ED_EOT;
  e->window    = -1;
  e->mask      = 0x7F;
  e->mark      = -1;
  e->mark_line = -1;
  e->mark_col  = -1;
  std::memcpy(e->keys, ed_default_keys, sizeof e->keys);
  e->load_fd = -1;
  e->width   = int16_t(width);
  e->rows    = int16_t(rows);
  e->drawn   = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(width) * size_t(rows)));
  if (!e->drawn) {
    ed_free(e);
    return nullptr;
  }
  std::memset(e->drawn, 0xFF, sizeof(int32_t) * size_t(width) * size_t(rows));
  return e;
}

void ed_free(Editor* e) {
  if (!e) return;
  e->tag = 0;
  std::free(e->text);
  std::free(e->scrap);
  std::free(e->drawn);
  delete e;
}

void ed_set_text(Editor& e, const void* bytes, size_t n) {
  if (n > size_t(e.capacity)) n = size_t(e.capacity);
  const void* eot = std::memchr(bytes, ED_EOT, n);
  if (eot) n = size_t(static_cast<const uint8_t*>(eot) - static_cast<const uint8_t*>(bytes));
  std::memcpy(e.text, bytes, n);
  e.len     = uint16_t(n);
  e.text[n] = ED_EOT;
  e.cur     = 0;
  e.view    = 0;
}

// ---- lines ----

uint16_t ed_line_start(const Editor& e, uint16_t pos) {
  if (pos > e.len) pos = e.len;
  while (pos > 0 && !ed_is_line_end(e.text[pos - 1])) pos--;
  return pos;
}

uint16_t ed_line_end(const Editor& e, uint16_t pos) {
  while (pos < e.len && !ed_is_line_end(e.text[pos])) pos++;
  return pos < e.len ? pos : e.len;
}

int ed_line_of(const Editor& e, uint16_t pos) {
  if (pos > e.len) pos = e.len;
  int n = 0;
  for (uint16_t i = 0; i < pos; i++)
    if (ed_is_line_end(e.text[i])) n++;
  return n;
}

int ed_line_count(const Editor& e) { return ed_line_of(e, e.len) + 1; }

uint16_t ed_line_at(const Editor& e, int n) {
  uint16_t p = 0;
  for (; n > 0; n--) {
    uint16_t le = ed_line_end(e, p);
    if (le >= e.len) break;
    p = uint16_t(le + 1);
  }
  return p;
}

uint16_t ed_paragraph_start(const Editor& e, uint16_t pos) {
  uint16_t p = ed_line_start(e, pos);
  while (p > 0 && e.text[p - 1] == ED_SOFT_END) p = ed_line_start(e, uint16_t(p - 1));
  return p;
}

uint16_t ed_at_column(const Editor& e, uint16_t ls, int col) {
  uint16_t le = ed_line_end(e, ls);
  return col < le - ls ? uint16_t(ls + col) : le;
}

// ---- insertion and deletion ----

bool ed_insert(Editor& e, uint16_t pos, const uint8_t* bytes, uint16_t n, int limit) {
  if (pos > e.len || int(e.len) + n > limit || int(e.len) + n > e.capacity) return false;
  if (n == 0) return true;
  // The end marker moves along with the bytes after pos.
  std::memmove(e.text + pos + n, e.text + pos, size_t(e.len - pos) + 1);
  std::memcpy(e.text + pos, bytes, n);
  e.len = uint16_t(e.len + n);
  if (e.cur >= pos) e.cur = uint16_t(e.cur + n);
  return true;
}

void ed_remove(Editor& e, uint16_t pos, uint16_t n) {
  if (pos >= e.len) return;
  if (n > e.len - pos) n = uint16_t(e.len - pos);
  if (n == 0) return;
  std::memmove(e.text + pos, e.text + pos + n, size_t(e.len - pos - n) + 1);
  e.len = uint16_t(e.len - n);
  if (e.cur > pos) e.cur = e.cur >= pos + n ? uint16_t(e.cur - n) : pos;
}

// ---- cursor moves ----

void ed_move_left(Editor& e) {
  if (e.cur > 0) e.cur--;
}

void ed_move_right(Editor& e) {
  if (e.cur < e.len) e.cur++;
}

void ed_move_lines(Editor& e, int delta) {
  uint16_t ls = ed_line_start(e, e.cur);
  int col     = e.cur - ls;
  int line    = ed_line_of(e, e.cur);
  int last    = ed_line_count(e) - 1;
  int to      = line + delta;
  if (to < 0) to = 0;
  if (to > last) to = last;
  if (to == line) return;
  e.cur = ed_at_column(e, ed_line_at(e, to), col);
}

void ed_word_left(Editor& e) {
  uint16_t ls = ed_line_start(e, e.cur);
  uint16_t p  = e.cur;
  while (p > ls && ed_is_space(e.text[p - 1])) p--;
  while (p > ls && !ed_is_space(e.text[p - 1])) p--;
  // Stop on the space in front of the word, or at the line's start.
  if (p > ls) p--;
  e.cur = p;
}

void ed_word_right(Editor& e) {
  uint16_t p = e.cur;
  while (p < e.len && !ed_ends_line(e.text[p]) && !ed_is_space(e.text[p])) p++;
  while (p < e.len && ed_is_space(e.text[p])) p++;
  e.cur = p;
}

void ed_move_home(Editor& e) { e.cur = ed_line_start(e, e.cur); }

void ed_move_end(Editor& e) { e.cur = ed_line_end(e, e.cur); }
