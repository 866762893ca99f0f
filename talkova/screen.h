// screen.h - the full-screen side of TALKOVA, for the program and its tests.
//
// Model. One 80x25 screen in Velmora's style: the question window on rows 0
// to 4 (the question line, the restatement and the answer in words), the
// results window on rows 5 to 23 (a header row and 16 rows of the answer),
// and the message line on row 24 naming the keys. The user is in one of
// three places: the question line (typing, Up/Down for earlier questions),
// the results (moving with the arrows, PgUp/PgDn, Home/End) or one video
// shown whole over the results. Esc steps back out of each; Esc on the
// question line ends the screen, and the program then starts velmora again.
//
// Text. The kit's screen is code page 437; the catalogue and the questions
// are UTF-8. What is shown is turned into CP437 (characters it lacks become
// their plain look-alike or '?'); what is typed is CP437 and turned into
// UTF-8 before it is asked.
//
// The screen only reads the catalogue: nothing here opens or writes the
// datafile.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "talkova/talkova.h"

// The program: `talkova DATAFILE [-color|-nocolor]` runs the screen,
// `talkova DATAFILE --ask QUESTION [--json]` answers one question on
// standard output. Exit status: 0 done, 1 a question not understood or
// velmora could not be started again, 2 the datafile cannot be opened or the
// arguments are wrong.
int talkova_main(int argc, char* argv[]);

namespace talkova {

// ---- text for the screen (screen_text.cpp) ----
// UTF-8 to CP437, one byte per character: control characters become spaces,
// dashes, curly quotes and the ellipsis their ASCII forms, anything else
// CP437 lacks (and malformed bytes) '?'.
std::string to_screen(const std::string& utf8);
// Cut to width bytes, or padded with spaces to it.
std::string fit(const std::string& cp437, size_t width);
// Words wrapped into lines of at most width bytes; LF starts a new line, CR
// is dropped, a word longer than a line is cut across lines.
std::vector<std::string> wrap(const std::string& cp437, size_t width);
// A bar of block characters for count out of largest, at most width cells
// long (half cells shown with a half block); at least half a cell for a
// count above 0.
std::string bar(long long count, long long largest, size_t width);

// ---- the question line (screen_line.cpp) ----
// One line of text edited in place in a window, scrolled sideways when the
// text is longer than the space shown, with the questions asked before it.
class QuestionLine {
 public:
  static constexpr size_t kMaxLength  = 240;  // bytes of one question
  static constexpr size_t kMaxHistory = 100;

  // Where the line shows: window, row and column of its first cell, width.
  void place(int window, int row, int col, int width);
  // Reads keys until one the line does not take (Enter, Esc, Tab, Shift+Tab,
  // PgUp, PgDn, F2 to F10) and returns it. Printable keys edit; Left, Right,
  // Home, End, Ctrl+Left and Ctrl+Right move; Backspace and Del delete; Ins
  // switches between inserting (the default) and typing over; Up and Down
  // step through the earlier questions and back to what was being typed.
  int edit();
  // Draws the line, in the editing attribute when active.
  void draw(bool active);

  const std::string& text() const { return text_; }
  // Replaces the text, cursor at its end. With replace_on_type, the first
  // printable key typed starts a new text instead of editing this one.
  void set_text(const std::string& cp437, bool replace_on_type);
  // Remembers a question asked (not twice in a row), and starts the history
  // walk afresh.
  void remember(const std::string& cp437);
  const std::vector<std::string>& history() const { return history_; }
  size_t cursor() const { return pos_; }

 private:
  void move_into_view();
  int window_ = 0, row_ = 0, col_ = 0, width_ = 1;
  std::string text_;
  size_t pos_ = 0, offset_ = 0;
  bool insert_ = true, replace_on_type_ = false;
  std::vector<std::string> history_;
  size_t walk_ = 0;    // history_ index being shown, == size() when none
  std::string draft_;  // what was typed before walking the history
};

// ---- the answer as screen lines (screen_list.cpp) ----
struct ScreenLine {
  std::string text;  // CP437, as wide as the results window; "" for a video
  int video = -1;    // the catalogue index shown on this line, -1 for none
};
// The header row and the lines that show an answer: a list as rows of
// title, year, rating, critique and location; a count as its number in
// words then the videos counted; a table as key, count and bar; a question
// not understood as the words it did not know and the words suggested.
struct ScreenAnswer {
  std::string title;   // for the results window's border
  std::string header;  // CP437, or "" for none
  std::vector<ScreenLine> lines;
};
ScreenAnswer screen_answer(const Answer& a, const Catalogue& cat, size_t width);
// One video as a row of the list.
std::string video_row(const Video& v, size_t width);
// What a line shows: its text, or its video's row. Video rows are made only
// when shown, so an answer of a whole large catalogue costs no more to show
// than a page of it.
std::string line_text(const ScreenLine& line, const Catalogue& cat, size_t width);
// The whole catalogue in title order: what the screen shows before the
// first question and after starting over.
Answer whole_catalogue(const Catalogue& cat);

// ---- one video shown whole (screen_video.cpp) ----
// Shows the video lines[at] (and, with PgUp/PgDn, the other videos of
// lines) read-only until Esc or Enter; returns the line last shown.
size_t show_video(const Catalogue& cat, const std::vector<ScreenLine>& lines, size_t at);

// ---- the screen itself (screen.cpp) ----
struct ScreenOptions {
  std::string datafile;  // as given on the command line
  bool nocolor = false;
};
// Starts the kit, help and the colours as velmora does. Call once.
void screen_start(const ScreenOptions& opt);
// Runs the screen over cat until Esc on the question line.
void screen_run(const Catalogue& cat, const ScreenOptions& opt);
// Closes help and gives the terminal back.
void screen_end();
// A message box in Velmora's look (rows 10 to 14, " [[ MESSAGE ]] "), with
// " << Press Any Key >> " under the text; returns the key pressed.
int screen_message(const std::string& cp437);

}  // namespace talkova
