// term.cpp - the terminal driver: the virtual screen shown through ncursesw,
// keys read from the terminal and decoded by keydecode.cpp.
//
// ncurses does the output (terminfo, cursor motion, its own diff against
// what the terminal shows); this driver hands it only the cells that changed
// since the last draw. Input does not go through ncurses: the driver reads
// the raw bytes itself (poll + read on standard input) so that one decoder,
// testable without a terminal, serves every terminal family, and so that a
// resize or a resumed stop can interrupt the wait (a self-pipe).
//
// Output is batched per user action: the kit hands over a frame after every
// operation, but it reaches the terminal only before the next key is waited
// for, or from a small flusher thread once 10 ms have passed without a key
// read (a pause, a long job), so the screen is never left stale and a window
// appears in one piece.
//
// The terminal is put back (protocols off, cursor, attributes, the normal
// screen, the saved tty modes) on every way out: stop(), exit() through an
// atexit routine, and the signals that end or stop the program. The signal
// path writes precomputed bytes and calls tcsetattr only, both safe there.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/driver.h"
#include "kit/keycodes.h"
#include "kit/keydecode.h"
#include "kit/term_cells.h"

namespace kitterm {
namespace {

constexpr int kRows = 25, kCols = 80;
constexpr int kEscDelayMs = 25;

// Switched on at start, off at exit: the kitty keyboard protocol's
// "disambiguate" flag (pushed on its own stack) and xterm's modifyOtherKeys
// level 1. Only these two: they give Ctrl+Enter and an unambiguous Esc.
// The Linux console knows neither and gets neither.
const char kProtocolsOn[] = "\x1b[>1u\x1b[>4;1m";
const char kProtocolsOff[] = "\x1b[<u\x1b[>4;0m";

SCREEN* g_screen = nullptr;
bool g_active = false;
bool g_tty = false;           // a real terminal (not the benchmark's file)
bool g_utf8 = true;
int g_colour_mode = 0;        // 0 none (attributes only), 8 or 16 colours
int g_out_fd = 1, g_in_fd = 0;
TermFamily g_family = TermFamily::Xterm;
KeyTable g_extra;

KitCell g_shown[kRows * kCols];   // what the terminal shows
bool g_shown_valid = false;
KitCell g_last[kRows * kCols];    // the last frame asked for (redrawn after a resize)
int g_last_r = 0, g_last_c = 0, g_last_shape = -1;
bool g_have_last = false;
bool g_too_small = false;

std::string g_inbuf;

// Output is batched: a draw only records the frame, which goes out when a key
// is read (before the wait), at the bell, at stop, or from the flusher thread
// once it has waited kFlushDelay. g_mu guards every ncurses call and the frame.
constexpr auto kFlushDelay = std::chrono::milliseconds(10);
std::mutex g_mu;
std::condition_variable g_cv;
std::thread g_flusher;
bool g_quit = false;
bool g_batch = false;
bool g_dirty = false;
std::chrono::steady_clock::time_point g_dirty_since;

// Signal-safe restore: fixed bytes and the tty modes saved at start.
char g_restore[512];
size_t g_restore_len = 0;
char g_reinit[512];
size_t g_reinit_len = 0;
struct termios g_orig_tio, g_prog_tio;
bool g_have_tio = false;
int g_wake[2] = {-1, -1};
volatile sig_atomic_t g_winch = 0, g_continued = 0;
bool g_handlers = false;
struct sigaction g_old[NSIG];

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w, n -= static_cast<size_t>(w);
  }
}

void add_cap(std::string& s, const char* name) {
  char* v = tigetstr(name);
  if (v && v != reinterpret_cast<char*>(-1)) s += v;
}

bool use_protocols() { return g_family != TermFamily::Linux; }

void protocols(bool on) {
  if (!use_protocols()) return;
  if (on) write_all(g_out_fd, kProtocolsOn, sizeof kProtocolsOn - 1);
  else write_all(g_out_fd, kProtocolsOff, sizeof kProtocolsOff - 1);
}

void restore_now() {
  write_all(g_out_fd, g_restore, g_restore_len);
  if (g_have_tio) tcsetattr(g_in_fd, TCSADRAIN, &g_orig_tio);
}

void on_fatal(int sig) {
  if (g_active) restore_now();
  g_active = false;
  sigaction(sig, &g_old[sig], nullptr);
  // A fault re-faults when we return and reaches the previous handler with its
  // own details; the others are raised again.
  if (sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL) raise(sig);
}

void on_winch(int) {
  g_winch = 1;
  if (g_wake[1] >= 0) (void)!::write(g_wake[1], "w", 1);
}

void on_tstp(int) {
  int saved = errno;
  bool was = g_active;
  if (was) restore_now();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  struct sigaction mine;
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &mine, nullptr);
  if (was) {
    if (g_have_tio) tcsetattr(g_in_fd, TCSADRAIN, &g_prog_tio);
    write_all(g_out_fd, g_reinit, g_reinit_len);
    g_continued = 1;
    if (g_wake[1] >= 0) (void)!::write(g_wake[1], "c", 1);
  }
  errno = saved;
}

void at_exit() {
  if (g_active) stop();
}

void install_handlers() {
  if (g_handlers) return;
  g_handlers = true;
  if (pipe(g_wake) == 0) {
    for (int fd : g_wake) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (int fd : g_wake) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_fatal;
  sa.sa_flags = 0;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    sigaction(sig, &sa, &g_old[sig]);
  sa.sa_handler = on_winch;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &g_old[SIGWINCH]);
  sa.sa_handler = on_tstp;
  sigaction(SIGTSTP, &sa, &g_old[SIGTSTP]);
  std::atexit(at_exit);
}

void show_cursor(int r, int c, int shape) {
  curs_set(shape == 2 ? 0 : shape == 1 ? 2 : 1);
  move(r, c);
}

// ---- size ----

void check_size() {
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  g_too_small = rows < kRows || cols < kCols;
}

}  // namespace

std::vector<std::string> wrap_words(const std::string& text, int width) {
  std::vector<std::string> lines;
  if (width < 1) width = 1;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    std::string word = text.substr(i, j - i);
    i = j + 1;
    if (word.empty()) continue;
    // A word longer than a whole line is the only thing ever cut.
    while (int(word.size()) > width) {
      if (!line.empty()) lines.push_back(line), line.clear();
      lines.push_back(word.substr(0, size_t(width)));
      word.erase(0, size_t(width));
    }
    if (word.empty()) continue;
    if (line.empty()) line = word;
    else if (int(line.size() + 1 + word.size()) <= width) line += " " + word;
    else lines.push_back(line), line = word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string small_notice(int cols, int rows) {
  char text[200];
  std::snprintf(text, sizeof text,
                "Velmora needs a terminal of at least 80x25; this one is %dx%d. "
                "Please make it larger, or press Ctrl+C to quit.",
                cols, rows);
  return text;
}

namespace {

void show_notice() {
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  erase();
  attrset(A_NORMAL);
  std::vector<std::string> lines = wrap_words(small_notice(cols, rows), cols);
  for (int r = 0; r < rows && r < int(lines.size()); ++r) mvaddstr(r, 0, lines[size_t(r)].c_str());
  refresh();
}

void repaint_all() {
  erase();
  g_shown_valid = false;
  if (g_have_last) {
    for (int i = 0; i < kRows * kCols; ++i) {
      put_cell(i / kCols, i % kCols, g_last[i], g_colour_mode, g_utf8);
      g_shown[i] = g_last[i];
    }
    g_shown_valid = true;
    show_cursor(g_last_r, g_last_c, g_last_shape);
  }
  redrawwin(stdscr);
  refresh();
}

void handle_resize() {
  struct winsize ws {};
  if (ioctl(g_out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  check_size();
  if (g_too_small) show_notice();
  else repaint_all();
}

void drain_wake() {
  char b[64];
  while (g_wake[0] >= 0 && ::read(g_wake[0], b, sizeof b) > 0) {
  }
}

void handle_events();

// Hands the last frame to ncurses: only the cells that differ from what the
// terminal shows. Called with g_mu held.
void flush_locked() {
  g_dirty = false;
  if (!g_active) return;
  if (g_winch || g_continued) handle_events();
  if (g_too_small || !g_have_last) return;
  for (int i = 0; i < kRows * kCols; ++i) {
    if (g_shown_valid && g_shown[i] == g_last[i]) continue;
    put_cell(i / kCols, i % kCols, g_last[i], g_colour_mode, g_utf8);
    g_shown[i] = g_last[i];
  }
  g_shown_valid = true;
  show_cursor(g_last_r, g_last_c, g_last_shape);
  refresh();
}

// The flusher thread: a frame left unsent for kFlushDelay (the program is
// busy, or pausing, rather than reading a key) goes out anyway. It never
// takes signals; they stay with the program's own thread.
void flusher_main() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock<std::mutex> lk(g_mu);
  for (;;) {
    g_cv.wait(lk, [] { return g_quit || g_dirty; });
    if (g_quit) return;
    auto due = g_dirty_since + kFlushDelay;
    g_cv.wait_until(lk, due, [] { return g_quit; });
    if (g_quit) return;
    if (g_dirty && std::chrono::steady_clock::now() >= due) flush_locked();
  }
}

void start_flusher() {
  if (g_flusher.joinable()) return;
  g_quit = false;
  g_flusher = std::thread(flusher_main);
}

void stop_flusher() {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_quit = true;
  }
  g_cv.notify_all();
  if (g_flusher.joinable()) g_flusher.join();
  g_quit = false;
}

void handle_events() {
  if (g_winch) {
    g_winch = 0;
    handle_resize();
  }
  if (g_continued) {
    g_continued = 0;
    clearok(curscr, TRUE);
    handle_resize();
  }
}

// ---- keys ----

KeyTable terminfo_keys(TermFamily fam) {
  KeyTable t;
  auto add = [&](const char* cap, int key) {
    char* v = tigetstr(cap);
    if (v && v != reinterpret_cast<char*>(-1) && v[0] == 0x1B && v[1]) t.push_back({v, key});
  };
  for (int n = 1; n <= 60; ++n) {
    char cap[8];
    std::snprintf(cap, sizeof cap, "kf%d", n);
    int key = 0;
    if (fam == TermFamily::Xterm) {
      // Twelve keys a group: plain, Shift, Ctrl, Ctrl+Shift (as Ctrl), Alt.
      int f = (n - 1) % 12 + 1, group = (n - 1) / 12;
      int (*const by_group[])(int) = {kc_f, kc_shift_f, kc_ctrl_f, kc_ctrl_f, kc_alt_f};
      key = by_group[group](f);
    } else if (n <= 10) {
      key = kc_f(n);
    } else if (n <= 20) {
      key = kc_shift_f(n - 10);
    } else if (n >= 23 && n <= 32 && fam == TermFamily::Rxvt) {
      key = kc_ctrl_f(n - 22);
    }
    if (key) add(cap, key);
  }
  add("khome", KC_HOME), add("kcuu1", KC_UP), add("kpp", KC_PGUP), add("kcub1", KC_LEFT);
  add("kcuf1", KC_RIGHT), add("kend", KC_END), add("kcud1", KC_DOWN);
  add("knp", KC_PGDN), add("kich1", KC_INS), add("kdch1", KC_DEL), add("kcbt", KC_SHIFT_TAB);
  add("kHOM5", KC_CTRL_HOME), add("kEND5", KC_CTRL_END), add("kPRV5", KC_CTRL_PGUP);
  add("kNXT5", KC_CTRL_PGDN), add("kLFT5", KC_CTRL_LEFT), add("kRIT5", KC_CTRL_RIGHT);
  add("kUP5", KC_CTRL_UP), add("kDN5", KC_CTRL_DOWN);
  return t;
}

int console_mods() {
  if (g_family != TermFamily::Linux) return 0;
  char arg = 6;  // TIOCL_GETSHIFTSTATE
  if (ioctl(g_in_fd, TIOCLINUX, &arg) != 0) return 0;
  return static_cast<unsigned char>(arg);
}

bool wait_input(int ms) {
  struct pollfd p {g_in_fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// Reads what is waiting; false when the terminal is gone.
bool read_more() {
  char b[256];
  for (;;) {
    ssize_t n = ::read(g_in_fd, b, sizeof b);
    if (n > 0) {
      g_inbuf.append(b, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    return false;
  }
}

// Decodes and drops the whole keys waiting in the input buffer (a sequence
// still arriving stays for the next read); true when one of them was Ctrl+C.
bool drop_keys_until_interrupt() {
  while (!g_inbuf.empty()) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(g_inbuf.data());
    Decoded d = key_decode(b, g_inbuf.size(), true, g_family, 0, &g_extra);
    if (d.key == KD_MORE) {
      if (wait_input(kEscDelayMs)) {
        if (!read_more()) std::exit(1);
        continue;
      }
      d = key_decode(b, g_inbuf.size(), false, g_family, 0, &g_extra);
    }
    g_inbuf.erase(0, d.used);
    if (d.key == 3) return true;
  }
  return false;
}

void build_sequences() {
  std::string restore = use_protocols() ? kProtocolsOff : "";
  add_cap(restore, "rmkx");
  add_cap(restore, "cnorm");
  add_cap(restore, "sgr0");
  add_cap(restore, "rmcup");
  g_restore_len = std::min(restore.size(), sizeof g_restore);
  std::memcpy(g_restore, restore.data(), g_restore_len);
  std::string reinit;
  add_cap(reinit, "smcup");
  add_cap(reinit, "smkx");
  if (use_protocols()) reinit += kProtocolsOn;
  g_reinit_len = std::min(reinit.size(), sizeof g_reinit);
  std::memcpy(g_reinit, reinit.data(), g_reinit_len);
}

void set_modes() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  leaveok(stdscr, FALSE);
}

}  // namespace

bool available() { return isatty(0) && isatty(1); }

bool start() {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_active) return true;
    if (g_screen) {  // taken again after stop()
      reset_prog_mode();
      refresh();
      protocols(true);
      g_active = true;
      g_inbuf.clear();
      handle_resize();
    } else {
      std::setlocale(LC_ALL, "");
      g_utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
      g_in_fd = 0, g_out_fd = 1, g_tty = true;
      g_have_tio = tcgetattr(g_in_fd, &g_orig_tio) == 0;
      install_handlers();
      g_screen = newterm(nullptr, stdout, stdin);
      if (!g_screen) return false;
      set_term(g_screen);
      // A terminal that cannot put the cursor anywhere (TERM=dumb and the
      // like) cannot show a screen of windows: no adapter, as with no
      // terminal at all.
      const char* cup = tigetstr(const_cast<char*>("cup"));
      if (!cup || cup == reinterpret_cast<const char*>(-1)) {
        endwin();
        delscreen(g_screen);
        g_screen = nullptr;
        return false;
      }
      set_modes();
      g_colour_mode = setup_colours();
      g_family = term_family(std::getenv("TERM"));
      build_sequences();
      g_extra = terminfo_keys(g_family);
      erase();
      refresh();  // on the alternate screen before the protocols are pushed
      protocols(true);
      if (g_have_tio) tcgetattr(g_in_fd, &g_prog_tio);
      g_active = true;
      g_shown_valid = false;
      handle_resize();
    }
    g_batch = true;
  }
  start_flusher();
  return true;
}

bool start_on(FILE* out, FILE* in, const char* term, int rows, int cols) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_screen && g_tty) return false;  // never takes over a real terminal
  if (g_screen) {
    g_active = false;
    endwin();
    delscreen(g_screen);
    g_screen = nullptr;
  }
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_ALL, "C.UTF-8");
  g_utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  char r[16], c[16];
  std::snprintf(r, sizeof r, "%d", rows);
  std::snprintf(c, sizeof c, "%d", cols);
  setenv("LINES", r, 1);
  setenv("COLUMNS", c, 1);
  use_env(TRUE);
  g_screen = newterm(term, out, in);
  if (!g_screen) return false;
  set_term(g_screen);
  g_out_fd = fileno(out), g_in_fd = fileno(in), g_tty = false;
  set_modes();
  g_colour_mode = setup_colours();
  g_family = term_family(term);
  build_sequences();
  g_extra = terminfo_keys(g_family);
  erase();
  refresh();
  protocols(true);
  g_active = true;
  g_batch = false;
  g_dirty = false;
  g_shown_valid = false;
  check_size();
  return true;
}

void stop() {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!g_active || !g_screen) return;
    if (g_dirty) flush_locked();
    g_active = false;
    refresh();
    protocols(false);
    endwin();
    if (g_tty) {
      // Keys (or protocol replies) still on their way must not reach the shell.
      while (wait_input(30)) {
        char b[256];
        if (::read(g_in_fd, b, sizeof b) <= 0) break;
      }
      tcflush(g_in_fd, TCIFLUSH);
      if (g_have_tio) tcsetattr(g_in_fd, TCSADRAIN, &g_orig_tio);
    }
    g_inbuf.clear();
  }
  stop_flusher();
}

bool active() { return g_active; }

const KeyTable& key_table() { return g_extra; }

bool has_colours() { return g_colour_mode != 0; }

void invalidate() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_shown_valid = false;
}

void repaint() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_active) return;
  g_dirty = false;
  if (g_too_small) show_notice();
  else repaint_all();
}

void set_batching(bool on) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!on && g_dirty) flush_locked();
  g_batch = on;
}

void flush() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_dirty) flush_locked();
}

void draw(const KitFrame& f) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_active) return;
  std::memcpy(g_last, f.cells, sizeof g_last);
  g_last_r = f.cursor_row, g_last_c = f.cursor_col, g_last_shape = f.cursor_shape;
  g_have_last = true;
  if (!g_batch) {
    flush_locked();
  } else if (!g_dirty) {
    g_dirty = true;
    g_dirty_since = std::chrono::steady_clock::now();
    g_cv.notify_all();
  }
}

int read_key(int timeout_ms) {
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  // How long the next wait may be: -1 for ever, 0 when the time is up.
  auto wait_ms = [&](int longest) {
    if (timeout_ms < 0) return longest;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
    if (left <= 0) return 0;
    return longest < 0 || left < longest ? int(left) : longest;
  };
  for (;;) {
    bool small;
    {
      std::lock_guard<std::mutex> lk(g_mu);
      drain_wake();
      handle_events();
      if (g_dirty) flush_locked();  // the screen is complete before any wait
      small = g_too_small;
    }
    if (small) {
      // Nothing can be seen, so nothing typed now may act later: every key
      // is read and dropped, except Ctrl+C, which quits.
      if (drop_keys_until_interrupt()) return KEY_INTERRUPT;
      int w = wait_ms(1000);
      if (w == 0) return 0;
      struct pollfd p[2] = {{g_in_fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
      int n = poll(p, g_wake[0] >= 0 ? 2 : 1, w);
      if (n > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !read_more()) std::exit(1);
      if (drop_keys_until_interrupt()) return KEY_INTERRUPT;
      continue;
    }
    if (!g_inbuf.empty()) {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(g_inbuf.data());
      Decoded d = key_decode(b, g_inbuf.size(), true, g_family, console_mods(), &g_extra);
      if (d.key == KD_MORE) {
        if (wait_input(kEscDelayMs)) {
          if (!read_more()) std::exit(1);
          continue;
        }
        d = key_decode(b, g_inbuf.size(), false, g_family, console_mods(), &g_extra);
      }
      g_inbuf.erase(0, d.used);
      if (d.key > 0) return d.key;
      continue;
    }
    int w = wait_ms(-1);
    if (w == 0) return 0;
    struct pollfd p[2] = {{g_in_fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    int n = poll(p, g_wake[0] >= 0 ? 2 : 1, w);
    if (n < 0) continue;  // a signal: look at the flags again
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      // The terminal went away: nothing more can be asked of the user.
      if (!read_more()) std::exit(1);
    }
  }
}

void bell() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_active) return;
  if (g_dirty) flush_locked();  // what the bell is about is on the screen first
  beep();                       // ncurses' bell
}

}  // namespace kitterm
