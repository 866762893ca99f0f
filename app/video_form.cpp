// video_form.cpp - the video entry form shared by the add and browse screens:
// its eight fields, the form variables, storing a video (copygets) and F10.
#include <cstring>

#include "app/state.h"

const char* const program_title = " Velmora Home Video Catalogue  -  Version 1.5 ";

namespace {

const char* const kX60 = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
const char* const kX20 = "xxxxxxxxxxxxxxxxxxxx";

struct FieldDef {
  char* (*var)();  // the form variable
  int width;
  int row;
  const char* label;
  const char* picture;
  const char* prompt;
  const char* helpkey;
};

const FieldDef kFields[8] = {
    {[] { return app.vars.title; }, video_field_width[VF_TITLE], 2, "Title   : ", kX60,
     " Type in the title of the video. Do NOT use quotes.", "TITLE"},
    {[] { return app.vars.star; }, video_field_width[VF_STAR], 4, "Starring: ", kX60,
     " Type in the main actors' names separating with space or commas", "STAR"},
    {[] { return app.vars.rating; }, video_field_width[VF_RATING], 6, "Rating  : ", "XXXXX",
     " Type in an audience viewer rating (e.g. G, PG13, R, or X).", "RATING"},
    {[] { return app.vars.category; }, video_field_width[VF_CATEGORY], 8, "Category: ", kX20,
     " Type in a viewing category (action, comedy, mystery, etc.). ", "CATEGORY"},
    {[] { return app.vars.year; }, video_field_width[VF_YEAR], 10, "Year    : ", "9999",
     " Type in the year the movie was made.", "YEAR"},
    {[] { return app.vars.location; }, video_field_width[VF_LOCATION], 12, "Location: ", kX60,
     " Type in the location where it can be found.", "LOCATION"},
    {[] { return app.vars.critique; }, video_field_width[VF_CRITIQUE], 14, "Critique: ", "xxxxxx",
     " Type in a one to five star critique rating (*,**,***,****,or *****).", "CRITIQUE"},
    {[] { return app.vars.qwik_note; }, video_field_width[VF_QWIK_NOTE], 16, "Comments: ", kX60,
     " This line is for any brief comments. Press [F7] for more notes.", "COMMENT"},
};

constexpr int kNotesWidth = video_field_width[VF_NOTES];

// The record handed to the engine: nine blocks (each field's buffer size)
// and the NULL that ends the list, refilled at every store.
char rec_title[sizeof app.vars.title], rec_star[sizeof app.vars.star],
    rec_rating[sizeof app.vars.rating], rec_category[sizeof app.vars.category],
    rec_year[sizeof app.vars.year], rec_location[sizeof app.vars.location],
    rec_critique[sizeof app.vars.critique], rec_qwik_note[sizeof app.vars.qwik_note],
    rec_notes[sizeof app.vars.notes];
char* record[10] = {rec_title,    rec_star,     rec_rating,    rec_category, rec_year,
                    rec_location, rec_critique, rec_qwik_note, rec_notes,    nullptr};

void copy_field(char* to, size_t size, const char* from) {
  size_t n = strnlen(from, size - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

}  // namespace

void clear_video_vars() {
  for (const FieldDef& f : kFields) {
    char* v = f.var();
    std::memset(v, ' ', size_t(f.width));
    v[f.width] = '\0';
  }
  std::memset(app.vars.notes, ' ', kNotesWidth);
  app.vars.notes[kNotesWidth] = '\0';
}

int define_video_fields(int window) {
  for (const FieldDef& f : kFields)
    if (get_field_add(app.form_table, window, f.row, 15, f.var(), f.picture, nullptr, f.prompt,
                      f.helpkey, -1, -1) != 0)
      return -1;
  return 0;
}

void write_labels() {
  for (const FieldDef& f : kFields) win_print_at_attr(f.row, 3, f.label, -1);
}

bool open_form_windows(int* data_win, int* instr_win, const char* instr_title, bool auto_colour) {
  *data_win =
      win_open(0, 0, 20, 79, program_title, WIN_BORDER | WIN_VISIBLE | win_style(2), 0, 0, 7, ' ');
  if (*data_win < 0) return false;
  *instr_win = auto_colour
                   ? win_open_auto(21, 0, 24, 79, instr_title, WIN_BORDER | WIN_VISIBLE, 0, 0)
                   : win_open(21, 0, 24, 79, instr_title, WIN_BORDER | WIN_VISIBLE, 0, 0, WHITE, 0);
  if (*instr_win < 0) {
    win_close(*data_win);
    return false;
  }
  return true;
}

int copygets(bool add_new) {
  if (!app.browse_running) {
    app.cur_db = open_current(app.datafile_name);
    if (!app.cur_db) {
      if (ierrno != IE_LOCKED) msgbox(" Unable to access data file. ", MSG_WAIT);
      app.datafile_state = DF_CLOSED;
      return -1;
    }
  }
  app.title_ih = ihandle(ifind_db(app.datafile_name), "title");
  if (!app.title_ih) {
    msgbox(" Index file error in copygets(). ", MSG_WAIT);
    // Closed again, so that the next store can reopen it.
    if (!app.browse_running) iclose_db(app.cur_db);
    return -1;
  }
  if (app.form_table->lastkey != KC_ESC) get_commit(app.form_table);

  copy_field(rec_title, sizeof rec_title, app.vars.title);
  copy_field(rec_star, sizeof rec_star, app.vars.star);
  copy_field(rec_rating, sizeof rec_rating, app.vars.rating);
  copy_field(rec_category, sizeof rec_category, app.vars.category);
  copy_field(rec_year, sizeof rec_year, app.vars.year);
  copy_field(rec_location, sizeof rec_location, app.vars.location);
  copy_field(rec_critique, sizeof rec_critique, app.vars.critique);
  copy_field(rec_qwik_note, sizeof rec_qwik_note, app.vars.qwik_note);
  copy_field(rec_notes, sizeof rec_notes, app.vars.notes);

  if (app.read_only) {
    // Nothing is ever written to a read-only datafile; a change made on the
    // screen is reported as not saved (a move with no change says nothing).
    if (add_new || browse_differs(record))
      refuse_read_only(add_new ? "videos cannot be added" : "the change is not saved");
    if (!app.browse_running) iclose_db(app.cur_db);
    return 0;
  }

  if (add_new) {
    if (iaddrec(app.cur_db, app.title_ih, record) == I_DONE && iflush_db(app.cur_db) == I_DONE)
      msgbox(" Video information added to disk ! ", MSG_NOTE);
    else
      msgbox(" Error adding new video to disk! ", MSG_WAIT);
  } else {
    // When the mark does not lead back to the video shown, the cursor
    // stands on some other record (or none): the change is dropped rather
    // than written over it.
    if (ifindmark(app.cur_db, app.title_ih) != I_DONE || !browse_at_shown()) {
      msgbox(" Error with ifindmark() ", MSG_WAIT);
    } else if (imodrec(app.cur_db, app.title_ih, record) == I_FAIL) {
      msgbox(" Error with imodrec() ", MSG_WAIT);
    } else {
      browse_remember(record);
      if (iflush_db(app.cur_db) != I_DONE) msgbox(" Error with iflush_db() ", MSG_WAIT);
    }
  }
  if (!app.browse_running) iclose_db(app.cur_db);
  return 0;
}

// F10: every field blanked on the screen; the variables follow at the next
// commit. The notes are left alone.
int blank_form(int, HotKey*) {
  GetTable* t = app.form_table;
  int i       = 0;
  for (GetField* f = t->first; f && i < 8; f = f->next, i++) {
    size_t n = std::strlen(f->buffer);
    size_t w = size_t(kFields[i].width);
    std::memset(f->buffer, ' ', n < w ? n : w);
    get_show_field(f, 2);
  }
  if (t->current) get_show_field(t->current, 1);
  return 0;
}
