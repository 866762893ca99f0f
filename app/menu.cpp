// menu.cpp - the two menu styles, the menu tree, the pull-down arrow hook and
// the hot-key entries of the add and browse screens.
#include "app/state.h"

namespace {

const char* const kPrompt =
    "Select item using arrow keys, then press <<Enter>>     Press [ F1 ] for help";

// The menus of the last start-up, freed when the tree is built again (a
// second start in the same process, as the tests do).
Menu* menus[5];

struct Item {
  const char* text;  // NULL: a separator
  MenuCommand command;
  const char* helpkey;
};

void add_items(Menu* m, const Item* items, int n) {
  for (int i = 0; i < n; i++) {
    const Item& it = items[i];
    if (!it.text)
      menu_add_item(m, nullptr, nullptr, 0, nullptr, nullptr, "", "", ITEM_SEPARATOR);
    else
      menu_add_item(m, it.text, nullptr, 0, it.command, nullptr, kPrompt, it.helpkey, ITEM_COMMAND);
  }
}

}  // namespace

void build_menus() {
  for (Menu*& m : menus) {
    if (m) menu_free(m);
    m = nullptr;
  }
  // The styles carry the colours of this start (-nocolor changes them).
  menu_remove_style("STDHORIZ");
  menu_remove_style("STDVERT");
  int16_t normal    = int16_t(BACKGROUND * BLUE + WHITE + BRIGHT);
  int16_t highlight = int16_t(BACKGROUND * WHITE + RED);
  int16_t inactive  = int16_t(BACKGROUND * BLUE + CYAN);
  int16_t frame     = int16_t(BACKGROUND * BLUE + WHITE);
  if (video_is_mono()) {
    // A monochrome display knows black, normal and bright text and reverse
    // video: the colour attributes would show the highlight dimmer than the
    // other items. The items stay bright, the frame normal, and the
    // highlight is reverse video, as on such a display.
    normal    = int16_t(BACKGROUND * BLACK + WHITE + BRIGHT);
    highlight = int16_t(BACKGROUND * WHITE + BLACK);
    inactive  = int16_t(BACKGROUND * BLACK + WHITE);
    frame     = int16_t(BACKGROUND * BLACK + WHITE);
  }
  menu_define_style("STDHORIZ", MENU_HORIZ | MENU_TITLE_CENTER, 80, normal, highlight, inactive,
                    frame, 0);
  menu_define_style("STDVERT", MENU_VERT, -1, normal, highlight, inactive, frame, 0);

  Menu* bar   = menu_new(0, 0, program_title, "MAIN_MENU", "STDHORIZ");
  Menu* file  = menu_new(2, 1, nullptr, "NO HELP", "STDVERT");
  Menu* edit  = menu_new(2, 7, nullptr, "NO HELP", "STDVERT");
  Menu* print = menu_new(2, 13, nullptr, "NO HELP", "STDVERT");
  Menu* info  = menu_new(2, 20, nullptr, "NO HELP", "STDVERT");
  menus[0] = bar, menus[1] = file, menus[2] = edit, menus[3] = print, menus[4] = info;
  app.main_bar = bar;

  menu_add_item(bar, "FILE", nullptr, 0, nullptr, file, kPrompt, "FILEMENU", ITEM_SUBMENU);
  menu_add_item(bar, "EDIT", nullptr, 0, nullptr, edit, kPrompt, "EDITMENU", ITEM_SUBMENU);
  menu_add_item(bar, "PRINT", nullptr, 0, nullptr, print, kPrompt, "PRINTMENU", ITEM_SUBMENU);
  menu_add_item(bar, "INFORMATION", nullptr, 0, nullptr, info, kPrompt, "MANUAL", ITEM_SUBMENU);

  static const Item file_items[] = {
      {"Open a video datafile for use", cmd_open, "OPEN"},
      {"Close a video datafile in use", cmd_close, "CLOSE"},
      {nullptr, nullptr, ""},
      {"Artificial intelligence search", cmd_talkova, "AI"},
      {nullptr, nullptr, ""},
      {"List video datafiles available ", cmd_list, "LIST"},
      {"Make a video datafile for use", cmd_make, "MAKE"},
      {"Backup  a video datafile", cmd_backup, "BACKUP"},
      {"Restore a video datafile", cmd_restore, "RESTORE"},
      {"Index repair", cmd_index_repair, "MINDEX"},
  };
  static const Item edit_items[] = {
      {"Edit/View video datafile information", cmd_browse, "EDITREC"},
      {"Add new video information to a datafile", cmd_add, "ADDREC"},
  };
  static const Item print_items[] = {
      {"Video listing to printer", cmd_print_listing, "PRINTDBASE"},
      {"Documentation to printer", cmd_print_manual, "PRINTMANUAL"},
  };
  static const Item info_items[] = {
      {"Print Documentation", cmd_print_manual, "MANUAL"},
  };
  add_items(file, file_items, 10);
  add_items(edit, edit_items, 2);
  add_items(print, print_items, 2);
  add_items(info, info_items, 1);
}

// In a pull-down of the bar, Left and Right leave it as Esc would and push
// the arrow and Enter back, so the bar moves on and opens its neighbour.
int pulldown_arrow_hook(Menu* m) {
  if (!(m->type & MENU_VERT) || !m->parent || !(m->parent->type & MENU_HORIZ)) return 0;
  if (m->lastkey != KC_RIGHT && m->lastkey != KC_LEFT) return 0;
  m->exitcode = MENU_EXIT_ESC;
  key_push(m->lastkey);
  key_push(KC_ENTER);
  return 1;
}

// The function keys of the add and browse screens: in the table from the
// start, acting only while a screen has attached a handler. F2 and F8 are
// the browse screen's find and count.
void add_hot_keys() {
  static const int keys[] = {KC_F3,       KC_F4,       KC_F5,      KC_F6,      KC_F7, KC_F9, KC_F10,
                             KC_SHIFT_F5, KC_SHIFT_F6, KC_CTRL_F5, KC_CTRL_F6, KC_F2, KC_F8};
  for (int k : keys) {
    if (hotkey_add(k, nullptr, 0) != 0) {
      HotKey* h = hotkey_find(k);  // left from an earlier start in this process
      if (h) h->handler = nullptr, h->value = 0;
    }
  }
}
