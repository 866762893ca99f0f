// later.cpp - the commands whose screens come with the browse, print, backup
// and notes work. Until then each menu item answers with a notice and the
// F7 notes key of the add screen stays unattached.
#include "app/state.h"

HotKeyHandler notes_handler_fn = nullptr;

namespace {
int not_yet(int result) {
  beep();
  msgbox(" This command is not available in this version. ", MSG_WAIT);
  return result;
}
}  // namespace

int cmd_browse(Menu*) { return not_yet(1); }
int cmd_print_listing(Menu*) { return not_yet(1); }
int cmd_print_manual(Menu*) { return not_yet(0); }
int cmd_backup(Menu*) { return not_yet(1); }
int cmd_restore(Menu*) { return not_yet(1); }
int cmd_index_repair(Menu*) { return not_yet(1); }
