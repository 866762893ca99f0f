// bench_kit_output - bytes the terminal driver sends for typical screen
// changes, each against a full repaint of the same screen in the same run.
//
// The driver runs on a temporary file standing in for the terminal
// (TERM=xterm-256color, 80x25), so every byte it writes is counted exactly.
// Output is batched as on a real terminal: each user action's drawing goes
// out in one update before the next key is read. Measured:
//   * the first full draw of a screen of windows (menu bar, a ten-item
//     pull-down over a data-entry form, the status line);
//   * moving the pull-down's one-row highlight down one item (with and
//     without the new item's prompt on the message line);
//   * typing one character into a form field.
// Limits: a typed character under 40 bytes, a highlight move (the two rows
// repainted) under 5% of a full repaint; the move with the prompt shown as
// well is printed beside it. The exit code is 1 when a limit is missed.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kit/driver.h"
#include "kit/kit.h"
#include "kit/state.h"

namespace {

FILE* g_out = nullptr;

long written() { return static_cast<long>(lseek(fileno(g_out), 0, SEEK_CUR)); }

const char* kItems[10] = {
    "Open a video datafile for use",
    "Close a video datafile in use",
    "Artificial intelligence search",
    "List video datafiles available ",
    "Make a video datafile for use",
    "Backup  a video datafile",
    "Restore a video datafile",
    "Make a new index for datafile",
    "Print the manual",
    "Quit",
};
const char* kPrompts[10] = {
    " Open an existing video datafile.",  " Close the datafile in use.",
    " Search the videos in plain words.", " List the datafiles in a directory.",
    " Make a new, empty video datafile.", " Copy a datafile to a backup.",
    " Copy a backup back to a datafile.", " Rebuild the title index.",
    " Print the program's manual.",       " Leave the program.",
};

struct Screen {
  int status, bar, form, pull;
  int width = 33;
};

Screen draw_screen() {
  Screen s;
  win_clear_attr(BACKGROUND * BLACK + CYAN);
  s.status = win_open(24, 0, 24, 79, nullptr, WIN_VISIBLE, 0, 0, 1, 0);
  msg_set_window(s.status);
  s.form = win_open(3, 0, 23, 79, " Velmora 1.5 ", WIN_BORDER | WIN_VISIBLE | win_style(2), 0, 0, 7,
                    ' ');
  const char* labels[] = {"Title   : ", "Star    : ", "Rating  : ", "Category: ",
                          "Year    : ", "Location: ", "Critique: ", "Comment : "};
  for (int i = 0; i < 8; ++i) {
    win_print_at_attr(2 * i + 1, 3, labels[i], -1);
    win_print_at_attr(2 * i + 1, 15, std::string(40, ' ').c_str(), win_get_attr(s.form, WA_SECOND));
  }
  s.bar = win_open(0, 0, 2, 79, nullptr, WIN_VISIBLE, 0, 0, 1, ' ');
  win_clear_attr(0x1B);
  win_box(0, 0, 2, 79, 1, 0x09);
  win_print_at_attr(1, 1, "FILE  EDIT  PRINT  INFORMATION", 0x1B);
  s.pull = win_open_auto(2, 1, 13, 1 + s.width, nullptr, 0, 0, 0);
  win_clear_attr(0x1B);
  win_box(0, 0, 11, s.width, 1, 0x09);
  for (int i = 0; i < 10; ++i) win_print_at_attr(i + 1, 1, kItems[i], 0x1B);
  win_show(s.pull);
  win_goto(1, 1);
  win_paint_attr(s.pull, 0x71, s.width - 1);
  msg_show(kPrompts[0], -1);
  return s;
}

void highlight(const Screen& s, int from, int to, bool prompt) {
  win_goto(from + 1, 1);
  win_paint_attr(s.pull, 0x1B, s.width - 1);
  if (prompt) msg_show(kPrompts[to], -1);
  win_goto(to + 1, 1);
  win_paint_attr(s.pull, 0x71, s.width - 1);
  kitterm::flush();
}

long full_repaint() {
  long before = written();
  kitterm::repaint();
  return written() - before;
}

}  // namespace

int main() {
  g_out    = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  if (!g_out || !in || !kit::start_terminal_on(g_out, in, "xterm-256color")) {
    std::fprintf(stderr, "cannot start the terminal driver on a file\n");
    return 2;
  }
  // As on a real terminal, output is batched: what one key's handling draws
  // goes out before the next key is read. flush() stands for that read.
  kitterm::set_batching(true);
  long start = written();
  Screen s   = draw_screen();
  kitterm::flush();
  long first   = written() - start;
  long repaint = full_repaint();

  // The highlight walks down the whole pull-down; the figure is the mean.
  long before = written();
  for (int i = 0; i < 9; ++i) highlight(s, i, i + 1, false);
  double move = (written() - before) / 9.0;
  for (int i = 9; i > 0; --i) highlight(s, i, i - 1, false);
  before = written();
  for (int i = 0; i < 9; ++i) highlight(s, i, i + 1, true);
  double move_prompt = (written() - before) / 9.0;

  // Typing into the title field: the field is redrawn from its buffer and the
  // cursor put on the next position, as the form's field editor does.
  win_hide(s.pull);
  win_select(s.form);
  win_print_at_attr(1, 15, std::string(40, ' ').c_str(), win_get_attr(s.form, WA_HIGHLIGHT));
  win_goto(1, 15);
  kitterm::flush();
  std::string field(40, ' ');
  const char* typed = "Casablanca";
  before            = written();
  for (int i = 0; typed[i]; ++i) {
    field[i] = typed[i];
    win_print_at_attr(1, 15, field.c_str(), win_get_attr(s.form, WA_HIGHLIGHT));
    win_goto(1, 15 + i + 1);
    kitterm::flush();
  }
  double one_char = (written() - before) / static_cast<double>(std::strlen(typed));
  long repaint2   = full_repaint();
  kit_end(1);

  auto pct = [&](double x, long base) { return 100.0 * x / static_cast<double>(base); };
  std::printf("terminal bytes (xterm-256color, 80x25)\n");
  std::printf("  full repaint                      %7ld bytes (peer, 100%%)\n", repaint);
  std::printf("  first full draw of the windows    %7ld bytes  %6.1f%% of a full repaint\n", first,
              pct(first, repaint));
  std::printf("  highlight one row down            %7.1f bytes  %6.2f%% of a full repaint\n", move,
              pct(move, repaint));
  std::printf("  highlight down with its prompt    %7.1f bytes  %6.2f%% of a full repaint\n",
              move_prompt, pct(move_prompt, repaint));
  std::printf("  one character typed into a field  %7.1f bytes  %6.2f%% of a full repaint (%ld)\n",
              one_char, pct(one_char, repaint2), repaint2);
  bool ok = one_char < 40 && pct(move, repaint) < 5.0;
  std::printf("limits: a character < 40 bytes, a highlight move < 5%%: %s\n",
              ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
