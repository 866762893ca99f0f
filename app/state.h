// state.h - the application state every command shares, and the entry points
// of the command groups (one file each: start.cpp, menu.cpp, msgbox.cpp,
// talkova.cpp, datafile_cmds.cpp, video_form.cpp, add.cpp, browse.cpp, print.cpp, print_job.cpp,
// backup.cpp, notes.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "app/app.h"
#include "engine/engine.h"
#include "kit/kit.h"
#include "ui/ui.h"

constexpr int NAME_LEN      = 30;  // datafile names: 30 characters and a NUL
constexpr int MAKE_NAME_LEN = 40;  // MAKE's working name, backslashes doubled
constexpr int USERINFO_SIZE = 31;

constexpr int16_t DF_NONE   = 0;  // no datafile chosen yet, or an open under way
constexpr int16_t DF_OPEN   = 1;  // a datafile is open for use
constexpr int16_t DF_CLOSED = 2;  // the last open failed or was declined, or closed

// The nine form variables: each text padded with spaces to its field width.
struct VideoVars {
  char title[video_field_width[VF_TITLE] + 1];
  char star[video_field_width[VF_STAR] + 1];
  char rating[video_field_width[VF_RATING] + 1];
  char category[video_field_width[VF_CATEGORY] + 1];
  char year[video_field_width[VF_YEAR] + 1];
  char location[video_field_width[VF_LOCATION] + 1];
  char critique[video_field_width[VF_CRITIQUE] + 1];
  char qwik_note[video_field_width[VF_QWIK_NOTE] + 1];
  char notes[video_field_width[VF_NOTES] + 1];
};

struct AppState {
  char datafile_name[NAME_LEN + 1];  // the current datafile as the user named it
  std::string cmdline_name;          // the first argument, "" without one
  bool cmdline_given;                // started with at least one argument
  int16_t datafile_state;            // DF_NONE / DF_OPEN / DF_CLOSED
  Database* cur_db;                  // last open/make/reopen (may be closed since)
  bool read_only;                    // the datafile cannot be written: browse and print only
  IndexHandle* title_ih;             // index "title" of cur_db
  GetTable* form_table;              // the one form of the add and browse screens
  char color_arg[31];                // "-color" or "-nocolor", for TALKOVA.EXE
  int status_win;                    // the message line on row 24
  char list_dir[NAME_LEN + 1];       // LIST's directory field last accepted
  Menu* main_bar;
  bool browse_running;  // the browse screen keeps the datafile open
  bool notes_edited;    // set by the notes handler
  bool notes_were_empty;
  int last_form_key;  // the key that ended the last form read
  VideoVars vars;
  std::string help_text, help_index;  // the help file pair in use
  std::deque<std::string> messages;   // the last texts msgbox showed, newest last
};

extern AppState app;

// Defines the index "title" over the field title and flushes it to disk,
// I_DONE or I_FAIL (iaddindex rewrites the key list it is given, so each call
// passes a fresh one).
int16_t add_title_index(Database* db);

// Writable help keys: the help lookup upper-cases the current key in place,
// so every key the application hands to help_set_key lives in its own buffer.
char* help_key(const char* key);

// ---- start.cpp ----
void userinfo_read();
void userinfo_write();
void help_start();  // opens the help pair (here or beside the program), F1 on
void help_stop();   // closes the text file, F1 off
// Removes trailing spaces in place.
void rtrim(char* s);

// ---- menu.cpp ----
void build_menus();
void add_hot_keys();
int pulldown_arrow_hook(Menu* m);

// ---- talkova.cpp ----
int cmd_talkova(Menu* m);

// ---- datafile_cmds.cpp ----
int opendatafile(const char* name);
// Opens the current datafile again, for reading only when it was found
// read-only at OPEN. When another program holds it, says so in the message
// box ("NAME is in use by another program") and gives NULL with ierrno
// IE_LOCKED.
Database* open_current(const char* name);
// In a read-only datafile: says that `what` ("videos cannot be added") is
// refused and gives true; false (nothing shown) otherwise.
bool refuse_read_only(const char* what);
int cmd_open(Menu* m);
int cmd_make(Menu* m);
int cmd_close(Menu* m);
int cmd_list(Menu* m);
// The pattern LIST searches for the text typed (trailing spaces removed).
std::string list_pattern(const std::string& typed);

// ---- video_form.cpp ----
void clear_video_vars();
int define_video_fields(int window);
int copygets(bool add_new);
int blank_form(int key, HotKey* entry);
extern const char* const program_title;
// Opens the data window and the instructions window of the add and browse
// screens; false (nothing left open) when either cannot be opened.
bool open_form_windows(int* data_win, int* instr_win, const char* instr_title, bool auto_colour);
void write_labels();

// ---- add.cpp ----
int cmd_add(Menu* m);

// ---- browse.cpp ----
int cmd_browse(Menu* m);
// Stores the video shown, moves by a move word ("HEAD", "TAIL", "PREVIOUS",
// "NEXT", "TURBO_BACK", "TURBO_NEXT", "WARP_BACK", "WARP_NEXT") and shows the
// video reached: 0 shown, 1 nothing new shown.
int browse_move(const char* word);
int wipe_video(int key, HotKey* entry);  // F9
// F2: "Find title:" on the instructions window; Enter shows the first video
// whose title begins with or sorts after the text (letter case ignored),
// asking first whether to save a changed form; Esc goes back to the video.
int find_video(int key, HotKey* entry);
// F8: " Video N of M in NAME ", the position of the video shown and the count.
int count_videos(int key, HotKey* entry);
// The video on screen as the datafile holds it: remembered when it is shown
// and after each store of it; true when the record under the cursor is it.
void browse_remember(char* const* fields);
bool browse_at_shown();
// True when fields differ from the video on screen as the datafile holds it.
bool browse_differs(char* const* fields);

// ---- print.cpp ----
int cmd_print_listing(Menu* m);
int cmd_print_manual(Menu* m);

// ---- print_job.cpp ----
// Ends the print job the command wrote (see dos_prn_finish): waits for a
// printer command with a notice that Esc ends (the command is stopped),
// reports a failed job in a message box, and otherwise notes " WHAT sent to
// DESTINATION " (what: "38 videos"; NULL for no note).
void end_print_job(const char* what);

// ---- backup.cpp ----
int cmd_backup(Menu* m);
int cmd_restore(Menu* m);
int cmd_index_repair(Menu* m);

// ---- notes.cpp ----
int notes_handler(int key, HotKey* entry);  // F7 of the add and browse screens
// The F7 handler the add screen attaches (notes_handler).
extern HotKeyHandler notes_handler_fn;
