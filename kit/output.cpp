// output.cpp - writing into windows: clearing, the cursor, characters, text
// with display codes, painting attributes, boxes and the message line.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kit/state.h"

namespace kit {
namespace {

// Writes cells and attributes into window buffers, then has sync recompose the screen from them.
// Character output resolves the attribute, stores a cell at the window's cursor and advances,
// wrapping or scrolling at the end of the buffer. The printing calls finish in after_output, so
// the screen is composed once per call and not once per character. Boxes, attribute painting and
// the message line address cells directly and leave the window's cursor where it was. The code
// relies on each cursor staying inside its buffer, which the range checks and the advance helpers
// maintain.
Window& cur() { return S.win[S.current]; }

int resolve(const Window& w, int attr, int which) {
  // Any negative attr selects the window's own attribute; others keep their low byte, so 0x170
  // becomes 0x70.
  return attr < 0 ? w.attr[which] : (attr & 0xFF);
}

// Past the last row: scroll up one row (WIN_SCROLL) or go back to row 0.
void wrap_row(Window& w) {
  if (w.flags & WIN_SCROLL) {
    // In a buffer of 3 rows by 10 columns, cells 10 to 29 move to 0 to 19, and the fill below then
    // blanks 20 to 29.
    std::move(w.buf.begin() + w.cols, w.buf.end(), w.buf.begin());
    std::fill(w.buf.end() - w.cols, w.buf.end(), KitCell{w.fill, w.attr[WA_FILL]});
    w.cur_r = w.rows - 1;
  } else {
    w.cur_r = 0;
  }
}

// One step of the cursor: next column, next row, then row 0 or a scroll.
void advance(Window& w) {
  // Filling the last cell wraps or scrolls at once, not when the next character arrives, so the
  // cursor never rests outside the buffer.
  if (++w.cur_c < w.cols) return;
  w.cur_c = 0;
  if (++w.cur_r >= w.rows) wrap_row(w);
}

void next_line(Window& w, int margin) {
  if (++w.cur_r >= w.rows) wrap_row(w);
  // A margin outside the row is pulled in: 100 in a 20-column buffer becomes column 19.
  w.cur_c = std::clamp(margin, 0, w.cols - 1);
}

// Tab: to the next column that is a multiple of 4, at least one column on;
// past the row's end, to the start of the next row. Nothing is drawn.
void tab(Window& w) {
  // From column 5 this gives 8, and from column 4 also 8, since a tab always moves.
  int target = (w.cur_c / 4 + 1) * 4;
  if (target < w.cols) {
    w.cur_c = target;
  } else {
    // Standing on the last column makes advance step to the next row, with its wrap or scroll.
    // With 10 columns, a tab at column 8 has target 12 and ends at column 0 of the next row.
    w.cur_c = w.cols - 1;
    advance(w);
  }
}

// Draws ch in attr at w's cursor and advances; with WIN_CTRL the control
// characters act instead.
void put(Window& w, uint8_t ch, uint8_t attr) {
  if (w.flags & WIN_CTRL) {
    switch (ch) {
      case '\r': w.cur_c = 0; return;
      // A line feed also returns to column 0, so no CR is needed before it.
      case '\n': next_line(w, 0); return;
      case '\b':
        // Backspace only moves the cursor; the cell keeps its character, and column 0 is the
        // limit.
        if (w.cur_c > 0) --w.cur_c;
        return;
      case '\a': beep(); return;
      case '\t': tab(w); return;
      default: break;
    }
  }
  w.at(w.cur_r, w.cur_c) = {ch, attr};
  advance(w);
}

void after_output() {
  // The cursor is placed before sync so that the screen handed over already has its new position.
  if (cur().flags & WIN_CURSOR) place_cursor();
  sync();
}

int clear_window(int w, int attr) {
  if (!valid(w, true)) {
    kit_errno = KIT_ENOTOPEN;
    return -1;
  }
  Window& x = S.win[w];
  uint8_t a = static_cast<uint8_t>(resolve(x, attr, WA_FILL));
  std::fill(x.buf.begin(), x.buf.end(), KitCell{x.fill, a});
  x.cur_r = x.cur_c = 0;
  // The old message is gone, so the next msg_show has no leftover to blank.
  x.msg_len         = 0;
  if (w == S.current && (x.flags & WIN_CURSOR)) place_cursor();
  sync();
  return 0;
}

}  // namespace
}  // namespace kit

using namespace kit;

int win_clear() { return clear_window(S.current, -1); }
int win_clear_attr(int attr) { return clear_window(S.current, attr); }
int win_clear_h(int w, int attr) { return clear_window(w, attr); }

int win_goto(int row, int col) {
  Window& w = cur();
  if (row < 0 || col < 0 || row >= w.rows || col >= w.cols) {
    kit_errno = KIT_EARG;
    return -1;
  }
  w.cur_r = row, w.cur_c = col;
  // An explicit move places the screen cursor without testing WIN_CURSOR, unlike after_output.
  place_cursor();
  sync();
  return 0;
}

void win_get_cursor(int* row, int* col) {
  if (row) *row = cur().cur_r;
  if (col) *col = cur().cur_c;
}

int win_putc_attr(int ch, int attr) {
  Window& w = cur();
  put(w, static_cast<uint8_t>(ch), static_cast<uint8_t>(resolve(w, attr, WA_NORMAL)));
  after_output();
  return 0;
}

int win_print_at_attr(int row, int col, const char* text, int attr) {
  Window& w = cur();
  if (row < 0 || col < 0 || row >= w.rows || col >= w.cols) {
    kit_errno = KIT_EARG;
    return -1;
  }
  w.cur_r = row, w.cur_c = col;
  uint8_t a = static_cast<uint8_t>(resolve(w, attr, WA_NORMAL));
  // Null text counts as empty: nothing is drawn, but the cursor has still moved to (row, col).
  for (const char* p = text ? text : ""; *p; ++p) put(w, static_cast<uint8_t>(*p), a);
  after_output();
  return 0;
}

// Cells are stored without going through put, so tab and LF act whether or not WIN_CTRL is set,
// and CR, BS and BEL are drawn as characters.
int win_puts_codes(const char* text, int margin) {
  Window& w            = cur();
  const uint8_t normal = w.attr[WA_NORMAL];
  // The reverse of normal: foreground and background swapped, bright and
  // blink dropped.
  const uint8_t rev = static_cast<uint8_t>(((normal & 7) << 4) | ((normal >> 4) & 7));
  bool bright = false, reverse = false;
  uint8_t a  = normal;
  // Always computed from the normal attribute. With normal 0x07, bright gives 0x0F, reverse 0x70
  // and both 0x78.
  auto marks = [&] {
    if (bright && reverse) return static_cast<uint8_t>(rev | 8);
    if (bright) return static_cast<uint8_t>(normal | 8);
    if (reverse) return rev;
    return normal;
  };
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (*p) {
    unsigned char c = *p++;
    if (c == '^') {
      if (!*p) break;  // a code character with nothing after it
      unsigned char code = *p++;
      switch (code) {
        // The colour codes use continue to skip marks() and leave both toggles as they are. A
        // later ^b, ^r or ^n starts from normal again and replaces the colour chosen here.
        case 'a': a = w.attr[WA_HIGHLIGHT]; continue;
        case 'g': a = w.attr[WA_SECOND]; continue;
        case 's': a = normal; continue;
        case 'x': {
          char hex[3] = {0, 0, 0};
          // Takes up to two characters, hex or not, and stops at the end of the text. "^x1E" sets
          // 0x1E; if no hex number can be read, the attribute stays.
          for (int i = 0; i < 2 && *p; ++i) hex[i] = static_cast<char>(*p++);
          unsigned v;
          if (std::sscanf(hex, "%2x", &v) == 1) a = static_cast<uint8_t>(v);
          continue;
        }
        case 'b': bright = !bright; break;
        case 'r': reverse = !reverse; break;
        case 'n': bright = reverse = false; break;
        default:
          w.at(w.cur_r, w.cur_c) = {code, a};
          advance(w);
          break;
      }
      a = marks();
      continue;
    }
    if (c == '\t') {
      tab(w);
    } else if (c == '\n') {
      next_line(w, margin);
    } else {
      w.at(w.cur_r, w.cur_c) = {c, a};
      advance(w);
    }
  }
  after_output();
  return 0;
}

int win_paint_attr(int w, int attr, int count) {
  if (!valid(w, true)) {
    kit_errno = KIT_ENOTOPEN;
    return -1;
  }
  Window& x   = S.win[w];
  uint8_t a   = static_cast<uint8_t>(resolve(x, attr, WA_NORMAL));
  size_t from = static_cast<size_t>(x.cur_r) * x.cols + x.cur_c;
  // The cursor is inside the buffer, so from is below its size and the subtraction cannot wrap. In
  // an 80-column, 25-row buffer with the cursor at (2, 5), from is 165 and at most 1835 cells
  // change.
  size_t n    = count > 0 ? std::min<size_t>(count, x.buf.size() - from) : 0;
  for (size_t i = 0; i < n; ++i) x.buf[from + i].attr = a;
  sync();
  return 0;
}

int win_box(int top, int left, int bottom, int right, int style, int attr) {
  // Each row holds, in the order used below: top left, horizontal, top right, vertical, bottom
  // left, bottom right.
  static const uint8_t box[4][6] = {
      {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
      {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},
      {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE},
      {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD},
  };
  Window& w        = cur();
  const uint8_t* b = box[style & 3];
  uint8_t a        = static_cast<uint8_t>(resolve(w, attr, WA_BORDER));
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  auto set = [&](int r, int c, uint8_t ch) {
    // Clipping is per cell, so a box partly outside the buffer still shows the part inside.
    if (r >= 0 && c >= 0 && r < w.rows && c < w.cols) w.at(r, c) = {ch, a};
  };
  // Tested first, so a box of a single cell is drawn as a horizontal line.
  if (top == bottom) {
    for (int c = left; c <= right; ++c) set(top, c, b[1]);
  } else if (left == right) {
    for (int r = top; r <= bottom; ++r) set(r, left, b[3]);
  } else {
    for (int c = left + 1; c < right; ++c) set(top, c, b[1]), set(bottom, c, b[1]);
    for (int r = top + 1; r < bottom; ++r) set(r, left, b[3]), set(r, right, b[3]);
    set(top, left, b[0]), set(top, right, b[2]), set(bottom, left, b[4]), set(bottom, right, b[5]);
  }
  sync();
  return 0;
}

int msg_set_window(int w) {
  // Window 0 passes this check because it means no message window.
  if (!valid(w, true)) {
    kit_errno = KIT_ENOTOPEN;
    return -1;
  }
  int prev  = S.msg_win;
  S.msg_win = w;
  return prev;
}

int msg_window() { return S.msg_win; }

int msg_show(const char* text, int attr) {
  // Checked on each call, since the window may have been closed after it was set.
  if (S.msg_win == 0 || !valid(S.msg_win, false)) {
    kit_errno = KIT_ENOTOPEN;
    return -1;
  }
  Window& w  = S.win[S.msg_win];
  int save_r = w.cur_r, save_c = w.cur_c;
  uint8_t a = static_cast<uint8_t>(resolve(w, attr, WA_NORMAL));
  // The whole buffer counts as one run of cells: a long message continues on the next row and is
  // cut at the end.
  int room  = w.rows * w.cols;
  int len   = std::min<int>(static_cast<int>(std::strlen(text ? text : "")), room);
  // Plain cells: a message never acts on control characters.
  int i = 0;
  for (; i < len; ++i) w.buf[i] = {static_cast<uint8_t>(text[i]), a};
  // If the last message had 20 characters and this one has 12, cells 12 to 19 are blanked. The old
  // msg_len is needed here, so it is updated only afterwards.
  for (; i < std::min(w.msg_len, room); ++i) w.buf[i] = {' ', a};
  w.msg_len = len;
  w.cur_r = save_r, w.cur_c = save_c;
  sync();
  return 0;
}
