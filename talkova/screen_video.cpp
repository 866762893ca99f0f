// screen_video.cpp - one video shown whole, notes included, read-only, over
// the results: the labels of Velmora's entry form and the notes wrapped
// below them. Up and Down scroll long notes; PgUp and PgDn show the
// previous and next video of the answer; Esc (or Enter) closes the window.
#include <algorithm>

#include "kit/kit.h"
#include "talkova/screen.h"

namespace talkova {

namespace {

constexpr int kTop = 0, kLeft = 0, kBottom = 23, kRight = 79;  // all but the message line
constexpr int kRows = kBottom - kTop - 1, kCols = kRight - kLeft - 1;
constexpr int kNotesRow = 10;  // first row of the notes text
constexpr int kNoteRows = kRows - kNotesRow;

const char* const kStatus =
    " Esc closes   PgUp/PgDn previous/next video   \x18\x19 scroll the notes   F1 help";

char help_video[] = "TALKOVA_VIDEO";

// The next line of lines from `at` in direction step that shows a video, or
// `at` when there is none.
size_t next_video(const std::vector<ScreenLine>& lines, size_t at, int step) {
  for (size_t i = at; step < 0 ? i-- > 0 : ++i < lines.size();)
    if (lines[i].video >= 0) return i;
  return at;
}

// The notes in CP437, their line breaks kept.
std::string notes_text(const std::string& utf8) {
  std::string out;
  for (size_t at = 0; at <= utf8.size();) {
    size_t nl = utf8.find('\n', at);
    if (nl == std::string::npos) nl = utf8.size();
    if (at) out += '\n';
    out += to_screen(utf8.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

void draw(const Video& v, const std::vector<std::string>& notes, size_t first) {
  win_clear();
  struct Field {
    const char* label;
    const std::string* text;
  };
  const Field fields[] = {{"Title   : ", &v.title},    {"Starring: ", &v.star},
                          {"Rating  : ", &v.rating},   {"Category: ", &v.category},
                          {"Year    : ", &v.year},     {"Location: ", &v.location},
                          {"Critique: ", &v.critique}, {"Comments: ", &v.qwik_note}};
  int second           = win_get_attr(win_current(), WA_SECOND);
  int row              = 0;
  for (const Field& f : fields) {
    win_print_at_attr(row, 2, f.label, -1);
    win_print_at_attr(row, 12, fit(to_screen(*f.text), kCols - 13).c_str(), second);
    ++row;
  }
  std::string label = "Notes   : ";
  if (notes.empty())
    label += "(none)";
  else if (notes.size() > size_t(kNoteRows))
    label += "lines " + std::to_string(first + 1) + " to " +
             std::to_string(std::min(notes.size(), first + kNoteRows)) + " of " +
             std::to_string(notes.size());
  win_print_at_attr(kNotesRow - 1, 2, label.c_str(), -1);
  for (int r = 0; r < kNoteRows && first + size_t(r) < notes.size(); ++r)
    win_print_at_attr(kNotesRow + r, 4, notes[first + size_t(r)].c_str(), second);
}

}  // namespace

size_t show_video(const Catalogue& cat, const std::vector<ScreenLine>& lines, size_t at) {
  if (at >= lines.size() || lines[at].video < 0) return at;
  char* old_help = help_set_key(help_video);
  int w = win_open(kTop, kLeft, kBottom, kRight, " Video ", WIN_BORDER | WIN_VISIBLE | win_style(2),
                   0, 0, WHITE, ' ');
  if (w < 0) {
    help_set_key(old_help);
    beep();
    return at;
  }
  int old_cursor = cursor_shape(2);
  msg_show(kStatus, -1);
  for (;;) {
    const Video& v                 = cat.video(size_t(lines[at].video));
    std::vector<std::string> notes = wrap(notes_text(v.notes), size_t(kCols - 6));
    size_t first                   = 0;
    bool other                     = false;
    while (!other) {
      win_update_begin();
      draw(v, notes, first);
      win_update_end();
      int key           = key_get();
      size_t last_first = notes.size() > size_t(kNoteRows) ? notes.size() - kNoteRows : 0;
      switch (key) {
        case KC_ESC:
        case KC_ENTER:
          win_close(w);
          cursor_shape(old_cursor);
          help_set_key(old_help);
          return at;
        case KC_UP:
          if (first > 0)
            --first;
          else
            beep();
          break;
        case KC_DOWN:
          if (first < last_first)
            ++first;
          else
            beep();
          break;
        case KC_HOME: first = 0; break;
        case KC_END: first = last_first; break;
        case KC_PGUP:
        case KC_PGDN: {
          size_t to = next_video(lines, at, key == KC_PGUP ? -1 : 1);
          if (to == at)
            beep();
          else
            at = to, other = true;
          break;
        }
        default: beep(); break;
      }
    }
  }
}

}  // namespace talkova
