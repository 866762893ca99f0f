// browse.cpp - the browse screen: one video at a time in title order, edited
// in place, moved through with F3 to F6 and their Shift and Ctrl forms, wiped
// with F9; F2 finds a video by the start of its title and F8 tells how many
// videos there are and which of them is shown.
//
// The engine's cursor of `title_ih` is the browse position. Every move first
// stores the video shown (copygets puts the cursor back on it through the
// mark), then steps the cursor and shows the video it reaches; showing a
// video sets the mark again.
//
// The mark is a position in the index, and storing a changed title moves the
// video's entry while the mark stays where the entry was. So the screen also
// keeps the video shown as the datafile holds it (`shown`), and nothing is
// written or wiped through the mark unless the record found there is that
// video: a change that cannot be placed is dropped, never written over some
// other video.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/state.h"
#include "dos/dos.h"

namespace {

constexpr int kRecordBuffer = 950;  // the largest record the screen shows, and more

char record_buf[kRecordBuffer];
char* record_fields[10];

// Set when the last video was wiped: nothing is left to show, and the screen
// ends without offering to save the form over some other record.
bool nothing_left = false;

// The nine texts of the video on screen, as last read from or written to the
// datafile; `have_shown` is false until a video has been shown.
std::string shown[9];
bool have_shown = false;

// The browse keys and the move word each one passes.
struct MoveKey {
  int key;
  const char* word;
};
const MoveKey kMoves[] = {
    {KC_F3, "HEAD"},
    {KC_F4, "TAIL"},
    {KC_F5, "PREVIOUS"},
    {KC_F6, "NEXT"},
    {KC_SHIFT_F5, "TURBO_BACK"},
    {KC_SHIFT_F6, "TURBO_NEXT"},
    {KC_CTRL_F5, "WARP_BACK"},
    {KC_CTRL_F6, "WARP_NEXT"},
};

int move_handler(int key, HotKey*) {
  if (nothing_left) return KC_ESC;  // the screen is ending: nothing to move in
  for (const MoveKey& m : kMoves)
    if (m.key == key) {
      get_commit(app.form_table);
      browse_move(m.word);
    }
  return 0;
}

bool blank(const char* s) {
  for (; *s; ++s)
    if (*s != ' ') return false;
  return true;
}

// Shows the video under the cursor in the form. The messages differ between
// a move and a wipe; both beep first. 0 shown (or too large to show), 1 not.
int show_video(const char* len_error, const char* read_error) {
  int16_t len = 0;
  if (igetreclen(app.cur_db, app.title_ih, &len) == I_FAIL) {
    beep();
    msgbox(len_error, MSG_WAIT);
    return 1;
  }
  // A record this large was not written by this program: it is never shown,
  // and the mark stays on the video shown before it.
  if (len < 0 || len >= kRecordBuffer) return 0;
  if (igetrec(app.cur_db, app.title_ih, record_fields, record_buf, uint16_t(len) + 1) != I_DONE) {
    beep();
    msgbox(read_error, MSG_WAIT);
    return 1;
  }
  int i = 0;
  for (GetField* f = app.form_table->first; f && i < 8; f = f->next, ++i) {
    const char* text = record_fields[i] ? record_fields[i] : "";
    size_t width     = std::strlen(f->buffer);
    size_t n         = strnlen(text, width);
    std::memcpy(f->buffer, text, n);
    std::memset(f->buffer + n, ' ', width - n);
    get_show_field(f, 2);
  }
  if (app.form_table->current) get_show_field(app.form_table->current, 1);
  const char* notes = record_fields[8] ? record_fields[8] : "";
  size_t n          = strnlen(notes, sizeof app.vars.notes - 1);
  std::memcpy(app.vars.notes, notes, n);
  app.vars.notes[n] = '\0';
  browse_remember(record_fields);
  isetmark(app.cur_db, app.title_ih);
  return 0;
}

// After a step that showed nothing the cursor is back where it was; when
// that is the video shown, the mark is put on it again (a store may have
// moved its entry away from the old mark).
void resync_mark() {
  if (browse_at_shown()) isetmark(app.cur_db, app.title_ih);
}

int step(bool back) {
  return back ? iprev(app.cur_db, app.title_ih) : inext(app.cur_db, app.title_ih);
}

// Writes the video shown back (unless its title was blanked) and leaves the
// cursor on it.
void store_shown() {
  if (blank(app.vars.title)) return;
  copygets(false);
  // A store that had to move the record re-keys it, and the cursor goes on
  // to the entry that followed the old one: it steps back onto the video.
  Database* db    = app.cur_db;
  IndexHandle* ih = app.title_ih;
  if (have_shown && !browse_at_shown() && iprev(db, ih) == I_DONE && !browse_at_shown())
    inext(db, ih);
}

// True when the form (or the notes) differ from the video as the datafile
// holds it. The form variables must have been committed.
bool form_changed() {
  if (!have_shown) return false;
  const char* vars[9] = {app.vars.title,    app.vars.star,      app.vars.rating,
                         app.vars.category, app.vars.year,      app.vars.location,
                         app.vars.critique, app.vars.qwik_note, app.vars.notes};
  for (int i = 0; i < 9; ++i) {
    std::string a = vars[i], b = shown[i];
    while (!a.empty() && a.back() == ' ') a.pop_back();
    while (!b.empty() && b.back() == ' ') b.pop_back();
    if (a != b) return true;
  }
  return false;
}

// Title order is the index's: letters a to z sort as A to Z, every other
// byte as itself.
int fold(unsigned char c) { return static_cast<unsigned char>(dos_upper(char(c))); }

// True when the title sorts at or after the text typed (a title that begins
// with the text does).
bool at_or_after(const char* title, const char* text) {
  for (;; ++title, ++text) {
    int a = fold(static_cast<unsigned char>(*title)), b = fold(static_cast<unsigned char>(*text));
    if (b == 0) return true;
    if (a != b) return a > b;
  }
}

// Puts the cursor back on the video shown after a walk that showed nothing.
void back_to_shown() {
  if (ifindmark(app.cur_db, app.title_ih) == I_DONE && browse_at_shown()) return;
  // The mark was left behind by a store that moved the video: look for it.
  for (int r = ifirst(app.cur_db, app.title_ih); r == I_DONE; r = inext(app.cur_db, app.title_ih))
    if (browse_at_shown()) {
      isetmark(app.cur_db, app.title_ih);
      return;
    }
}

const char* const kFindPicture =
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";  // 60

// Reads the text to find on the instructions window: "Find title:" and a
// 60-character field with the form's editing keys. The key that ended it.
int read_find_text(char* field) {
  std::memset(field, ' ', 60);
  field[60] = '\0';
  int instr = msg_window();
  int prev  = win_current();
  // No browse key may act while the prompt is up.
  KeyFilter filter = key_set_filter(nullptr);
  char* kept_key   = help_set_key(help_key("FINDTITLE"));
  win_clear_h(instr, -1);
  win_select(instr);
  win_print_at_attr(0, 0, "Find title:", -1);
  win_goto(0, 12);
  int key = get_string(field, kFindPicture);
  help_set_key(kept_key);
  key_set_filter(filter);
  // The instructions window shows the prompt of the field being edited again.
  win_clear_h(instr, -1);
  GetField* cur = app.form_table->current;
  if (cur && cur->prompt) msg_show(cur->prompt, -1);
  win_select(prev);
  return key;
}

// The first video whose title begins with or sorts after text, walking the
// index in title order: 1 with the cursor on it, 0 none (the cursor after
// the last), -1 the walk failed.
int find_title(const char* text) {
  static char buf[kRecordBuffer];
  char* fields[10] = {};
  int r            = ifirst(app.cur_db, app.title_ih);
  for (; r == I_DONE; r = inext(app.cur_db, app.title_ih)) {
    int16_t len = 0;
    if (igetreclen(app.cur_db, app.title_ih, &len) != I_DONE) return -1;
    if (len < 0 || len >= kRecordBuffer) continue;  // never shown: not found either
    if (igetrec(app.cur_db, app.title_ih, fields, buf, uint16_t(len) + 1) != I_DONE) return -1;
    if (fields[0] && at_or_after(fields[0], text)) return 1;
  }
  return r == I_AFTER || r == I_BEFORE ? 0 : -1;
}

}  // namespace

void browse_remember(char* const* fields) {
  for (int i = 0; i < 9; ++i) shown[i] = fields[i] ? fields[i] : "";
  have_shown = true;
}

bool browse_differs(char* const* fields) {
  if (!have_shown) return false;
  for (int i = 0; i < 9; ++i)
    if (shown[i] != (fields[i] ? fields[i] : "")) return true;
  return false;
}

bool browse_at_shown() {
  if (!have_shown) return false;
  int16_t len = 0;
  if (igetreclen(app.cur_db, app.title_ih, &len) != I_DONE || len < 0 || len >= kRecordBuffer)
    return false;
  static char buf[kRecordBuffer];
  char* fields[10] = {};
  if (igetrec(app.cur_db, app.title_ih, fields, buf, uint16_t(len) + 1) != I_DONE) return false;
  for (int i = 0; i < 9; ++i)
    if (shown[i] != (fields[i] ? fields[i] : "")) return false;
  return true;
}

int browse_move(const char* word) {
  Database* db    = app.cur_db;
  IndexHandle* ih = app.title_ih;
  // Every move counts from the video that was on screen.
  store_shown();
  std::string w = word;
  int r;
  if (w == "HEAD") {
    r = ifirst(db, ih);
    if (r != I_DONE) {
      beep();
      inext(db, ih);
      resync_mark();
      return 1;
    }
  } else if (w == "TAIL") {
    r = ilast(db, ih);
    if (r != I_DONE) {
      beep();
      msgbox(" ( The Database is empty! ) ", MSG_WAIT);
      iprev(db, ih);
      resync_mark();
      return 1;
    }
  } else {
    bool back   = w == "PREVIOUS" || w == "TURBO_BACK" || w == "WARP_BACK";
    bool single = w == "PREVIOUS" || w == "NEXT";
    int steps   = (w == "TURBO_BACK" || w == "TURBO_NEXT") ? 11
                  : (w == "WARP_BACK" || w == "WARP_NEXT") ? 101
                                                           : 0;
    if (!single && steps == 0) return 1;  // not a move word
    r = step(back);
    while (r == I_DONE && steps > 0) {
      r = step(back);
      --steps;
    }
    // The notes handler's marks are consumed here. They once stood for "the
    // store after the editor left the cursor one place off"; the cursor is
    // put back on the stored video above instead, which also holds when the
    // store rewrote the video in place (where stepping by the marks would
    // skip a video or show the same one again).
    if (back) {
      app.notes_edited     = false;
      app.notes_were_empty = false;
    } else if (!app.notes_were_empty) {
      app.notes_edited = false;
    }
    if (single && r != I_DONE) {
      beep();
      step(!back);
      resync_mark();
      return 1;
    }
    // A long move that ran off an end settles on the last (or first) video.
    if (!single && r != I_DONE) {
      if (iprev(db, ih) != I_DONE) inext(db, ih);
    }
  }
  return show_video(" File error getting data length.", " File error retrieving data.");
}

int find_video(int, HotKey*) {
  if (nothing_left) return KC_ESC;
  get_commit(app.form_table);
  char text[61];
  int key = read_find_text(text);
  if (key == KC_ESC || key == -1) return 0;  // back to the video shown, as it was
  rtrim(text);
  if (form_changed()) {
    int k = msgbox(" Save any changes (if made) to current video ? ", MSG_ASK);
    if (k == 'y' || k == 'Y') {
      store_shown();
      resync_mark();
    }
  }
  int r = find_title(text);
  if (r != 1) {
    beep();
    if (r == -1) msgbox(" (*** Index file may be damaged ***) ", MSG_WAIT);
    back_to_shown();
    return 0;
  }
  show_video(" File error getting data length.", " File error retrieving data.");
  return 0;
}

int count_videos(int, HotKey*) {
  if (nothing_left) return KC_ESC;
  Database* db    = app.cur_db;
  IndexHandle* ih = app.title_ih;
  if (!browse_at_shown()) back_to_shown();
  // The position counts the steps back to the front; the count walks the
  // whole index; then the cursor walks back to the position.
  long pos = 1, total = 0;
  int r;
  while ((r = iprev(db, ih)) == I_DONE) ++pos;
  bool ok = r == I_BEFORE;
  for (r = ifirst(db, ih); ok && r == I_DONE; r = inext(db, ih)) ++total;
  ok = ok && r == I_AFTER;
  r  = ifirst(db, ih);
  for (long i = 1; r == I_DONE && i < pos; ++i) r = inext(db, ih);
  if (!ok || r != I_DONE || !browse_at_shown()) {
    beep();
    msgbox(" (*** Index file may be damaged ***) ", MSG_WAIT);
    back_to_shown();
    return 0;
  }
  isetmark(db, ih);
  char text[96];
  std::snprintf(text, sizeof text, " Video %ld of %ld in %s ", pos, total, app.datafile_name);
  msgbox(text, MSG_WAIT);
  return 0;
}

int wipe_video(int, HotKey*) {
  if (nothing_left) return KC_ESC;
  if (refuse_read_only("videos cannot be wiped")) return 0;
  int k = msgbox("WIPE THIS VIDEO FROM DISK? y/n", MSG_WAIT);
  if (k != 'y' && k != 'Y') return 0;
  // Only the video on screen is wiped: the cursor goes back to it first, and
  // when it cannot be found there nothing is deleted.
  if (ifindmark(app.cur_db, app.title_ih) != I_DONE || !browse_at_shown()) {
    msgbox(" Error with ifindmark() ", MSG_WAIT);
    return 1;
  }
  int r = idelrec(app.cur_db, app.title_ih);
  // The wipe reaches the disk at once, as every store does: a program ended
  // now must not leave an index naming the freed block.
  if (r != I_FAIL && iflush_db(app.cur_db) != I_DONE) msgbox(" Error with iflush_db() ", MSG_WAIT);
  if (r == I_FAIL) {
    r = iprev(app.cur_db, app.title_ih);
    if (r != I_DONE) return 1;
  }
  // The wiped video was the last in title order: the one before it is shown.
  if (app.title_ih->state == I_AFTER && iprev(app.cur_db, app.title_ih) != I_DONE) {
    // That was the only video: nothing is left to show or to save. The Esc
    // handed back to the form ends the screen.
    nothing_left = true;
    have_shown   = false;
    clear_video_vars();
    return KC_ESC;
  }
  return show_video("ERROR (W01): igetreclen()", "ERROR (W02): igetrec() ");
}

namespace {

// The hot keys of the browse screen: F7 the notes, F9 wipes, F2 finds, F8
// counts, the others move.
const int kBrowseKeys[] = {KC_F2, KC_F3, KC_F4,       KC_F5,       KC_F6,      KC_F7,
                           KC_F8, KC_F9, KC_SHIFT_F5, KC_SHIFT_F6, KC_CTRL_F5, KC_CTRL_F6};

void set_browse_keys(bool on) {
  for (int k : kBrowseKeys) {
    HotKey* h = hotkey_find(k);
    if (!h) continue;
    h->handler = !on          ? nullptr
                 : k == KC_F7 ? notes_handler
                 : k == KC_F9 ? wipe_video
                 : k == KC_F2 ? find_video
                 : k == KC_F8 ? count_videos
                              : move_handler;
  }
}

// Opens the current datafile again and puts the title index's cursor on its
// first video. False, with the user told why, when the screen cannot start.
bool open_for_browse() {
  if (app.datafile_state != DF_OPEN) {
    msgbox(" Please open a database first.", MSG_WAIT);
    return false;
  }
  iclose_db(app.cur_db);
  app.cur_db = open_current(app.datafile_name);
  if (!app.cur_db) {
    if (ierrno != IE_LOCKED) msgbox(" Unable to access datafile. ", MSG_WAIT);
    app.datafile_state = DF_CLOSED;
    return false;
  }
  app.title_ih = ihandle(ifind_db(app.datafile_name), "title");
  if (!app.title_ih) {
    msgbox(" Index file access error with ihandle() ", MSG_WAIT);
    return false;
  }
  app.browse_running   = true;
  app.notes_edited     = false;
  app.notes_were_empty = false;
  int r                = ifirst(ifind_db(app.datafile_name), app.title_ih);
  if (r != I_DONE) {
    beep();
    if (r == I_AFTER)
      msgbox(" (*** Videofile database is empty.*** ) ", MSG_WAIT);
    else
      msgbox(" (*** Index file may be damaged ***) ", MSG_WAIT);
    app.browse_running = false;
    return false;
  }
  return true;
}

// The form on the data window, with the browse keys' instructions below it.
// False when its fields cannot be made.
bool draw_browse_form(int data_win, int instr_win) {
  msg_set_window(instr_win);
  win_select(data_win);
  win_clear();
  win_print_at_attr(
      17, 0, " [Shift][F5 or F6]:<<-- or -->>       [Ctrl][Shift][F5 or F6]:<<<<- or ->>>>  ",
      WHITE);
  win_print_at_attr(
      18, 0, " F1:Help  F3:First  F4:Last  F5:Prev  F6:Next  F7:Note  F9:Wipe   ESC:Menu    ",
      WHITE);
  write_labels();
  get_free_fields(app.form_table);
  clear_video_vars();
  return define_video_fields(data_win) == 0;
}

// Shows the first video and reads the form until Esc (or a wipe of the last
// video); Esc then offers to save a change to the video shown.
void read_browse_form() {
  browse_move("HEAD");
  int key;
  do {
    key               = get_read(app.form_table);
    app.last_form_key = key;
  } while (key != KC_ESC && key != -1 && !nothing_left);
  if (!nothing_left && key == KC_ESC && app.read_only) {
    // Nothing can be saved: a change made is only reported as dropped.
    get_commit(app.form_table);
    copygets(false);
  } else if (!nothing_left && key == KC_ESC) {
    int k = msgbox(" Save any changes (if made) to current video ? ", MSG_ASK);
    if (k == 'y' || k == 'Y') {
      get_commit(app.form_table);
      copygets(false);
    }
  }
}

}  // namespace

int cmd_browse(Menu*) {
  if (!open_for_browse()) return 1;
  set_browse_keys(true);
  int data_win = -1, instr_win = -1;
  bool windows = open_form_windows(&data_win, &instr_win, nullptr, true);
  bool ok      = windows && draw_browse_form(data_win, instr_win);
  nothing_left = false;
  have_shown   = false;
  if (ok) {
    read_browse_form();
  } else {
    beep();
    msgbox(" Not enough memory for the video form. ", MSG_WAIT);
  }
  get_free_fields(app.form_table);
  if (windows) {
    win_close(instr_win);
    win_close(data_win);
  }
  msg_set_window(app.status_win);
  app.browse_running = false;
  set_browse_keys(false);
  iclose_db(app.cur_db);
  have_shown = false;
  if (nothing_left) msgbox(" (*** Videofile database is empty.*** ) ", MSG_WAIT);
  return 0;
}
