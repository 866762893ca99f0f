// Reading a form: the loop that walks the fields of a table, and the
// one-field reader get_string.
#include "ui/ui.h"
#include "ui/ui_internal.h"
#include "kit/kit.h"

#include <algorithm>
#include <memory>

constexpr int kMaxFields = 30000;

static GetHook before_hook, after_hook, end_hook;

GetHook get_set_before_hook(GetHook h) {
  std::swap(before_hook, h);
  return h;
}
GetHook get_set_after_hook(GetHook h) {
  std::swap(after_hook, h);
  return h;
}
GetHook get_set_end_hook(GetHook h) {
  std::swap(end_hook, h);
  return h;
}

// Links the fields for moving (prev / down in the order added). False, with
// kit_errno 7, when a field is damaged.
static bool link_fields(GetTable* t) {
  GetField* prev = nullptr;
  int n          = 0;
  for (GetField* f = t->first; f; f = f->next) {
    if (f->check != GET_FIELD_CHECK || ++n > kMaxFields) {
      kit_errno = UI_EBADFIELD;
      return false;
    }
    f->prev = prev;
    f->down = nullptr;
    if (prev) prev->down = f;
    prev = f;
  }
  return true;
}

static bool in_table(const GetTable* t, const GetField* f) {
  for (GetField* g = t->first; g; g = g->next)
    if (g == f) return true;
  return false;
}

int get_read(GetTable* t) {
  if (!t || t->check != GET_TABLE_CHECK) {
    kit_errno = UI_ENOTTABLE;
    return -1;
  }
  if (!t->first) {
    kit_errno = UI_ENOFIELDS;
    return -1;
  }
  if (!link_fields(t)) return -1;
  t->current    = (t->start && in_table(t, t->start)) ? t->start : t->first;
  int saved_win = win_current();
  bool up       = false;
  int key       = 0;
  for (;;) {
    GetField* f = t->current;
    if (!f) {
      // Only Enter past the last field asks the end hook; a hook that
      // wants more reading but names no field goes on at the first.
      if (key == KC_ENTER && end_hook && end_hook(t)) {
        if (!t->current || !in_table(t, t->current)) t->current = t->first;
        continue;
      }
      break;
    }
    if (!in_table(t, f) || f->check != GET_FIELD_CHECK) {
      kit_errno = UI_EBADFIELD;
      win_select(saved_win);
      return -1;
    }
    if (win_current() != f->window) win_select(f->window);
    bool msg = f->prompt && msg_window() > 0;
    if (msg) msg_show(f->prompt, -1);
    char* old_help = f->helpkey ? help_set_key(f->helpkey) : help_get_key();
    if (before_hook && before_hook(t)) {
      key = 0;  // skipped: move on the way the user was going
    } else {
      key = get_edit_field(f, t);
      if (msg) msg_show(" ", -1);
    }
    help_set_key(old_help);
    if (after_hook && after_hook(t)) continue;
    if (key == 0) {
      // A field that cannot be edited is passed over. Going up past the
      // first field turns the walk down again, so it never spins there.
      key = (up && f->prev) ? KC_UP : KC_ENTER;
      if (key == KC_ENTER) up = false;
    }
    switch (key) {
      case KC_ESC:
      case KC_CTRL_ENTER: t->current = nullptr; break;
      case KC_UP:
        if (f->prev) t->current = f->prev;
        up = true;
        break;
      case KC_ENTER:
        t->current = f->down;
        up         = false;
        break;
      case KC_DOWN:
        if (f->down) t->current = f->down;
        up = false;
        break;
      case KC_PGDN: {
        GetField* g = f->down;
        while (g && g->window == f->window) g = g->down;
        if (g)
          t->current = g;
        else
          beep();
        break;
      }
      case KC_PGUP: {
        GetField* g = f->prev;
        while (g && g->window == f->window) g = g->prev;
        if (!g) {
          beep();
          break;
        }
        int w            = g->window;
        GetField* firstw = t->first;
        while (firstw->window != w) firstw = firstw->next;
        t->current = firstw;
        break;
      }
      default: break;
    }
    if (key == KC_ESC || key == KC_CTRL_ENTER) break;
  }
  t->readcount++;
  t->lastkey = static_cast<int16_t>(key);
  if (key != KC_ESC) get_commit(t);
  win_select(saved_win);
  return key;
}

int get_string(char* buffer, const char* picture) { return get_string_ex(buffer, picture, -1); }

int get_string_ex(char* buffer, const char* picture, int maxlen) {
  // The table is freed on every way out, a key reader that throws included.
  std::unique_ptr<GetTable, void (*)(GetTable*)> t(get_table_new(nullptr), get_table_free);
  if (!t) return -1;
  int row = 0, col = 0;
  win_get_cursor(&row, &col);
  if (get_field_add_ex(t.get(), -1, row, col, buffer, picture, nullptr, nullptr, nullptr, -1, -1,
                       maxlen, GET_TEXT, nullptr, nullptr, nullptr) < 0)
    return -1;
  link_fields(t.get());
  t->current = t->first;
  int key    = get_edit_field(t->first, t.get());
  get_commit(t.get());
  return key;
}
