// Menus: the application's bar and pull-downs drawn cell for cell, the keys
// of a running menu, command results, item kinds and refused records.
#include "ui_test.h"

#include <cstring>

namespace {

// Builds the application's menu tree, runs menus on queued keys and checks the screen cell by
// cell, then tries hooks, styles and damaged records. MenuTest::SetUp opens the status window
// first and builds the tree after it. Commands add to the shared list ran, which tells a test what
// was run and in what order. When the queued keys are used up, KitKeysExhausted leaves menu_run
// and run_out catches it, so the screen can be checked as it stood while the menu waited. Tests
// with several runs therefore start the screen afresh in between.
const char* kPrompt =
    "Select item using arrow keys, then press <<Enter>>     Press [ F1 ] for help";
const char* kTitle    = "Velmora 1.5  Home Video Catalogue";
// Text attributes hold the background in the high four bits and the foreground in the low four, so
// 1Fh is bright white on blue.
constexpr int kNormal = 0x1F, kHigh = 0x74, kInactive = 0x13, kFrame = 0x17;
// Equal to kFrame just because both backgrounds are 1 here. The DEFAULT style tells them apart:
// normal 1Bh and frame 09h give 19h.
constexpr int kSep = 0x17;  // normal's background, frame's foreground

std::vector<std::string> ran;  // texts of the items whose command ran

// The result 0 asks for nothing, so the menu goes on reading keys unless the item's own flags
// close it.
int log_cmd(Menu* m) {
  ran.push_back(m->current->text);
  return 0;
}

// Left and Right in a pull-down of a bar: leave it and open the neighbour's.
int arrow_hook(Menu* m) {
  // A menu that is run on its own has no parent, so the pointer is tested before the parent's type
  // is read.
  if ((m->type & MENU_VERT) && m->parent && (m->parent->type & MENU_HORIZ) &&
      (m->lastkey == KC_RIGHT || m->lastkey == KC_LEFT)) {
    m->exitcode = 128;
    // The order matters: the bar gets control back, reads the arrow first and moves, and then
    // Enter opens the item it moved to. The other way round the same pull-down would open again.
    key_push(m->lastkey);
    key_push(KC_ENTER);
    // Nonzero tells the menu that the hook has dealt with the key. Zero leaves the key to the
    // menu.
    return 1;
  }
  return 0;
}

struct Tree {
  Menu *bar, *file, *edit, *print, *info;
};

// The application's menu tree.
Tree build_tree() {
  // Styles come first because menu_new looks them up by name and returns null for an unknown one.
  // A name that exists is refused, so this function can run again only after a reset.
  EXPECT_EQ(menu_define_style("STDHORIZ", MENU_HORIZ | MENU_TITLE_CENTER, 80, kNormal, kHigh,
                              kInactive, kFrame, 0),
            0);
  EXPECT_EQ(menu_define_style("STDVERT", MENU_VERT, -1, kNormal, kHigh, kInactive, kFrame, 0), 0);
  Tree t;
  t.bar   = menu_new(0, 0, kTitle, "MAIN_MENU", "STDHORIZ");
  t.file  = menu_new(2, 1, nullptr, "NO HELP", "STDVERT");
  t.edit  = menu_new(2, 7, nullptr, "NO HELP", "STDVERT");
  t.print = menu_new(2, 13, nullptr, "NO HELP", "STDVERT");
  t.info  = menu_new(2, 20, nullptr, "NO HELP", "STDVERT");
  // What the sixth argument points to depends on the item kind: a menu for ITEM_SUBMENU, an
  // int16_t for ITEM_CHECK, nothing for a command.
  menu_add_item(t.bar, "FILE", nullptr, 0, nullptr, t.file, kPrompt, "FILEMENU", ITEM_SUBMENU);
  menu_add_item(t.bar, "EDIT", nullptr, 0, nullptr, t.edit, kPrompt, "EDITMENU", ITEM_SUBMENU);
  menu_add_item(t.bar, "PRINT", nullptr, 0, nullptr, t.print, kPrompt, "PRINTMENU", ITEM_SUBMENU);
  menu_add_item(t.bar, "INFORMATION", nullptr, 0, nullptr, t.info, kPrompt, "MANUAL", ITEM_SUBMENU);
  struct {
    Menu* m;
    const char *text, *help;
  } items[] = {
      {t.file, "Open a video datafile for use", "OPEN"},
      {t.file, "Close a video datafile in use", "CLOSE"},
      {t.file, nullptr, ""},
      {t.file, "Artificial intelligence search", "AI"},
      {t.file, nullptr, ""},
      {t.file, "List video datafiles available ", "LIST"},
      {t.file, "Make a video datafile for use", "MAKE"},
      {t.file, "Backup  a video datafile", "BACKUP"},
      {t.file, "Restore a video datafile", "RESTORE"},
      {t.file, "Index repair", "MINDEX"},
      {t.edit, "Edit/View video datafile information", "EDITREC"},
      {t.edit, "Add new video information to a datafile", "ADDREC"},
      {t.print, "Video listing to printer", "PRINTDBASE"},
      {t.print, "Documentation to printer", "PRINTMANUAL"},
      {t.info, "Print Documentation", "MANUAL"},
  };
  // A null text makes the row a separator, with no command and an empty prompt. Separators count
  // as items, which makes "Index repair" number 10.
  for (auto& i : items)
    EXPECT_NE(menu_add_item(i.m, i.text, nullptr, 0, i.text ? log_cmd : nullptr, nullptr,
                            i.text ? kPrompt : "", i.help, i.text ? ITEM_COMMAND : ITEM_SEPARATOR),
              nullptr);
  return t;
}

class MenuTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ran.clear();
    // Gives cells that no window covers an attribute of their own, so the tests can tell where a
    // menu ends.
    win_clear_attr(CYAN);
    // This window stays open through the tests, so a window count of 1 means that no menu window
    // is left.
    status = win_open(24, 0, 24, 79, nullptr, WIN_VISIBLE, 0, 0, 1, 0);
    msg_set_window(status);
    tree = build_tree();
  }
  // Runs the bar; true when it ended by using up the queued keys.
  bool run_out(Menu* m, int* result = nullptr) {
    try {
      int r = menu_run(m);
      // The result is stored only when the menu returned by itself. After used-up keys the
      // caller's value is unchanged, which is why callers start it at -1.
      if (result) *result = r;
      return false;
    } catch (const KitKeysExhausted&) {
      return true;
    }
  }
  int status = 0;
  Tree tree{};
};

TEST_F(MenuTest, BarIsDrawnAsTheApplicationLaysItOut) {
  // No keys are queued, so the bar is drawn and stops at its first wait for a key.
  ASSERT_TRUE(run_out(tree.bar));
  // A framed window over rows 0 to 2 and all 80 columns.
  EXPECT_EQ(ch(0, 0), 218);
  // Line characters of code page 437: 218 and 191 are the upper corners, 192 and 217 the lower
  // ones, 179 is the upright line and 196 the level one.
  EXPECT_EQ(ch(0, 79), 191);
  EXPECT_EQ(ch(2, 0), 192);
  EXPECT_EQ(ch(2, 79), 217);
  EXPECT_EQ(ch(1, 0), 179);
  EXPECT_EQ(ch(1, 79), 179);
  EXPECT_EQ(attr(2, 40), kFrame);
  // Title centred on the top line, in the frame attribute.
  int len = static_cast<int>(std::strlen(kTitle));
  // The title has 33 characters. Of the 80 columns two are corners, which leaves 45 free, half of
  // that is 22, and one more for the left corner gives column 23.
  int col = (80 - len - 2) / 2 + 1;
  EXPECT_EQ(text(0, col, len), kTitle);
  EXPECT_TRUE(attrs(0, col, len, kFrame));
  EXPECT_EQ(ch(0, col - 1), 196);
  // Items on row 1 from column 1, two columns apart; FILE highlighted.
  EXPECT_EQ(text(1, 0, 32), std::string("\xB3") + "FILE  EDIT  PRINT  INFORMATION ");
  EXPECT_TRUE(attrs(1, 1, 4, kHigh));
  // From the cell behind FILE to column 78, the last one before the frame.
  EXPECT_TRUE(attrs(1, 5, 74, kNormal));
  // Nothing below the bar; the prompt and help key of FILE are in force.
  EXPECT_EQ(attr(3, 0), CYAN);
  // Padded to 80 columns so that the rest of the row is checked to be blank.
  EXPECT_EQ(text(24, 0, 80), std::string(kPrompt) + std::string(80 - std::strlen(kPrompt), ' '));
  EXPECT_STREQ(help_get_key(), "FILEMENU");
}

TEST_F(MenuTest, FilePullDownCoversRowsTwoToThirteenColumnsOneToThirtyThree) {
  keys({KC_ENTER});
  ASSERT_TRUE(run_out(tree.bar));
  // Ten items between two frame lines take rows 2 to 13. The longest text has 31 characters, its
  // trailing blank included, and fills columns 2 to 32, so the right side stands in column 33.
  EXPECT_EQ(ch(2, 1), 218);
  EXPECT_EQ(ch(2, 33), 191);
  EXPECT_EQ(ch(13, 1), 192);
  EXPECT_EQ(ch(13, 33), 217);
  EXPECT_EQ(ch(2, 34), 196);  // the bar's bottom line goes on beside it
  EXPECT_EQ(attr(14, 1), CYAN);
  EXPECT_EQ(attr(8, 34), CYAN);
  // Items 3 and 5 are separators and lie on rows 5 and 7. There the frame has tees, 195 and 180,
  // in place of the upright line.
  for (int r = 3; r <= 12; ++r) {
    EXPECT_EQ(ch(r, 1), r == 5 || r == 7 ? 195 : 179) << r;
    EXPECT_EQ(ch(r, 33), r == 5 || r == 7 ? 180 : 179) << r;
    EXPECT_EQ(attr(r, 1), kFrame) << r;
  }
  // First item highlighted over the whole interior width.
  EXPECT_EQ(text(3, 2, 31), "Open a video datafile for use  ");
  EXPECT_TRUE(attrs(3, 2, 31, kHigh));
  EXPECT_EQ(text(4, 2, 31), "Close a video datafile in use  ");
  EXPECT_TRUE(attrs(4, 2, 31, kNormal));
  // Separators: a single line in normal's background and frame's foreground.
  EXPECT_EQ(text(5, 2, 31), std::string(31, '\xC4'));
  EXPECT_TRUE(attrs(5, 2, 31, kSep));
  EXPECT_EQ(text(8, 2, 31), "List video datafiles available ");
  EXPECT_EQ(text(10, 2, 31), "Backup  a video datafile       ");
  EXPECT_EQ(text(12, 2, 12), "Index repair");
  // The bar's FILE lost its highlight while its pull-down runs.
  EXPECT_TRUE(attrs(1, 1, 4, kNormal));
  EXPECT_STREQ(help_get_key(), "OPEN");
  // The link to the bar is there while the pull-down runs and is cleared when it ends, as the Esc
  // test checks.
  EXPECT_EQ(tree.file->parent, tree.bar);
}

TEST_F(MenuTest, PullDownsOpenUnderTheirBarItems) {
  struct {
    int right_presses;
    Menu* m;
    int col;
    const char* first;
  } cases[] = {
      {1, tree.edit, 7, "Edit/View video datafile information"},
      {2, tree.print, 13, "Video listing to printer"},
      {3, tree.info, 20, "Print Documentation"},
  };
  for (auto& c : cases) {
    // The case before ended with its windows still open, so the screen starts afresh. The menu
    // records are not touched by this and can be run again.
    kit_headless_begin();
    video_init(0);
    // Counted from FILE: a run begins on the first item again, not where the previous run stopped.
    for (int i = 0; i < c.right_presses; ++i) keys({KC_RIGHT});
    keys({KC_ENTER});
    ASSERT_TRUE(run_out(tree.bar));
    EXPECT_EQ(ch(2, c.col), 218) << c.first;
    EXPECT_EQ(text(3, c.col + 1, static_cast<int>(std::strlen(c.first))), c.first);
    EXPECT_EQ(ch(3, c.col + c.m->textlen + 1), 179) << c.first;
    // The top line is on row 2 and the items start on row 3, so the bottom line is on row 3 plus
    // the count: row 5 for the two items of EDIT.
    EXPECT_EQ(ch(3 + c.m->count, c.col + c.m->textlen + 1), 217) << c.first;
  }
}

TEST_F(MenuTest, KeysMoveTheHighlightAndRunCommands) {
  // In the case with two Lefts the first one closes FILE and the bar wraps to INFORMATION and
  // opens it, the second one opens PRINT, and Down and Enter then run its second item.
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* runs;
    bool arrows_hook;
  } cases[] = {
      {"bar Left wraps to the last item",
       {KC_LEFT, KC_ENTER, KC_ENTER},
       "Print Documentation",
       false},
      {"bar Right wraps to the first",
       {KC_LEFT, KC_RIGHT, KC_ENTER, KC_ENTER},
       "Open a video datafile for use",
       false},
      {"Down skips separators",
       {KC_ENTER, KC_DOWN, KC_DOWN, KC_ENTER},
       "Artificial intelligence search",
       false},
      {"Up wraps to the last", {KC_ENTER, KC_UP, KC_ENTER}, "Index repair", false},
      {"Down wraps to the first",
       {KC_ENTER, KC_UP, KC_DOWN, KC_ENTER},
       "Open a video datafile for use",
       false},
      {"letter jump", {KC_ENTER, 'r', KC_ENTER}, "Restore a video datafile", false},
      {"letter jump, other case",
       {KC_ENTER, 'M', KC_ENTER},
       "Make a video datafile for use",
       false},
      {"letter jump wraps",
       {KC_ENTER, KC_UP, 'o', KC_ENTER},
       "Open a video datafile for use",
       false},
      {"letter jump skips separators",
       {KC_ENTER, 'a', KC_ENTER},
       "Artificial intelligence search",
       false},
      {"unknown letter stays",
       {KC_ENTER, KC_DOWN, 'z', KC_ENTER},
       "Close a video datafile in use",
       false},
      {"bar letter jump", {'p', KC_ENTER, KC_DOWN, KC_ENTER}, "Documentation to printer", false},
      {"Esc back to the bar",
       {KC_ENTER, KC_ESC, KC_RIGHT, KC_ENTER, KC_DOWN, KC_ENTER},
       "Add new video information to a datafile",
       false},
      {"Left/Right ignored in a pull-down",
       {KC_ENTER, KC_RIGHT, KC_LEFT, KC_ENTER},
       "Open a video datafile for use",
       false},
      {"hook: Right opens the next pull-down",
       {KC_ENTER, KC_RIGHT, KC_ENTER},
       "Edit/View video datafile information",
       true},
      {"hook: Left wraps to INFORMATION",
       {KC_ENTER, KC_LEFT, KC_ENTER},
       "Print Documentation",
       true},
      {"hook: two Lefts",
       {KC_ENTER, KC_LEFT, KC_LEFT, KC_DOWN, KC_ENTER},
       "Documentation to printer",
       true},
  };
  for (auto& c : cases) {
    ran.clear();
    // Set in every pass, so that a case without the hook also removes the one left by the case
    // before.
    menu_set_key_hook(c.arrows_hook ? arrow_hook : nullptr);
    for (int k : c.keys) keys({k});
    // The commands return 0 and their items do not close the menu, so each script has to end by
    // running out of keys.
    ASSERT_TRUE(run_out(tree.bar)) << c.name;
    ASSERT_EQ(ran.size(), 1u) << c.name;
    EXPECT_EQ(ran[0], c.runs) << c.name;
    kit_headless_begin();
    video_init(0);
  }
}

TEST_F(MenuTest, EscLeavesPullDownThenBar) {
  int r = -1;
  // Run on its own, the pull-down needs one Esc. Below, the bar needs a second one after the
  // pull-down has taken the first.
  keys({KC_ESC});
  EXPECT_FALSE(run_out(tree.file, &r));
  EXPECT_EQ(r, MENU_EXIT_ESC);
  keys({KC_ENTER, KC_ESC, KC_ESC});
  EXPECT_FALSE(run_out(tree.bar, &r));
  EXPECT_EQ(r, MENU_EXIT_ESC);
  EXPECT_EQ(tree.bar->lastresult, MENU_EXIT_ESC);  // what the pull-down gave back
  EXPECT_EQ(tree.file->parent, nullptr);
  EXPECT_TRUE(ran.empty());
  // Both windows are gone and the help key is back.
  EXPECT_EQ(win_count(), 1);
  EXPECT_EQ(ch(1, 1), ' ');
  EXPECT_EQ(help_get_key(), nullptr);
}

TEST_F(MenuTest, PullDownThatDoesNotFitIsRefused) {
  Menu* low = menu_new(15, 40, nullptr, nullptr, "STDVERT");
  // Ten items from row 15 would fill rows 16 to 25 and put the bottom line on row 26, past the
  // last screen row, 24.
  for (int i = 0; i < 10; ++i)
    menu_add_item(low, "Item", nullptr, 0, log_cmd, nullptr, "", nullptr, 0);
  EXPECT_EQ(menu_run(low), 0);
  EXPECT_EQ(kit_errno, UI_ENOFIT);
  EXPECT_EQ(win_count(), 1);
  EXPECT_EQ(attr(15, 40), CYAN);
  // Run from the bar: the bar gets 0 and keeps running.
  menu_add_item(tree.bar, "LOW", nullptr, 0, nullptr, low, "", nullptr, ITEM_SUBMENU);
  // LOW was added last, so Left from FILE wraps onto it. Enter is refused and Esc then ends the
  // bar.
  keys({KC_LEFT, KC_ENTER, KC_ESC});
  int r = -1;
  EXPECT_FALSE(run_out(tree.bar, &r));
  EXPECT_EQ(r, MENU_EXIT_ESC);
  EXPECT_EQ(tree.bar->lastresult, 0);
  // Nine items from row 14 end on row 24: that fits.
  Menu* nine = menu_new(14, 40, nullptr, nullptr, "STDVERT");
  for (int i = 0; i < 9; ++i)
    menu_add_item(nine, "Item", nullptr, 0, log_cmd, nullptr, "", nullptr, 0);
  keys({KC_ESC});
  EXPECT_EQ(menu_run(nine), MENU_EXIT_ESC);  // rows 14 to 24 fit
}

TEST_F(MenuTest, PullDownPastTheRightEdgeMovesLeftOntoTheScreen) {
  Menu* m = menu_new(2, 70, nullptr, nullptr, "STDVERT");
  menu_add_item(m, "Twenty characters ok", nullptr, 0, log_cmd, nullptr, "", nullptr, 0);
  ASSERT_TRUE(run_out(m));
  // With its frame the menu is 22 columns wide. From column 70 it would reach 91, so it is moved
  // left until its right side is in column 79, which puts the left one in 58.
  EXPECT_EQ(ch(2, 58), 218);
  EXPECT_EQ(ch(2, 79), 191);
  EXPECT_EQ(text(3, 59, 20), "Twenty characters ok");
  EXPECT_EQ(m->col, 70);  // the menu keeps its own position
  // Wider than the screen: refused like one that does not fit below.
  kit_headless_begin();
  video_init(0);
  // Eighty characters and two frame columns need 82, so no move to the left can help.
  std::string wide(80, 'w');
  Menu* w = menu_new(2, 0, nullptr, nullptr, "STDVERT");
  menu_add_item(w, wide.c_str(), nullptr, 0, log_cmd, nullptr, "", nullptr, 0);
  EXPECT_EQ(menu_run(w), 0);
  EXPECT_EQ(kit_errno, UI_ENOFIT);
  // Zero, not one as in the other tests, because the fresh screen above dropped the status window
  // as well.
  EXPECT_EQ(win_count(), 0);
}

// What the commands below return. A test sets it before it runs the menu.
int result_value;
// Adds two strings per call, the item's text and what stands at row 3, column 6, where a menu
// placed at row 2, column 5 shows the start of its first item.
int result_cmd(Menu* m) {
  ran.push_back(m->current->text);
  ran.push_back(kit_screen_text(3, 6, 3));  // what the screen shows meanwhile
  return result_value;
}

// Changes the first item's text in the record and draws nothing, so the screen shows the new text
// only if the menu redraws itself.
int rename_cmd(Menu* m) {
  m->first->text = "BBB";
  return result_value;
}

TEST_F(MenuTest, CommandResultsAndFlagsCloseOrKeepTheMenu) {
  // The command's result can overrule the item: MENU_RES_KEEP holds a menu open that ITEM_CLOSE
  // would close, and MENU_RES_CLOSE wins when both bits are returned.
  struct Case {
    int16_t flags;
    int result;
    bool closes;
  } cases[] = {
      {0, 0, false},
      {ITEM_CLOSE, 0, true},
      {ITEM_CLOSE, MENU_RES_KEEP, false},
      {0, MENU_RES_CLOSE, true},
      {ITEM_CLOSE, MENU_RES_CLOSE | MENU_RES_KEEP, true},
      {0, MENU_RES_KEEP, false},
  };
  for (auto& c : cases) {
    Menu* m = menu_new(2, 5, nullptr, nullptr, "STDVERT");
    menu_add_item(m, "AAA", nullptr, 0, nullptr, nullptr, "", nullptr, 0);
    menu_add_item(m, "Run", nullptr, 0, result_cmd, nullptr, "", nullptr, c.flags);
    result_value = c.result;
    ran.clear();
    // If the command closes the menu, the Esc is not read: the result is 0 and one key stays
    // pending. Otherwise Esc ends the menu.
    keys({KC_DOWN, KC_ENTER, KC_ESC});
    int r = -1;
    EXPECT_FALSE(run_out(m, &r));
    EXPECT_EQ(r, c.closes ? 0 : MENU_EXIT_ESC) << c.flags << " " << c.result;
    EXPECT_EQ(kit_headless_pending(), c.closes ? 1u : 0u);
    EXPECT_EQ(m->lastresult, c.result);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], "Run");
    kit_headless_begin();
    video_init(0);
    menu_free(m);
  }
}

TEST_F(MenuTest, RedrawAfterCommandShowsChangedTexts) {
  // A redraw can be asked for by the command's result, the item's flag or the menu's type. Each is
  // tried alone, and the first row shows that without any of them the old text stays.
  struct {
    int16_t flags;
    int result;
    int16_t type_bits;
    bool redrawn;
  } cases[] = {
      {0, 0, 0, false},
      {0, MENU_RES_REDRAW, 0, true},
      {ITEM_REDRAW, 0, 0, true},
      {0, 0, MENU_REDRAW, true},
  };
  for (auto& c : cases) {
    Menu* m = menu_new(2, 5, nullptr, nullptr, "STDVERT");
    // Set on the menu itself after it took its type from the style, so the shared style is not
    // changed.
    m->type |= c.type_bits;
    menu_add_item(m, "AAA", nullptr, 0, nullptr, nullptr, "", nullptr, 0);
    menu_add_item(m, "Run", nullptr, 0, rename_cmd, nullptr, "", nullptr, c.flags);
    result_value = c.result;
    // There is no Esc, so the menu is still on the screen when its text is compared.
    keys({KC_DOWN, KC_ENTER});
    EXPECT_TRUE(run_out(m));
    EXPECT_EQ(text(3, 6, 3), c.redrawn ? "BBB" : "AAA") << c.flags << " " << c.result;
    kit_headless_begin();
    video_init(0);
    menu_free(m);
  }
}

TEST_F(MenuTest, HiddenWindowWhileCommandRuns) {
  Menu* m = menu_new(2, 5, nullptr, nullptr, "STDVERT");
  menu_add_item(m, "Run", nullptr, 0, result_cmd, nullptr, "", nullptr, ITEM_HIDEWIN);
  result_value = 0;
  keys({KC_ENTER});
  EXPECT_TRUE(run_out(m));
  ASSERT_EQ(ran.size(), 2u);
  // The command read these cells itself while it ran. They are blank because the window was taken
  // off the screen first.
  EXPECT_EQ(ran[1], "   ");         // the screen under the window while the command ran
  EXPECT_EQ(text(3, 6, 3), "Run");  // shown again afterwards
  EXPECT_TRUE(attrs(3, 6, 3, kHigh));
}

// The check items keep the addresses of these two, and menu_toggle_check writes through them.
// Nonzero draws the mark.
int16_t check_on = 1, check_off = 0;

TEST_F(MenuTest, ItemKindsAreDrawnInTheirAttributes) {
  check_on  = 1;
  check_off = 0;
  Menu* m   = menu_new(4, 10, nullptr, nullptr, "DEFAULT");
  menu_add_item(m, "Sound", "F2", 0, nullptr, &check_on, "", nullptr, ITEM_CHECK);
  menu_add_item(m, "Colour", "Alt-C", 0, nullptr, &check_off, "", nullptr, ITEM_CHECK);
  menu_add_item(m, "Greyed", nullptr, 0, log_cmd, nullptr, "", nullptr, ITEM_INACTIVE);
  menu_add_item(m, "Secret", nullptr, 0, log_cmd, nullptr, "", nullptr, ITEM_HIDDEN);
  menu_add_item(m, nullptr, nullptr, 0, nullptr, nullptr, "", nullptr, 0);
  menu_add_item(m, "Quit", nullptr, 0, log_cmd, nullptr, "", nullptr, 0);
  // An item's hot key selects it before any letter does.
  menu_add_item(m, "Exit", nullptr, kc_alt('q'), log_cmd, nullptr, "", nullptr, 0);
  ASSERT_TRUE(run_out(m));
  // DEFAULT: 1Bh normal, 71h highlight, 13h inactive, 09h frame. Right edge:
  // keys 5 + 1, text 6, check column 1, frame 2, less 1 = 14.
  EXPECT_EQ(ch(4, 10), 218);
  EXPECT_EQ(ch(4, 24), 191);
  EXPECT_EQ(ch(12, 24), 217);
  // Thirteen cells: one for the mark, six for the longest text, one between, and five for the key
  // names, which are set to the right.
  EXPECT_EQ(text(5, 11, 13), "\xAFSound     F2");
  EXPECT_TRUE(attrs(5, 11, 13, 0x71));
  EXPECT_EQ(text(6, 11, 13), " Colour Alt-C");
  EXPECT_TRUE(attrs(6, 11, 13, 0x1B));
  EXPECT_EQ(text(7, 11, 13), " Greyed      ");
  EXPECT_TRUE(attrs(7, 11, 13, 0x13));
  EXPECT_EQ(text(8, 11, 13), std::string(13, ' '));  // hidden: nothing drawn
  EXPECT_EQ(ch(9, 10), 195);
  EXPECT_EQ(ch(9, 24), 180);
  EXPECT_EQ(attr(9, 10), 0x09);
  EXPECT_EQ(text(9, 11, 13), std::string(13, '\xC4'));
  // Background 1 from the normal attribute 1Bh and foreground 9 from the frame's 09h.
  EXPECT_TRUE(attrs(9, 11, 13, 0x19));
  EXPECT_EQ(text(10, 11, 13), " Quit        ");

  // Moving skips inactive, hidden and separators; toggling redraws the mark.
  kit_headless_begin();
  video_init(0);
  // The first Down goes to Colour. The second passes the greyed item, the hidden one and the
  // separator and stops at Quit.
  keys({KC_DOWN, KC_DOWN});
  ASSERT_TRUE(run_out(m));
  EXPECT_EQ(m->current->text, std::string("Quit"));
  kit_headless_begin();
  video_init(0);
  // Alt-Q goes to Exit, whose hot key it is, and the plain q goes to Quit by its first letter, so
  // the two must run in this order.
  keys({kc_alt('q'), KC_ENTER, 'q', KC_ENTER});
  ASSERT_TRUE(run_out(m));
  EXPECT_EQ(ran, (std::vector<std::string>{"Exit", "Quit"}));
  kit_headless_begin();
  video_init(0);
  keys({KC_DOWN});
  ASSERT_TRUE(run_out(m));
  // The run left Colour current, so its variable is the one that changes. The call returns the new
  // state and redraws the mark, here character 175 at row 6.
  EXPECT_EQ(menu_toggle_check(m), 1);
  EXPECT_EQ(check_off, 1);
  EXPECT_EQ(ch(6, 11), 175);
  EXPECT_EQ(menu_toggle_check(m), 0);
  EXPECT_EQ(ch(6, 11), ' ');
}

// The style is 20 columns wide. A title of two characters stands at column 1 on the left, at 17 on
// the right, just before the corner in 19, and at (20 - 2 - 2) / 2 + 1 = 9 in the centre. One that
// is too long is cut to the 18 columns between the corners.
TEST_F(MenuTest, TitlePlacementByTitleBits) {
  struct {
    int16_t bits;
    const char* title;
    int col;
    std::string shown;
  } cases[] = {
      {MENU_TITLE_LEFT, "Ab", 1, "Ab"},
      {MENU_TITLE_RIGHT, "Ab", 20 - 2 - 1, "Ab"},
      {MENU_TITLE_CENTER, "Ab", (20 - 2 - 2) / 2 + 1, "Ab"},
      {MENU_TITLE_CENTER, "A title far too long", 1, "A title far too lo"},
  };
  for (auto& c : cases) {
    kit_headless_begin();
    video_init(0);
    ASSERT_EQ(menu_define_style("T", MENU_HORIZ | c.bits, 20, 0x1F, 0x70, 0x17, 0x1E, 0), 0);
    Menu* m = menu_new(5, 0, c.title, nullptr, "T");
    menu_add_item(m, "One", nullptr, 0, nullptr, nullptr, "", nullptr, 0);
    ASSERT_TRUE(run_out(m));
    EXPECT_EQ(text(5, c.col, static_cast<int>(c.shown.size())), c.shown) << c.title;
    EXPECT_EQ(attr(5, c.col), 0x1E);
    // A title at column 1 has the corner on its left, any other has the frame line.
    EXPECT_EQ(ch(5, c.col - 1), c.col == 1 ? 218 : 196);
    EXPECT_EQ(ch(5, 19), 191);
    menu_free(m);
    // Each pass defines the name T again, which would be refused while the old style exists.
    menu_remove_style("T");
  }
}

TEST_F(MenuTest, BarSeparatorAndWrappedLinesWithoutFrame) {
  ASSERT_EQ(menu_define_style("BARSEP", MENU_HORIZ, -1, 0x1F, 0x70, 0x17, 0x1E, 0), 0);
  Menu* m = menu_new(10, 0, nullptr, nullptr, "BARSEP");
  menu_add_item(m, "One", nullptr, 0, nullptr, nullptr, "", nullptr, 0);
  menu_add_item(m, nullptr, nullptr, 0, nullptr, nullptr, "", nullptr, 0);
  menu_add_item(m, "Two", nullptr, 0, nullptr, nullptr, "", nullptr, 0);
  keys({KC_RIGHT});
  ASSERT_TRUE(run_out(m));
  // One takes columns 1 to 3, and after the usual two blanks the separator stands in column 6,
  // with Two from column 8. The tees above and below join it to the frame.
  EXPECT_EQ(text(11, 1, 10), "One  \xB3 Two");
  EXPECT_EQ(ch(10, 6), 194);
  EXPECT_EQ(ch(12, 6), 193);
  EXPECT_EQ(attr(11, 6), 0x1E);
  EXPECT_TRUE(attrs(11, 8, 3, 0x70));  // Right skipped the separator
  EXPECT_EQ(ch(10, 13), 191);          // widest x 11, plus the frame

  // Without a frame, items that pass the width start a new line at column 0.
  kit_headless_begin();
  video_init(0);
  ASSERT_EQ(menu_define_style("NARROW", MENU_HORIZ | MENU_NOFRAME, 12, 0x1F, 0x70, 0x17, 0x1E, 0),
            0);
  Menu* n = menu_new(10, 4, nullptr, nullptr, "NARROW");
  menu_add_item(n, "Alpha", nullptr, 0, nullptr, nullptr, "", nullptr, 0);
  menu_add_item(n, "Beta", nullptr, 0, nullptr, nullptr, "", nullptr, 0);
  menu_add_item(n, "Gamma", nullptr, 0, nullptr, nullptr, "", nullptr, 0);
  // Left from Alpha wraps to Gamma, so the highlight shows where the second line begins.
  keys({KC_LEFT});
  ASSERT_TRUE(run_out(n));
  // Alpha starts at 0 and Beta at 7. Gamma would start at 13, past the width of 12, so it goes to
  // the next line.
  EXPECT_EQ(text(10, 4, 12), "Alpha  Beta ");
  EXPECT_EQ(text(11, 4, 12), "Gamma       ");
  EXPECT_TRUE(attrs(11, 4, 5, 0x70));
  EXPECT_EQ(attr(12, 4), attr(20, 4));  // two rows only
}

TEST_F(MenuTest, NothingSelectableKeepsTheHighlightOnTheFirstItem) {
  Menu* m = menu_new(3, 3, nullptr, nullptr, "STDVERT");
  menu_add_item(m, nullptr, nullptr, 0, nullptr, nullptr, "", nullptr, 0);
  menu_add_item(m, "Off", nullptr, 0, log_cmd, nullptr, "", nullptr, ITEM_INACTIVE);
  // One item is a separator and the other inactive, so Down finds nowhere to go. That sets an
  // error code but does not end the menu.
  keys({KC_DOWN});
  ASSERT_TRUE(run_out(m));
  EXPECT_EQ(m->current, m->first);
  EXPECT_EQ(kit_errno, UI_ENOMOVE);
  EXPECT_TRUE(attrs(4, 4, 3, kHigh));
}

// Nonzero from either hook means no: the first keeps the menu from opening, the second keeps Enter
// from running the item.
int open_refuses(Menu*) { return 1; }
int before_select_refuses(Menu*) { return 1; }

TEST_F(MenuTest, HooksCanRefuseOpeningAndSelecting) {
  menu_set_open_hook(open_refuses);
  // No key is queued: the refusal comes before the menu would read one.
  EXPECT_EQ(menu_run(tree.file), 0);
  EXPECT_EQ(win_count(), 1);
  // Removed first, or the second run would be refused before it got to the select hook.
  menu_set_open_hook(nullptr);
  menu_set_before_select_hook(before_select_refuses);
  // Enter is refused and the menu stays open, so it takes the Esc to end it.
  keys({KC_ENTER, KC_ESC});
  EXPECT_EQ(menu_run(tree.file), MENU_EXIT_ESC);
  EXPECT_TRUE(ran.empty());
}

TEST_F(MenuTest, StylesAndLookups) {
  EXPECT_EQ(menu_define_style("STDVERT", MENU_VERT, -1, 1, 2, 3, 4, 0), -1);
  EXPECT_EQ(kit_errno, UI_EEXISTS);
  EXPECT_EQ(menu_new(0, 0, nullptr, nullptr, "NOSUCH"), nullptr);
  EXPECT_EQ(kit_errno, UI_ENOSTYLE);
  EXPECT_EQ(menu_remove_style("NOSUCH"), -1);
  EXPECT_EQ(kit_errno, UI_ENOSTYLE);
  EXPECT_EQ(menu_find_style("STDHORIZ")->width, 80);
  EXPECT_EQ(menu_find(kTitle), tree.bar);
  EXPECT_EQ(menu_find_item(tree.file, "Index repair")->number, 10);
  EXPECT_EQ(tree.file->textlen, 31);
  // The list is written to the current window. Window 0 makes it start at the top left of the
  // screen, where it is read back.
  win_select(0);
  // The built-in DEFAULT comes first, then the two styles of build_tree in the order they were
  // defined.
  EXPECT_EQ(menu_list_styles(), 3);
  EXPECT_EQ(text(0, 0, 8), "DEFAULT ");
  EXPECT_EQ(text(2, 0, 7), "STDVERT");
  EXPECT_EQ(menu_remove_style("STDHORIZ"), 0);
  EXPECT_EQ(menu_remove_style("STDVERT"), 0);
  // DEFAULT exists but cannot be removed, so the error differs from the one for an unknown name.
  EXPECT_EQ(menu_remove_style("DEFAULT"), -1);
  EXPECT_EQ(kit_errno, UI_ENOUSERSTYLE);
  // Menus made from a style keep its values after it is gone.
  EXPECT_EQ(tree.bar->width, 80);
}

TEST_F(MenuTest, WrongCheckWordsAreRefusedAndNeverFollowed) {
  // With a wrong check word the menu can be neither run nor added to.
  tree.file->check = 0;
  EXPECT_EQ(menu_run(tree.file), MENU_EXIT_BAD);
  EXPECT_EQ(kit_errno, UI_ENOTMENU);
  EXPECT_EQ(menu_add_item(tree.file, "X", nullptr, 0, nullptr, nullptr, "", nullptr, 0), nullptr);
  EXPECT_EQ(kit_errno, UI_ENOTMENU);
  tree.file->check = MENU_CHECK;

  MenuItem* damaged = tree.file->first->next;
  // Kept so that the list can be joined up again at the end of this part.
  MenuItem* behind  = damaged->next;
  damaged->check    = 1;
  // Following this address would crash the test, so getting past the calls below shows that the
  // check word is tested before the link is used.
  damaged->next     = reinterpret_cast<MenuItem*>(0x10);  // must not be followed
  EXPECT_EQ(menu_run(tree.file), MENU_EXIT_BAD);
  EXPECT_EQ(kit_errno, UI_ENOTITEM);
  EXPECT_EQ(win_count(), 1);  // no window left behind
  EXPECT_EQ(menu_find_item(tree.file, "Index repair"), nullptr);
  EXPECT_EQ(kit_errno, UI_ENOTITEM);

  // The bar running that pull-down gets 800h back and keeps running.
  keys({KC_ENTER, KC_ESC});
  EXPECT_EQ(menu_run(tree.bar), MENU_EXIT_ESC);
  EXPECT_EQ(tree.bar->lastresult, MENU_EXIT_BAD);
  // Both the check word and the link go back, which makes the items behind this one reachable
  // again.
  damaged->check = MENU_ITEM_CHECK;
  damaged->next  = behind;

  // A damaged style list: nothing is appended behind the damage.
  MenuStyle* last = menu_find_style("STDVERT");
  last->check     = 0;
  // The name NEW is free, so it is the damaged entry that makes this fail.
  EXPECT_EQ(menu_define_style("NEW", MENU_VERT, -1, 1, 2, 3, 4, 0), -1);
  EXPECT_EQ(kit_errno, UI_ESTYLELIST);
  EXPECT_EQ(menu_new(0, 0, nullptr, nullptr, "STDVERT"), nullptr);
  last->check = MENU_STYLE_CHECK;
}

}  // namespace

namespace {

using ResetTest = UiTest;

TEST_F(ResetTest, ResetLeavesAFreshLayer) {
  // Fills the layer with styles and menus. The hot key, the key hook and insert mode follow, so
  // that each has something for the reset to undo.
  build_tree();
  ASSERT_EQ(hotkey_add(kc_f(3), nullptr, 0), 0);
  menu_set_key_hook(arrow_hook);
  get_set_insert_mode(true);
  ui_reset();
  EXPECT_EQ(menu_list(), nullptr);
  // The built-in style is still the head of the list, with nothing behind it.
  EXPECT_EQ(menu_styles()->next, nullptr);
  EXPECT_EQ(hotkey_find(kc_f(3)), nullptr);
  // The setter returns the hook it replaces, so null here shows that arrow_hook was removed.
  EXPECT_EQ(menu_set_key_hook(nullptr), nullptr);
  EXPECT_FALSE(get_insert_mode());
  // The checks inside build_tree would fail if a style of the first build were still defined.
  build_tree();  // the same names can be defined again
  EXPECT_NE(menu_find(kTitle), nullptr);
}

}  // namespace
