// print_job.cpp - the end of a print job, as the user sees it.
//
// A printer command may take its time, or never end (`|sleep 100`), a printer
// device may be off line, and the screen must keep answering all the same. The job is finished in
// short slices: after a moment's grace a notice says the command is still running, and Esc stops
// waiting (the command is sent SIGTERM). A job that failed is reported in a message box, so nobody
// believes a listing printed that did not; one that went through says where it went.
#include <string>

#include "app/state.h"
#include "dos/dos.h"

namespace {

constexpr unsigned kGraceMs = 300;  // a command quicker than this shows no notice
constexpr unsigned kSliceMs = 50;   // the printer and the keyboard in turn
constexpr size_t kDestShown = 40;   // the destination's end, when it is longer

// The destination as messages name it: a long path keeps its end.
std::string dest_shown() {
  std::string d = dos_prn_dest();
  if (d.size() > kDestShown) d = "..." + d.substr(d.size() - (kDestShown - 3));
  return d;
}

// The notice shown while a command runs, built like the message box.
int open_notice(const std::string& text, const char* hint) {
  int half = int(text.size() / 2);
  int w    = win_open(10, 38 - half, 14, 42 + half, " [[ MESSAGE ]] ",
                      WIN_BORDER | WIN_VISIBLE | win_style(2), 0, 0, CYAN, ' ');
  if (w > 0) {
    win_print_at_attr(0, 1, text.c_str(), -1);
    int hlen = int(std::string(hint).size());
    win_print_at_attr(2, half - hlen / 2 > 0 ? half - hlen / 2 : 0, hint, -1);
  }
  return w;
}

}  // namespace

void end_print_job(const char* what) {
  int16_t st     = dos_prn_finish(kGraceMs);
  int notice     = 0;
  bool cancelled = false;
  while (st == PRN_BUSY) {
    if (notice == 0) {
      std::string d    = dest_shown();
      std::string text = d[0] == '|' ? " The printer command " + d + " is still running "
                                     : " The printer " + d + " is still taking the job ";
      notice           = open_notice(text, " << Press Esc to stop waiting >> ");
      if (notice == 0) notice = -1;  // no room: wait without it, Esc still works
      app.messages.push_back(text);
    }
    if (key_poll(int(kSliceMs)) == KC_ESC) {
      dos_prn_cancel();
      cancelled = true;
      break;
    }
    st = dos_prn_finish(kSliceMs);
  }
  if (notice > 0) win_close(notice);
  if (cancelled) return;
  if (st == PRN_FAILED) {
    std::string why = dos_prn_error();
    if (why.empty()) why = "did not take the job";
    beep();
    msgbox((" Printer error: " + dest_shown() + " " + why + " ").c_str(), MSG_WAIT);
    return;
  }
  if (what) msgbox((" " + std::string(what) + " sent to " + dest_shown() + " ").c_str(), MSG_NOTE);
}
