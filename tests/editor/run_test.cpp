// The editor on the screen: keys queued on the headless keyboard, the window
// read back.
#include <algorithm>
#include "dos/dos.h"
#include "editor/screen.h"
#include "editor/text.h"
#include "kit/kit.h"
#include "ui/ui.h"
#include "tests/support/fresh_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The notes' editor window: rows 9 to 23, columns 15 to 65; its interior is
// 13 rows of 49 columns from row 10, column 16.
constexpr int TOP = 9, LEFT = 15, BOTTOM = 23, RIGHT = 65;
constexpr int ROW0 = TOP + 1, COL0 = LEFT + 1, W = 49, R = 13;

constexpr int UP = KC_UP, DOWN = KC_DOWN, LEFT_KEY = KC_LEFT, RIGHT_KEY = KC_RIGHT, HOME = KC_HOME,
              END = KC_END, PGUP = KC_PGUP, PGDN = KC_PGDN, INS = KC_INS, DEL = KC_DEL, F7 = KC_F7,
              F8 = KC_F8, F9 = KC_F9, F10 = KC_F10, ALT_M = KC_ALT_M, ALT_C = KC_ALT_C,
              ALT_X = KC_ALT_X, ALT_P = KC_ALT_P, ALT_S = KC_ALT_S, CTRL_PGUP = KC_CTRL_PGUP,
              CTRL_PGDN = KC_CTRL_PGDN, CTRL_HOME = KC_CTRL_HOME, CTRL_END = KC_CTRL_END,
              ESC = KC_ESC, ENTER = KC_ENTER, BS = KC_BACKSPACE, TAB = KC_TAB, CTRL_A = 1,
              CTRL_F = 6, CTRL_Y = 25, CTRL_Z = 26, CTRL_W = 23;

// The screen as it was at each key read, for what shows only while a key is
// awaited (a block being marked, an error box).
struct Snap {
  std::vector<std::string> rows;
  std::vector<uint8_t> attrs;  // of the editor's first interior row
  bool shows(const std::string& what) const {
    for (const std::string& r : rows)
      if (r.find(what) != std::string::npos) return true;
    return false;
  }
};
std::vector<Snap> snaps;
int snap_filter(int key) {
  Snap s;
  for (int r = 0; r < KIT_ROWS; r++) s.rows.push_back(kit_screen_row(r));
  for (int c = 0; c < W; c++) s.attrs.push_back(kit_screen_attr(ROW0, COL0 + c));
  snaps.push_back(s);
  return key;
}

std::string text_of(const Editor& e) { return std::string(reinterpret_cast<char*>(e.text), e.len); }

class EditorRun : public ::testing::Test {
 protected:
  Editor* ed = nullptr;
  void SetUp() override {
    kit_headless_begin();
    video_init(0);
    kit_start();
    ed_set_line_reader([](char* field) { return get_string(field, nullptr); });
    ed = ed_open(TOP, LEFT, BOTTOM, RIGHT, 650);
    ASSERT_NE(ed, nullptr);
  }
  void TearDown() override {
    if (ed) ed_free(ed);
    kit_reset();
  }
  void set(const std::string& t) { ed_set_text(*ed, t.data(), t.size()); }
  // Runs the editor on the keys; true when it ended with Esc, false when the
  // keys ran out first.
  bool run(std::initializer_list<int> keys) {
    kit_headless_keys(keys);
    try {
      ed_run(ed);
      return true;
    } catch (const KitKeysExhausted&) {
      return false;
    }
  }
  // As run, keeping a snapshot of the screen at each key read.
  bool snap_run(std::initializer_list<int> keys) {
    snaps.clear();
    key_set_filter(snap_filter);
    bool ended = run(keys);
    key_set_filter(nullptr);
    return ended;
  }
  bool type_run(const char* text) {
    kit_headless_type(text);
    return run({});
  }
  std::string row(int r) { return kit_screen_text(ROW0 + r, COL0, W); }
  std::string trimmed(int r) {
    std::string s = row(r);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  void cursor(int* r, int* c) {
    kit_screen_cursor(r, c);
    *r -= ROW0;
    *c -= COL0;
  }
};

TEST_F(EditorRun, OpensAnEmptyBorderedWindow) {
  EXPECT_EQ(ed->width, W);
  EXPECT_EQ(ed->rows, R);
  EXPECT_EQ(kit_screen_char(TOP, LEFT), 0xC9);  // double-line corner
  EXPECT_TRUE(run({ESC}));
  int r, c;
  cursor(&r, &c);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 0);
  for (int i = 0; i < R; i++) EXPECT_EQ(row(i), std::string(W, ' '));
  // A window that does not fit makes no editor and leaves nothing open.
  int open = win_count();
  EXPECT_EQ(ed_open(20, 0, 30, 10, 650), nullptr);
  EXPECT_EQ(win_count(), open);
}

TEST_F(EditorRun, CloseChecksTheTag) {
  Editor copy = *ed;
  copy.tag    = 0;
  EXPECT_EQ(ed_close(&copy), -1);
  EXPECT_EQ(ed_close(nullptr), -1);
  int open = win_count();
  EXPECT_EQ(ed_close(ed), 0);
  ed = nullptr;
  EXPECT_EQ(win_count(), open - 1);
  // A window that cannot be closed leaves the editor whole.
  ed = ed_open(TOP, LEFT, BOTTOM, RIGHT, 650);
  win_close(ed->window);
  EXPECT_EQ(ed_close(ed), -1);
  EXPECT_EQ(ed->tag, ED_TAG);
}

int help_calls = 0;
int count_help() {
  help_calls++;
  return 0;
}

TEST_F(EditorRun, HelpKeyWorksAndOtherExtendedKeysAreNotTyped) {
  char key[] = "EDITOR";
  help_set_key(key);
  help_set_handler(count_help);
  ed->insert = 1;
  EXPECT_FALSE(run({KC_F1, 'a', kc_f(2), kc_alt('q'), ALT_C, ALT_X, 'b'}));
  EXPECT_EQ(help_calls, 1);
  EXPECT_EQ(text_of(*ed), "ab");
}

TEST_F(EditorRun, TypingWrapsAtTheWindowWidth) {
  ed->insert = 1;
  kit_headless_type("The quick brown fox jumps over the lazy dog abcde");
  EXPECT_FALSE(run({}));
  EXPECT_EQ(trimmed(0), "The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(trimmed(1), "abcde");
  EXPECT_EQ(text_of(*ed),
            "The quick brown fox jumps over the lazy dog\x8a"
            "abcde");
  int r, c;
  cursor(&r, &c);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 5);
  // The 48th character leaves the cursor in the last column.
  set("");
  ed->cur = 0;
  EXPECT_FALSE(type_run(std::string(48, 'x').c_str()));
  cursor(&r, &c);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 48);
}

TEST_F(EditorRun, EnterTabAndInsertMode) {
  set("ab\ncd");
  ed->reformat = 0;
  // Overwrite mode: Enter on the last line does nothing, Tab moves 4 right.
  ed->cur = 4;
  EXPECT_FALSE(run({ENTER}));
  EXPECT_EQ(text_of(*ed), "ab\ncd");
  EXPECT_EQ(ed->cur, 4);
  ed->cur = 0;
  EXPECT_FALSE(run({ENTER}));
  EXPECT_EQ(ed->cur, 3);
  set("abcdefgh");
  EXPECT_FALSE(run({TAB}));
  EXPECT_EQ(ed->cur, 4);
  EXPECT_EQ(text_of(*ed), "abcdefgh");
  // Insert mode (Ins): Tab gives four spaces, Enter a hard line end.
  EXPECT_FALSE(run({INS, TAB, ENTER}));
  EXPECT_EQ(ed->insert, 1);
  EXPECT_EQ(text_of(*ed), "abcd    \nefgh");
  EXPECT_EQ(trimmed(0), "abcd");
  EXPECT_EQ(trimmed(1), "efgh");
  int r, c;
  cursor(&r, &c);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 0);
}

TEST_F(EditorRun, BackspaceAndDelJoinLines) {
  set("one\ntwo\nthree");
  ed->insert = 1;
  ed->cur    = 4;  // start of "two"
  EXPECT_FALSE(run({BS}));
  EXPECT_EQ(text_of(*ed), "one two\nthree");
  EXPECT_EQ(trimmed(0), "one two");
  EXPECT_EQ(trimmed(1), "three");
  EXPECT_FALSE(run({END, DEL}));
  EXPECT_EQ(text_of(*ed), "one two three");
  EXPECT_EQ(trimmed(1), "");
  EXPECT_FALSE(run({CTRL_PGUP, BS}));
  EXPECT_EQ(text_of(*ed), "one two three");
  EXPECT_FALSE(run({CTRL_Y}));
  EXPECT_EQ(text_of(*ed), "");
}

TEST_F(EditorRun, BlockCopyPasteAndCut) {
  set("abcdef\nsecond line\nthird");
  ed->insert = 1;
  // Alt+M, two Rights: the three cells are highlighted while marking; Alt+C
  // copies them and ends marking, and the highlight goes. Alt+P inserts them
  // at the cursor and reformats the paragraph: the cursor goes on to the
  // next paragraph.
  EXPECT_FALSE(snap_run({ALT_M, RIGHT_KEY, RIGHT_KEY, ALT_C, DOWN, END, ALT_P}));
  int hi = win_get_attr(ed->window, WA_HIGHLIGHT), normal = win_get_attr(ed->window, WA_NORMAL);
  ASSERT_NE(hi, normal);
  ASSERT_GE(snaps.size(), 5u);
  for (int c = 0; c < 5; c++) {
    EXPECT_EQ(snaps[1].attrs[c], c < 1 ? hi : normal) << c;
    EXPECT_EQ(snaps[3].attrs[c], c < 3 ? hi : normal) << c;
    EXPECT_EQ(snaps[4].attrs[c], normal) << c;
  }
  ASSERT_EQ(ed->scrap_len, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ed->scrap), 3), "abc");
  EXPECT_EQ(ed->mark, -1);
  EXPECT_EQ(text_of(*ed), "abcdef\nsecond lineabc\nthird");
  EXPECT_EQ(trimmed(1), "second lineabc");
  EXPECT_EQ(ed->cur, 22);
  // A cut reaching the end of the text keeps the end marker, and the cursor
  // goes to the start of the line where the block began.
  EXPECT_FALSE(run({LEFT_KEY, LEFT_KEY, ALT_M, CTRL_PGDN, ALT_X}));
  EXPECT_EQ(text_of(*ed), "abcdef\nsecond lineab");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ed->scrap), ed->scrap_len), "c\nthird");
  EXPECT_EQ(ed->text[ed->len], ED_EOT);
  EXPECT_EQ(ed->cur, 7);
  EXPECT_EQ(trimmed(2), "");
  // Esc ends marking without copying.
  EXPECT_FALSE(run({ALT_M, RIGHT_KEY, ESC}));
  EXPECT_EQ(ed->scrap_len, 7);
  EXPECT_EQ(ed->mark, -1);
  EXPECT_EQ(ed->quit, 0);
}

TEST_F(EditorRun, SearchFindsForwardAndKeepsTheTarget) {
  set("alpha beta\ngamma beta\ndelta");
  kit_headless_keys({ALT_S});
  kit_headless_type("beta");
  EXPECT_FALSE(run({ENTER}));
  EXPECT_EQ(std::string(ed_search_target()), "beta");
  EXPECT_EQ(ed->cur, 6);
  long beeps = kit_beep_count();
  // Again from the match itself: the same place.
  EXPECT_FALSE(run({ALT_S, ENTER}));
  EXPECT_EQ(ed->cur, 6);
  EXPECT_FALSE(run({RIGHT_KEY, ALT_S, ENTER}));
  EXPECT_EQ(ed->cur, 17);
  EXPECT_EQ(kit_beep_count(), beeps);
  // Only before the cursor: a beep, the cursor stays.
  kit_headless_keys({CTRL_PGDN, ALT_S});
  kit_headless_type("alpha");
  EXPECT_FALSE(run({ENTER}));
  EXPECT_EQ(ed->cur, ed->len);
  EXPECT_GT(kit_beep_count(), beeps);
  // The search window covered the bottom border; it is back.
  EXPECT_EQ(kit_screen_char(BOTTOM, LEFT), 0xC8);
  // The target is shown in the next editor's search window.
  ed_close(ed);
  ed = ed_open(TOP, LEFT, BOTTOM, RIGHT, 650);
  EXPECT_FALSE(run({ALT_S}));
  EXPECT_EQ(kit_screen_text(BOTTOM, LEFT, 15), "Target: alpha  ");
}

// Every key that leaves the target prompt searches, Esc included; an empty
// target is found where the search starts.
TEST_F(EditorRun, EveryWayOutOfTheTargetPromptSearches) {
  for (int key : {ENTER, ESC, UP, DOWN, PGUP, PGDN, 10}) {
    SCOPED_TRACE(key);
    set("alpha beta\ngamma beta\ndelta");
    std::strcpy(ed_search_target(), "gamma");
    long beeps = kit_beep_count();
    EXPECT_FALSE(run({ALT_S, key}));
    EXPECT_EQ(ed->cur, 11);
    EXPECT_EQ(kit_beep_count(), beeps);
  }
  set("alpha beta");
  ed_search_target()[0] = '\0';
  long beeps            = kit_beep_count();
  EXPECT_FALSE(run({RIGHT_KEY, ALT_S, ESC}));
  EXPECT_EQ(ed->cur, 1);
  EXPECT_EQ(kit_beep_count(), beeps);
}

TEST_F(EditorRun, SearchKeepsTheCursorRow) {
  std::string t;
  for (int i = 0; i < 40; i++) t += "line " + std::to_string(i) + "\n";
  set(t);
  ed->reformat = 0;
  EXPECT_FALSE(run({DOWN, DOWN, DOWN}));
  kit_headless_keys({ALT_S});
  kit_headless_type("line 30");
  EXPECT_FALSE(run({ENTER}));
  int r, c;
  cursor(&r, &c);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(trimmed(3), "line 30");
  EXPECT_EQ(trimmed(0), "line 27");
}

TEST_F(EditorRun, ScrollingAndPaging) {
  std::string t;
  for (int i = 0; i < 40; i++) t += "line " + std::to_string(i) + "\n";
  set(t);
  ed->reformat = 0;
  EXPECT_FALSE(run({PGDN}));
  EXPECT_EQ(trimmed(0), "line 12");
  EXPECT_EQ(ed->line, 12);
  EXPECT_FALSE(run({CTRL_END}));
  EXPECT_EQ(ed->line, 24);
  EXPECT_FALSE(run({CTRL_HOME}));
  EXPECT_EQ(ed->line, 12);
  EXPECT_FALSE(run({CTRL_Z}));  // the text up one line: the cursor comes along
  EXPECT_EQ(trimmed(0), "line 13");
  EXPECT_EQ(ed->line, 13);
  EXPECT_FALSE(run({CTRL_W, CTRL_W}));
  EXPECT_EQ(trimmed(0), "line 11");
  EXPECT_EQ(ed->line, 13);
  EXPECT_FALSE(run({PGUP}));
  EXPECT_EQ(trimmed(0), "line 0");
  EXPECT_EQ(ed->line, 1);
  EXPECT_FALSE(run({CTRL_PGDN}));
  EXPECT_EQ(ed->line, 40);
  EXPECT_EQ(ed->row, R - 1);
  EXPECT_EQ(trimmed(R - 2), "line 39");
  EXPECT_FALSE(run({UP, CTRL_F, CTRL_F, CTRL_A}));
  EXPECT_EQ(ed->col, 4);
}

TEST_F(EditorRun, MarkersMaskAndJustifyToggles) {
  set("a\xe1"
      "b\nsoft\x8awrap");
  ed->reformat = 0;
  EXPECT_FALSE(run({}));
  EXPECT_EQ(row(0).substr(0, 4), "aab ");  // 0xE1 & 0x7F
  EXPECT_FALSE(run({F8, F9}));
  EXPECT_EQ(row(0).substr(0, 4),
            "a\xe1"
            "b\x14");
  EXPECT_EQ(row(1).substr(0, 5), "soft\x1d");
  EXPECT_EQ(row(2).substr(0, 5), "wrap ");  // the end marker is blank
  EXPECT_FALSE(run({F8, F9, F7}));
  EXPECT_EQ(row(0).substr(0, 4), "aab ");
  EXPECT_EQ(ed->justify, 1);
}

TEST_F(EditorRun, JustifiesAParagraphAsItIsTyped) {
  ed->insert  = 1;
  ed->justify = 1;
  std::string words;
  for (int i = 0; words.size() < 150; i++) words += (i ? " word" : "word") + std::to_string(i);
  EXPECT_FALSE(type_run(words.c_str()));
  // Every line but the last is filled to the last column but one with soft
  // spaces, and the rows show them as spaces.
  int rows = ed_line_count(*ed);
  ASSERT_GE(rows, 3);
  for (int r = 0; r < rows; r++) {
    uint16_t ls = ed_line_at(*ed, r), le = ed_line_end(*ed, ls);
    std::string line(reinterpret_cast<char*>(ed->text) + ls, le - ls);
    if (r < rows - 1) {
      EXPECT_EQ(line.size(), size_t(W - 1)) << r;
      EXPECT_NE(line.find('\xa0'), std::string::npos) << r;
    }
    for (char& c : line) c &= 0x7F;
    EXPECT_EQ(row(r).substr(0, line.size()), line) << r;
  }
  // F10 wraps the paragraph again and, in justify mode, stops after the
  // first line that gets justified: only the first line keeps soft spaces.
  auto without_soft_spaces = [](std::string t) {
    t.erase(std::remove(t.begin(), t.end(), '\xa0'), t.end());
    return t;
  };
  std::string before = without_soft_spaces(text_of(*ed));
  EXPECT_FALSE(run({CTRL_PGUP, F10}));
  EXPECT_EQ(without_soft_spaces(text_of(*ed)), before);
  for (int r = 0; r < ed_line_count(*ed); r++) {
    uint16_t ls = ed_line_at(*ed, r), le = ed_line_end(*ed, ls);
    std::string line(reinterpret_cast<char*>(ed->text) + ls, le - ls);
    EXPECT_EQ(line.find('\xa0') != std::string::npos, r == 0) << r;
  }
}

TEST_F(EditorRun, FullBufferShowsTheErrorBox) {
  ed_close(ed);
  ed = ed_open(TOP, LEFT, BOTTOM, RIGHT, 20);
  set(std::string(18, 'a'));
  ed->insert = 1;
  EXPECT_FALSE(snap_run({'b', ESC}));
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_TRUE(snaps[1].shows("Edit buffer is full"));
  EXPECT_TRUE(snaps[1].shows("ERROR"));
  EXPECT_EQ(text_of(*ed), std::string(18, 'a'));
  EXPECT_EQ(trimmed(0), std::string(18, 'a'));
  EXPECT_FALSE(row(0).find("Edit") != std::string::npos);
  // A paste that would fill the text.
  ed->mark = 0;
  ed->cur  = 1;
  ed_block_copy(*ed);
  ed->mark = -1;
  EXPECT_FALSE(snap_run({ALT_P, ESC}));
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_TRUE(snaps[1].shows("Edit buffer too full to insert scrap"));
  EXPECT_EQ(text_of(*ed), std::string(18, 'a'));
}

TEST_F(EditorRun, TypingAtTheLastOffsetBeeps) {
  ed_close(ed);
  ed = ed_open(TOP, LEFT, BOTTOM, RIGHT, 20);
  set(std::string(19, 'a'));
  ed->insert = 1;
  long beeps = kit_beep_count();
  EXPECT_FALSE(run({CTRL_PGDN, 'b'}));
  EXPECT_EQ(text_of(*ed), std::string(19, 'a'));
  EXPECT_EQ(ed->text[19], ED_EOT);
  EXPECT_EQ(kit_beep_count(), beeps + 1);
}

// ---- loading ----

class EditorLoad : public EditorRun {
 protected:
  std::filesystem::path dir;
  testsupport::FreshDir fresh;
  void SetUp() override {
    EditorRun::SetUp();
    ASSERT_TRUE(fresh.enter("velmora-edload-"));
    dir = fresh.path();
  }
  void TearDown() override {
    EXPECT_TRUE(fresh.leave());
    EditorRun::TearDown();
  }
  void write(const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  int load(const char* name, std::initializer_list<int> keys = {}) {
    kit_headless_keys(keys);
    return ed_load(ed, name);
  }
};

TEST_F(EditorLoad, LoadsWithConversionsAndWraps) {
  write("NOTES.TMP", "first line\r\nsecond\tx\r\nword \x8d\nsoft\r\n");
  int open = win_count();
  EXPECT_EQ(load("notes.tmp"), 0);
  EXPECT_EQ(win_count(), open);
  EXPECT_EQ(text_of(*ed), "first line\nsecond    x\nword\x8asoft\n");
  EXPECT_EQ(ed->cur, 0);
  EXPECT_FALSE(run({}));
  EXPECT_EQ(trimmed(0), "first line");
  EXPECT_EQ(trimmed(1), "second    x");
  EXPECT_EQ(trimmed(2), "word soft");  // the soft line end joined on entry
}

TEST_F(EditorLoad, CapacityRule) {
  ed_close(ed);
  ed = ed_open(TOP, LEFT, BOTTOM, RIGHT, 30);
  write("FULL.TXT", std::string(30, 'a'));
  write("OVER.TXT", std::string(31, 'a'));
  EXPECT_EQ(load("FULL.TXT"), 0);
  EXPECT_EQ(ed->len, 30);
  int open = win_count();
  EXPECT_EQ(load("OVER.TXT"), -1);
  EXPECT_EQ(win_count(), open);  // the prompt window is not left behind
  EXPECT_EQ(ed->len, 30);        // refused, with the bytes loaded left in the text
  EXPECT_EQ(text_of(*ed).substr(0, 30), std::string(30, 'a'));
  // A full loaded text: typing at its last offsets changes nothing.
  EXPECT_EQ(load("FULL.TXT"), 0);
  ed->insert = 1;
  EXPECT_FALSE(run({CTRL_PGDN, 'b', LEFT_KEY, 'b'}));
  EXPECT_EQ(text_of(*ed).substr(0, 30), std::string(30, 'a'));
  EXPECT_EQ(ed->text[ed->len], ED_EOT);
}

TEST_F(EditorLoad, MissingFileOffersToCreate) {
  set("old");
  int open     = win_count();
  int previous = win_current();
  // Other keys are ignored; n refuses.
  kit_headless_keys({'x', 13, 'n'});
  try {
    EXPECT_EQ(ed_load(ed, "NEW.TXT"), -1);
  } catch (const KitKeysExhausted&) {
    FAIL() << "prompt read too many keys";
  }
  EXPECT_EQ(win_count(), open);
  EXPECT_EQ(win_current(), previous);
  // While waiting the prompt is on the editor's bottom row.
  EXPECT_THROW(load("NEW.TXT"), KitKeysExhausted);
  EXPECT_EQ(kit_screen_text(BOTTOM, LEFT, 42), "file 'NEW.TXT' does not exist.  Create?   ");
  kit_reset();
  kit_headless_begin();
  video_init(0);
  kit_start();
  ed_free(ed);
  ed = ed_open(TOP, LEFT, BOTTOM, RIGHT, 650);
  set("old");
  open = win_count();
  EXPECT_EQ(load("NEW.TXT", {'Y'}), 0);
  EXPECT_EQ(ed->len, 0);
  EXPECT_EQ(win_count(), open);
  EXPECT_FALSE(std::filesystem::exists(dir / "NEW.TXT"));
  // A long name is cut so that the question fits the window.
  std::string longname(60, 'N');
  EXPECT_THROW(load(longname.c_str()), KitKeysExhausted);
  EXPECT_EQ(kit_screen_text(BOTTOM, LEFT, 51),
            "file '" + std::string(19, 'N') + "' does not exist.  Create?");
}

// ---- the key storm ----

Editor* storm_ed  = nullptr;
int storm_checked = 0;
int storm_limit   = 0;  // the longest text allowed

// Called for every key the editor reads: the text is whole, and when the
// editor's window is the only one up, its rows show the text's lines.
int storm_check(int key) {
  const Editor& e = *storm_ed;
  // An error box waits for Esc: give it one at once.
  if (win_count() > 1)
    for (int r = 0; r < KIT_ROWS; r++)
      if (kit_screen_row(r).find("Press ESC to continue") != std::string::npos) return ESC;
  if (e.text[e.len] != ED_EOT || std::memchr(e.text, ED_EOT, e.len) != nullptr ||
      e.len > storm_limit || e.cur > e.len) {
    ADD_FAILURE() << "broken text: len " << e.len << " cur " << e.cur;
    throw KitKeysExhausted();
  }
  if (win_count() == 1 && win_current() == e.window) {
    int top   = ed_line_of(e, e.view);
    int lines = ed_line_count(e);
    if (e.view != ed_line_start(e, e.view) || e.line < top || e.line >= top + e.rows) {
      ADD_FAILURE() << "cursor line " << e.line << " outside view from " << top;
      throw KitKeysExhausted();
    }
    uint16_t ls = e.view;
    for (int r = 0; r < e.rows; r++) {
      std::string want(size_t(e.width), ' ');
      if (top + r < lines) {
        uint16_t le = ed_line_end(e, ls);
        for (int c = 0; c < e.width && ls + c < le; c++)
          want[size_t(c)] = char(e.text[ls + c] & e.mask);
        if (le - ls < e.width && e.markers && le < e.len)
          want[size_t(le - ls)] = e.text[le] == ED_HARD_END ? 20 : 29;
        ls = uint16_t(le + 1);
      }
      std::string got = kit_screen_text(ROW0 + r, COL0, e.width);
      if (got != want) {
        ADD_FAILURE() << "row " << r << " shows [" << got << "] for [" << want << "]";
        throw KitKeysExhausted();
      }
    }
    int cr, cc;
    kit_screen_cursor(&cr, &cc);
    if (cr != ROW0 + e.row || cc != COL0 + (e.col < e.width ? e.col : e.width - 1)) {
      ADD_FAILURE() << "cursor at " << cr << "," << cc;
      throw KitKeysExhausted();
    }
    storm_checked++;
  }
  return key;
}

// VELMORA_EDITOR_STORM keys in all (100,000 by default), shared among four
// storms of their own seeds so that ctest runs them side by side;
// VELMORA_EDITOR_SEED moves every seed.
class EditorStorm : public EditorRun, public ::testing::WithParamInterface<int> {};
constexpr int STORMS = 4;

TEST_P(EditorStorm, RandomKeys) {
  long ops = 100000;
  if (const char* s = std::getenv("VELMORA_EDITOR_STORM")) ops = std::atol(s);
  ops /= STORMS;
  unsigned seed = 12345;
  if (const char* s = std::getenv("VELMORA_EDITOR_SEED")) seed = unsigned(std::atol(s));
  std::mt19937 rng(seed + unsigned(GetParam()));
  ed_close(ed);
  ed          = ed_open(TOP, LEFT, BOTTOM, RIGHT, 300);  // small, so it fills up often
  ed->insert  = 1;
  storm_limit = ed->capacity - 2;
  if (GetParam() == STORMS - 1) {
    // This one starts from a loaded text of `capacity` characters, more than
    // typing may leave, with a word too long to break for want of room.
    std::string full;
    while (full.size() < 300) full += full.size() % 7 ? "word " : std::string(70, 'L') + " ";
    ed_set_text(*ed, full.data(), 300);
    storm_limit = 300;
  }
  const std::vector<int> commands = {
      UP,        DOWN,     LEFT_KEY, RIGHT_KEY, HOME,   END,    PGUP,   PGDN, CTRL_PGUP, CTRL_PGDN,
      CTRL_HOME, CTRL_END, CTRL_A,   CTRL_F,    CTRL_Z, CTRL_W, CTRL_Y, INS,  F7,        F8,
      F9,        F10,      TAB,      ENTER,     BS,     BS,     DEL,    DEL,  ALT_M,     ALT_C,
      ALT_X,     ALT_P,    ALT_S,    ESC,       10,     0x8A,   0xA0,   0xE1, 315 + 1};
  const char letters[] = "etaoinshrdlu";
  for (long i = 0; i < ops; i++) {
    int k = int(rng() % 100);
    if (k < 40)
      kit_headless_key(letters[rng() % (sizeof letters - 1)]);
    else if (k < 52)
      kit_headless_key(' ');
    else if (k < 54)
      for (int j = 0; j < 60; j++) kit_headless_key('a' + j % 26);  // a word longer than a line
    else
      kit_headless_key(commands[rng() % commands.size()]);
  }
  storm_ed      = ed;
  storm_checked = 0;
  key_set_filter(storm_check);
  for (;;) {
    try {
      ed_run(ed);
    } catch (const KitKeysExhausted&) {
      break;
    }
  }
  key_set_filter(nullptr);
  EXPECT_GT(storm_checked, ops / 4);
  EXPECT_EQ(ed->text[ed->len], ED_EOT);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditorStorm, ::testing::Range(0, STORMS));

}  // namespace
