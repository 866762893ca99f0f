// window.cpp - the help window's settings and the handler F1 runs.
#include "help/help.h"
#include "kit/kit.h"

namespace {

HelpSettings g_settings = {3, 3, 14, 45, "Help Screen", 0, nullptr};
int g_exitkey           = KC_F1;

}  // namespace

const HelpSettings& help_settings() { return g_settings; }

int help_get_exitkey() { return g_exitkey; }

int help_set_exitkey(int key) {
  int old   = g_exitkey;
  g_exitkey = key;
  return old;
}

int help_set_window(int top, int left, int bottom, int right, const char* title, int colour_set,
                    HelpDisplayFn display) {
  // At least 6 rows by 21 columns, unless the window reaches the screen's
  // last row or column.
  if (bottom < top + 5 && bottom < KIT_ROWS - 1) return -1;
  if (right < left + 20 && right < KIT_COLS - 1) return -1;
  if (colour_set < 0 || colour_set > 9) return -1;
  g_settings = {int16_t(top), int16_t(left),       int16_t(bottom), int16_t(right),
                title,        int16_t(colour_set), display};
  return 0;
}

int help_handler() {
  if (win_count() == 0) kit_start();
  const HelpSettings& s = g_settings;
  // Border, shown at once, single vertical and double horizontal lines; the
  // buffer is the interior.
  int w = win_open(s.top, s.left, s.bottom, s.right, s.title,
                   WIN_BORDER | WIN_VISIBLE | win_style(2), 0, 0, s.colour_set, ' ');
  if (w < 0) return 0;
  if (help_find(help_get_key())) {
    if (s.display)
      s.display(w);
    else
      help_page(w);
  } else {
    win_print_at_attr(0, 1, "No Help Found.   End...", -1);
    while (key_get() != g_exitkey) {
    }
  }
  win_close(w);
  return 0;
}
