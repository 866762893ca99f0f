// The hot-key table: a singly linked list, newest entry first. The dispatcher
// is installed as the kit's key filter, so a handler runs inside whatever key
// read is waiting (a menu, a form field, a message box) and may itself read
// keys and open windows.
#include "ui/ui.h"
#include "kit/kit.h"

#include <new>

static HotKey* hotkeys;

// Walks the table until `key` or the end. A damaged entry ends the walk: what
// lies behind it cannot be trusted.
static HotKey* find_entry(int key, HotKey** before) {
  HotKey* prev = nullptr;
  for (HotKey* h = hotkeys; h; prev = h, h = h->next) {
    if (h->check != HOTKEY_CHECK) return nullptr;
    if (h->key == key) {
      if (before) *before = prev;
      return h;
    }
  }
  return nullptr;
}

int hotkey_add(int key, HotKeyHandler handler, int value) {
  if (find_entry(key, nullptr)) {
    kit_errno = UI_EEXISTS;
    return -1;
  }
  HotKey* h = new (std::nothrow) HotKey{};
  if (!h) {
    kit_errno = UI_ENOMEM;
    return -1;
  }
  h->check   = HOTKEY_CHECK;
  h->key     = static_cast<int16_t>(key);
  h->handler = handler;
  h->value   = static_cast<int16_t>(value);
  h->next    = hotkeys;
  hotkeys    = h;
  return 0;
}

int hotkey_remove(int key) {
  HotKey* prev = nullptr;
  HotKey* h    = find_entry(key, &prev);
  if (!h) {
    kit_errno = UI_ENOHOTKEY;
    return -1;
  }
  (prev ? prev->next : hotkeys) = h->next;
  h->check                      = 0;
  delete h;
  return 0;
}

HotKey* hotkey_find(int key) { return find_entry(key, nullptr); }

int hotkey_dispatch(int key) {
  HotKey* h = find_entry(key, nullptr);
  if (!h || !h->handler) return key;
  return h->handler(key, h);
}

void hotkey_clear_all() {
  while (hotkeys && hotkeys->check == HOTKEY_CHECK) {
    HotKey* next   = hotkeys->next;
    hotkeys->check = 0;
    delete hotkeys;
    hotkeys = next;
  }
  hotkeys = nullptr;  // what lies behind a damaged entry is not followed
}
