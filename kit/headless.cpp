// headless.cpp - the kit as tests drive it: a fresh kit, the headless
// keyboard, and the screen read back (under either driver). The headless
// driver itself is in state.h; it reads its keys in keys.cpp.
#include <cstring>

#include "dos/cp437.h"
#include "dos/dos.h"
#include "kit/state.h"

using namespace kit;

// Resets the kit's shared state S, feeds keys to the headless driver and reads back the screen,
// cursor and beep count that the kit leaves in S. kit_headless_begin resets first and marks
// headless as chosen afterwards, since the reset clears that mark. Keys join the back of
// S.headless.typed and HeadlessDriver::read_key takes them from the front, so a test queues them
// before it runs the code that waits for them.
void kit_reset() {
  S.driver->stop();
  S.headless_chosen = false;
  reset_screen(S);
  std::memcpy(S.sets, kColourSets, sizeof S.sets);
  S.mono = false;
  use_driver(S.headless);
  BLACK = 0, BLUE = 1, GREEN = 2, CYAN = 3, RED = 4, MAGENTA = 5, BROWN = 6, WHITE = 7;
  BRIGHT = 8, BLINK = 128, BACKGROUND = 16;
  kit_errno = 0;
  S.shape   = -1;
  S.beeps   = 0;
  S.pushed.clear();
  S.headless.typed.clear();
  S.filter     = nullptr;
  S.interrupt  = nullptr;
  S.adjust_key = 0;
  S.f1         = F1Hook{};
}

void kit_headless_begin() {
  kit_reset();
  S.headless_chosen = true;
  dos_set_instant_delay(true);
}

bool kit_headless() { return S.headless_chosen; }

void kit_headless_key(int key) { S.headless.typed.push_back(key); }

void kit_headless_keys(std::initializer_list<int> keys) {
  for (int k : keys) S.headless.typed.push_back(k);
}

void kit_headless_type(const char* text) {
  // Bytes are read as unsigned so that characters from 128 up become keys 128..255, not negative
  // numbers. A null text queues nothing.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
    S.headless.typed.push_back(*p);
}

size_t kit_headless_pending() { return S.headless.typed.size(); }

namespace {
bool on_screen(int row, int col) {
  return row >= 0 && row < KIT_ROWS && col >= 0 && col < KIT_COLS;
}
}  // namespace

std::string kit_screen_text(int row, int col, int len) {
  std::string out;
  for (int c = col; c < col + len; ++c) {
    // Text past the right edge is left out, so the result can be shorter than len; a row or
    // starting column off the screen gives an empty string.
    if (!on_screen(row, c)) break;
    uint8_t ch = S.screen[row * KIT_COLS + c].ch;
    out.push_back(static_cast<char>(ch == 0 ? ' ' : ch));
  }
  return out;
}

std::string kit_screen_row(int row) { return kit_screen_text(row, 0, KIT_COLS); }

std::string kit_screen_row_utf8(int row) {
  std::string out;
  if (row < 0 || row >= KIT_ROWS) return out;
  for (int c = 0; c < KIT_COLS; ++c) cp437_append_utf8(S.screen[row * KIT_COLS + c].ch, out);
  return out;
}

uint8_t kit_screen_char(int row, int col) {
  return on_screen(row, col) ? S.screen[row * KIT_COLS + col].ch : 0;
}

uint8_t kit_screen_attr(int row, int col) {
  return on_screen(row, col) ? S.screen[row * KIT_COLS + col].attr : 0;
}

void kit_screen_cursor(int* row, int* col) {
  if (row) *row = S.phys_r;
  if (col) *col = S.phys_c;
}

int kit_screen_cursor_shape() { return S.shape; }

long kit_beep_count() { return S.beeps; }
