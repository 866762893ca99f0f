// kit.cpp - starting and stopping the kit, colours, the bell, the cursor
// shape, the printer and the error box.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/cp437.h"
#include "dos/dos.h"
#include "kit/state.h"

int16_t kit_errno = 0;
int16_t BLACK = 0, BLUE = 1, GREEN = 2, CYAN = 3, RED = 4, MAGENTA = 5, BROWN = 6, WHITE = 7;
int16_t BRIGHT = 8, BLINK = 128, BACKGROUND = 16;

using namespace kit;

uint8_t kit_colour(int set, int which) {
  if (set < 0 || set >= KIT_COLOUR_SETS || which < 0 || which > 5) return 0;
  return S.sets[set][which];
}

void video_mono() {
  for (auto& set : S.sets) std::memcpy(set, kMonoSet, 6);
  S.mono = true;
  kitterm::set_mono_display(true);
}

bool video_is_mono() { return S.mono; }

namespace {
const char kNoAdapter[] = "Unknown Video Adapter Card.";
}

int video_init(int flag) {
  if (S.headless_chosen) {
    S.driver = Driver::Headless;
  } else if (S.driver != Driver::Terminal) {
    if (!kitterm::available() || !kitterm::start()) kit_fatal(kNoAdapter);
    S.driver = Driver::Terminal;
    if (!kitterm::has_colours()) video_mono();
  } else if (!kitterm::active()) {
    kit_resume();
  }
  if (flag == 0) std::fill(S.win[0].buf.begin(), S.win[0].buf.end(), KitCell{' ', 0x07});
  sync();
  return 0;
}

namespace kit {
bool start_terminal_on(FILE* out, FILE* in, const char* term) {
  if (!kitterm::start_on(out, in, term, KIT_ROWS, KIT_COLS)) return false;
  S.driver = Driver::Terminal;
  if (!kitterm::has_colours()) video_mono();
  sync();
  return true;
}
}  // namespace kit

void kit_end(int closeall) {
  if (closeall == 1) {
    while (!S.stack.empty()) win_close(S.stack.back());
    for (int w = KIT_MAXWIN; w >= 1; --w)
      if (S.win[w].open) win_close(w);
  }
  S.current = 0;
  S.deferred = false;
  S.shape = -1;
  S.phys_r = 23, S.phys_c = 0;
  sync();
  if (S.driver == Driver::Terminal) kitterm::stop();
}

void kit_suspend() {
  if (S.driver == Driver::Terminal) kitterm::stop();
}

void kit_resume() {
  if (S.driver != Driver::Terminal || kitterm::active()) return;
  if (!kitterm::start()) kit_fatal(kNoAdapter);
  kitterm::invalidate();
  sync();
}

void kit_fatal(const char* message) {
  kitterm::stop();
  std::fprintf(stderr, "\nTERMINAL ERROR: %s\n", message ? message : "");
  // Run without a terminal (from a script, under a pipe, with TERM=dumb) the
  // user is told what the program needs.
  if (message && std::strcmp(message, kNoAdapter) == 0)
    std::fprintf(stderr, "Velmora needs a terminal of at least 80x25.\n");
  std::fflush(stderr);
  std::exit(1);
}

void kit_print_line(const char* text) {
  if (S.driver != Driver::Terminal || kitterm::active() || !text) return;
  std::string line = cp437_to_utf8(text);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void beep() {
  ++S.beeps;
  if (S.driver == Driver::Terminal && kitterm::active()) kitterm::bell();
}

int cursor_shape(int kind) {
  int prev = S.shape;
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
  const std::string msg = message ? message : "";
  const std::string ttl = title ? title : "";
  // Interior: the message on row 0, a blank row, the prompt on row 2.
  int width = std::max<int>({static_cast<int>(msg.size()), static_cast<int>(sizeof kPress) - 1,
                             static_cast<int>(ttl.size())}) + 2;
  width = std::min(width, KIT_COLS - 2);
  int outer_w = width + 2, outer_h = 5;
  // At the kit's cursor, moved back as far as needed to stay on the screen.
  int top = std::min(S.phys_r, KIT_ROWS - outer_h);
  int left = std::min(S.phys_c, KIT_COLS - outer_w);
  int prev = S.current;
  int prev_r = S.win[prev].cur_r, prev_c = S.win[prev].cur_c;
  int w = win_open(top, left, top + outer_h - 1, left + outer_w - 1, ttl.c_str(),
                   WIN_BORDER | WIN_VISIBLE | win_style(0), 0, 0, 2, ' ');
  if (w < 0) return -1;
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
  win_print_at_attr(0, 1, msg.substr(0, width - 1).c_str(), -1);
  win_print_at_attr(2, (width - (static_cast<int>(sizeof kPress) - 1)) / 2, kPress, -1);
  for (;;) {
    beep();
    if (key_get() == KC_ESC) break;
  }
  return 0;
}

// ---- the headless driver ----

void kit_reset() {
  if (S.driver == Driver::Terminal) kitterm::stop();
  S.driver = Driver::None;
  S.headless_chosen = false;
  reset_screen(S);
  std::memcpy(S.sets, kColourSets, sizeof S.sets);
  S.mono = false;
  kitterm::set_mono_display(false);
  BLACK = 0, BLUE = 1, GREEN = 2, CYAN = 3, RED = 4, MAGENTA = 5, BROWN = 6, WHITE = 7;
  BRIGHT = 8, BLINK = 128, BACKGROUND = 16;
  kit_errno = 0;
  S.shape = -1;
  S.beeps = 0;
  S.pushed.clear();
  S.typed.clear();
  S.filter = nullptr;
  S.interrupt = nullptr;
  S.adjust_key = 0;
  S.help_key = nullptr;
  S.help_handler = nullptr;
  S.help_hotkey = KC_F1;
  S.help_mark = false;
}

void kit_headless_begin() {
  kit_reset();
  S.headless_chosen = true;
  dos_set_instant_delay(true);
}

bool kit_headless() { return S.headless_chosen; }

void kit_headless_key(int key) { S.typed.push_back(key); }

void kit_headless_keys(std::initializer_list<int> keys) {
  for (int k : keys) S.typed.push_back(k);
}

void kit_headless_type(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
    S.typed.push_back(*p);
}

size_t kit_headless_pending() { return S.typed.size(); }

namespace {
bool on_screen(int row, int col) {
  return row >= 0 && row < KIT_ROWS && col >= 0 && col < KIT_COLS;
}
}  // namespace

std::string kit_screen_text(int row, int col, int len) {
  std::string out;
  for (int c = col; c < col + len; ++c) {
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
