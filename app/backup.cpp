// backup.cpp - BACKUP, RESTORE and index repair: whole datafiles by name.
//
// The copying and rebuilding are the engine's (icopy_db, irecreate_idx,
// iaddindex); these are the dialogs around them. Each name prompt is a
// window of one interior row of 30 columns: a ">" prompt in its first column
// and the 30-character name field after it, scrolling sideways within the
// 29 columns left, so that prompt and field both stay inside the window.
// The hot keys are off during BACKUP only. Index repair tells what it found
// when the datafile was damaged, in as many message boxes as it takes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/state.h"

namespace {

const char* const kX30 = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";

int open_prompt(int top, int left, const char* title) {
  return win_open(top, left, top + 2, left + 31, title, WIN_BORDER | WIN_VISIBLE | win_style(2), 0,
                  0, BLUE, 0);
}

// Reads a name into field (30 characters and a NUL) in window w, after the
// ">" prompt, with get_string: Enter, Ctrl+Enter, Up, Down, PgUp and PgDn
// accept it, Esc leaves. The key that ended it, or -1 when the field cannot
// be made.
int read_name(int w, char* field) {
  win_select(w);
  win_print_at_attr(0, 0, ">", -1);
  win_goto(0, 1);
  return get_string_ex(field, kX30, NAME_LEN - 1);
}

void fill_name(char* field, const char* from) {
  std::memset(field, ' ', NAME_LEN);
  field[NAME_LEN] = '\0';
  size_t n        = strnlen(from, NAME_LEN);
  std::memcpy(field, from, n);
}

int progress(const char* text) {
  int w = win_open(10, 25, 12, 56, nullptr, WIN_BORDER | WIN_VISIBLE, 0, 0, BLUE, 0);
  if (w >= 0) win_print_at_attr(0, 1, text, -1);
  return w;
}

bool cancelled(int key) { return key == KC_ESC || key == -1; }

// The last part of a DOS path: MOVIES.DBK of C:\VIDEOS\MOVIES.DBK.
std::string base_name(const char* path) {
  const char* b = std::strrchr(path, '\\');
  return b ? b + 1 : path;
}

// What an index repair that met damage tells the user, in message-box lines
// of at most 74 characters: how many videos came back, how many bytes were
// skipped at which offsets, and where the old files were kept. A clean
// repair says only " Index Restored! Open the file now for use. ".
std::vector<std::string> repair_lines(const IRepairReport& r) {
  std::vector<std::string> lines;
  char b[96];
  if (r.nskipped == 0) {
    std::snprintf(b, sizeof b,
                  " Index Restored! %ld videos back, %ld mended. Open the file now for use. ",
                  long(r.records), long(r.mended));
    lines.push_back(b);
  } else {
    std::snprintf(b, sizeof b, " Index Restored! %ld videos back; %lld damaged bytes skipped. ",
                  long(r.records), static_cast<long long>(r.skippedbytes));
    lines.push_back(b);
    std::string at = r.nskipped == 1 ? " Skipped at offset " : " Skipped at offsets ";
    int32_t shown  = 0;
    for (; shown < r.nskipped; ++shown) {
      std::string next = std::to_string(r.skipped[shown].addr);
      if (at.size() + next.size() + 20 > 74) break;
      at += (shown ? ", " : "") + next;
    }
    if (shown < r.nskipped) at += " and " + std::to_string(r.nskipped - shown) + " more";
    lines.push_back(at + ", unused until a BACKUP copy. ");
  }
  // NAME.DB is kept only when the repair wrote into it.
  std::string kept;
  if (*r.databackup) {
    kept = " Old files kept as " + base_name(r.databackup);
    if (*r.idxbackup) kept += " and " + base_name(r.idxbackup);
  } else {
    kept = *r.idxbackup ? " Old index kept as " + base_name(r.idxbackup) + "; datafile unchanged"
                        : " Datafile unchanged";
  }
  kept += ". ";
  if (r.nskipped && kept.size() + 23 <= 74) kept += "Open the file for use. ";
  lines.push_back(kept);
  for (std::string& l : lines)
    if (l.size() > 74) l.resize(74);
  return lines;
}

}  // namespace

int cmd_backup(Menu*) {
  if (app.datafile_state == DF_OPEN) {
    msgbox("Please close datafile first!", MSG_WAIT);
    return 1;
  }
  KeyFilter filter = key_set_filter(nullptr);
  char* old_key    = help_set_key(help_key("FILENAME"));
  char source[NAME_LEN + 1], target[NAME_LEN + 1];
  fill_name(source, app.datafile_name);
  fill_name(target, "");
  int w   = open_prompt(10, 25, " DATA FILE TO BACKUP ? ");
  int key = w < 0 ? -1 : read_name(w, source);
  if (w >= 0) win_close(w);
  if (!cancelled(key)) {
    w   = open_prompt(10, 25, " NAME TO GIVE BACKUP FILE ? ");
    key = w < 0 ? -1 : read_name(w, target);
    if (w >= 0) win_close(w);
  }
  if (!cancelled(key)) {
    rtrim(source);
    rtrim(target);
    int p = progress("  Attempting backup... ");
    int r = icopy_db(source, target, "title", 0);
    if (p >= 0) win_close(p);
    msgbox(r != I_DONE ? "ERROR: Unable to backup." : " Datafile backed up! ", MSG_WAIT);
  }
  help_set_key(old_key);
  key_set_filter(filter);
  return 1;
}

int cmd_restore(Menu*) {
  if (app.datafile_state == DF_OPEN) {
    msgbox(" Please close datafile first! ", MSG_WAIT);
    return 1;
  }
  char* old_key = help_set_key(help_key("FILENAME"));
  char damaged[NAME_LEN + 1], backup[NAME_LEN + 1];
  fill_name(damaged, app.datafile_name);
  fill_name(backup, "");
  int w1  = open_prompt(10, 0, " NAME of DAMAGED VIDEOFILE ? ");
  int key = w1 < 0 ? -1 : read_name(w1, damaged);
  int w2  = -1;
  if (!cancelled(key)) {
    w2  = open_prompt(14, 0, " NAME of BACKUP VIDEOFILE ? ");
    key = w2 < 0 ? -1 : read_name(w2, backup);
  }
  if (w2 >= 0) win_close(w2);
  if (w1 >= 0) win_close(w1);
  if (!cancelled(key)) {
    rtrim(damaged);
    rtrim(backup);
    int p = progress(" Attempting restoration...");
    int r = icopy_db(backup, damaged, "title", 0);
    if (p >= 0) win_close(p);
    beep();
    beep();
    msgbox(r != I_DONE ? "ERROR: Unable to restore!" : " Restoration successful! ", MSG_WAIT);
  }
  help_set_key(old_key);
  return 1;
}

int cmd_index_repair(Menu*) {
  char* old_key = help_set_key(help_key("FILENAME"));
  char name[NAME_LEN + 1];
  fill_name(name, "");
  int w   = open_prompt(8, 0, " VIDEOFILE TO PATCH ? ");
  int key = w < 0 ? -1 : read_name(w, name);
  if (w >= 0) win_close(w);
  int result = 1;
  if (!cancelled(key)) {
    rtrim(name);
    // A datafile whose index file is missing or damaged still opens, with
    // its Physical Index only.
    Database* db = iopen_db(name);
    if (!db) {
      beep();
      msgbox(" Error:  Close any open databases, recheck filename, then try again. ", MSG_WAIT);
    } else {
      result = 0;
      if (irecreate_idx(db, 512, 1) != I_DONE) {
        if (ierrno == IE_BACKUP)  // refused before anything was changed
          msgbox(" Error: Unable to keep the old files as .DBK and .IDK; nothing changed. ",
                 MSG_WAIT);
        else
          msgbox(" Error: Unable to Restore Index! Disk/Hardware error. ", MSG_WAIT);
      } else if (add_title_index(db) != I_DONE) {
        beep();
        msgbox(" Unable to patch index. Disk/Hardware error, sorry. ", MSG_WAIT);
      } else if (const IRepairReport* r = irepairinfo(); r->mended == 0 && r->nskipped == 0) {
        msgbox(" Index Restored! Open the file now for use. ", MSG_WAIT);
      } else {
        if (r->nskipped) beep();
        for (const std::string& line : repair_lines(*r)) msgbox(line.c_str(), MSG_WAIT);
      }
      iclose_db(db);
    }
  }
  help_set_key(old_key);
  return result;
}
