// Menus, hot keys and data-entry forms: the interaction layer every screen of
// the program is made of. It draws and reads keys only through the screen kit.
//
// Records. Every record starts its life with a fixed 16-bit check word and is
// refused (with the code below in kit_errno) when the word is wrong; a refused
// record is never followed further.
//
//   MenuStyle  209    named set of a menu type, width and four attributes; one
//                     list whose head is the built-in "DEFAULT", new styles at
//                     the end.
//   Menu       619    a horizontal bar or a vertical pull-down holding items;
//                     all menus on one list, the newest first. A menu takes
//                     its style's values when made and keeps no link to it.
//   MenuItem   6809   one entry of a menu, in the order added, numbered from 1.
//   HotKey     32109  key code -> handler, one list, the newest first; a key
//                     appears at most once.
//   GetTable   902    a data-entry form: its fields in the order added.
//   GetField   105    one field of a form: a caller's variable, a picture mask,
//                     an owned edit buffer holding what is shown.
//
// Invariants.
// - menu_run opens the menu's window itself and closes it before returning; a
//   menu's window exists only while it runs. A pull-down run from a bar has
//   `parent` set to the bar for the length of that run only.
// - The highlight only rests on items that are neither inactive, separators
//   nor hidden, except when a menu has no such item (then it stays on the
//   first item).
// - Help keys handed to menus, items and fields are copied into writable
//   storage owned by the record, since the help lookup upper-cases the current
//   help key in place.
// - A field's edit buffer always holds exactly the variable's text length
//   (text fields) and a NUL; every edit keeps that length. Literal mask
//   characters are written into the buffer whenever the field is shown.
// - get_read copies the edit buffers back into the variables (get_commit)
//   unless the form ended with Esc; the variables never change otherwise.
// - Strings other than help keys (item texts, prompts, titles, style names,
//   pictures) are not copied: the caller keeps them alive while the record is
//   in use.
#pragma once

#include <cstdint>

// ---- kit_errno codes set by this layer ----------------------------------
enum : int16_t {
  UI_ENOMEM       = 1,   // out of memory
  UI_ENOTTABLE    = 2,   // not a form table (or, editing one field, not a field)
  UI_ENOHOTKEY    = 4,   // the key is not in the hot-key table
  UI_EACCESS      = 6,   // a field that may be neither edited nor seen
  UI_EBADFIELD    = 7,   // a damaged field met while reading a form
  UI_ENOFIELDS    = 8,   // a form table without fields
  UI_ENOTMENU     = 9,   // not a menu (check word)
  UI_ENOTITEM     = 10,  // not a menu item (check word)
  UI_ESTYLELIST   = 11,  // the style list is damaged
  UI_ENOUSERSTYLE = 12,  // no user style to remove
  UI_ENOSTYLE     = 13,  // no style of that name
  UI_ENOMOVE      = 14,  // no other selectable item: the highlight did not move
  UI_EEXISTS      = 19,  // a style of that name / a hot key for that key exists
  UI_ENOFIT       = 20,  // the menu's window does not fit or cannot be opened
};

// ---- check words ---------------------------------------------------------
constexpr int16_t MENU_STYLE_CHECK = 209;
constexpr int16_t MENU_CHECK       = 619;
constexpr int16_t MENU_ITEM_CHECK  = 6809;
constexpr int16_t HOTKEY_CHECK     = 32109;
constexpr int16_t GET_TABLE_CHECK  = 902;
constexpr int16_t GET_FIELD_CHECK  = 105;

// =========================================================================
// Menus
// =========================================================================

// Menu type bits.
constexpr int16_t MENU_HORIZ        = 0x001;  // horizontal bar
constexpr int16_t MENU_VERT         = 0x002;  // vertical pull-down
constexpr int16_t MENU_NOFRAME      = 0x004;  // no frame
constexpr int16_t MENU_TITLE_LEFT   = 0x008;  // title at the left of the top frame line
constexpr int16_t MENU_TITLE_RIGHT  = 0x010;  // title at the right
constexpr int16_t MENU_TITLE_CENTER = 0x020;  // title centred
constexpr int16_t MENU_REDRAW       = 0x100;  // redraw every item after a command

// Item flags.
constexpr int16_t ITEM_INACTIVE  = 0x001;  // drawn in `inactive`, skipped by the highlight
constexpr int16_t ITEM_SEPARATOR = 0x002;  // drawn as a line, skipped
constexpr int16_t ITEM_COMMAND   = 0x004;  // marker only: a non-NULL command is what counts
constexpr int16_t ITEM_SUBMENU   = 0x008;  // opens `submenu`
constexpr int16_t ITEM_CLOSE     = 0x010;  // close the menu after the command unless it returns 80h
constexpr int16_t ITEM_HIDDEN    = 0x020;  // not drawn, skipped
constexpr int16_t ITEM_HIDEWIN   = 0x040;  // hide the menu's window while the command runs
constexpr int16_t ITEM_REDRAW    = 0x100;  // redraw every item after the command
constexpr int16_t ITEM_CHECK     = 0x200;  // check item: `checkword` points at its on/off word

// Bits of a command's result.
constexpr int MENU_RES_CLOSE  = 0x010;  // close the running menu
constexpr int MENU_RES_KEEP   = 0x080;  // keep open a menu whose item has ITEM_CLOSE
constexpr int MENU_RES_REDRAW = 0x100;  // redraw every item

// menu_run's results.
constexpr int MENU_EXIT_ESC  = 128;    // the user left with Esc
constexpr int MENU_EXIT_DONE = 0;      // closed by a command, or the window could not be opened
constexpr int MENU_EXIT_BAD  = 0x800;  // a record's check word is wrong

constexpr uint8_t MENU_CHECK_MARK = 175;  // the mark of a check item that is on

struct Menu;
using MenuCommand = int (*)(Menu* menu);
using MenuHook    = int (*)(Menu* menu);

struct MenuStyle {
  MenuStyle* next;
  int16_t check;      // MENU_STYLE_CHECK
  const char* name;   // compared exactly; not copied
  int16_t type;       // menu type bits
  int16_t width;      // window width in columns, -1: as wide as the items need
  int16_t normal;     // items and the window's background
  int16_t highlight;  // the current item
  int16_t inactive;   // inactive items
  int16_t frame;      // border, title, separators' lines
  int16_t extra;      // copied into menus; nothing reads it
};

struct MenuItem {
  MenuItem *next, *prev;
  int16_t check;        // MENU_ITEM_CHECK
  const char* text;     // NULL or empty: a separator
  const char* keytext;  // second text, right-aligned in pull-downs, or NULL
  int16_t hotkey;       // key code that selects this item, 0: none
  MenuCommand command;  // or NULL
  union {
    Menu* submenu;       // the pull-down this item opens
    int16_t* checkword;  // a check item's on/off word
  };
  char* helpkey;       // owned copy, or NULL
  const char* prompt;  // shown on the message line while current
  int16_t number;      // position in its menu, from 1
  int16_t pos;         // bar items: line * 256 + column, set when run
  int16_t flags;       // ITEM_*
};

struct Menu {
  Menu *next, *prev;  // all menus, newest first
  Menu* parent;       // the bar, while this pull-down runs from it
  int16_t check;      // MENU_CHECK
  const char* title;  // or NULL; not copied
  int16_t type;
  int16_t row, col;  // screen position of the window's top-left corner
  int16_t width;
  MenuItem *first, *last;
  MenuItem* current;
  int16_t curno;  // while running: the number of the current item (0 until run)
  int16_t normal, highlight, inactive, frame;
  char* helpkey;    // owned copy, or NULL: for items without one
  int16_t textlen;  // longest item text
  int16_t keylen;   // longest keytext
  bool has_checks;
  int16_t right;  // rightmost window column relative to col (set when run)
  int16_t extra;
  int win;             // the kit window while running, 0 otherwise
  int16_t exitcode;    // 0 running, 128 Esc, -1 closed by a command
  int16_t lastresult;  // what the last command or pull-down returned
  int16_t lastkey;     // the last key read
  int16_t count;       // number of items
  int16_t rows;        // the window's height (set when run)
};

// 0, or -1 with kit_errno 19 (name exists), 11 (style list damaged), 1.
int menu_define_style(const char* name, int16_t type, int16_t width, int16_t normal,
                      int16_t highlight, int16_t inactive, int16_t frame, int16_t extra);
// NULL with kit_errno 13 (no such style) or 1.
Menu* menu_new(int16_t row, int16_t col, const char* title, const char* helpkey,
               const char* stylename);
// Appends an item. A NULL or empty text makes a separator (ITEM_SEPARATOR is
// added); a command adds ITEM_COMMAND; a submenu of an item that is not a
// check item adds ITEM_SUBMENU. `submenu` is a Menu*, or for ITEM_CHECK an
// int16_t* on/off word. NULL with kit_errno 9 (not a menu) or 1.
MenuItem* menu_add_item(Menu* menu, const char* text, const char* keytext, int16_t hotkey,
                        MenuCommand command, void* submenu, const char* prompt, const char* helpkey,
                        int16_t flags);
// Runs the menu until the user leaves it: 128 (Esc), 0 (closed by a command, or
// the window cannot be opened or does not fit: kit_errno 20), 800h (a check
// word is wrong: kit_errno 9 or 10).
int menu_run(Menu* menu);

// The five hooks, all NULL unless set; each setter returns the previous hook.
MenuHook menu_set_open_hook(MenuHook hook);           // nonzero: the menu is not run
MenuHook menu_set_before_key_hook(MenuHook hook);     // nonzero: no key is read this pass
MenuHook menu_set_key_hook(MenuHook hook);            // nonzero: the key just read is handled
MenuHook menu_set_before_select_hook(MenuHook hook);  // nonzero: Enter does nothing this pass
MenuHook menu_set_after_select_hook(MenuHook hook);   // nonzero: skip the close/redraw checks

// Extras.
int menu_remove_style(const char* name);                 // 0, or -1 with kit_errno 12 / 13
MenuStyle* menu_find_style(const char* name);            // NULL with kit_errno 13 (or 11)
Menu* menu_find(const char* title);                      // newest menu with that title, or NULL
MenuItem* menu_find_item(Menu* menu, const char* text);  // or NULL (kit_errno 9 / 10)
int menu_list_styles();             // writes the names in the current window; count
int menu_toggle_check(Menu* menu);  // new on/off value of current, -1 if none
void menu_free(Menu* menu);         // unlinks a menu (not while it runs), frees its items
MenuStyle* menu_styles();           // head of the style list ("DEFAULT")
Menu* menu_list();                  // newest menu

// =========================================================================
// Hot keys
// =========================================================================

struct HotKey;
using HotKeyHandler = int (*)(int key, HotKey* entry);

struct HotKey {
  int16_t check;          // HOTKEY_CHECK
  HotKey* next;           // newest first
  int16_t key;            // unique in the table
  HotKeyHandler handler;  // NULL: the key is not acted on
  int16_t value;          // for the handler's use
};

int hotkey_add(int key, HotKeyHandler handler, int value);  // 0, or -1 (kit_errno 19, 1)
int hotkey_remove(int key);                                 // 0, or -1 (kit_errno 4)
HotKey* hotkey_find(int key);                               // or NULL
// The kit's key filter: the key unchanged when no handler is attached to it,
// else the handler's result (0: the key is consumed).
int hotkey_dispatch(int key);

// =========================================================================
// Data-entry forms
// =========================================================================

// Field flags. Bits 0 to 6 are an access code: tens digit the level needed to
// edit, units digit the level needed to see (the access level is 0).
constexpr int16_t GET_ACCESS_MASK = 0x007F;
constexpr int16_t GET_CLEAR_FIRST = 0x0080;  // first printable key blanks a non-blank field
constexpr int16_t GET_AUTO_EXIT = 0x0100;  // leave (as with Enter) once the last position is typed
constexpr int16_t GET_TEXT      = 0x0800;  // char[] variable
constexpr int16_t GET_INT       = 0x1000;  // int variable, "%d"
constexpr int16_t GET_DOUBLE    = 0x2000;  // double variable, "%.9lf" / "%lf"

struct GetTable;
struct GetField;
using GetHook = int (*)(GetTable* table);
// Called with the edited text; 0 accepts, a 1-based position edits again there.
using GetValidate = int (*)(char* text, GetTable* table);

struct GetTable {
  GetField *first, *last;
  GetField* current;  // the field being edited while the form is read
  GetField* start;    // when set, reading starts here
  char name[32];      // copied, at most 31 characters
  int16_t check;      // GET_TABLE_CHECK
  int16_t readcount;  // how many times the form was read
  int16_t lastkey;    // the key that ended the last read
};

struct GetField {
  GetField* next;         // order added
  GetField *prev, *down;  // moving order, set when a read begins
  int16_t check;          // GET_FIELD_CHECK
  int16_t row, col;       // first character, in the window
  void* variable;         // char[], int or double of the caller
  const char* picture;    // or NULL; not copied
  const char* prompt;     // or NULL; not copied
  char* helpkey;          // owned copy, or NULL
  GetValidate validate;
  int16_t edit_attr;  // while edited
  int16_t idle_attr;  // otherwise
  int16_t maxlen;     // most characters shown, -1: no limit
  int16_t flags;
  const char* const* picklist;  // NULL-terminated choices, or NULL
  GetHook before, after;
  char* mask;     // the picture in force (owned)
  char* buffer;   // edit buffer (owned)
  int16_t attr;   // attribute in force
  bool numeric;   // the mask holds '#'
  int16_t width;  // characters shown
  int window;
  int16_t offset;  // first buffer position shown
  int16_t size;    // the edit buffer's length in characters
};

// NULL with kit_errno 1. `name` may be NULL.
GetTable* get_table_new(const char* name);
// Frees the fields and the table.
void get_table_free(GetTable* table);
// A text field (flags GET_TEXT). `window` -1: the current window; NULL table:
// the default table. attrs -1: the window's highlight / second field
// attribute. 0, or -1 with kit_errno 2 or 1.
int get_field_add(GetTable* table, int window, int row, int col, char* variable,
                  const char* picture, GetValidate validate, const char* prompt,
                  const char* helpkey, int edit_attr, int idle_attr);
// The general form: the variable's kind comes from `flags` (GET_TEXT when
// none of GET_INT / GET_DOUBLE is given).
int get_field_add_ex(GetTable* table, int window, int row, int col, void* variable,
                     const char* picture, GetValidate validate, const char* prompt,
                     const char* helpkey, int edit_attr, int idle_attr, int maxlen, int flags,
                     const char* const* picklist, GetHook before, GetHook after);
// The key that ended the form (Esc, Ctrl+Enter, or Enter leaving the last
// field), or -1 with kit_errno 2, 8 or 7.
int get_read(GetTable* table);
void get_commit(GetTable* table);
void get_free_fields(GetTable* table);
// how 1: edit attribute, 2: idle attribute. 0, or -1.
int get_show_field(GetField* field, int how);
// One text field at the current window's cursor, bound to `buffer`; the
// result is copied back also on Esc. The key that ended it, or -1.
int get_string(char* buffer, const char* picture);
// The same, showing at most maxlen characters (-1: no limit) and scrolling
// sideways within them, for a field longer than the room it is given.
int get_string_ex(char* buffer, const char* picture, int maxlen);

// The kit's default table (made on first use) and its shortcuts.
GetTable* get_default_table();
int get_add(int row, int col, char* variable, const char* picture);  // to the default table
int get_read_default();  // read it, then free its fields

// The form reader's hooks (NULL unless set); each setter returns the previous.
GetHook get_set_before_hook(GetHook hook);  // before each field; nonzero: skip it this pass
GetHook get_set_after_hook(GetHook hook);   // after each field; nonzero: its key is ignored
GetHook get_set_end_hook(GetHook hook);     // when Enter leaves the last field; nonzero: go on

// Back to the state of a fresh program: no menus, no user styles, no hot keys,
// no hooks, no default table, insert mode off, access level 0. For tests,
// together with kit_reset (the kit's help key may point into a freed menu).
void ui_reset();

// Insert mode: one switch for every field, off at start.
bool get_insert_mode();
void get_set_insert_mode(bool on);
// The access level fields are measured against (0 unless changed).
int get_set_access_level(int level);
