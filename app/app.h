// app.h - the application: start-up, the main menu, the commands.
//
// Model. One process keeps one current datafile, known by the name the user
// gave it (`datafile_name`, at most 30 characters). Commands that work on the
// videos open it through the record engine when they start and close it when
// they end; between commands it stays closed, except right after OPEN or
// MAKE, which leave their Database open in `cur_db`. `datafile_state` says
// whether a datafile has been chosen (0 not yet or being chosen, 1 open for
// use, 2 the last open failed or the datafile was closed); add and browse
// need 1, backup and restore refuse to run while it is 1.
//
// Files of the application itself, in the current directory:
//   USERINFO.VUI  31 bytes: the remembered datafile name, padded with spaces
//                 to 30 characters, then a NUL. Read at a start without
//                 arguments, written at quit unless the name is empty or
//                 begins with a space.
//   VELMORA.MSG / VELMORA.NDX  the help file pair; looked for beside the
//                 executable when not in the current directory.
//
// Invariants:
//   * a closed Database may stay in `cur_db`; every later close through it
//     is refused by the engine's list check and changes nothing;
//   * every message reaches the user through msgbox, whose window is sized
//     from the text and always fits the 80-column screen;
//   * names are never cut: a name that does not fit its buffer is refused
//     like a name that does not open.
#pragma once

#include <cstdint>

// The program: reads the command line, runs the main menu until the user
// quits (or hands over to TALKOVA.EXE) and returns the exit code.
int velmora_main(int argc, char* argv[]);

// How a message box ends.
constexpr int16_t MSG_ASK  = 98;  // a question: returns the key pressed
constexpr int16_t MSG_NOTE = 99;  // a note shown for one second
constexpr int16_t MSG_WAIT = 3;   // a notice with " << Press Any Key >> "

// Shows text (its trailing spaces removed) in a box centred on rows 10 to 14
// and ends it as `ending` says: MSG_ASK and MSG_WAIT (and any other number)
// read one key and return it; MSG_NOTE pauses one second and returns 0.
int msgbox(const char* text, int ending);
