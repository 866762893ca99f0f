// add.cpp - adding videos: the empty form, a store per Ctrl+Enter, until Esc.
#include "app/state.h"

namespace {

// Attaches handler to the entry of key when the entry has none; true when it
// did (so the screen detaches only what it attached).
bool attach(int key, HotKeyHandler handler) {
  HotKey* h = hotkey_find(key);
  if (!h || h->handler || !handler) return false;
  h->handler = handler;
  return true;
}

void detach(int key, bool attached) {
  HotKey* h = hotkey_find(key);
  if (h && attached) h->handler = nullptr;
}

// The form starts again, empty, on the title field.
bool fresh_form(int data_win) {
  get_free_fields(app.form_table);
  clear_video_vars();
  return define_video_fields(data_win) == 0;
}

}  // namespace

int cmd_add(Menu*) {
  if (app.datafile_state != DF_OPEN) {
    beep();
    msgbox(" Please open a videofile first.", MSG_WAIT);
    return 1;
  }
  if (refuse_read_only("videos cannot be added")) return 1;
  // The datafile stays closed while the user types; each store reopens it.
  if (app.cur_db) iclose_db(app.cur_db);

  bool f7  = attach(KC_F7, notes_handler_fn);
  bool f10 = attach(KC_F10, blank_form);

  int data_win, instr_win;
  if (!open_form_windows(&data_win, &instr_win, "[Instructions]", false)) {
    detach(KC_F7, f7);
    detach(KC_F10, f10);
    beep();
    msgbox(" Unable to set up the video form. ", MSG_WAIT);
    return 0;
  }
  msg_set_window(instr_win);
  win_select(data_win);
  win_clear();
  win_print_at_attr(
      18, 0, " F1:Help  F7:Note  F10:Erase                                        ESC:Menu  ", RED);
  win_print_at_attr(18, 30, "<Ctrl><Enter> to store when done!", WHITE);
  write_labels();

  bool ok           = app.form_table && fresh_form(data_win);
  app.last_form_key = 0;
  while (ok) {
    int key           = get_read(app.form_table);
    app.last_form_key = key;
    if (key == KC_CTRL_ENTER) {
      get_commit(app.form_table);
      copygets(true);
      ok = fresh_form(data_win);
    } else if (key == KC_ESC || key == 0) {
      break;  // what was typed and not stored is dropped
    } else if (key == -1) {
      ok = false;  // the form cannot be read: end instead of reading again
    }
    // Enter after the last field, or any other key: read again from the title.
  }
  if (!ok) {
    beep();
    msgbox(" Unable to set up the video form. ", MSG_WAIT);
  }

  detach(KC_F7, f7);
  detach(KC_F10, f10);
  get_free_fields(app.form_table);
  win_close(instr_win);
  win_close(data_win);
  msg_set_window(app.status_win);
  if (app.cur_db) iclose_db(app.cur_db);
  return 0;
}
