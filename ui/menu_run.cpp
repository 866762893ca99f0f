// Running a menu: layout, drawing, the highlight and the key loop.
//
// A menu draws in a window of its own, opened unframed and hidden; the menu
// paints its own single-line frame so that separators can meet it with tees.
// Inside that window, framed menus put their items from row 1 / column 1,
// unframed ones from row 0 / column 0.
#include "ui/ui.h"
#include "ui/ui_internal.h"
#include "kit/kit.h"

#include <algorithm>
#include <cctype>
#include <cstring>

static MenuHook open_hook, before_key_hook, key_hook, before_select_hook, after_select_hook;

MenuHook menu_set_open_hook(MenuHook h) {
  std::swap(open_hook, h);
  return h;
}
MenuHook menu_set_before_key_hook(MenuHook h) {
  std::swap(before_key_hook, h);
  return h;
}
MenuHook menu_set_key_hook(MenuHook h) {
  std::swap(key_hook, h);
  return h;
}
MenuHook menu_set_before_select_hook(MenuHook h) {
  std::swap(before_select_hook, h);
  return h;
}
MenuHook menu_set_after_select_hook(MenuHook h) {
  std::swap(after_select_hook, h);
  return h;
}

constexpr uint8_t kHLine = 196, kVLine = 179;
constexpr uint8_t kTeeLeft = 195, kTeeRight = 180, kTeeTop = 194, kTeeBottom = 193;

static bool selectable(const MenuItem* it) {
  return !(it->flags & (ITEM_INACTIVE | ITEM_SEPARATOR | ITEM_HIDDEN));
}

static bool is_bar(const Menu* m) { return !(m->type & MENU_VERT) && (m->type & MENU_HORIZ); }

static int border(const Menu* m) { return (m->type & MENU_NOFRAME) ? 0 : 1; }

static int text_len(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

// Writes `n` copies of `ch` at (row, col) of the current window.
static void put_run(int row, int col, uint8_t ch, int n, int attr) {
  if (n <= 0) return;
  std::string s(static_cast<size_t>(n), static_cast<char>(ch));
  win_print_at_attr(row, col, s.c_str(), attr);
}

// The cells an item's highlight covers: row, first column, count.
static void item_span(const Menu* m, const MenuItem* it, int* row, int* col, int* count) {
  int b = border(m);
  if (is_bar(m)) {
    *row   = it->pos >> 8;
    *col   = it->pos & 0xFF;
    *count = text_len(it->text);
  } else {
    *row   = it->number - 1 + b;
    *col   = b;
    *count = m->right + 1 - 2 * b;
  }
}

// Draws one item in its own attributes (this is also how a highlight is
// removed). False when the item's check word is wrong.
static bool draw_item(Menu* m, MenuItem* it) {
  if (!it || it->check != MENU_ITEM_CHECK) {
    kit_errno = UI_ENOTITEM;
    return false;
  }
  if (it->flags & ITEM_HIDDEN) return true;
  int b = border(m);
  int row, col, count;
  item_span(m, it, &row, &col, &count);
  int sep_attr = (m->normal & 0xF0) | (m->frame & 0x0F);
  int attr     = (it->flags & ITEM_INACTIVE) ? m->inactive : m->normal;
  if (is_bar(m)) {
    if (it->flags & ITEM_SEPARATOR) {
      put_run(row, col, kVLine, 1, sep_attr);
      if (b && m->right >= 0 && m->rows == 3) {
        put_run(0, col, kTeeTop, 1, m->frame);
        put_run(2, col, kTeeBottom, 1, m->frame);
      }
    } else if (count > 0) {
      win_print_at_attr(row, col, it->text, attr);
    }
    return true;
  }
  if (it->flags & ITEM_SEPARATOR) {
    put_run(row, col, kHLine, count, sep_attr);
    if (b) {
      put_run(row, 0, kTeeLeft, 1, m->frame);
      put_run(row, m->right, kTeeRight, 1, m->frame);
    }
    return true;
  }
  put_run(row, col, ' ', count, attr);
  int x = col;
  if (m->has_checks) {
    bool on = (it->flags & ITEM_CHECK) && it->checkword && *it->checkword;
    put_run(row, x, on ? MENU_CHECK_MARK : ' ', 1, attr);
    ++x;
  }
  if (text_len(it->text)) win_print_at_attr(row, x, it->text, attr);
  int kl = text_len(it->keytext);
  if (kl) {
    int end = x + m->textlen + m->keylen;  // last column of the key text
    win_print_at_attr(row, end - kl + 1, it->keytext, attr);
  }
  return true;
}

static void paint(Menu* m, MenuItem* it, int attr) {
  if (!it) return;
  int row, col, count;
  item_span(m, it, &row, &col, &count);
  if (count <= 0) return;
  win_goto(row, col);
  win_paint_attr(m->win, attr, count);
}

static bool draw_all(Menu* m) {
  int n = 0;
  for (MenuItem* it = m->first; it; it = it->next) {
    if (!draw_item(m, it) || ++n > m->count) return (kit_errno = UI_ENOTITEM), false;
  }
  return true;
}

static void draw_title(Menu* m) {
  if (!m->title || !border(m) ||
      !(m->type & (MENU_TITLE_LEFT | MENU_TITLE_RIGHT | MENU_TITLE_CENTER)))
    return;
  int w   = m->right + 1;  // the menu window has no kit border: all of it is interior
  int len = text_len(m->title);
  if (w - 2 <= 0) return;
  if (len >= w - 2) {
    std::string cut(m->title, static_cast<size_t>(w - 2));
    win_print_at_attr(0, 1, cut.c_str(), m->frame);
    return;
  }
  int col;
  if (m->type & MENU_TITLE_LEFT)
    col = 1;
  else if (m->type & MENU_TITLE_RIGHT)
    col = w - len - 1;
  else
    col = (w - len - 2) / 2 + 1;
  win_print_at_attr(0, col, m->title, m->frame);
}

// Next (forward) or previous selectable item from `from`, wrapping; `from`
// itself when there is none.
static MenuItem* step(Menu* m, MenuItem* from, bool forward) {
  MenuItem* it = from;
  for (int n = 0; n < m->count; ++n) {
    it = forward ? (it->next ? it->next : m->first) : (it->prev ? it->prev : m->last);
    if (!it || it == from) break;
    if (selectable(it)) return it;
  }
  kit_errno = UI_ENOMOVE;
  return from;
}

// The item after `from` (wrapping, ending on `from`) that the key selects: by
// its hot key first, else by the first letter of its text.
static MenuItem* jump(Menu* m, MenuItem* from, int key) {
  for (int pass = 0; pass < 2; ++pass) {
    MenuItem* it = from;
    for (int n = 0; n < m->count; ++n) {
      it = it->next ? it->next : m->first;
      if (!it) break;
      if (selectable(it)) {
        if (pass == 0 && it->hotkey && it->hotkey == key) return it;
        if (pass == 1 && key > 0 && key < 256 && it->text && it->text[0] &&
            std::toupper(static_cast<unsigned char>(it->text[0])) == std::toupper(key))
          return it;
      }
      if (it == from) break;
    }
  }
  return from;
}

// Lays the menu out and opens its window (hidden). 0 on success, else the
// value menu_run returns.
static int open_menu(Menu* m) {
  int frame = border(m) * 2;
  int b     = border(m);
  int scr_w = KIT_COLS, scr_h = KIT_ROWS;
  int top = m->row, left = m->col, bottom;
  if (!is_bar(m)) {
    int w = (m->keylen > 0 ? m->keylen + 1 : 0) + m->textlen + (m->has_checks ? 1 : 0) + frame - 1;
    if (m->width != -1 && m->width >= w)
      m->right = static_cast<int16_t>(m->width - 1);
    else if (m->title && frame &&
             (m->type & (MENU_TITLE_LEFT | MENU_TITLE_RIGHT | MENU_TITLE_CENTER)))
      m->right = static_cast<int16_t>(std::max(text_len(m->title), w));
    else
      m->right = static_cast<int16_t>(w);
    // A pull-down that would pass the right edge is moved left until its
    // right side meets the edge (never past column 0).
    if (left + m->right >= scr_w) left = std::max(0, scr_w - 1 - m->right);
    if (top + m->count + frame - 1 >= scr_h) {
      kit_errno = UI_ENOFIT;
      return MENU_EXIT_DONE;
    }
    bottom = top + m->count + frame - 1;
  } else {
    int line = b, x = b, widest = b;
    int limit = (m->width == -1 || m->width - 1 >= scr_w) ? scr_w - 1 : m->width - 1;
    int n     = 0;
    for (MenuItem* it = m->first; it; it = it->next) {
      if (it->check != MENU_ITEM_CHECK || ++n > m->count) {
        kit_errno = UI_ENOTITEM;
        return MENU_EXIT_BAD;
      }
      int len = text_len(it->text);
      if (x + len > limit - frame) {
        x = b;
        ++line;
      }
      it->pos = static_cast<int16_t>(line * 256 + x);
      x += len;
      widest = std::max(widest, x);
      x += 2;
    }
    m->right = static_cast<int16_t>(m->width != -1 ? m->width - 1 : widest + frame);
    bottom   = top + line + b;
  }
  m->rows = static_cast<int16_t>(bottom - top + 1);
  int w   = win_open_auto(top, left, bottom, left + m->right, m->title, 0, 0, 0);
  if (w < 0) {
    kit_errno = UI_ENOFIT;
    return MENU_EXIT_DONE;
  }
  m->win = w;
  win_clear_attr(m->normal);
  if (b) win_box(0, 0, bottom - top, m->right, 1, m->frame);
  return -1;
}

static void close_menu(Menu* m) {
  win_close(m->win);
  m->win = 0;
}

// Every item is vetted before any is followed: each carries its check word
// and there are no more of them than the menu counts.
static bool items_sound(const Menu* m) {
  int n = 0;
  for (MenuItem* it = m->first; it; it = it->next)
    if (it->check != MENU_ITEM_CHECK || ++n > m->count) return false;
  return true;
}

// Opens and draws the menu, its first selectable item current and painted.
// -1 when it is up, else what menu_run returns (it could not be opened or
// drawn).
static int start_menu(Menu* m) {
  int r = open_menu(m);
  if (r >= 0) return r;
  if (!draw_all(m)) {
    close_menu(m);
    return MENU_EXIT_BAD;
  }
  draw_title(m);

  m->current = m->first;
  m->curno   = 1;
  if (m->current && !selectable(m->current)) {
    MenuItem* it = step(m, m->current, true);
    m->current   = it;
  }
  if (m->current) m->curno = m->current->number;
  kit_errno = 0;
  win_show(m->win);
  paint(m, m->current, m->highlight);
  return -1;
}

// Runs what cur stands for, its command or its submenu (which knows this
// menu as its parent meanwhile), the menu's window hidden first when the item
// says so (hide); its result is the menu's lastresult.
static void run_item(Menu* m, MenuItem* cur, bool hide) {
  if (!cur->command && !(cur->flags & ITEM_SUBMENU)) return;
  if (hide) win_hide(m->win);
  Menu* sub = (cur->flags & ITEM_SUBMENU) ? cur->submenu : nullptr;
  if (sub && sub->check == MENU_CHECK) sub->parent = m;
  m->lastresult = static_cast<int16_t>(cur->command ? cur->command(m) : menu_run(sub));
  if (sub && sub->check == MENU_CHECK) sub->parent = nullptr;
}

// Enter on cur: the item is run (unless the before-select hook takes it),
// then the menu closes (exitcode -1) or is drawn again, whole or the item
// alone, as the item and its result ask. False when drawing failed.
static bool select_item(Menu* m, MenuItem* cur) {
  draw_item(m, cur);
  if (before_select_hook && before_select_hook(m)) return true;
  const bool hide = cur->flags & ITEM_HIDEWIN;  // as the item was when chosen
  run_item(m, cur, hide);
  win_select(m->win);
  if (after_select_hook && after_select_hook(m)) return true;
  if ((m->lastresult & MENU_RES_CLOSE) ||
      ((cur->flags & ITEM_CLOSE) && !(m->lastresult & MENU_RES_KEEP))) {
    m->exitcode = -1;
    return true;
  }
  bool ok =
      ((m->type & MENU_REDRAW) || (m->lastresult & MENU_RES_REDRAW) || (cur->flags & ITEM_REDRAW))
          ? draw_all(m)
          : draw_item(m, m->current);
  if (!ok) return false;
  if (hide) win_show(m->win);
  return true;
}

int menu_run(Menu* m) {
  kit_errno = 0;
  if (!m || m->check != MENU_CHECK) {
    kit_errno = UI_ENOTMENU;
    return MENU_EXIT_BAD;
  }
  m->exitcode = m->lastresult = m->lastkey = 0;
  if (open_hook && open_hook(m)) return 0;
  if (!items_sound(m)) {
    kit_errno = UI_ENOTITEM;
    return MENU_EXIT_BAD;
  }
  int r = start_menu(m);
  if (r >= 0) return r;
  char* saved_help = help_get_key();

  bool bad           = false;
  const bool bar     = is_bar(m);
  const int prev_key = bar ? KC_LEFT : KC_UP;
  const int next_key = bar ? KC_RIGHT : KC_DOWN;
  while (m->exitcode == 0) {
    MenuItem* cur = m->current;
    char* hk      = (cur && cur->helpkey && *cur->helpkey) ? cur->helpkey
                    : (m->helpkey && *m->helpkey)          ? m->helpkey
                                                           : saved_help;
    help_set_key(hk);
    if (msg_window() > 0) msg_show(cur && cur->prompt ? cur->prompt : "", -1);
    if (before_key_hook && before_key_hook(m)) continue;
    m->lastkey = static_cast<int16_t>(key_get());
    // A hot key or help may have left another window current.
    if (win_current() != m->win) win_select(m->win);
    if (key_hook && key_hook(m)) continue;
    int key = m->lastkey;
    if (key == KC_ESC) {
      m->exitcode = MENU_EXIT_ESC;
    } else if (!cur) {
      // An empty menu: nothing to move to or select.
    } else if (key == prev_key || key == next_key) {
      draw_item(m, cur);
      m->current = step(m, cur, key == next_key);
    } else if (key == KC_ENTER) {
      if (!select_item(m, cur)) {
        bad = true;
        break;
      }
    } else {
      draw_item(m, cur);
      m->current = jump(m, cur, key);
    }
    if (m->current) m->curno = m->current->number;
    paint(m, m->current, m->highlight);
  }
  close_menu(m);
  help_set_key(saved_help);
  if (bad) return MENU_EXIT_BAD;
  return m->exitcode == -1 ? 0 : m->exitcode;
}

int menu_toggle_check(Menu* m) {
  if (!m || m->check != MENU_CHECK) {
    kit_errno = UI_ENOTMENU;
    return -1;
  }
  MenuItem* it = m->current;
  if (!it || it->check != MENU_ITEM_CHECK || !(it->flags & ITEM_CHECK) || !it->checkword) {
    kit_errno = UI_ENOTITEM;
    return -1;
  }
  *it->checkword = *it->checkword ? 0 : 1;
  if (m->win) {
    int prev = win_select(m->win);
    draw_item(m, it);
    paint(m, it, m->highlight);
    if (prev != m->win) win_select(prev);
  }
  return *it->checkword;
}
