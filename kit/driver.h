// driver.h - the seam between the kit's core and the drivers that show its
// screen. Kept apart from kit.h so that the ncurses side never sees the kit's
// names (ncurses has a beep() and KEY_ macros of its own).
//
// A driver shows the kit's virtual screen and reads its keys. The kit holds
// one at a time (kit::State::driver). There are two: the terminal driver
// (term.cpp, through ncursesw) and the headless driver (kit/state.h), which
// shows nothing, since tests read the kit's own screen, and types the keys a
// test queued.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/keydecode.h"

struct KitCell {
  uint8_t ch;
  uint8_t attr;
  bool operator==(const KitCell&) const = default;
};

// The screen as the drivers see it: 25 x 80 cells, the cursor and its shape.
struct KitFrame {
  const KitCell* cells;  // KIT_ROWS * KIT_COLS, row after row
  int cursor_row, cursor_col;
  int cursor_shape;  // -1 underline, 1 block, 2 hidden
};

// What the kit asks of a driver. Every operation may be called whether the
// driver is active or not; those that show or sound something do nothing
// while it is not.
class KitDriver {
 public:
  // What read_key returns for Ctrl+C typed while the terminal is too small.
  static constexpr int KEY_INTERRUPT = -2;

  virtual ~KitDriver() = default;
  // Takes the display (again, after stop): raw keys, no echo, colours.
  // False when it cannot be had.
  virtual bool start() = 0;
  // Gives the display back in its normal state. Nothing when not taken.
  virtual void stop() = 0;
  // True from a start that succeeded to the next stop.
  virtual bool active() const = 0;
  // True when the display shows colours.
  virtual bool has_colours() const = 0;
  // Shows attributes as a monochrome display does (on after video_mono).
  virtual void set_mono_display(bool on) = 0;
  // Shows the frame (the driver may hold it back a little: see term.cpp).
  virtual void draw(const KitFrame& f) = 0;
  // Forgets what the display shows, so the next draw repaints every cell.
  virtual void invalidate() = 0;
  // Blocks for one key and returns its kit key code (never 0), or
  // KEY_INTERRUPT. With a timeout_ms of 0 or more, 0 when no key came within
  // that time.
  virtual int read_key(int timeout_ms) = 0;
  virtual void bell()                  = 0;
  // While stopped: a line (UTF-8, without its line end) on the display's own
  // screen, where it stays once the program has ended.
  virtual void print_line(const std::string& text) = 0;
};

namespace kitterm {
// True when standard input and output are a terminal.
bool available();
// The terminal driver: one object with static storage (the signal handlers
// that give the terminal back reach it).
KitDriver& driver();
// Starts the driver on other streams (the output benchmark and tests): out
// receives everything the driver writes, TERM is `term`, the size rows x
// cols. Replaces an earlier driver started this way; never one on the real
// terminal.
bool start_on(FILE* out, FILE* in, const char* term, int rows, int cols);
// On a real terminal output is batched: a frame goes out before the next key
// is waited for, or after 10 ms without one. Batching on or off (the driver
// started by start_on sends every frame at once unless asked to batch), and
// sending the pending frame now.
void set_batching(bool on);
void flush();
// Repaints the whole screen at once (as after a resize).
void repaint();
// The notice shown while the terminal (cols x rows) is too small, and text
// broken into lines of at most width characters between words (a word longer
// than a line is cut).
std::string small_notice(int cols, int rows);
std::vector<std::string> wrap_words(const std::string& text, int width);
// The key sequences the terminal's description names, with the key each
// stands for in its family (tried before the decoder's own forms).
const KeyTable& key_table();
}  // namespace kitterm
