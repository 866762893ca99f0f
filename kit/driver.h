// driver.h - what the kit's core needs from the terminal driver. Kept apart
// from kit.h so that the ncurses side never sees the kit's names (ncurses has
// a beep() and KEY_ macros of its own).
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
  int cursor_shape;      // -1 underline, 1 block, 2 hidden
};

namespace kitterm {
// True when standard input and output are a terminal.
bool available();
// Takes the terminal (raw keys, no echo, colours, protocols on). False when
// ncurses cannot start on it.
bool start();
// Starts the driver on other streams (the output benchmark and tests): out
// receives everything the driver writes, TERM is `term`, the size rows x
// cols. Replaces an earlier driver started this way.
bool start_on(FILE* out, FILE* in, const char* term, int rows, int cols);
// Gives the terminal back in its normal state. Safe to call when not started.
void stop();
bool active();
// Shows attributes as a monochrome display does (on after video_mono).
void set_mono_display(bool on);
// True when the terminal shows colours.
bool has_colours();
// Shows the frame: only cells that differ from what the terminal shows go out.
// On a real terminal output is batched: the frame goes out before the next key
// is waited for, or after 10 ms without one.
void draw(const KitFrame& f);
// Batching on or off (the driver started by start_on sends every frame at
// once unless asked to batch), and sending the pending frame now.
void set_batching(bool on);
void flush();
// Forgets what the terminal shows, so the next draw repaints every cell.
void invalidate();
// Repaints the whole screen at once (as after a resize).
void repaint();
// What read_key returns for Ctrl+C typed while the terminal is too small.
constexpr int KEY_INTERRUPT = -2;
// Blocks for one key and returns its kit key code (never 0). While the
// terminal is too small every key typed is read and dropped; Ctrl+C then
// gives KEY_INTERRUPT. With a timeout_ms of 0 or more, returns 0 when no key
// came within that time.
int read_key(int timeout_ms = -1);
void bell();
// The notice shown while the terminal (cols x rows) is too small, and text
// broken into lines of at most width characters between words (a word longer
// than a line is cut).
std::string small_notice(int cols, int rows);
std::vector<std::string> wrap_words(const std::string& text, int width);
// The key sequences the terminal's description names, with the key each
// stands for in its family (tried before the decoder's own forms).
const KeyTable& key_table();
}  // namespace kitterm
