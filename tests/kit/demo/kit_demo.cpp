// kit_demo - a few windows on the screen kit and a key logger, for the tests
// that run the terminal driver in tmux.
//
//   kit_demo DIR [fatal]
//
// Draws its screen, writes the virtual screen (UTF-8, one row a line) to
// DIR/screen (its process id to DIR/pid), then logs every key code it reads to DIR/keys, one a
// line. 'q' ends it through kit_end; with "fatal", 'f' ends it with a kit fatal error instead. 's'
// hands the terminal back, records its modes in DIR/stty_suspended (as a program run in between
// would find them) and takes it again. 'p' shows "pausing" and pauses five seconds without reading
// keys (as a one-second note does), then writes DIR/pause_over.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "dos/dos.h"
#include "kit/kit.h"

namespace {

void dump_screen(const std::string& dir) {
  std::string tmp = dir + "/screen.tmp";
  FILE* f         = std::fopen(tmp.c_str(), "w");
  if (!f) return;
  for (int r = 0; r < KIT_ROWS; ++r) std::fprintf(f, "%s\n", kit_screen_row_utf8(r).c_str());
  std::fclose(f);
  std::rename(tmp.c_str(), (dir + "/screen").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kit_demo DIR [fatal]\n");
    return 2;
  }
  std::string dir = argv[1];
  bool fatal      = argc > 2 && std::strcmp(argv[2], "fatal") == 0;
  if (FILE* f = std::fopen((dir + "/pid").c_str(), "w")) {
    std::fprintf(f, "%d\n", static_cast<int>(getpid()));
    std::fclose(f);
  }
  video_init(0);
  win_clear_attr(BACKGROUND * BLUE + WHITE);
  int a = win_open(1, 2, 12, 40, " Double ", WIN_BORDER | WIN_VISIBLE | win_style(0), 0, 0, 3, ' ');
  win_print_at_attr(0, 1, "Box \xC9\xCD\xBB \xDA\xC4\xBF \xD5\xCD\xB8 glyphs:", -1);
  win_print_at_attr(1, 1, "\x01\x03\x10\x14\x1D\x18\x19 \xAF\xAE \x82\x81\xE1 \xB0\xB1\xB2\xDB",
                    -1);
  win_puts_codes("\n^aHighlight^s normal ^bbright^b ^rrev^n", 1);
  int b = win_open(6, 30, 16, 70, "Single", WIN_BORDER | WIN_VISIBLE | win_style(1), 0, 0, 6, ' ');
  win_print_at_attr(1, 2, "Overlapping window, colour set 6", -1);
  int c =
      win_open(10, 10, 20, 50, " Style 2 ", WIN_BORDER | WIN_VISIBLE | win_style(2), 0, 0, 9, 0xB0);
  win_print_at_attr(2, 2, "Fill 0xB0 around this text", -1);
  int status = win_open(24, 0, 24, 79, nullptr, WIN_VISIBLE, 0, 0, 1, 0);
  msg_set_window(status);
  msg_show(fatal ? " kit demo (fatal mode)" : " kit demo", -1);
  win_select(c);
  win_goto(5, 3);
  dump_screen(dir);
  (void)a;
  (void)b;

  std::string keys = dir + "/keys";
  for (;;) {
    int k = key_get();
    if (FILE* f = std::fopen(keys.c_str(), "a")) {
      std::fprintf(f, "%d\n", k);
      std::fclose(f);
    }
    char line[40];
    std::snprintf(line, sizeof line, " key %d", k);
    msg_show(line, -1);
    if (k == 'q') break;
    if (k == 'p') {
      msg_show(" pausing", -1);
      dos_delay(5000);
      if (FILE* f = std::fopen((dir + "/pause_over").c_str(), "w")) std::fclose(f);
    }
    if (k == 's') {
      kit_suspend();
      std::string cmd = "stty -g > '" + dir + "/stty.tmp' && mv '" + dir + "/stty.tmp' '" + dir +
                        "/stty_suspended'";
      if (std::system(cmd.c_str()) != 0) return 3;
      kit_resume();
    }
    if (fatal && k == 'f') kit_fatal("Invalid Video I/O Mode (KIT_VIO)");
  }
  kit_end(1);
  return 0;
}
