// start.cpp - the program's entry: command line, USERINFO.VUI, start-up in
// its fixed order, the main loop with the quit question, and shut-down.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "app/state.h"
#include "dos/dos.h"
#include "help/help.h"

AppState app;

// The definition goes to disk at once: a new datafile stays open at the menu,
// and a program ended there by a signal must not leave it without its index.
int16_t add_title_index(Database* db) {
  const char* keys[] = {"title", nullptr};
  if (iaddindex(db, "title", keys) != I_DONE) return I_FAIL;
  return iflush_db(db) == I_DONE ? I_DONE : I_FAIL;
}

namespace {

const char* const kUserInfo = "USERINFO.VUI";
const char* const kGoodbye  = "Good bye! Thank you for using Velmora! ";

// The first help key: the lookup upper-cases it in place, so it is a buffer.
char start_help_key[81];

void reset_state() {
  app.datafile_name[0] = '\0';
  app.cmdline_name.clear();
  app.cmdline_given  = false;
  app.datafile_state = DF_NONE;
  app.cur_db         = nullptr;
  app.read_only      = false;
  app.title_ih       = nullptr;
  std::strcpy(app.color_arg, "-color");
  app.status_win       = 0;
  app.list_dir[0]      = '\0';
  app.main_bar         = nullptr;
  app.browse_running   = false;
  app.notes_edited     = false;
  app.notes_were_empty = false;
  app.last_form_key    = 0;
  std::memset(&app.vars, 0, sizeof app.vars);
  app.help_text.clear();
  app.help_index.clear();
  app.messages.clear();
}

}  // namespace

void rtrim(char* s) {
  size_t n = std::strlen(s);
  while (n > 0 && s[n - 1] == ' ') s[--n] = '\0';
}

char* help_key(const char* key) {
  // One buffer per distinct key, kept for the whole run (a deque never moves
  // its elements).
  static std::deque<std::string> keys;
  for (auto& k : keys)
    if (k == key) return k.data();
  keys.emplace_back(key);
  return keys.back().data();
}

void userinfo_read() {
  std::memset(app.datafile_name, ' ', NAME_LEN);
  app.datafile_name[NAME_LEN] = '\0';
  // Never read through a symbolic link (the folder may be shared): a link is
  // an unreadable USERINFO.VUI, "noname", like a file that cannot be read.
  int16_t fd = dos_open(kUserInfo, DOS_RDONLY | DOS_NOFOLLOW);
  if (fd < 0) {
    if (!dos_is_link(kUserInfo)) return;  // missing (or not ours to read): blank
    std::strcpy(app.datafile_name, "noname                        ");
    return;
  }
  char buf[USERINFO_SIZE + 1] = {};
  int32_t got                 = dos_read(fd, buf, USERINFO_SIZE);
  if (got < 0) {
    std::strcpy(app.datafile_name, "noname                        ");
  } else {
    buf[NAME_LEN] = '\0';  // never more than the 30 characters of a name
    std::strcpy(app.datafile_name, buf);
    rtrim(app.datafile_name);
  }
  dos_close(fd);
}

void userinfo_write() {
  char buf[USERINFO_SIZE];
  std::memset(buf, ' ', NAME_LEN);
  buf[NAME_LEN] = '\0';
  std::memcpy(buf, app.datafile_name, std::strlen(app.datafile_name));
  if (app.datafile_name[0] == '\0' || app.datafile_name[0] == ' ') return;
  // The program's own file: never written through a link (symbolic or hard)
  // or into a file of someone else's.
  int16_t fd = dos_create_own(kUserInfo, 0);
  if (fd < 0) return;  // not reported: the name is simply not remembered
  dos_write(fd, buf, USERINFO_SIZE);
  dos_close(fd);
}

// The help pair of the current directory, else the one beside the program,
// else the installed one in ../share/velmora.
void help_start() {
  if (app.help_text.empty()) {
    std::string dir;
    dos_find_program_file("VELMORA.MSG", dir);
    app.help_text  = dir + "VELMORA.MSG";
    app.help_index = dir + "VELMORA.NDX";
  }
  help_open(app.help_text.c_str(), app.help_index.c_str());
  help_set_handler(help_handler);
}

void help_stop() {
  help_close();
  help_set_handler(nullptr);
}

namespace {

// The colour option is never a datafile name, in any spelling.
bool is_nocolor(const char* arg) { return dos_iequal(arg, "-nocolor"); }

// The datafile named on the command line: the first argument that is not the
// colour option, or NULL.
const char* datafile_argument(int argc, char* argv[]) {
  for (int i = 1; i < argc; i++)
    if (!is_nocolor(argv[i])) return argv[i];
  return nullptr;
}

// Shut-down, in its fixed order: the datafile closed, help closed, the
// remembered name written, the screen given back; the goodbye line goes to
// the terminal's own screen once the kit has left it, so that it stays.
void shut_down() {
  win_clear_attr(CYAN);
  if (app.cur_db) iclose_db(app.cur_db);
  help_stop();
  win_clear();
  userinfo_write();
  win_print_at_attr(12, 20, kGoodbye, -1);
  kit_end(1);
  kit_print_line(kGoodbye);
}

// Ctrl+C while the terminal is too small to show the program: the user
// cannot reach the quit question, so the program leaves as quitting does.
[[noreturn]] void interrupted() {
  shut_down();
  std::exit(0);
}

}  // namespace

int velmora_main(int argc, char* argv[]) {
  reset_state();

  // The datafile named on the command line wins over the remembered one.
  const char* named = datafile_argument(argc, argv);
  if (named) {
    app.cmdline_name  = named;
    app.cmdline_given = true;
  } else {
    userinfo_read();
  }

  key_set_filter(hotkey_dispatch);
  key_set_adjust(0);
  key_set_interrupt(interrupted);

  static GetTable* table = nullptr;  // one table for the life of the process
  if (!table) table = get_table_new("NEW GET TABLE");
  app.form_table = table;
  if (table) get_free_fields(table);

  video_init(0);

  // Help after the screen: loading the index may show the kit's error box.
  help_start();
  help_set_window(8, 28, 18, 75, " << [F1] >> To Exit Help >> ", 3, nullptr);
  std::strcpy(start_help_key, "  No help available on this item.");
  help_set_key(start_help_key);

  for (int i = 1; i < argc; i++) {
    if (is_nocolor(argv[i])) {
      video_mono();
      std::strcpy(app.color_arg, "-nocolor");
      BLUE = GREEN = CYAN = RED = MAGENTA = BROWN = WHITE;
      break;
    }
  }

  if (named) opendatafile(named);

  win_clear_attr(CYAN);
  app.status_win = win_open(24, 0, 24, 79, nullptr, WIN_VISIBLE, 0, 0, BLUE, 0);
  msg_set_window(app.status_win);

  build_menus();
  menu_set_key_hook(pulldown_arrow_hook);
  add_hot_keys();

  for (;;) {
    menu_run(app.main_bar);
    beep();
    win_hide(app.status_win);
    int k = msgbox(" Do you really want to quit using Velmora? ", MSG_ASK);
    if (k == 'y' || k == 'Y') {
      win_close(app.status_win);
      break;
    }
    win_show(app.status_win);
  }

  key_set_interrupt(nullptr);
  shut_down();
  return 0;
}
