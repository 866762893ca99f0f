// msgbox.cpp - the message box every command talks to the user through.
#include <string>

#include "app/state.h"
#include "dos/dos.h"

// The window is sized from the text: rows 10 to 14, columns 38 - half to
// 42 + half (half = length / 2), so every message of the program fits the
// 80-column screen; a longer text is held to the screen's width.
int msgbox(const char* text, int ending) {
  std::string t(text ? text : "");
  int half = int(t.size() / 2);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  app.messages.push_back(t);
  if (app.messages.size() > 16) app.messages.pop_front();
  int left = 38 - half, right = 42 + half;
  if (left < 0) left = 0, right = KIT_COLS - 1, half = 37;
  if (t.size() > size_t(right - left - 2)) t.resize(size_t(right - left - 2));

  int w = win_open(10, left, 14, right, " [[ MESSAGE ]] ", WIN_BORDER | WIN_VISIBLE | win_style(2),
                   0, 0, CYAN, ' ');
  if (w > 0) {
    win_print_at_attr(0, 1, t.c_str(), -1);
    if (ending != MSG_ASK && ending != MSG_NOTE)
      win_print_at_attr(2, half >= 9 ? half - 9 : 0, " << Press Any Key >> ", -1);
  }
  int key = 0;
  if (ending == MSG_NOTE)
    dos_delay(1000);
  else
    key = key_get();
  if (w > 0) win_close(w);
  return key;
}
