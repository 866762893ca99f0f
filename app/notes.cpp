// notes.cpp - F7: the video's notes in the note editor.
//
// The notes travel to the editor through NOTES.TMP (a text file in the
// current directory) and come back straight from
// the editor's buffer, so the record keeps the editor's own bytes for soft
// line ends and soft spaces. The hot keys are off while the editor runs: F7
// there is the editor's own key.
//
// The working folder may be shared, so NOTES.TMP is the program's own file:
// made afresh and exclusively each time (a stale one of this user's is
// replaced; a symbolic link, or a file of someone else's, is refused with the
// usual " Please re-insert program diskette! " and nothing is written), read
// back never through a link, and removed as soon as the editor has it.
#include <cstring>
#include <memory>

#include "app/state.h"
#include "dos/dos.h"
#include "editor/editor.h"

namespace {

constexpr int kNotesWidth    = video_field_width[VF_NOTES];
const char* const kNotesFile = "NOTES.TMP";
const char* const kReinsert  = " Please re-insert program diskette! ";

// Writes the notes (without trailing spaces) as a text file. True when the
// whole text reached the file.
bool write_notes(const char* text) {
  int16_t fd = dos_create_own(kNotesFile, DOS_FRESH | DOS_TEXT);
  if (fd < 0) return false;
  uint16_t n = uint16_t(std::strlen(text));
  bool ok    = dos_write(fd, text, n) == n;
  return dos_close(fd) == 0 && ok;
}

// Asks the user to put the disk back: true to try again, false when the
// user gives up with Esc.
bool try_again() { return msgbox(kReinsert, MSG_WAIT) != KC_ESC; }

}  // namespace

int notes_handler(int, HotKey*) {
  const bool was_edited = app.notes_edited, was_empty = app.notes_were_empty;
  app.notes_edited     = true;
  app.notes_were_empty = false;
  char work[kNotesWidth + 1];
  std::memset(work, ' ', kNotesWidth);
  work[kNotesWidth] = '\0';

  bool written = false;
  if (app.vars.notes[0] == '\0') {
    app.notes_were_empty = true;
  } else {
    // The notes buffer itself is left alone until the editor's text comes
    // back, so giving up below leaves it exactly as it was.
    std::memcpy(work, app.vars.notes, std::strlen(app.vars.notes) + 1);
    rtrim(work);
    while (!(written = write_notes(work))) {
      if (!try_again()) {
        // Given up: nothing was edited, the notes stay as they were.
        app.notes_edited     = was_edited;
        app.notes_were_empty = was_empty;
        return 0;
      }
    }
  }

  char* kept_key = help_set_key(help_key("EDITOR"));
  win_clear_h(msg_window(), -1);
  // The editor is closed on every way out, a key reader that throws included.
  std::unique_ptr<Editor, int (*)(Editor*)> ed(ed_open(9, 15, 23, 65, kNotesWidth + 1), ed_close);
  if (!ed) {
    if (written) dos_delete(kNotesFile);
    beep();
    msgbox(" Not enough memory for the note editor. ", MSG_WAIT);
    app.notes_edited     = was_edited;
    app.notes_were_empty = was_empty;
    help_set_key(kept_key);
    return 0;
  }
  ed->insert = 1;
  // The search target is read as any one-field prompt is.
  ed_set_line_reader([](char* field) { return get_string(field, nullptr); });
  if (written) {
    bool loaded;
    while (!(loaded = ed_load(ed.get(), kNotesFile) == 0) && try_again()) {
    }
    dos_delete(kNotesFile);  // the hand-over is done, loaded or given up
    if (!loaded) {
      ed.reset();
      win_clear_h(msg_window(), -1);
      app.notes_edited     = was_edited;
      app.notes_were_empty = was_empty;
      help_set_key(kept_key);
      return 0;
    }
  }

  KeyFilter filter = key_set_filter(nullptr);
  ed_run(ed.get());
  key_set_filter(filter);

  std::memset(app.vars.notes, ' ', kNotesWidth);
  app.vars.notes[kNotesWidth] = '\0';
  size_t n                    = 0;
  while (n < kNotesWidth && n < ed->len && ed->text[n] != ED_EOT) ++n;
  std::memcpy(app.vars.notes, ed->text, n);
  rtrim(app.vars.notes);
  ed.reset();
  win_clear_h(msg_window(), -1);
  // Keeps the saved position on the video shown (the engine refuses it in
  // the add screen, where the datafile is closed).
  isetmark(app.cur_db, app.title_ih);
  help_set_key(kept_key);
  return 0;
}

HotKeyHandler notes_handler_fn = notes_handler;
