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
  int flags = 0;
  uint8_t fill = ' ';
  uint8_t attr[6] = {7, 7, 7, 7, 7, 7};
  std::string title;
  int rows = 0, cols = 0;           // the buffer
  std::vector<KitCell> buf;
  int cur_r = 0, cur_c = 0;         // the cursor, always inside the buffer
  int msg_len = 0;                  // length of the last message shown in it

  int border() const { return (flags & WIN_BORDER) ? 1 : 0; }
  int style() const { return (flags >> WIN_STYLE_SHIFT) & 3; }
  int in_top() const { return top + border(); }
  int in_left() const { return left + border(); }
  int in_rows() const { return bottom - top + 1 - 2 * border(); }
  int in_cols() const { return right - left + 1 - 2 * border(); }
  KitCell& at(int r, int c) { return buf[static_cast<size_t>(r) * cols + c]; }
};

enum class Driver { None, Headless, Terminal };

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
  Window win[KIT_MAXWIN + 1];     // [0] is the screen's background
  std::vector<int> stack;         // visible windows, bottom first
  int current = 0;
  KitCell screen[KIT_ROWS * KIT_COLS];
  bool deferred = false;
  int phys_r = 0, phys_c = 0;     // the screen cursor
  int shape = -1;
  int msg_win = 0;
  long beeps = 0;
  Driver driver = Driver::None;
  bool headless_chosen = false;
  uint8_t sets[KIT_COLOUR_SETS][6];
  bool mono = false;              // the monochrome sets are in force

  // keys
  std::deque<int> pushed;         // key_push queue
  std::deque<int> typed;          // the headless keyboard
  KeyFilter filter = nullptr;
  InterruptHandler interrupt = nullptr;
  int adjust_key = 0;
  char* help_key = nullptr;
  HelpHandler help_handler = nullptr;
  int help_hotkey = KC_F1;
  bool help_mark = false;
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
// Starts the terminal driver on other streams (for measuring its output).
bool start_terminal_on(FILE* out, FILE* in, const char* term);
// Reads one key from the push-back queue or the driver (no filter, no help).
int read_raw_key(int timeout_ms = -1);  // 0: none within the timeout

}  // namespace kit
