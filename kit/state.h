// state.h - the kit's state, shared by its source files (not part of the
// public interface).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "kit/driver.h"
#include "kit/kit.h"

namespace kit {

struct Window {
  bool open = false;
  int top = 0, left = 0, bottom = 0, right = 0;  // outer corners, border included
  int flags       = 0;
  uint8_t fill    = ' ';
  uint8_t attr[6] = {7, 7, 7, 7, 7, 7};
  std::string title;
  int rows = 0, cols = 0;  // the buffer
  std::vector<KitCell> buf;
  int cur_r = 0, cur_c = 0;  // the cursor, always inside the buffer
  int msg_len = 0;           // length of the last message shown in it

  int border() const { return (flags & WIN_BORDER) ? 1 : 0; }
  int style() const { return (flags >> WIN_STYLE_SHIFT) & 3; }
  int in_top() const { return top + border(); }
  int in_left() const { return left + border(); }
  int in_rows() const { return bottom - top + 1 - 2 * border(); }
  int in_cols() const { return right - left + 1 - 2 * border(); }
  KitCell& at(int r, int c) { return buf[static_cast<size_t>(r) * cols + c]; }
};

// The headless driver: shows nothing (tests read the kit's own screen) and
// types the keys a test queued. It has no display to take or give back, so
// it is always active.
class HeadlessDriver final : public KitDriver {
 public:
  bool start() override { return true; }
  void stop() override {}
  bool active() const override { return true; }
  bool has_colours() const override { return true; }
  void set_mono_display(bool) override {}
  void draw(const KitFrame&) override {}
  void invalidate() override {}
  // The queued keys in order; once they are used up, 0 for a wait with a
  // timeout, else KitKeysExhausted, which ends the run where the test sees it.
  int read_key(int timeout_ms) override;
  void bell() override {}
  void print_line(const std::string&) override {}

  std::deque<int> typed;  // the keyboard: kit_headless_key and the like queue here
};

// The F1 hook: what key_get needs to call help on the help key. The kit keeps
// it so that every layer above can share it (app/ and talkova install help's
// handler; ui/, app/ and talkova set the help key of what is on the screen);
// none of it belongs to help/.
struct F1Hook {
  char* key           = nullptr;  // the caller's string, not copied; NULL: no help key
  HelpHandler handler = nullptr;  // what key_get calls on the hot key
  int hotkey          = KC_F1;
  bool running        = false;  // the handler runs: the hot key then reaches the reader
};

inline constexpr uint8_t kColourSets[KIT_COLOUR_SETS][6] = {
    {0x0B, 0x0A, 0x0A, 0x0B, 0x0E, 0x0B}, {0x70, 0x1E, 0x1E, 0x1F, 0x70, 0x70},
    {0x47, 0x74, 0x74, 0x70, 0x4F, 0x74}, {0x1F, 0x0B, 0x0B, 0x0E, 0x1E, 0x71},
    {0x2F, 0x0A, 0x0A, 0x0E, 0x2F, 0x2F}, {0x0F, 0x0E, 0x0E, 0x0B, 0x30, 0x0F},
    {0x74, 0x0F, 0x0F, 0x04, 0x71, 0x4F}, {0x1B, 0x1F, 0x1F, 0x1B, 0x70, 0x1B},
    {0x70, 0x2F, 0x2F, 0x20, 0x70, 0x07}, {0x6F, 0x76, 0x76, 0x70, 0x60, 0x6F},
};
inline constexpr uint8_t kMonoSet[6] = {0x0F, 0x07, 0x07, 0x01, 0x70, 0x0F};

struct State {
  State();
  Window win[KIT_MAXWIN + 1];  // [0] is the screen's background
  std::vector<int> stack;      // visible windows, bottom first
  int current = 0;
  KitCell screen[KIT_ROWS * KIT_COLS];
  bool deferred = false;
  int phys_r = 0, phys_c = 0;  // the screen cursor
  int shape   = -1;
  int msg_win = 0;
  long beeps  = 0;
  HeadlessDriver headless;
  // The driver showing the screen; never null. The headless one until
  // video_init or start_terminal_on chooses the terminal driver, and again
  // from kit_reset on. Not owned: both drivers live as long as the program.
  KitDriver* driver    = &headless;
  bool headless_chosen = false;  // kit_headless_begin: video_init keeps the headless driver
  uint8_t sets[KIT_COLOUR_SETS][6];
  bool mono = false;  // the monochrome sets are in force

  // keys
  std::deque<int> pushed;  // key_push queue
  KeyFilter filter           = nullptr;
  InterruptHandler interrupt = nullptr;
  int adjust_key             = 0;
  F1Hook f1;
};

extern State S;

// Is w an open window (1..50)? w 0 (the screen) is accepted when allow_screen.
bool valid(int w, bool allow_screen);
// Recomposes the screen and hands it to the driver, unless output is deferred.
void sync();
// Puts the screen cursor on the current window's cursor (when it shows).
void place_cursor();
// Resets the window part of the state (screen, windows, stack, cursor).
void reset_screen(State& s);
// Moves a window by (dr, dc) when it stays on the screen; true when moved.
bool move_window(int w, int dr, int dc);
// Makes d the driver, showing attributes as the colour sets in force call for.
void use_driver(KitDriver& d);
// Starts the terminal driver on other streams (for measuring its output).
bool start_terminal_on(FILE* out, FILE* in, const char* term);
// Reads one key from the push-back queue or the driver (no filter, no help).
int read_raw_key(int timeout_ms = -1);  // 0: none within the timeout

}  // namespace kit
