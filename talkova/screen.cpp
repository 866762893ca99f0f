// screen.cpp - the full-screen program: the question window, the results,
// the message line, and the way back to velmora.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/cp437.h"
#include "dos/dos.h"
#include "help/help.h"
#include "kit/kit.h"
#include "talkova/screen.h"

namespace talkova {

namespace {

// The question window (rows 0 to 4) and the results window (rows 5 to 23),
// both the full width; the message line is row 24.
constexpr int kQuestionTop = 0, kQuestionBottom = 4;
constexpr int kResultsTop = 5, kResultsBottom = 23;
constexpr int kInner         = KIT_COLS - 2;                          // 78 columns inside
constexpr int kListRows      = kResultsBottom - kResultsTop - 1 - 1;  // 16, under the header
constexpr const char* kLabel = " Question: ";
constexpr int kLabelW        = 11;

const char* const kStatusQuestion =
    " Enter asks  \x18\x19 earlier questions  Tab the list  F1 help  Esc back to Velmora";
const char* const kStatusList =
    " \x18\x19 PgUp PgDn Home End move   Enter shows the video   Esc the question   F1 help";
const char* const kStatusRows = " \x18\x19 PgUp PgDn Home End move   Esc the question   F1 help";

// Help keys are upper-cased in place by the lookup: each is its own buffer.
char help_question[] = "TALKOVA";
char help_list[]     = "TALKOVA_LIST";
char help_message[]  = "TALKOVA";

int status_win = 0;

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

class Screen {
 public:
  Screen(const Catalogue& cat, const ScreenOptions& opt) : cat_(cat), session_(cat), opt_(opt) {}

  void run() {
    std::string title = " TALKOVA  -  Questions about " + opt_.datafile + " ";
    if (title.size() > size_t(kInner)) title = " TALKOVA ";
    qwin_ = win_open(kQuestionTop, 0, kQuestionBottom, KIT_COLS - 1, title.c_str(),
                     WIN_BORDER | WIN_VISIBLE | WIN_CURSOR | win_style(2), 0, 0, WHITE, ' ');
    if (qwin_ < 0) return;
    win_print_at_attr(0, 0, kLabel, -1);
    line_.place(qwin_, 0, kLabelW, kInner - kLabelW - 1);
    show(whole_catalogue(cat_));
    bool in_list = false;
    for (;;) {
      if (!in_list) {
        help_set_key(help_question);
        msg_show(kStatusQuestion, -1);
        draw_list(false);
        int key = line_.edit();
        if (key == KC_ESC) break;
        if (key == KC_ENTER) {
          std::string q = trimmed(line_.text());
          if (q.empty()) {
            session_.start_over();
            show(whole_catalogue(cat_));
            line_.set_text("", false);
            continue;
          }
          line_.remember(q);
          line_.set_text(q, true);
          show(session_.ask(cp437_to_utf8(q)));
          in_list =
              (answer_.kind == Kind::List || answer_.kind == Kind::Count) && !shown_.lines.empty();
        } else if (key == KC_TAB || key == KC_SHIFT_TAB || key == KC_PGDN || key == KC_PGUP) {
          if (shown_.lines.empty()) {
            beep();
            continue;
          }
          in_list = true;
          if (key == KC_PGDN || key == KC_PGUP) key_push(key);
        } else {
          beep();
        }
        continue;
      }
      help_set_key(help_list);
      msg_show(has_videos() ? kStatusList : kStatusRows, -1);
      draw_list(true);
      int key  = key_get();
      size_t n = shown_.lines.size();
      switch (key) {
        case KC_ESC:
        case KC_TAB:
        case KC_SHIFT_TAB: in_list = false; break;
        case KC_UP:
          if (cur_ > 0)
            --cur_;
          else
            in_list = false;  // up off the top: the question
          break;
        case KC_DOWN:
          if (cur_ + 1 < n)
            ++cur_;
          else
            beep();
          break;
        case KC_PGUP:
          if (cur_ == 0) beep();
          cur_ = cur_ > size_t(kListRows) ? cur_ - kListRows : 0;
          top_ = top_ > size_t(kListRows) ? top_ - kListRows : 0;
          break;
        case KC_PGDN:
          if (cur_ + 1 >= n) beep();
          cur_ = cur_ + kListRows < n ? cur_ + kListRows : n - 1;
          top_ += kListRows;
          break;
        case KC_HOME: cur_ = 0; break;
        case KC_END: cur_ = n - 1; break;
        case KC_ENTER:
          if (shown_.lines[cur_].video < 0) {
            beep();
          } else {
            cur_ = show_video(cat_, shown_.lines, cur_);
            help_set_key(help_list);
          }
          break;
        default:
          if ((key >= 32 && key < 127) || (key >= 128 && key <= 255)) {
            // Typing in the list starts a new question.
            line_.set_text(line_.text(), true);
            key_push(key);
            in_list = false;
          } else {
            beep();
          }
          break;
      }
    }
    if (rwin_ > 0) win_close(rwin_);
    win_close(qwin_);
    rwin_ = qwin_ = 0;
  }

 private:
  bool has_videos() const {
    for (const ScreenLine& l : shown_.lines)
      if (l.video >= 0) return true;
    return false;
  }

  // The restatement (row 1) and the answer in words (row 2), then the
  // results window anew, its border titled with the count.
  void show(Answer a) {
    answer_ = std::move(a);
    shown_  = screen_answer(answer_, cat_, size_t(kInner));
    cur_ = top_ = 0;
    std::string said, more;
    if (answer_.ok()) {
      said = answer_.understood;
      // An answer of one line ("Casablanca (1942): Shelf A", "38 videos.")
      // is shown as it stands; a longer one is what the results show.
      if (answer_.answer != answer_.understood && answer_.answer.find('\n') == std::string::npos)
        more = answer_.answer;
    } else {
      said = answer_.answer.empty() ? "I did not understand that question." : answer_.answer;
      if (!answer_.suggestions.empty()) {
        more = "Did you mean:";
        for (size_t i = 0; i < answer_.suggestions.size(); ++i)
          more += (i ? ", " : " ") + answer_.suggestions[i];
        more += "?";
      }
    }
    auto first_line = [](const std::string& s) { return s.substr(0, s.find('\n')); };
    win_select(qwin_);
    win_print_at_attr(1, 0, fit(" " + to_screen(first_line(said)), kInner).c_str(), -1);
    win_print_at_attr(2, 0, fit(" " + to_screen(first_line(more)), kInner).c_str(),
                      win_get_attr(qwin_, WA_SECOND));
    if (rwin_ > 0) win_close(rwin_);
    rwin_ = win_open(kResultsTop, 0, kResultsBottom, KIT_COLS - 1, shown_.title.c_str(),
                     WIN_BORDER | WIN_VISIBLE | win_style(2), 0, 0, WHITE, ' ');
    if (rwin_ > 0)
      win_print_at_attr(0, 0, fit(shown_.header, kInner).c_str(), win_get_attr(rwin_, WA_SECOND));
    win_select(qwin_);
  }

  void draw_list(bool focused) {
    if (rwin_ <= 0) return;
    size_t n = shown_.lines.size();
    if (cur_ >= n) cur_ = n ? n - 1 : 0;
    if (top_ + kListRows > n) top_ = n > size_t(kListRows) ? n - kListRows : 0;
    if (cur_ < top_) top_ = cur_;
    if (cur_ >= top_ + kListRows) top_ = cur_ - kListRows + 1;
    int prev = win_select(rwin_);
    win_update_begin();
    int normal = win_get_attr(rwin_, WA_NORMAL), high = win_get_attr(rwin_, WA_HIGHLIGHT);
    for (int r = 0; r < kListRows; ++r) {
      size_t i         = top_ + size_t(r);
      std::string text = i < n ? line_text(shown_.lines[i], cat_, kInner) : fit("", kInner);
      win_print_at_attr(r + 1, 0, text.c_str(), focused && i == cur_ && i < n ? high : normal);
    }
    win_update_end();
    win_select(prev);
    cursor_shape(focused ? 2 : -1);
  }

  const Catalogue& cat_;
  Session session_;
  const ScreenOptions& opt_;
  QuestionLine line_;
  Answer answer_;
  ScreenAnswer shown_;
  size_t cur_ = 0, top_ = 0;
  int qwin_ = 0, rwin_ = 0;
};

// The help pair of the current directory, else the one beside the program,
// else the installed one in ../share/velmora.
void open_help() {
  std::string dir;  // "" (the current directory), beside, or ../share/velmora
  dos_find_program_file("VELMORA.MSG", dir);
  std::string text = dir + "VELMORA.MSG", index = dir + "VELMORA.NDX";
  help_open(text.c_str(), index.c_str());
  help_set_handler(help_handler);
}

// Starts velmora again on the same datafile and colours: beside this
// program, else in the current directory. Returns only when it cannot.
void start_velmora(const ScreenOptions& opt) {
  std::string name = opt.datafile;
  char prog[]      = "velmora";
  char colour[16];
  std::strcpy(colour, opt.nocolor ? "-nocolor" : "-color");
  char* argv[] = {prog, name.data(), colour, nullptr};
  // Under the headless driver (the screen run inside a test) there is no
  // terminal to hand over, and the process is never replaced.
  if (kit_headless()) return;
  std::string beside = dos_beside_program("velmora");
  bool here          = beside.empty() && dos_can_exec(prog);
  if (beside.empty() && !here) return;
  help_close();
  help_set_handler(nullptr);
  kit_suspend();
  if (!beside.empty())
    dos_exec_beside(beside, argv);
  else
    dos_exec(prog, argv);
  kit_resume();
  open_help();
}

// Ctrl+C while the terminal is too small to show the screen: the program
// ends at once, the terminal given back.
[[noreturn]] void interrupted() {
  screen_end();
  std::exit(0);
}

int usage() {
  std::fprintf(stderr,
               "usage: talkova DATAFILE [-color|-nocolor]\n"
               "       talkova DATAFILE --ask QUESTION [--json]\n");
  return 2;
}

}  // namespace

void screen_start(const ScreenOptions& opt) {
  video_init(0);
  open_help();
  help_set_window(8, 28, 18, 75, " << [F1] >> To Exit Help >> ", 3, nullptr);
  help_set_key(help_question);
  if (opt.nocolor) {
    video_mono();
    BLUE = GREEN = CYAN = RED = MAGENTA = BROWN = WHITE;
  }
  win_clear_attr(CYAN);
  status_win = win_open(24, 0, 24, 79, nullptr, WIN_VISIBLE, 0, 0, BLUE, 0);
  msg_set_window(status_win);
}

void screen_run(const Catalogue& cat, const ScreenOptions& opt) {
  Screen s(cat, opt);
  s.run();
}

void screen_end() {
  help_close();
  help_set_handler(nullptr);
  kit_end(1);
  status_win = 0;
}

int screen_message(const std::string& cp437) {
  std::string t = cp437;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t.size() > 74) t.resize(74);
  int half = int(t.size() / 2);
  if (half < 9) half = 9;  // room for the Press Any Key line
  int w          = win_open(10, 38 - half, 14, 42 + half, " [[ MESSAGE ]] ",
                            WIN_BORDER | WIN_VISIBLE | win_style(2), 0, 0, CYAN, ' ');
  char* old_help = help_set_key(help_message);
  if (w > 0) {
    win_print_at_attr(0, 1, t.c_str(), -1);
    win_print_at_attr(2, half - 9, " << Press Any Key >> ", -1);
  }
  int key = key_get();
  if (w > 0) win_close(w);
  help_set_key(old_help);
  return key;
}

}  // namespace talkova

int talkova_main(int argc, char* argv[]) {
  using namespace talkova;
  // The datafile is the first argument that is not an option; the colour
  // option may stand anywhere, as velmora takes it.
  ScreenOptions opt;
  bool named = false, handed_over = false, json = false, ask = false;
  std::string question;
  for (int i = 1; i < argc; ++i) {
    if (dos_iequal(argv[i], "-nocolor")) {
      opt.nocolor = handed_over = true;
    } else if (dos_iequal(argv[i], "-color")) {
      handed_over = true;
    } else if (!std::strcmp(argv[i], "--json")) {
      json = true;
    } else if (!std::strcmp(argv[i], "--ask")) {
      if (ask || i + 1 >= argc) return usage();
      ask      = true;
      question = argv[++i];
    } else if (!named && std::strncmp(argv[i], "--", 2) && std::strcmp(argv[i], "-h")) {
      opt.datafile = argv[i];
      named        = true;
    } else {
      return usage();
    }
  }
  if (!named) return usage();
  if (ask) return ask_command(opt.datafile.c_str(), question, json, stdout, stderr);
  if (json) return usage();

  Catalogue cat;
  std::string why;
  if (cat.load(opt.datafile.c_str(), &why) != 0) {
    if (!handed_over) {
      std::fprintf(stderr, "talkova: cannot open %s: %s\n", opt.datafile.c_str(), why.c_str());
      return 2;
    }
    // Handed over from velmora: the reason on the screen, then back there.
    screen_start(opt);
    screen_message(" Cannot open " + opt.datafile + ": " + why + " ");
    start_velmora(opt);
    screen_message(" Velmora cannot be started from here. ");
    screen_end();
    std::fprintf(stderr, "talkova: cannot open %s: %s\n", opt.datafile.c_str(), why.c_str());
    return 2;
  }
  screen_start(opt);
  key_set_interrupt(interrupted);
  screen_run(cat, opt);
  start_velmora(opt);
  screen_message(" Velmora cannot be started: it is neither beside TALKOVA nor here. ");
  screen_end();
  std::fprintf(stderr, "talkova: velmora cannot be started (not beside talkova, not here)\n");
  return 1;
}
