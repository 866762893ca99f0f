// talkova.cpp - handing the machine over to TALKOVA.EXE, the natural-language
// search program, with the current datafile name.
#include "app/state.h"
#include "dos/dos.h"
#include "help/help.h"

// The datafile is closed and help shut before the program is replaced. When
// TALKOVA.EXE cannot be started (missing, not executable), the terminal is
// taken back, the screen drawn again and help reopened, and the menu goes on.
int cmd_talkova(Menu*) {
  if (app.cur_db) iclose_db(app.cur_db);
  help_stop();
  kit_suspend();
  char prog[] = "TALKOVA.EXE";
  char* argv[] = {prog, app.datafile_name, app.color_arg, nullptr};
  dos_exec(prog, argv);
  kit_resume();
  help_start();
  return 1;
}
