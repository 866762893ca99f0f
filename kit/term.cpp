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
// A frame left unsent this long (the program is busy or pausing rather than
// reading a key) goes out from the flusher thread.
constexpr auto kFlushDelay = std::chrono::milliseconds(10);

// Switched on at start, off at exit: the kitty keyboard protocol's
// "disambiguate" flag (pushed on its own stack) and xterm's modifyOtherKeys
// level 1. Only these two: they give Ctrl+Enter and an unambiguous Esc.
// The Linux console knows neither and gets neither.
const char kProtocolsOn[]  = "\x1b[>1u\x1b[>4;1m";
const char kProtocolsOff[] = "\x1b[<u\x1b[>4;0m";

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

void set_modes() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  leaveok(stdscr, FALSE);
}

void show_cursor(int r, int c, int shape) {
  curs_set(shape == 2 ? 0 : shape == 1 ? 2 : 1);
  move(r, c);
}

// The key sequences terminfo names for this family of terminals.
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
      key                          = by_group[group](f);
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

// The terminal driver. Its state is in three parts with different owners:
// the terminal and ncurses, touched by the program's thread only; the frames,
// shared with the flusher thread under `mu`; and what the signal handlers
// read, which is made before they can run and is never freed.
class Terminal final : public KitDriver {
 public:
  bool start() override;
  void stop() override;
  bool active() const override { return active_; }
  bool has_colours() const override { return look_.colour_mode != 0; }
  void set_mono_display(bool on) override;
  void draw(const KitFrame& f) override;
  void invalidate() override;
  int read_key(int timeout_ms) override;
  void bell() override;
  void print_line(const std::string& text) override;

  bool start_on(FILE* out, FILE* in, const char* term, int rows, int cols);
  void set_batching(bool on);
  void flush();
  void repaint();
  const KeyTable& key_table() const { return extra_; }

  // The signal handlers' side (see the members they read below).
  void on_fatal(int sig);
  void on_winch();
  void on_tstp();
  void at_exit() {
    if (active_) stop();
  }

 private:
  bool use_protocols() const { return family_ != TermFamily::Linux; }
  void protocols(bool on);
  void restore_now();
  void install_handlers();
  void build_sequences();
  void check_size();
  void show_notice();
  void repaint_all();
  void handle_resize();
  void handle_events();
  void drain_wake();
  void flush_locked();
  void flusher_main();
  void start_flusher();
  void stop_flusher();
  int console_mods();
  bool wait_input(int ms);
  bool read_more();
  bool drop_keys_until_interrupt();

  // ---- the terminal (the program's thread) ----
  // ncurses' screen: made by newterm at the first start (or by start_on) and
  // kept across stop(), so that start() takes the terminal back with
  // reset_prog_mode; deleted only when start_on replaces it or a start finds
  // the terminal cannot show a screen.
  SCREEN* screen_ = nullptr;
  // From a start that succeeded to stop(): ncurses holds the terminal, and
  // only then do the signal handlers and the atexit routine restore it.
  bool active_ = false;
  // The screen is on the real terminal (descriptors 0 and 1); start_on never
  // replaces such a screen.
  bool tty_ = false;
  CellLook look_;  // how put_cell draws: colours found at start, UTF-8 locale, mono
  int out_fd_ = 1, in_fd_ = 0;
  TermFamily family_ = TermFamily::Xterm;
  KeyTable extra_;     // terminfo's key sequences for family_, made at start
  std::string inbuf_;  // bytes read but not yet decoded (a sequence may be unfinished)

  // ---- the frames (under mu_, which also guards every ncurses call) ----
  KitCell shown_[kRows * kCols];  // what the terminal shows; only when shown_valid_
  bool shown_valid_ = false;      // false: unknown, so the next flush sends every cell
  KitCell last_[kRows * kCols];   // the last frame draw() was given (redrawn after a resize)
  int last_r_ = 0, last_c_ = 0, last_shape_ = -1;
  bool have_last_ = false;  // last_ holds a frame
  bool too_small_ = false;  // smaller than 80x25: the notice shows instead of frames

  // ---- batching (under mu_) ----
  // A draw only records the frame, which goes out when a key is read (before
  // the wait), at the bell, at stop, or from the flusher thread once it has
  // waited kFlushDelay. The flusher runs while the driver started by start()
  // is active; stop() joins it.
  std::mutex mu_;
  std::condition_variable cv_;  // wakes the flusher: a frame became dirty, or quit_
  std::thread flusher_;
  bool quit_  = false;  // the flusher is to end
  bool batch_ = false;  // hold frames back (else each draw goes out at once)
  bool dirty_ = false;  // last_ has not gone out yet
  std::chrono::steady_clock::time_point dirty_since_;

  // ---- what the signal handlers read ----
  // The restore and re-init bytes are made at start and kept in fixed
  // storage: a handler may only write them, not build them.
  char restore_[512];
  size_t restore_len_ = 0;
  char reinit_[512];
  size_t reinit_len_ = 0;
  struct termios orig_tio_, prog_tio_;  // the modes before start / the program's own
  bool have_tio_ = false;               // both were read (standard input is a tty)
  // Self-pipe: a handler writes a byte to [1] so that a wait for a key
  // ends. Made once, with the handlers; never closed.
  int wake_[2]                 = {-1, -1};
  volatile sig_atomic_t winch_ = 0, continued_ = 0;  // set by handlers, handled before a read
  bool handlers_ = false;       // installed (once, at the first start on a real terminal)
  struct sigaction old_[NSIG];  // the handlers they replaced
};

// The one terminal driver. Static storage: the handlers and the atexit
// routine reach it, and the atexit routine, registered at the first start,
// runs before its destructor.
Terminal T;

void fatal_signal(int sig) { T.on_fatal(sig); }
void winch_signal(int) { T.on_winch(); }
void tstp_signal(int) { T.on_tstp(); }
void exit_routine() { T.at_exit(); }

void Terminal::protocols(bool on) {
  if (!use_protocols()) return;
  if (on)
    write_all(out_fd_, kProtocolsOn, sizeof kProtocolsOn - 1);
  else
    write_all(out_fd_, kProtocolsOff, sizeof kProtocolsOff - 1);
}

void Terminal::restore_now() {
  write_all(out_fd_, restore_, restore_len_);
  if (have_tio_) tcsetattr(in_fd_, TCSADRAIN, &orig_tio_);
}

void Terminal::on_fatal(int sig) {
  if (active_) restore_now();
  active_ = false;
  sigaction(sig, &old_[sig], nullptr);
  // A fault re-faults when we return and reaches the previous handler with its
  // own details; the others are raised again.
  if (sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL) raise(sig);
}

void Terminal::on_winch() {
  winch_ = 1;
  if (wake_[1] >= 0) (void)!::write(wake_[1], "w", 1);
}

void Terminal::on_tstp() {
  int saved = errno;
  bool was  = active_;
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
    if (have_tio_) tcsetattr(in_fd_, TCSADRAIN, &prog_tio_);
    write_all(out_fd_, reinit_, reinit_len_);
    continued_ = 1;
    if (wake_[1] >= 0) (void)!::write(wake_[1], "c", 1);
  }
  errno = saved;
}

void Terminal::install_handlers() {
  if (handlers_) return;
  handlers_ = true;
  if (pipe(wake_) == 0) {
    for (int fd : wake_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (int fd : wake_) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = fatal_signal;
  sa.sa_flags   = 0;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    sigaction(sig, &sa, &old_[sig]);
  sa.sa_handler = winch_signal;
  sa.sa_flags   = SA_RESTART;
  sigaction(SIGWINCH, &sa, &old_[SIGWINCH]);
  sa.sa_handler = tstp_signal;
  sigaction(SIGTSTP, &sa, &old_[SIGTSTP]);
  std::atexit(exit_routine);
}

void Terminal::build_sequences() {
  std::string restore = use_protocols() ? kProtocolsOff : "";
  add_cap(restore, "rmkx");
  add_cap(restore, "cnorm");
  add_cap(restore, "sgr0");
  add_cap(restore, "rmcup");
  restore_len_ = std::min(restore.size(), sizeof restore_);
  std::memcpy(restore_, restore.data(), restore_len_);
  std::string reinit;
  add_cap(reinit, "smcup");
  add_cap(reinit, "smkx");
  if (use_protocols()) reinit += kProtocolsOn;
  reinit_len_ = std::min(reinit.size(), sizeof reinit_);
  std::memcpy(reinit_, reinit.data(), reinit_len_);
}

// ---- size ----

void Terminal::check_size() {
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  too_small_ = rows < kRows || cols < kCols;
}

void Terminal::show_notice() {
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  erase();
  attrset(A_NORMAL);
  std::vector<std::string> lines = wrap_words(small_notice(cols, rows), cols);
  for (int r = 0; r < rows && r < int(lines.size()); ++r) mvaddstr(r, 0, lines[size_t(r)].c_str());
  refresh();
}

void Terminal::repaint_all() {
  erase();
  shown_valid_ = false;
  if (have_last_) {
    for (int i = 0; i < kRows * kCols; ++i) {
      put_cell(i / kCols, i % kCols, last_[i], look_);
      shown_[i] = last_[i];
    }
    shown_valid_ = true;
    show_cursor(last_r_, last_c_, last_shape_);
  }
  redrawwin(stdscr);
  refresh();
}

void Terminal::handle_resize() {
  struct winsize ws {};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  check_size();
  if (too_small_)
    show_notice();
  else
    repaint_all();
}

void Terminal::drain_wake() {
  char b[64];
  while (wake_[0] >= 0 && ::read(wake_[0], b, sizeof b) > 0) {
  }
}

void Terminal::handle_events() {
  if (winch_) {
    winch_ = 0;
    handle_resize();
  }
  if (continued_) {
    continued_ = 0;
    clearok(curscr, TRUE);
    handle_resize();
  }
}

// ---- output ----

// Hands the last frame to ncurses: only the cells that differ from what the
// terminal shows. Called with mu_ held.
void Terminal::flush_locked() {
  dirty_ = false;
  if (!active_) return;
  if (winch_ || continued_) handle_events();
  if (too_small_ || !have_last_) return;
  for (int i = 0; i < kRows * kCols; ++i) {
    if (shown_valid_ && shown_[i] == last_[i]) continue;
    put_cell(i / kCols, i % kCols, last_[i], look_);
    shown_[i] = last_[i];
  }
  shown_valid_ = true;
  show_cursor(last_r_, last_c_, last_shape_);
  refresh();
}

// The flusher thread: a frame left unsent for kFlushDelay goes out anyway.
// It never takes signals; they stay with the program's own thread.
void Terminal::flusher_main() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    cv_.wait(lk, [this] { return quit_ || dirty_; });
    if (quit_) return;
    auto due = dirty_since_ + kFlushDelay;
    cv_.wait_until(lk, due, [this] { return quit_; });
    if (quit_) return;
    if (dirty_ && std::chrono::steady_clock::now() >= due) flush_locked();
  }
}

void Terminal::start_flusher() {
  if (flusher_.joinable()) return;
  quit_    = false;
  flusher_ = std::thread(&Terminal::flusher_main, this);
}

void Terminal::stop_flusher() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    quit_ = true;
  }
  cv_.notify_all();
  if (flusher_.joinable()) flusher_.join();
  quit_ = false;
}

// ---- keys ----

int Terminal::console_mods() {
  if (family_ != TermFamily::Linux) return 0;
  char arg = 6;  // TIOCL_GETSHIFTSTATE
  if (ioctl(in_fd_, TIOCLINUX, &arg) != 0) return 0;
  return static_cast<unsigned char>(arg);
}

bool Terminal::wait_input(int ms) {
  struct pollfd p = {in_fd_, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// Reads what is waiting; false when the terminal is gone.
bool Terminal::read_more() {
  char b[256];
  for (;;) {
    ssize_t n = ::read(in_fd_, b, sizeof b);
    if (n > 0) {
      inbuf_.append(b, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    return false;
  }
}

// Decodes and drops the whole keys waiting in the input buffer (a sequence
// still arriving stays for the next read); true when one of them was Ctrl+C.
bool Terminal::drop_keys_until_interrupt() {
  while (!inbuf_.empty()) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(inbuf_.data());
    Decoded d        = key_decode(b, inbuf_.size(), true, family_, 0, &extra_);
    if (d.key == KD_MORE) {
      if (wait_input(kEscDelayMs)) {
        if (!read_more()) std::exit(1);
        continue;
      }
      d = key_decode(b, inbuf_.size(), false, family_, 0, &extra_);
    }
    inbuf_.erase(0, d.used);
    if (d.key == 3) return true;
  }
  return false;
}

// ---- the driver's operations ----

bool Terminal::start() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (active_) return true;
    if (screen_) {  // taken again after stop()
      reset_prog_mode();
      refresh();
      protocols(true);
      active_ = true;
      inbuf_.clear();
      handle_resize();
    } else {
      std::setlocale(LC_ALL, "");
      look_.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
      in_fd_ = 0, out_fd_ = 1, tty_ = true;
      have_tio_ = tcgetattr(in_fd_, &orig_tio_) == 0;
      install_handlers();
      screen_ = newterm(nullptr, stdout, stdin);
      if (!screen_) return false;
      set_term(screen_);
      // A terminal that cannot put the cursor anywhere (TERM=dumb and the
      // like) cannot show a screen of windows: no adapter, as with no
      // terminal at all.
      const char* cup = tigetstr(const_cast<char*>("cup"));
      if (!cup || cup == reinterpret_cast<const char*>(-1)) {
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
        return false;
      }
      set_modes();
      look_.colour_mode = setup_colours();
      family_           = term_family(std::getenv("TERM"));
      build_sequences();
      extra_ = terminfo_keys(family_);
      erase();
      refresh();  // on the alternate screen before the protocols are pushed
      protocols(true);
      if (have_tio_) tcgetattr(in_fd_, &prog_tio_);
      active_      = true;
      shown_valid_ = false;
      handle_resize();
    }
    batch_ = true;
  }
  start_flusher();
  return true;
}

bool Terminal::start_on(FILE* out, FILE* in, const char* term, int rows, int cols) {
  std::lock_guard<std::mutex> lk(mu_);
  if (screen_ && tty_) return false;  // never takes over a real terminal
  if (screen_) {
    active_ = false;
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
  }
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_ALL, "C.UTF-8");
  look_.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  char r[16], c[16];
  std::snprintf(r, sizeof r, "%d", rows);
  std::snprintf(c, sizeof c, "%d", cols);
  setenv("LINES", r, 1);
  setenv("COLUMNS", c, 1);
  use_env(TRUE);
  screen_ = newterm(term, out, in);
  if (!screen_) return false;
  set_term(screen_);
  out_fd_ = fileno(out), in_fd_ = fileno(in), tty_ = false;
  set_modes();
  look_.colour_mode = setup_colours();
  family_           = term_family(term);
  build_sequences();
  extra_ = terminfo_keys(family_);
  erase();
  refresh();
  protocols(true);
  active_      = true;
  batch_       = false;
  dirty_       = false;
  shown_valid_ = false;
  check_size();
  return true;
}

void Terminal::stop() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (!active_ || !screen_) return;
    if (dirty_) flush_locked();
    active_ = false;
    refresh();
    protocols(false);
    endwin();
    if (tty_) {
      // Keys (or protocol replies) still on their way must not reach the shell.
      while (wait_input(30)) {
        char b[256];
        if (::read(in_fd_, b, sizeof b) <= 0) break;
      }
      tcflush(in_fd_, TCIFLUSH);
      if (have_tio_) tcsetattr(in_fd_, TCSADRAIN, &orig_tio_);
    }
    inbuf_.clear();
  }
  stop_flusher();
}

void Terminal::set_mono_display(bool on) {
  std::lock_guard<std::mutex> lk(mu_);
  look_.mono = on;
}

void Terminal::invalidate() {
  std::lock_guard<std::mutex> lk(mu_);
  shown_valid_ = false;
}

void Terminal::repaint() {
  std::lock_guard<std::mutex> lk(mu_);
  if (!active_) return;
  dirty_ = false;
  if (too_small_)
    show_notice();
  else
    repaint_all();
}

void Terminal::set_batching(bool on) {
  std::lock_guard<std::mutex> lk(mu_);
  if (!on && dirty_) flush_locked();
  batch_ = on;
}

void Terminal::flush() {
  std::lock_guard<std::mutex> lk(mu_);
  if (dirty_) flush_locked();
}

void Terminal::draw(const KitFrame& f) {
  std::lock_guard<std::mutex> lk(mu_);
  if (!active_) return;
  std::memcpy(last_, f.cells, sizeof last_);
  last_r_ = f.cursor_row, last_c_ = f.cursor_col, last_shape_ = f.cursor_shape;
  have_last_ = true;
  if (!batch_) {
    flush_locked();
  } else if (!dirty_) {
    dirty_       = true;
    dirty_since_ = std::chrono::steady_clock::now();
    cv_.notify_all();
  }
}

// While the terminal is too small every key typed is read and dropped;
// Ctrl+C then gives KEY_INTERRUPT.
int Terminal::read_key(int timeout_ms) {
  using clock      = std::chrono::steady_clock;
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
      std::lock_guard<std::mutex> lk(mu_);
      drain_wake();
      handle_events();
      if (dirty_) flush_locked();  // the screen is complete before any wait
      small = too_small_;
    }
    if (small) {
      // Nothing can be seen, so nothing typed now may act later: every key
      // is read and dropped, except Ctrl+C, which quits.
      if (drop_keys_until_interrupt()) return KEY_INTERRUPT;
      int w = wait_ms(1000);
      if (w == 0) return 0;
      struct pollfd p[2] = {{in_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      int n              = poll(p, wake_[0] >= 0 ? 2 : 1, w);
      if (n > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !read_more()) std::exit(1);
      if (drop_keys_until_interrupt()) return KEY_INTERRUPT;
      continue;
    }
    if (!inbuf_.empty()) {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(inbuf_.data());
      Decoded d        = key_decode(b, inbuf_.size(), true, family_, console_mods(), &extra_);
      if (d.key == KD_MORE) {
        if (wait_input(kEscDelayMs)) {
          if (!read_more()) std::exit(1);
          continue;
        }
        d = key_decode(b, inbuf_.size(), false, family_, console_mods(), &extra_);
      }
      inbuf_.erase(0, d.used);
      if (d.key > 0) return d.key;
      continue;
    }
    int w = wait_ms(-1);
    if (w == 0) return 0;
    struct pollfd p[2] = {{in_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int n              = poll(p, wake_[0] >= 0 ? 2 : 1, w);
    if (n < 0) continue;  // a signal: look at the flags again
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      // The terminal went away: nothing more can be asked of the user.
      if (!read_more()) std::exit(1);
    }
  }
}

void Terminal::bell() {
  std::lock_guard<std::mutex> lk(mu_);
  if (!active_) return;
  if (dirty_) flush_locked();  // what the bell is about is on the screen first
  beep();                      // ncurses' bell
}

void Terminal::print_line(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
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
    i                = j + 1;
    if (word.empty()) continue;
    // A word longer than a whole line is the only thing ever cut.
    while (int(word.size()) > width) {
      if (!line.empty()) lines.push_back(line), line.clear();
      lines.push_back(word.substr(0, size_t(width)));
      word.erase(0, size_t(width));
    }
    if (word.empty()) continue;
    if (line.empty())
      line = word;
    else if (int(line.size() + 1 + word.size()) <= width)
      line += " " + word;
    else
      lines.push_back(line), line = word;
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

bool available() { return isatty(0) && isatty(1); }

KitDriver& driver() { return T; }

bool start_on(FILE* out, FILE* in, const char* term, int rows, int cols) {
  return T.start_on(out, in, term, rows, cols);
}

void set_batching(bool on) { T.set_batching(on); }

void flush() { T.flush(); }

void repaint() { T.repaint(); }

const KeyTable& key_table() { return T.key_table(); }

}  // namespace kitterm
