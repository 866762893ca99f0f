// datafile_cmds.cpp - choosing the datafile: OPEN (offering to create a
// datafile that does not exist), MAKE, CLOSE and LIST.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/state.h"
#include "dos/dos.h"

namespace {

const char* const kPicture30 = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
const int kPromptFlags       = WIN_BORDER | WIN_VISIBLE | win_style(2);

// A name field: 30 characters, `text` written over 30 spaces.
void fill_field(char* field, const char* text) {
  std::memset(field, ' ', NAME_LEN);
  field[NAME_LEN] = '\0';
  size_t n        = std::strlen(text);
  std::memcpy(field, text, n < size_t(NAME_LEN) ? n : size_t(NAME_LEN));
}

void notice(const char* fmt, const char* name, int mode) {
  char text[128];
  std::snprintf(text, sizeof text, fmt, name);
  msgbox(text, mode);
}

// True when NAME.DB of this name is present on disk as a file, whether or not
// it opens as a datafile. Such a file is never offered for re-creation.
bool data_file_present(const char* name) {
  char buf[I_NAMEBUF];
  return idbname(name, buf, I_NAMESIZE) && dos_exists(buf);
}

// True when the engine can form a datafile name from this name.
bool name_forms(const char* name) {
  char buf[I_NAMEBUF];
  return idbname(name, buf, I_NAMESIZE) != nullptr;
}

// Reads a 30-character name in a prompt window; false when left with Esc (or
// the window cannot be opened).
bool ask_name(int top, const char* title, char* field) {
  int w = win_open(top, 0, top + 2, 31, title, kPromptFlags, 0, 0, BLUE, 0);
  if (w < 0) {
    beep();
    return false;
  }
  int key = get_string(field, kPicture30);
  win_close(w);
  return key != KC_ESC && key != -1;
}

void notice_in_use(const char* name) {
  beep();
  notice(" %s is in use by another program ", name, MSG_WAIT);
}

// Compares the keys of "title" with the records of NAME.DB (one walk of
// each): an index damaged where its page checks cannot see hides videos, and
// the user is told to repair it. The datafile stays open either way.
void check_counts(const char* name) {
  int32_t keys = 0, records = 0;
  if (icount_db(app.cur_db, app.title_ih, &keys, &records) == I_DONE && keys == records) return;
  beep();
  notice(" The index of %s does not match its videos: run FILE, Index repair. ", name, MSG_WAIT);
}

}  // namespace

Database* open_current(const char* name) {
  Database* db = app.read_only ? iopen_db_ro(name) : iopen_db(name);
  if (!db && ierrno == IE_LOCKED) {
    notice_in_use(name);
    ierrno = IE_LOCKED;
  }
  return db;
}

bool refuse_read_only(const char* what) {
  if (!app.read_only) return false;
  beep();
  std::string text = " " + std::string(app.datafile_name) + " is read-only: " + what + ". ";
  msgbox(text.c_str(), MSG_WAIT);
  return true;
}

int opendatafile(const char* name) {
  if (app.cur_db) iclose_db(app.cur_db);
  // A name longer than the datafile name holds is refused as one that does
  // not open, never cut.
  bool fits = std::strlen(name) <= size_t(NAME_LEN);
  // A datafile this program may not write (no write permission, a read-only
  // medium) is opened for browsing and printing only.
  bool ro    = fits && ireadonly_db(name) == 1;
  app.cur_db = fits ? (ro ? iopen_db_ro(name) : iopen_db(name)) : nullptr;
  if (!app.cur_db && fits && ierrno == IE_LOCKED) {
    notice_in_use(name);
    app.datafile_state = DF_CLOSED;
    return 1;
  }
  bool opened = app.cur_db != nullptr;

  // A name that forms no datafile name (characters DOS never allowed in a
  // file name, no file part, an empty name) cannot be made either: refused
  // at once, never offered for creation.
  if (!app.cur_db && !app.cmdline_given && !name_forms(name)) {
    msgbox(" Unable to create data file. Disk/Hardware/Pathname error. ", MSG_WAIT);
    app.datafile_state = DF_CLOSED;
    return 1;
  }
  if (!app.cur_db && !app.cmdline_given && fits && !data_file_present(name)) {
    int key = msgbox((" Open " + std::string(name) + " as a new file ? y/n ").c_str(), MSG_ASK);
    if (key != 'y' && key != 'Y') {
      app.datafile_state = DF_CLOSED;
      return 0;
    }
    app.datafile_state = DF_NONE;
    app.cur_db         = icreate_db(name, 0, video_field_names);
    if (!app.cur_db) {
      msgbox(" Unable to create data file. Disk/Hardware/Pathname error. ", MSG_WAIT);
      app.datafile_state = DF_CLOSED;
      return 1;
    }
    app.title_ih = ihandle(ifind_db(name), "title");
    if (!app.title_ih && add_title_index(ifind_db(name)) == I_FAIL) {
      msgbox(" Unable to create index file. Disk/Hardware error. ", MSG_WAIT);
      return 1;
    }
  }

  app.datafile_state = DF_OPEN;
  app.title_ih       = fits ? ihandle(ifind_db(name), "title") : nullptr;
  if (!app.title_ih) {
    msgbox(" Index error on ihandle() ", MSG_WAIT);
    if (app.cur_db) iclose_db(app.cur_db);
    app.datafile_state = DF_CLOSED;
    return 1;
  }
  app.read_only = ro && opened;
  if (app.read_only)
    notice(" { %s is read-only: open for browsing and printing } ", name, MSG_NOTE);
  else
    notice(" { %s is open for use } ", name, MSG_NOTE);
  std::strcpy(app.datafile_name, name);
  if (opened) check_counts(name);
  return 0;
}

int cmd_open(Menu*) {
  help_set_key(help_key("FILENAME"));
  char field[NAME_LEN + 1];
  fill_field(field, app.datafile_name);
  if (!ask_name(4, " DATA FILE TO OPEN ? ", field)) return 0;
  if (app.datafile_state != DF_CLOSED && app.cur_db) iclose_db(app.cur_db);
  app.datafile_state = DF_NONE;
  rtrim(field);
  opendatafile(field);
  return 0;
}

int cmd_make(Menu*) {
  help_set_key(help_key("FILENAME"));
  char field[NAME_LEN + 1];
  fill_field(field, "");
  if (!ask_name(8, " VIDEO DATAFILE TO MAKE ? ", field)) return 1;
  if (app.cur_db) iclose_db(app.cur_db);

  rtrim(field);
  std::string work;  // every backslash doubled
  for (const char* p = field; *p; p++) work += *p == '\\' ? "\\\\" : std::string(1, *p);
  if (work.size() > size_t(MAKE_NAME_LEN)) {
    // Too long once doubled: refused, the name the user typed in the message.
    notice(" Unable to create %s. Disk/Other error. ", field, MSG_WAIT);
    return 1;
  }
  const char* name = work.c_str();

  if (Database* db = iopen_db(name)) {
    notice(" %s exists and can not be overwritten! ", name, MSG_WAIT);
    iclose_db(db);
    return 2;
  }
  // A file of that name that is not a datafile (or will not open) is not
  // overwritten either.
  if (data_file_present(name)) {
    notice(" %s exists and can not be overwritten! ", name, MSG_WAIT);
    return 2;
  }
  app.cur_db = icreate_db(name, 0, video_field_names);
  if (!app.cur_db) {
    if (ierrno == IE_LOCKED)
      notice_in_use(name);
    else
      notice(" Unable to create %s. Disk/Other error. ", name, MSG_WAIT);
    return 1;
  }
  app.read_only = false;
  app.title_ih  = ihandle(app.cur_db, "title");
  if (!app.title_ih) {
    if (add_title_index(app.cur_db) != I_DONE) {
      msgbox(" Error:Try Index Restoration & check disk space. ", MSG_WAIT);
      app.datafile_state = DF_CLOSED;
      return 1;
    }
    app.title_ih = ihandle(app.cur_db, "title");
  }
  app.datafile_state = DF_OPEN;
  if (app.cmdline_name.empty()) notice(" %s created and open for use! ", name, MSG_WAIT);
  // The working name is remembered when it fits; a longer one (doubled
  // backslashes) is remembered as typed, which names the same file.
  std::strcpy(app.datafile_name, work.size() <= size_t(NAME_LEN) ? name : field);
  return 0;
}

int cmd_close(Menu*) {
  if (app.cur_db) {
    // Only the datafile of the current name: when none of that name is open,
    // the engine refuses the NULL handle and nothing is closed.
    iclose_db(ifind_db(app.datafile_name));
    msgbox(" Datafile closed. ", MSG_NOTE);
    app.datafile_state = DF_CLOSED;
  } else {
    msgbox(" (No open datafiles) ", MSG_NOTE);
  }
  return 1;
}

std::string list_pattern(const std::string& typed) {
  if (typed.empty()) return "*.db";  // nothing typed: the current directory
  if (typed.find("*.db") != std::string::npos) return typed;
  char last = typed.back();
  if (last == '\\') return typed + "*.db";
  if (last == ':') return typed + "\\*.db";
  if ((last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z')) return typed + "\\*.db";
  return typed;
}

int cmd_list(Menu*) {
  key_set_filter(nullptr);  // no hot key acts while LIST runs
  help_set_key(help_key("PATHNAME"));

  char curdir[128] = {};
  std::string here;
  if (dos_getcurdir(0, curdir) == 0)
    here = std::string(1, char('A' + dos_getdrive())) + ":\\" + curdir;
  char field[NAME_LEN + 1];
  fill_field(field, app.list_dir[0] ? app.list_dir : here.c_str());

  int w   = win_open(7, 0, 9, 31, " Directory to Search ? ", kPromptFlags, 0, 0, BLUE, 0);
  int key = w > 0 ? get_string(field, kPicture30) : KC_ESC;
  if (w > 0) win_close(w);
  if (key == KC_ESC || key == -1) {
    key_set_filter(hotkey_dispatch);
    return 1;
  }
  std::memcpy(app.list_dir, field, sizeof app.list_dir);
  rtrim(field);
  std::string pattern = list_pattern(field);

  std::string title = "Video Directory: " + pattern;
  int rw = win_open(5, 10, 20, 70, title.c_str(), WIN_BORDER | WIN_VISIBLE | win_style(0), 0, 0,
                    WHITE, ' ');
  if (rw < 0) {
    beep();
    key_set_filter(hotkey_dispatch);
    return 0;
  }
  help_set_key(help_key("DIRECTORY"));
  int row = 2, count = 0;
  DosFind f;
  for (int16_t r = dos_findfirst(pattern.c_str(), &f); r == 0; r = dos_findnext(&f)) {
    std::string name(f.name);
    name = name.substr(0, name.find('.'));
    win_print_at_attr(row, 1, name.c_str(), -1);
    row++;
    count++;
    if (row == 12) {  // ten names a page
      win_print_at_attr(13, 20, "<< Press any key >> ", -1);
      key_get();
      row = 2;
      win_clear();
      win_print_at_attr(0, 0, "Directory searched: ", -1);
      win_print_at_attr(0, 20, pattern.c_str(), -1);
    }
  }
  if (count == 0) win_print_at_attr(5, 12, "No video files in listed directory.", -1);
  win_print_at_attr(12, 20, "<< Press Space Bar >>", -1);
  key_get();
  win_close(rw);
  key_set_filter(hotkey_dispatch);
  return 0;
}
