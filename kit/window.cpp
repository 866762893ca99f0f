// window.cpp - windows on the virtual screen: open, close, the stack, and
// composing the screen from the background and the visible windows.
//
// The screen is never written to directly: every change goes into a window's
// buffer (or the background, window 0) and sync() recomposes the 2000 cells,
// background first, then the visible windows bottom to top. Composing is a
// few thousand cell copies, far cheaper than the terminal output it feeds,
// and it makes "what lay beneath comes back" true by construction.
#include <algorithm>
#include <cstring>

#include "kit/state.h"

namespace kit {

// Holds the one shared state S, which every call here works on. A handle is an index into S.win, 0
// being the background, and the visible windows also stand in S.stack with the topmost last. The
// win_ calls check the handle or rectangle first, then change the window and the stack, then run
// place_cursor() and sync() in that order, since sync() passes the cursor position to the driver
// together with the cells. Calls that fail set kit_errno and return a negative number.
State S;

namespace {

// Box characters of the four border styles: top-left, horizontal, top-right,
// vertical, bottom-left, bottom-right.
const uint8_t kBox[4][6] = {
    {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},  // double
    {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},  // single
    {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE},  // double horizontal, single vertical
    {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD},  // single horizontal, double vertical
};

// Clips cell by cell, so callers may pass positions off the screen; those cells are dropped.
void put_screen(int r, int c, uint8_t ch, uint8_t attr) {
  if (r >= 0 && r < KIT_ROWS && c >= 0 && c < KIT_COLS) S.screen[r * KIT_COLS + c] = {ch, attr};
}

void draw_window(Window& w) {
  if (w.border()) {
    const uint8_t* b = kBox[w.style()];
    uint8_t a        = w.attr[WA_BORDER];
    for (int c = w.left + 1; c < w.right; ++c) {
      put_screen(w.top, c, b[1], a);
      put_screen(w.bottom, c, b[1], a);
    }
    for (int r = w.top + 1; r < w.bottom; ++r) {
      put_screen(r, w.left, b[3], a);
      put_screen(r, w.right, b[3], a);
    }
    put_screen(w.top, w.left, b[0], a);
    put_screen(w.top, w.right, b[2], a);
    put_screen(w.bottom, w.left, b[4], a);
    put_screen(w.bottom, w.right, b[5], a);
    if (!w.title.empty()) {
      int width = w.in_cols();
      int len   = std::min<int>(static_cast<int>(w.title.size()), width);
      // Centres the title over the interior, an odd spare column going to the right: width 10 and
      // length 5 give (10 - 5) / 2 = 2 columns before the title and 3 after.
      int start = w.left + 1 + (width - len) / 2;
      for (int i = 0; i < len; ++i)
        put_screen(w.top, start + i, static_cast<uint8_t>(w.title[i]), w.attr[WA_TITLE]);
    }
  }
  int rows = w.in_rows(), cols = w.in_cols();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // The buffer may differ in size from the interior. A larger one shows its top left part, and
      // a smaller one is padded with the window's fill character.
      KitCell cell = (r < w.rows && c < w.cols) ? w.at(r, c) : KitCell{w.fill, w.attr[WA_FILL]};
      put_screen(w.in_top() + r, w.in_left() + c, cell.ch, cell.attr);
    }
}

// Does nothing for a window that is not on the stack, so hidden windows may be passed too.
void remove_from_stack(int w) {
  S.stack.erase(std::remove(S.stack.begin(), S.stack.end(), w), S.stack.end());
}

// Falls back to 0, so the background becomes current when no window is visible.
int top_visible() { return S.stack.empty() ? 0 : S.stack.back(); }

bool fits(int top, int left, int bottom, int right, int flags) {
  if (top < 0 || left < 0 || bottom >= KIT_ROWS || right >= KIT_COLS) return false;
  if (top > bottom || left > right) return false;
  // Edges are inclusive: a difference of 2 is three rows or columns, two for the border and one
  // inside.
  if ((flags & WIN_BORDER) && (bottom - top < 2 || right - left < 2)) return false;
  return true;
}

}  // namespace

// The range is tested before S.win is indexed, so any integer may be passed as a handle.
bool valid(int w, bool allow_screen) {
  if (w == 0) return allow_screen;
  return w > 0 && w <= KIT_MAXWIN && S.win[w].open;
}

void place_cursor() {
  Window& w = S.win[S.current];
  // A hidden current window leaves the screen cursor where it was.
  if (S.current != 0 && !(w.flags & WIN_VISIBLE)) return;
  // A buffer can be larger than the interior, so the window's cursor may lie beyond the screen
  // edge; clamping keeps the reported position on it.
  S.phys_r = std::clamp(w.in_top() + w.cur_r, 0, KIT_ROWS - 1);
  S.phys_c = std::clamp(w.in_left() + w.cur_c, 0, KIT_COLS - 1);
}

void sync() {
  // While deferred, changes still land in the windows and the stack; win_update_end() then draws
  // them all at once.
  if (S.deferred) return;
  std::copy(S.win[0].buf.begin(), S.win[0].buf.end(), S.screen);
  for (int w : S.stack) draw_window(S.win[w]);
  S.driver->draw(KitFrame{S.screen, S.phys_r, S.phys_c, S.shape});
}

// Works on *this rather than S, which is still being constructed here. The colour sets are filled
// in separately because reset_screen() leaves them alone.
State::State() {
  reset_screen(*this);
  std::memcpy(sets, kColourSets, sizeof sets);
}

void reset_screen(State& s) {
  for (auto& w : s.win) w = Window{};
  Window& scr = s.win[0];
  scr.open    = true;
  scr.top = 0, scr.left = 0, scr.bottom = KIT_ROWS - 1, scr.right = KIT_COLS - 1;
  scr.flags = WIN_CURSOR;
  scr.rows = KIT_ROWS, scr.cols = KIT_COLS;
  scr.buf.assign(KIT_ROWS * KIT_COLS, KitCell{' ', 0x07});
  s.stack.clear();
  s.current  = 0;
  s.deferred = false;
  s.phys_r = s.phys_c = 0;
  s.msg_win           = 0;
  std::fill(std::begin(s.screen), std::end(s.screen), KitCell{' ', 0x07});
}

// Shifts all four edges together, so size and buffer stay as they are. A move that would push any
// edge off the screen is refused whole, without setting kit_errno.
bool move_window(int w, int dr, int dc) {
  if (!valid(w, false)) return false;
  Window& x = S.win[w];
  if (!fits(x.top + dr, x.left + dc, x.bottom + dr, x.right + dc, x.flags)) return false;
  x.top += dr, x.bottom += dr, x.left += dc, x.right += dc;
  if (w == S.current) place_cursor();
  sync();
  return true;
}

}  // namespace kit

using namespace kit;

int win_open(int top, int left, int bottom, int right, const char* title, int flags, int rows,
             int cols, int colour_set, int fill) {
  if (!fits(top, left, bottom, right, flags)) {
    kit_errno = KIT_ENOFIT;
    return -1;
  }
  if (colour_set < 0 || colour_set >= KIT_COLOUR_SETS || rows < 0 || cols < 0 || rows > 1000 ||
      cols > 1000) {
    kit_errno = KIT_EARG;
    return -1;
  }
  int h = 1;
  while (h <= KIT_MAXWIN && S.win[h].open) ++h;
  if (h > KIT_MAXWIN) {
    kit_errno = KIT_ENOMEM;
    return -1;
  }
  Window& w = S.win[h];
  // Clears whatever the slot held before. All checks come earlier, so a failed open changes no
  // window.
  w         = Window{};
  w.top = top, w.left = left, w.bottom = bottom, w.right = right;
  w.flags = flags & 0xFFFF;
  w.fill  = static_cast<uint8_t>(fill);
  std::memcpy(w.attr, S.sets[colour_set], 6);
  w.title = title ? title : "";
  // 0 means as large as the interior, which is why the edges and flags are set before this.
  w.rows  = rows ? rows : w.in_rows();
  w.cols  = cols ? cols : w.in_cols();
  w.buf.assign(static_cast<size_t>(w.rows) * w.cols, KitCell{w.fill, w.attr[WA_FILL]});
  w.open    = true;
  // A window opened hidden becomes current too, but the screen and cursor stay unchanged.
  S.current = h;
  if (w.flags & WIN_VISIBLE) {
    S.stack.push_back(h);
    place_cursor();
    sync();
  }
  return h;
}

int win_open_auto(int top, int left, int bottom, int right, const char* title, int flags, int rows,
                  int cols) {
  int h = 1;
  while (h <= KIT_MAXWIN && S.win[h].open) ++h;
  // The loop finds the slot win_open() will take, so the colour set follows from the handle. With
  // no slot free, win_open() reports the failure.
  return win_open(top, left, bottom, right, title, flags, rows, cols, h % KIT_COLOUR_SETS, ' ');
}

int win_open_default(int top, int left, int bottom, int right, const char* title) {
  return win_open_auto(top, left, bottom, right, title,
                       WIN_BORDER | WIN_VISIBLE | WIN_CURSOR | win_style(0), 0, 0);
}

int win_close(int w) {
  if (!valid(w, false)) {
    kit_errno = KIT_ENOTOPEN;
    return -1;
  }
  remove_from_stack(w);
  S.win[w] = Window{};
  if (S.msg_win == w) S.msg_win = 0;
  if (S.current == w) {
    // The closed window has already left the stack, so this picks the topmost of the others.
    S.current = top_visible();
    place_cursor();
  }
  sync();
  return 0;
}

int win_show(int w) {
  if (!valid(w, false)) {
    kit_errno = KIT_ENOTOPEN;
    return -1;
  }
  Window& x = S.win[w];
  if (!fits(x.top, x.left, x.bottom, x.right, x.flags)) {
    kit_errno = KIT_ENOFIT;
    return -2;
  }
  // Removing before pushing keeps a window on the stack once, and raises one that was already
  // visible.
  remove_from_stack(w);
  S.stack.push_back(w);
  x.flags |= WIN_VISIBLE;
  S.current = w;
  place_cursor();
  sync();
  return 0;
}

int win_hide(int w) {
  if (!valid(w, false)) {
    kit_errno = KIT_ENOTOPEN;
    return -1;
  }
  remove_from_stack(w);
  // The buffer is kept, so win_show() brings the contents back.
  S.win[w].flags &= ~WIN_VISIBLE;
  if (S.current == w) {
    S.current = top_visible();
    place_cursor();
  }
  sync();
  return 0;
}

// Raises a visible window but does not reveal a hidden one. Returns the previous handle, which
// lets a caller switch back.
int win_select(int w) {
  if (!valid(w, true)) {
    kit_errno = KIT_ENOTOPEN;
    return -1;
  }
  int prev = S.current;
  if (w != 0 && (S.win[w].flags & WIN_VISIBLE)) {
    remove_from_stack(w);
    S.stack.push_back(w);
  }
  S.current = w;
  place_cursor();
  sync();
  return prev;
}

int win_current() { return S.current; }

int win_count() {
  int n = 0;
  for (int w = 1; w <= KIT_MAXWIN; ++w) n += S.win[w].open;
  return n;
}

// A flag, not a counter: nested pairs end at the first win_update_end().
void win_update_begin() { S.deferred = true; }

void win_update_end() {
  S.deferred = false;
  sync();
}

int win_get_attr(int w, int which) {
  if (!valid(w, true) || which < 0 || which > 5) {
    kit_errno = KIT_ENOTOPEN;
    return -1;
  }
  return S.win[w].attr[which];
}

int win_rows(int w) {
  if (!valid(w, true)) {
    kit_errno = KIT_ENOTOPEN;
    return -1;
  }
  return S.win[w].in_rows();
}

int win_cols(int w) {
  if (!valid(w, true)) {
    kit_errno = KIT_ENOTOPEN;
    return -1;
  }
  return S.win[w].in_cols();
}

int win_get_cell(int w, int row, int col) {
  if (!valid(w, true)) {
    kit_errno = KIT_ENOTOPEN;
    return -1;
  }
  Window& x = S.win[w];
  if (row < 0 || col < 0 || row >= x.rows || col >= x.cols) {
    kit_errno = KIT_EARG;
    return -1;
  }
  KitCell c = x.at(row, col);
  // Attribute in the high byte: attribute 7 with 'A' (65) gives 7 * 256 + 65 = 1857.
  return c.attr * 256 + c.ch;
}

void kit_start() {
  // What the screen shows now (windows included) becomes the background.
  sync();
  std::copy(std::begin(S.screen), std::end(S.screen), S.win[0].buf.begin());
}
