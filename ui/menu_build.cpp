// Menu styles and menus: building, finding and removing. Nothing here draws.
#include "ui/ui.h"
#include "ui/ui_internal.h"
#include "kit/kit.h"

#include <cstring>
#include <new>

// The built-in style heads the list and is never removed.
static MenuStyle default_style = {
    nullptr, MENU_STYLE_CHECK, "DEFAULT", MENU_VERT, -1, 0x1B, 0x71, 0x13, 0x09, 0};
// Newest menu first: menu_new adds at the head, and menu_free unlinks.
static Menu* menus;

// Longest walk trusted on a list; longer means a cycle.
constexpr int kMaxWalk = 30000;

// Null comes back both for a null s and for failed memory, so callers check s to tell them apart.
// The copy is released with delete[].
char* ui_strdup(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s);
  char* d  = new (std::nothrow) char[n + 1];
  if (d) std::memcpy(d, s, n + 1);
  return d;
}

MenuStyle* menu_styles() { return &default_style; }

Menu* menu_list() { return menus; }

// Finds a style by exact name. *last receives the last intact style (where a
// new one would be appended); a damaged list sets *damaged.
static MenuStyle* lookup_style(const char* name, MenuStyle** last, bool* damaged) {
  *damaged        = false;
  // Trails one step behind s, so when the walk ends it is the last style that passed the check.
  MenuStyle* prev = nullptr;
  int n           = 0;
  for (MenuStyle* s = &default_style; s; prev = s, s = s->next) {
    if (s->check != MENU_STYLE_CHECK || ++n > kMaxWalk) {
      *damaged = true;
      break;
    }
    // A null name matches nothing and walks the whole list.
    if (name && s->name && std::strcmp(s->name, name) == 0) {
      if (last) *last = s;
      return s;
    }
  }
  if (last) *last = prev;
  return nullptr;
}

// The name is kept as a pointer, not copied, so the string must outlive the style. One walk both
// looks for a duplicate and finds the place to append.
int menu_define_style(const char* name, int16_t type, int16_t width, int16_t normal,
                      int16_t highlight, int16_t inactive, int16_t frame, int16_t extra) {
  MenuStyle* last;
  bool damaged;
  if (lookup_style(name, &last, &damaged)) {
    kit_errno = UI_EEXISTS;
    return -1;
  }
  if (damaged) {
    kit_errno = UI_ESTYLELIST;
    return -1;
  }
  MenuStyle* s = new (std::nothrow) MenuStyle{};
  if (!s) {
    kit_errno = UI_ENOMEM;
    return -1;
  }
  *s = {nullptr, MENU_STYLE_CHECK, name, type, width, normal, highlight, inactive, frame, extra};
  // last cannot be null here: the walk starts at default_style, and a damaged list has already
  // returned.
  last->next = s;
  return 0;
}

// kit_errno is set only on failure, and tells a damaged list from a name that is not there.
MenuStyle* menu_find_style(const char* name) {
  bool damaged;
  MenuStyle* s = lookup_style(name, nullptr, &damaged);
  if (!s) kit_errno = damaged ? UI_ESTYLELIST : UI_ENOSTYLE;
  return s;
}

// The walk starts behind default_style, so asking for the built-in name ends in an error, never in
// a delete of static storage.
int menu_remove_style(const char* name) {
  if (!default_style.next) {
    kit_errno = UI_ENOUSERSTYLE;
    return -1;
  }
  MenuStyle* prev = &default_style;
  int n           = 0;
  for (MenuStyle* s = default_style.next; s; prev = s, s = s->next) {
    if (s->check != MENU_STYLE_CHECK || ++n > kMaxWalk) {
      kit_errno = UI_ESTYLELIST;
      return -1;
    }
    if (name && s->name && std::strcmp(s->name, name) == 0) {
      prev->next = s->next;
      s->check   = 0;
      delete s;
      return 0;
    }
  }
  kit_errno = UI_ENOSTYLE;
  return -1;
}

// Prints one name per row and returns how many were printed; a damaged style ends the list without
// an error.
int menu_list_styles() {
  int row = 0;
  for (MenuStyle* s = &default_style; s && s->check == MENU_STYLE_CHECK && row < kMaxWalk;
       s            = s->next)
    win_print_at_attr(row++, 0, s->name ? s->name : "", -1);
  return row;
}

// The style's values are copied, so removing the style later does not touch the menu. The title
// stays the caller's string, while helpkey is copied and belongs to the menu.
Menu* menu_new(int16_t row, int16_t col, const char* title, const char* helpkey,
               const char* stylename) {
  MenuStyle* s = menu_find_style(stylename);
  if (!s) return nullptr;
  Menu* m  = new (std::nothrow) Menu{};
  char* hk = ui_strdup(helpkey);
  // A null hk is a failure only if a helpkey was given. Both deletes accept null, so whichever
  // allocation succeeded is released.
  if (!m || (helpkey && !hk)) {
    delete m;
    delete[] hk;
    kit_errno = UI_ENOMEM;
    return nullptr;
  }
  m->check     = MENU_CHECK;
  m->title     = title;
  m->type      = s->type;
  m->row       = row;
  m->col       = col;
  m->width     = s->width;
  m->normal    = s->normal;
  m->highlight = s->highlight;
  m->inactive  = s->inactive;
  m->frame     = s->frame;
  m->helpkey   = hk;
  m->extra     = s->extra;
  m->next      = menus;
  if (menus) menus->prev = m;
  menus = m;
  return m;
}

// text, keytext and prompt are kept as pointers and must outlive the item; only helpkey is copied.
// What submenu points to depends on ITEM_CHECK: an int16_t check word with it, a Menu without it.
MenuItem* menu_add_item(Menu* menu, const char* text, const char* keytext, int16_t hotkey,
                        MenuCommand command, void* submenu, const char* prompt, const char* helpkey,
                        int16_t flags) {
  if (!menu || menu->check != MENU_CHECK) {
    kit_errno = UI_ENOTMENU;
    return nullptr;
  }
  MenuItem* it = new (std::nothrow) MenuItem{};
  char* hk     = ui_strdup(helpkey);
  if (!it || (helpkey && !hk)) {
    delete it;
    delete[] hk;
    kit_errno = UI_ENOMEM;
    return nullptr;
  }
  // The kind of item follows from the arguments: no text makes a separator. An item may have both
  // a command and a submenu; run_item then calls the command.
  if (!text || !*text) flags |= ITEM_SEPARATOR;
  if (command) flags |= ITEM_COMMAND;
  if (submenu && !(flags & ITEM_CHECK)) flags |= ITEM_SUBMENU;
  it->check   = MENU_ITEM_CHECK;
  it->text    = text;
  it->keytext = keytext;
  it->hotkey  = hotkey;
  it->command = command;
  if (flags & ITEM_CHECK)
    it->checkword = static_cast<int16_t*>(submenu);
  else
    it->submenu = static_cast<Menu*>(submenu);
  it->helpkey = hk;
  it->prompt  = prompt;
  it->flags   = flags;
  // Numbers start at 1 and have no gaps, because a vertical menu uses them as rows: item 3 of a
  // framed menu is drawn on row 3, of an unframed one on row 2.
  it->number  = static_cast<int16_t>(menu->count + 1);
  it->prev    = menu->last;
  if (menu->last)
    menu->last->next = it;
  else
    menu->first = it;
  menu->last  = it;
  menu->count = it->number;
  int16_t tl  = text ? static_cast<int16_t>(std::strlen(text)) : 0;
  int16_t kl  = keytext ? static_cast<int16_t>(std::strlen(keytext)) : 0;
  // The widest text and key text set the menu's width in open_menu. Framed, with lengths 7 and 2,
  // no checks, title or fixed width, right becomes 2 + 1 + 7 + 2 - 1 = 11, so 12 columns.
  if (tl > menu->textlen) menu->textlen = tl;
  if (kl > menu->keylen) menu->keylen = kl;
  if (flags & ITEM_CHECK) menu->has_checks = true;
  return it;
}

// Among equal titles the newest menu wins. A title that is not found returns null without setting
// kit_errno; only a damaged menu sets it.
Menu* menu_find(const char* title) {
  int n = 0;
  for (Menu* m = menus; m && ++n <= kMaxWalk; m = m->next) {
    if (m->check != MENU_CHECK) {
      kit_errno = UI_ENOTMENU;
      return nullptr;
    }
    if (title && m->title && std::strcmp(m->title, title) == 0) return m;
  }
  return nullptr;
}

// Looks at this menu's own items only, not into submenus; the first one added wins among equal
// texts.
MenuItem* menu_find_item(Menu* menu, const char* text) {
  if (!menu || menu->check != MENU_CHECK) {
    kit_errno = UI_ENOTMENU;
    return nullptr;
  }
  int n = 0;
  for (MenuItem* it = menu->first; it && ++n <= kMaxWalk; it = it->next) {
    if (it->check != MENU_ITEM_CHECK) {
      kit_errno = UI_ENOTITEM;
      return nullptr;
    }
    if (text && it->text && std::strcmp(it->text, text) == 0) return it;
  }
  return nullptr;
}

// Frees the items and the copied help keys. Submenus are left alone, as they are entries of the
// menu list themselves.
void menu_free(Menu* menu) {
  if (!menu || menu->check != MENU_CHECK) return;
  MenuItem* it = menu->first;
  for (int n = 0; it && it->check == MENU_ITEM_CHECK && n < kMaxWalk; ++n) {
    MenuItem* next = it->next;
    it->check      = 0;
    delete[] it->helpkey;
    delete it;
    it = next;
  }
  // With no prev, the head moves on only if it really is this menu.
  if (menu->prev)
    menu->prev->next = menu->next;
  else if (menus == menu)
    menus = menu->next;
  if (menu->next) menu->next->prev = menu->prev;
  menu->check = 0;
  delete[] menu->helpkey;
  delete menu;
}

void menu_clear_all() {
  // menu_free moves menus on to the next entry, so each round frees the new head.
  for (int n = 0; menus && menus->check == MENU_CHECK && n < kMaxWalk; ++n) menu_free(menus);
  menus = nullptr;
  // The name may be passed straight from the style being removed, because menu_remove_style does
  // not free the string.
  for (int n = 0; default_style.next && n < kMaxWalk; ++n)
    if (menu_remove_style(default_style.next->name) < 0) break;
  default_style.next = nullptr;
}

// Menu, item and style pointers still held by callers are invalid after this, except the built-in
// style, which stays in place.
void ui_reset() {
  menu_clear_all();
  hotkey_clear_all();
  menu_set_open_hook(nullptr);
  menu_set_before_key_hook(nullptr);
  menu_set_key_hook(nullptr);
  menu_set_before_select_hook(nullptr);
  menu_set_after_select_hook(nullptr);
  get_set_before_hook(nullptr);
  get_set_after_hook(nullptr);
  get_set_end_hook(nullptr);
  get_table_free(get_default_table());
  get_set_insert_mode(false);
  get_set_access_level(0);
}
