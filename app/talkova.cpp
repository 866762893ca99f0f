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
  char prog[] = "TALKOVA.EXE";
  char* argv[] = {prog, app.datafile_name, app.color_arg, nullptr};
  // The terminal is handed over only when there is a program to take it:
  // while it is back in its normal modes, keys typed ahead would reach the
  // terminal's own line editing (Ctrl+C, Ctrl+Z) instead of the program.
  if (dos_can_exec(prog)) {
    kit_suspend();
    dos_exec(prog, argv);
    kit_resume();
  }
  help_start();
  return 1;
}
