// talkova.cpp - handing the machine over to TALKOVA.EXE, the natural-language
// search program, with the current datafile name.
#include <string>

#include "app/state.h"
#include "dos/dos.h"
#include "help/help.h"

// TALKOVA.EXE is looked for in the current directory, then as `talkova`
// beside the velmora program (the two are built and installed together).
// The datafile is closed and help shut before the program is replaced. When
// neither can be started, the terminal is taken back, the screen drawn again,
// help reopened and a message says why before the menu goes on.
int cmd_talkova(Menu*) {
  if (app.cur_db) iclose_db(app.cur_db);
  help_stop();
  char prog[]  = "TALKOVA.EXE";
  char* argv[] = {prog, app.datafile_name, app.color_arg, nullptr};
  // Under the headless driver (the program run inside a test) there is no
  // terminal to hand over, and the process is never replaced.
  bool here          = !kit_headless() && dos_can_exec(prog);
  std::string beside = here || kit_headless() ? "" : dos_beside_program("talkova");
  // The terminal is handed over only when there is a program to take it:
  // while it is back in its normal modes, keys typed ahead would reach the
  // terminal's own line editing (Ctrl+C, Ctrl+Z) instead of the program.
  const char* why = " TALKOVA.EXE was not found. ";
  bool named      = false;  // a blank name can never open: nothing to ask about
  for (const char* p = app.datafile_name; *p && !named; ++p) named = *p != ' ';
  if ((here || !beside.empty()) && !named) {
    why = " Choose a datafile first (FILE, Open). ";
  } else if (here || !beside.empty()) {
    kit_suspend();
    if (here)
      dos_exec(prog, argv);
    else
      dos_exec_beside(beside, argv);
    kit_resume();
    why = " Unable to start TALKOVA.EXE. ";
  } else if (dos_exists(prog)) {
    why = " Unable to start TALKOVA.EXE. ";  // there, but not a program that can run
  }
  help_start();
  beep();
  msgbox(why, MSG_WAIT);
  return 1;
}
