// kit.cpp - choosing the driver, starting and stopping the kit, colours, the
// bell, the cursor shape, the printer and the error box.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/cp437.h"
#include "dos/dos.h"
#include "kit/state.h"

// Ties the kit's lifecycle to the shared state S: one driver pointer shows the screen, and the
// routines here start it, hand it back, take it again or replace it. Starting picks a driver,
// settles the colour sets and then syncs; ending closes windows, resets the cursor, syncs and
// stops the driver. The bell, cursor shape and printer calls are thin layers over S, the driver
// and DOS. The error box is built from ordinary window calls and puts back the window that was
// current.
int16_t kit_errno = 0;
int16_t BLACK = 0, BLUE = 1, GREEN = 2, CYAN = 3, RED = 4, MAGENTA = 5, BROWN = 6, WHITE = 7;
int16_t BRIGHT = 8, BLINK = 128, BACKGROUND = 16;

using namespace kit;

uint8_t kit_colour(int set, int which) {
  // Out-of-range arguments give attribute 0 instead of reading outside the table.
  if (set < 0 || set >= KIT_COLOUR_SETS || which < 0 || which > 5) return 0;
  return S.sets[set][which];
}

void video_mono() {
  for (auto& set : S.sets) std::memcpy(set, kMonoSet, 6);
  S.mono = true;
  S.driver->set_mono_display(true);
}

bool video_is_mono() { return S.mono; }

namespace {
const char kNoAdapter[] = "Unknown Video Adapter Card.";
}

int video_init(int flag) {
  KitDriver& terminal = kitterm::driver();
  // Three cases: the headless driver was chosen, the terminal is not yet the driver, or it already
  // is and only needs resuming.
  if (S.headless_chosen) {
    use_driver(S.headless);
  } else if (S.driver != &terminal) {
    if (!kitterm::available() || !terminal.start()) kit_fatal(kNoAdapter);
    use_driver(terminal);
    // Comes after use_driver because video_mono passes the setting on to S.driver.
    if (!terminal.has_colours()) video_mono();
  } else {
    kit_resume();
  }
  // Only the background buffer is cleared; windows that are open keep their contents.
  if (flag == 0) std::fill(S.win[0].buf.begin(), S.win[0].buf.end(), KitCell{' ', 0x07});
  sync();
  return 0;
}

namespace kit {
void use_driver(KitDriver& d) {
  S.driver = &d;
  d.set_mono_display(S.mono);
}

bool start_terminal_on(FILE* out, FILE* in, const char* term) {
  if (!kitterm::start_on(out, in, term, KIT_ROWS, KIT_COLS)) return false;
  use_driver(kitterm::driver());
  if (!S.driver->has_colours()) video_mono();
  sync();
  return true;
}
}  // namespace kit

void kit_end(int closeall) {
  if (closeall == 1) {
    while (!S.stack.empty()) win_close(S.stack.back());
    // Hidden windows are not on the stack, so a second pass finds them by handle.
    for (int w = KIT_MAXWIN; w >= 1; --w)
      if (S.win[w].open) win_close(w);
  }
  S.current  = 0;
  // An update still in progress would keep the sync below from reaching the driver.
  S.deferred = false;
  S.shape    = -1;
  S.phys_r = 23, S.phys_c = 0;
  sync();
  S.driver->stop();
}

void kit_suspend() { S.driver->stop(); }

void kit_resume() {
  if (S.driver->active()) return;
  if (!S.driver->start()) kit_fatal(kNoAdapter);
  // The terminal may have shown other output meanwhile, so the driver must not rely on what it
  // last drew.
  S.driver->invalidate();
  sync();
}

void kit_fatal(const char* message) {
  // Stopping first puts the message on the restored terminal screen.
  S.driver->stop();
  std::fprintf(stderr, "\nTERMINAL ERROR: %s\n", message ? message : "");
  // Run without a terminal (from a script, under a pipe, with TERM=dumb) the
  // user is told what the program needs.
  if (message && std::strcmp(message, kNoAdapter) == 0)
    std::fprintf(stderr, "Velmora needs a terminal of at least 80x25.\n");
  std::fflush(stderr);
  std::exit(1);
}

void kit_print_line(const char* text) {
  if (S.driver->active() || !text) return;
  S.driver->print_line(cp437_to_utf8(text));
}

void beep() {
  ++S.beeps;
  S.driver->bell();
}

int cursor_shape(int kind) {
  int prev = S.shape;
  // Any other kind leaves the shape alone, so cursor_shape(0) just reads it.
  if (kind == -1 || kind == 1 || kind == 2) S.shape = kind;
  sync();
  return prev;
}

int prn_putc(int ch) {
  char c = static_cast<char>(ch);
  return dos_prn_write(&c, 1) < 0 ? -1 : 0;
}

int prn_puts(const char* text) {
  if (!text) return -1;
  return dos_prn_write(text, std::strlen(text)) < 0 ? -1 : 0;
}

int error_box(const char* title, const char* message) {
  static const char kPress[] = "Press ESC to continue";
  const std::string msg      = message ? message : "";
  const std::string ttl      = title ? title : "";
  // Interior: the message on row 0, a blank row, the prompt on row 2.
  const int longest =
      std::max<int>({static_cast<int>(msg.size()), static_cast<int>(sizeof kPress) - 1,
                     static_cast<int>(ttl.size())});
  // A 30-character message gives width 32 and outer width 34; the prompt's 21 characters make 23
  // the least width.
  int width   = std::min(longest + 2, KIT_COLS - 2);
  int outer_w = width + 2, outer_h = 5;
  // At the kit's cursor, moved back as far as needed to stay on the screen.
  int top    = std::min(S.phys_r, KIT_ROWS - outer_h);
  int left   = std::min(S.phys_c, KIT_COLS - outer_w);
  int prev   = S.current;
  int prev_r = S.win[prev].cur_r, prev_c = S.win[prev].cur_c;
  int w = win_open(top, left, top + outer_h - 1, left + outer_w - 1, ttl.c_str(),
                   WIN_BORDER | WIN_VISIBLE | win_style(0), 0, 0, 2, ' ');
  if (w < 0) return -1;
  // A destructor does the restoring because key_get can leave by throwing KitKeysExhausted.
  struct Closer {
    int w, prev, r, c;
    ~Closer() {
      win_close(w);
      if (valid(prev, true)) {
        win_select(prev);
        win_goto(r, c);
      }
    }
  } closer{w, prev, prev_r, prev_c};
  // Cut to the columns from 1 to the right edge, so a long message cannot run into the next row.
  win_print_at_attr(0, 1, msg.substr(0, width - 1).c_str(), -1);
  win_print_at_attr(2, (width - (static_cast<int>(sizeof kPress) - 1)) / 2, kPress, -1);
  for (;;) {
    beep();
    if (key_get() == KC_ESC) break;
  }
  return 0;
}
