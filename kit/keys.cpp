// keys.cpp - the key reader: the push-back queue, the driver's keys (the
// headless keyboard's included), the key filter, the F1 hook and the
// interactive window move.
#include "kit/state.h"

namespace kit {

int read_raw_key(int timeout_ms) {
  if (!S.pushed.empty()) {
    int k = S.pushed.front();
    S.pushed.pop_front();
    return k;
  }
  sync();
  for (;;) {
    if (!S.driver->active()) kit_resume();
    int k = S.driver->read_key(timeout_ms);
    if (k != KitDriver::KEY_INTERRUPT) return k;
    if (S.interrupt) S.interrupt();
  }
}

int HeadlessDriver::read_key(int timeout_ms) {
  if (typed.empty()) {
    if (timeout_ms >= 0) return 0;
    throw KitKeysExhausted();
  }
  int k = typed.front();
  typed.pop_front();
  return k;
}

namespace {

// The F1 hook's running mark, cleared however the handler ends.
struct F1Running {
  F1Running() { S.f1.running = true; }
  ~F1Running() { S.f1.running = false; }
};

// Moves the current window with the arrow keys until Enter or Esc.
void adjust_window() {
  int w = S.current;
  if (w == 0) return;
  for (;;) {
    int k = read_raw_key();
    if (k == KC_ENTER || k == KC_ESC) return;
    if (k == KC_UP)
      move_window(w, -1, 0);
    else if (k == KC_DOWN)
      move_window(w, 1, 0);
    else if (k == KC_LEFT)
      move_window(w, 0, -1);
    else if (k == KC_RIGHT)
      move_window(w, 0, 1);
    else
      beep();
  }
}

}  // namespace
}  // namespace kit

using namespace kit;

namespace {

// key_get and key_poll: a key after the window move, the filter and the F1
// trigger; 0 when a wait with a timeout found none.
int next_key(int timeout_ms) {
  for (;;) {
    int k = read_raw_key(timeout_ms);
    if (k == 0) return 0;
    const bool polling = timeout_ms >= 0;
    if (S.adjust_key != 0 && k == S.adjust_key) {
      adjust_window();
      if (polling) return 0;
      continue;
    }
    if (S.filter) {
      k = S.filter(k);
      if (k == 0) {
        if (polling) return 0;
        continue;
      }
    }
    if (S.f1.key && S.f1.handler && !S.f1.running && k == S.f1.hotkey) {
      int row, col;
      win_get_cursor(&row, &col);
      {
        F1Running mark;
        S.f1.handler();
      }
      win_goto(row, col);
      if (polling) return 0;
      continue;
    }
    return k;
  }
}

}  // namespace

int key_get() { return next_key(-1); }

int key_poll(int ms) { return next_key(ms < 0 ? 0 : ms); }

int key_push(int key) {
  if (S.pushed.size() >= 99) {
    kit_errno = KIT_EQUEUE;
    return -1;
  }
  S.pushed.push_back(key);
  return 0;
}

KeyFilter key_set_filter(KeyFilter filter) {
  KeyFilter prev = S.filter;
  S.filter       = filter;
  return prev;
}

InterruptHandler key_set_interrupt(InterruptHandler handler) {
  InterruptHandler prev = S.interrupt;
  S.interrupt           = handler;
  return prev;
}

int key_set_adjust(int key) {
  int prev     = S.adjust_key;
  S.adjust_key = key;
  return prev;
}

// ---- the F1 hook ----

char* help_set_key(char* key) {
  char* prev = S.f1.key;
  S.f1.key   = key;
  return prev;
}

char* help_get_key() { return S.f1.key; }

HelpHandler help_set_handler(HelpHandler handler) {
  HelpHandler prev = S.f1.handler;
  S.f1.handler     = handler;
  return prev;
}

int help_set_hotkey(int key) {
  int prev    = S.f1.hotkey;
  S.f1.hotkey = key;
  return prev;
}

int help_get_hotkey() { return S.f1.hotkey; }

bool help_running() { return S.f1.running; }
