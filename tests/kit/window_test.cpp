// Windows on the virtual screen: the stack, borders and titles, colour sets,
// output, and operations on handles that are not open.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "kit/kit.h"

namespace {

// A copy of what the virtual screen shows at one moment, taken so that a later state can be held
// against it. Comparing two whole snapshots also compares the cursor position; tests that care
// about the cells alone compare ch and attr separately.
struct Snapshot {
  // Row by row: the cell at row r, column c has index r * KIT_COLS + c, the same in both arrays.
  std::array<uint8_t, KIT_ROWS * KIT_COLS> ch{}, attr{};
  int cur_r = 0, cur_c = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snap() {
  Snapshot s;
  for (int r = 0; r < KIT_ROWS; ++r)
    for (int c = 0; c < KIT_COLS; ++c) {
      s.ch[r * KIT_COLS + c]   = kit_screen_char(r, c);
      s.attr[r * KIT_COLS + c] = kit_screen_attr(r, c);
    }
  kit_screen_cursor(&s.cur_r, &s.cur_c);
  return s;
}

// gtest builds a new fixture and runs SetUp before each test, so a test may end with windows still
// open. OpenRefusesWindowsThatDoNotFit relies on this: it expects win_count() to be 0 although the
// test before it leaves two windows behind.
class KitWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_headless_begin();
    video_init(0);
  }
  // A background that differs in every cell, so nothing can be restored by luck.
  void pattern() {
    for (int r = 0; r < KIT_ROWS; ++r)
      for (int c = 0; c < KIT_COLS; ++c) {
        // Output goes to the current window, so this has to run before a test opens one. The
        // position is set for each cell, which makes the result independent of where the previous
        // character left the cursor.
        win_goto(r, c);
        // Characters run from '!' (33) to 'z' (33 + 89 = 122) and attributes start at 1, so no
        // cell holds a blank or attribute 0. Row 1, column 2 gets '!' + 9 = '*' with attribute 4.
        win_putc_attr('!' + (r * 7 + c) % 90, (r + c) % 127 + 1);
      }
  }
};

// Three windows overlap pairwise, and all of them cover rows 8 to 10, columns 30 to 40. Each step
// takes one away or brings it back and compares the screen with a snapshot taken when the same
// windows were showing, so the saved contents must be right at every depth of the stack.
TEST_F(KitWindows, ClosingAndHidingRestoreWhatLayBeneathExactly) {
  pattern();
  const Snapshot bare = snap();
  int a = win_open(2, 5, 15, 50, "Alpha", WIN_BORDER | WIN_VISIBLE | win_style(0), 0, 0, 3, ' ');
  win_print_at_attr(0, 0, "first window", -1);
  const Snapshot with_a = snap();
  int b = win_open(8, 30, 20, 70, "Beta", WIN_BORDER | WIN_VISIBLE | win_style(1), 0, 0, 6, '.');
  win_print_at_attr(3, 2, "second", 0x4E);
  const Snapshot with_ab = snap();
  int c = win_open(0, 0, 10, 40, "Gamma", WIN_BORDER | WIN_VISIBLE | win_style(2), 0, 0, 9, 0xB0);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_GT(c, 0);
  // Shows that opening c really changed the screen; otherwise the comparisons after hiding it
  // would hold without anything having been restored.
  EXPECT_NE(snap(), with_ab);

  ASSERT_EQ(win_hide(c), 0);
  EXPECT_EQ(snap().ch, with_ab.ch);
  EXPECT_EQ(snap().attr, with_ab.attr);
  EXPECT_EQ(win_current(), b);
  ASSERT_EQ(win_show(c), 0);
  EXPECT_EQ(win_current(), c);

  // Hiding the middle window: the screen is as if it had never been opened.
  ASSERT_EQ(win_hide(b), 0);
  // Windows a and c are showing here and b is hidden between them. The same arrangement is reached
  // again below with a newly opened c, and the cells must come out identical.
  Snapshot without_b = snap();
  ASSERT_EQ(win_close(c), 0);
  // Closing c while b is hidden must not bring b back: what appears is the screen from before b
  // was opened.
  EXPECT_EQ(snap().ch, with_a.ch);
  ASSERT_EQ(win_show(b), 0);
  EXPECT_EQ(snap().ch, with_ab.ch);
  EXPECT_EQ(snap().attr, with_ab.attr);
  c = win_open(0, 0, 10, 40, "Gamma", WIN_BORDER | WIN_VISIBLE | win_style(2), 0, 0, 9, 0xB0);
  win_hide(b);
  EXPECT_EQ(snap().ch, without_b.ch);
  EXPECT_EQ(snap().attr, without_b.attr);
  win_show(b);

  ASSERT_EQ(win_close(b), 0);
  ASSERT_EQ(win_close(c), 0);
  EXPECT_EQ(win_current(), a);
  EXPECT_EQ(snap().ch, with_a.ch);
  EXPECT_EQ(snap().attr, with_a.attr);
  ASSERT_EQ(win_close(a), 0);
  EXPECT_EQ(win_current(), 0);
  EXPECT_EQ(snap().ch, bare.ch);
  EXPECT_EQ(snap().attr, bare.attr);
}

// The window spans columns 0 to 11, which leaves 10 columns between the corners. A title of n
// characters starts at column 1 + (10 - n) / 2, so "ABCD" starts at column 4 and "ABCDE" at 3, the
// odd column going to the right. Thirteen letters are cut to the first ten and the corners stay.
TEST_F(KitWindows, BorderStylesAndTitlesCentredAndCut) {
  struct Case {
    int style;
    const char* title;
    const char* top;  // UTF-8 of the top border, 12 columns
    const char* bottom;
  } cases[] = {
      {0, "ABCD", "╔═══ABCD═══╗", "╚══════════╝"},
      {1, "ABCDE", "┌──ABCDE───┐", "└──────────┘"},
      {2, "ABCDEFGHIJKLM", "╒ABCDEFGHIJ╕", "╘══════════╛"},
      {0, "", "╔══════════╗", "╚══════════╝"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.title);
    int w =
        win_open(3, 0, 5, 11, k.title, WIN_BORDER | WIN_VISIBLE | win_style(k.style), 0, 0, 3, ' ');
    ASSERT_GT(w, 0);
    // The lengths are in bytes, since a line-drawing character takes three bytes in UTF-8: the
    // first case is 8 * 3 + 4 = 28 bytes for 12 columns. Taking 12 bytes would compare just the
    // first few cells.
    EXPECT_EQ(kit_screen_row_utf8(3).substr(0, std::strlen(k.top)), k.top);
    EXPECT_EQ(kit_screen_row_utf8(5).substr(0, std::strlen(k.bottom)), k.bottom);
    // Style 2 mixes the two: double lines along the top and bottom, single ones down the sides.
    const char* vertical = k.style == 0 ? "║" : "│";
    EXPECT_EQ(kit_screen_row_utf8(4).substr(0, std::strlen(vertical)), vertical);
    EXPECT_EQ(win_rows(w), 1);
    EXPECT_EQ(win_cols(w), 10);
    int len = std::min<int>(std::strlen(k.title), 10);
    // With an empty title the formula would point at column 6, a plain piece of border with the
    // border attribute.
    if (len > 0) {
      EXPECT_EQ(kit_screen_attr(3, 1 + (10 - len) / 2), 0x71);  // title attribute
    }
    EXPECT_EQ(kit_screen_attr(3, 0), 0x1F);  // border attribute
    win_close(w);
  }
}

TEST_F(KitWindows, ColourSetsAreExact) {
  // One row for each colour set, with the columns in the order of the WA_ indexes. Other tests
  // repeat these values as literals: set 3 is where their 0x1F, 0x71 and 0x0B come from.
  const uint8_t expected[10][6] = {
      {0x0B, 0x0A, 0x0A, 0x0B, 0x0E, 0x0B}, {0x70, 0x1E, 0x1E, 0x1F, 0x70, 0x70},
      {0x47, 0x74, 0x74, 0x70, 0x4F, 0x74}, {0x1F, 0x0B, 0x0B, 0x0E, 0x1E, 0x71},
      {0x2F, 0x0A, 0x0A, 0x0E, 0x2F, 0x2F}, {0x0F, 0x0E, 0x0E, 0x0B, 0x30, 0x0F},
      {0x74, 0x0F, 0x0F, 0x04, 0x71, 0x4F}, {0x1B, 0x1F, 0x1F, 0x1B, 0x70, 0x1B},
      {0x70, 0x2F, 0x2F, 0x20, 0x70, 0x07}, {0x6F, 0x76, 0x76, 0x70, 0x60, 0x6F},
  };
  for (int set = 0; set < 10; ++set) {
    SCOPED_TRACE(set);
    int w = win_open(1, 1, 6, 20, "T", WIN_BORDER | WIN_VISIBLE, 0, 0, set, ' ');
    for (int i = 0; i < 6; ++i) EXPECT_EQ(win_get_attr(w, i), expected[set][i]) << i;
    // The three cells are the top left corner, an untouched cell inside, and the title. "T" is
    // centred in 18 columns starting at column 2, so it lands on 2 + (18 - 1) / 2 = 10.
    EXPECT_EQ(kit_screen_attr(1, 1), expected[set][WA_BORDER]);
    EXPECT_EQ(kit_screen_attr(3, 5), expected[set][WA_FILL]);
    EXPECT_EQ(kit_screen_attr(1, 10), expected[set][WA_TITLE]);
    win_close(w);
  }
  // win_open_auto takes (first free handle) mod 10.
  int w1 = win_open_auto(0, 0, 3, 3, nullptr, WIN_VISIBLE, 0, 0);
  EXPECT_EQ(win_get_attr(w1, WA_BORDER), expected[w1 % 10][WA_BORDER]);
  win_close(w1);

  // From here on the colour set makes no difference: sets 0 to 9 must give the same six
  // attributes. This comes after the colour checks because it changes what later windows are
  // given.
  video_mono();
  const uint8_t mono[6] = {0x0F, 0x07, 0x07, 0x01, 0x70, 0x0F};
  for (int set = 0; set < 10; ++set) {
    int w = win_open(1, 1, 6, 20, nullptr, WIN_BORDER, 0, 0, set, ' ');
    for (int i = 0; i < 6; ++i) EXPECT_EQ(win_get_attr(w, i), mono[i]) << set << " " << i;
    win_close(w);
  }
}

TEST_F(KitWindows, HandlesThatAreNotOpenFailAndChangeNothing) {
  pattern();
  int a = win_open(2, 2, 10, 30, "A", WIN_BORDER | WIN_VISIBLE, 0, 0, 1, ' ');
  int b = win_open(4, 20, 12, 60, "B", WIN_BORDER, 0, 0, 2, ' ');  // hidden, current
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  win_goto(1, 1);
  // A handle that was valid a moment ago, to show that closing a window really retires its number.
  int gone = win_open(0, 0, 3, 3, nullptr, WIN_VISIBLE, 0, 0, 0, ' ');
  win_close(gone);
  win_select(a);
  const Snapshot before = snap();
  // Besides the closed handle these are a negative number, two above the limit of fifty windows,
  // and 49, which is below the limit but not opened in this test.
  for (int bad : {gone, -1, 51, 1000, 49}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(win_close(bad), -1);
    EXPECT_EQ(win_show(bad), -1);
    EXPECT_EQ(win_hide(bad), -1);
    EXPECT_EQ(win_select(bad), -1);
    EXPECT_EQ(win_clear_h(bad, 0x70), -1);
    EXPECT_EQ(win_paint_attr(bad, 0x70, 100), -1);
    EXPECT_EQ(win_get_attr(bad, WA_NORMAL), -1);
    EXPECT_EQ(win_rows(bad), -1);
    EXPECT_EQ(msg_set_window(bad), -1);
    EXPECT_EQ(kit_errno, KIT_ENOTOPEN);
  }
  EXPECT_EQ(win_close(0), -1);  // the screen is no window
  EXPECT_EQ(win_current(), a);
  EXPECT_EQ(msg_window(), 0);
  // The whole snapshot is compared, so the failed calls may not move the cursor either.
  EXPECT_EQ(snap(), before);
}

// The first four cases each cross one edge of the 25 by 80 screen. The next two have bottom above
// top and right before left. The last two would fit without a border, but two rows or two columns
// of border leave no room inside.
TEST_F(KitWindows, OpenRefusesWindowsThatDoNotFit) {
  struct Case {
    int top, left, bottom, right, flags;
  } cases[] = {
      {0, 0, 25, 79, 0}, {0, 0, 24, 80, 0}, {-1, 0, 5, 5, 0},          {0, -1, 5, 5, 0},
      {5, 0, 4, 10, 0},  {0, 10, 5, 9, 0},  {0, 0, 1, 10, WIN_BORDER}, {0, 0, 10, 1, WIN_BORDER},
  };
  const Snapshot before = snap();
  for (const Case& k : cases) {
    EXPECT_EQ(
        win_open(k.top, k.left, k.bottom, k.right, nullptr, k.flags | WIN_VISIBLE, 0, 0, 0, ' '),
        -1)
        << k.top << "," << k.left << "," << k.bottom << "," << k.right;
    EXPECT_EQ(kit_errno, KIT_ENOFIT);
  }
  EXPECT_EQ(win_open(0, 0, 5, 5, nullptr, 0, 0, 0, 10, ' '), -1);  // no such colour set
  EXPECT_EQ(win_count(), 0);
  EXPECT_EQ(snap(), before);
  // The smallest windows that fit, and the whole screen.
  EXPECT_GT(win_open(24, 79, 24, 79, nullptr, WIN_VISIBLE, 0, 0, 0, ' '), 0);
  // Three by three is the least a bordered window can be: one cell remains inside.
  EXPECT_GT(win_open(0, 0, 2, 2, nullptr, WIN_BORDER | WIN_VISIBLE, 0, 0, 0, ' '), 0);
  EXPECT_GT(win_open(0, 0, 24, 79, nullptr, WIN_BORDER | WIN_VISIBLE, 0, 0, 0, ' '), 0);
  // Fifty windows at most.
  while (win_count() < KIT_MAXWIN) ASSERT_GT(win_open(0, 0, 1, 1, nullptr, 0, 0, 0, 0, ' '), 0);
  // These coordinates were accepted a moment ago, so what is refused here is the number of windows
  // and not the size, which is why the error code differs from the one above.
  EXPECT_EQ(win_open(0, 0, 1, 1, nullptr, 0, 0, 0, 0, ' '), -1);
  EXPECT_EQ(kit_errno, KIT_ENOMEM);
}

TEST_F(KitWindows, CurrentWindowFollowsTheStack) {
  int a = win_open_default(0, 0, 5, 10, nullptr);
  int b = win_open_default(1, 1, 6, 11, nullptr);
  int c = win_open(2, 2, 7, 12, nullptr, WIN_BORDER, 0, 0, 0, ' ');  // not shown
  EXPECT_EQ(win_current(), c);
  EXPECT_EQ(kit_screen_char(1, 1), 0xC9);  // b's corner
  // win_select returns the handle that was current before the call, which is how the later calls
  // here show the old current window too.
  EXPECT_EQ(win_select(a), c);             // a comes to the top
  EXPECT_EQ(kit_screen_char(1, 1), ' ');
  EXPECT_EQ(win_close(a), 0);
  // The hidden c was opened after b but is passed over: closing the current window makes the next
  // one showing current.
  EXPECT_EQ(win_current(), b);  // the window below
  EXPECT_EQ(win_close(c), 0);   // closing a hidden window leaves current alone
  EXPECT_EQ(win_current(), b);
  EXPECT_EQ(win_select(0), b);  // the screen
  win_print_at_attr(20, 0, "on the screen", 0x1E);
  EXPECT_EQ(kit_screen_text(20, 0, 13), "on the screen");
  EXPECT_EQ(win_select(b), 0);
}

TEST_F(KitWindows, UpdatesAreDeferredUntilTheEnd) {
  int w = win_open_default(0, 0, 10, 40, "W");
  win_update_begin();
  win_clear_attr(0x1E);
  win_print_at_attr(2, 3, "deferred", -1);
  int w2 = win_open_default(12, 0, 20, 40, "Other");
  // Interior row 2, column 3 is screen row 3, column 4, because the border takes one cell on each
  // side. Until win_update_end the screen keeps what was drawn before win_update_begin.
  EXPECT_EQ(kit_screen_char(3, 4), ' ');
  EXPECT_EQ(kit_screen_attr(1, 1), win_get_attr(w, WA_FILL));
  EXPECT_EQ(kit_screen_char(12, 0), ' ');
  win_update_end();
  EXPECT_EQ(kit_screen_text(3, 4, 8), "deferred");
  EXPECT_EQ(kit_screen_attr(1, 1), 0x1E);
  EXPECT_EQ(kit_screen_char(12, 0), 0xC9);
  win_update_end();  // a second end only redraws
  EXPECT_EQ(kit_screen_text(3, 4, 8), "deferred");
  (void)w2;
}

TEST_F(KitWindows, PutcWrapsOrScrollsAndPrintUsesNormalAttribute) {
  // 2 x 3 interior.
  int w = win_open(0, 0, 3, 4, nullptr, WIN_BORDER | WIN_VISIBLE, 0, 0, 3, ' ');
  // Six characters fill the two rows of three. The seventh has no row left and, without
  // WIN_SCROLL, goes to the top left cell, replacing 'a'.
  for (char ch : std::string("abcdefg")) win_putc_attr(ch, -1);
  EXPECT_EQ(kit_screen_text(1, 1, 3), "gbc");  // wrapped back to row 0
  EXPECT_EQ(kit_screen_text(2, 1, 3), "def");
  EXPECT_EQ(kit_screen_attr(1, 1), 0x0B);
  int s = win_open(5, 0, 8, 4, nullptr, WIN_BORDER | WIN_VISIBLE | WIN_SCROLL, 0, 0, 3, ' ');
  for (char ch : std::string("abcdefg")) win_putc_attr(ch, 0x4F);
  EXPECT_EQ(kit_screen_text(6, 1, 3), "def");  // scrolled up one row
  EXPECT_EQ(kit_screen_text(7, 1, 3), "g  ");
  EXPECT_EQ(kit_screen_attr(7, 1), 0x4F);
  EXPECT_EQ(kit_screen_attr(7, 2), 0x0B);  // the new row in the fill attribute
  int r, c;
  win_get_cursor(&r, &c);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 1);
  // Positions count from 0 inside the border, so this window has rows 0 to 1 and columns 0 to 2.
  EXPECT_EQ(win_goto(2, 0), -1);  // off the buffer
  EXPECT_EQ(win_print_at_attr(0, 3, "x", -1), -1);
  (void)w;
  (void)s;
}

// Tabs go to the next multiple of 4: from column 2 to 4, and from 4 to 8. ^b switches the 0x08 bit
// (74 to 7C) and ^r swaps the two digits, so both together turn 74 into 47 and then 4F. After ^x
// the two hex digits are the attribute; when they are not hex, as in ^xzz, the code is dropped and
// nothing is drawn.
TEST_F(KitWindows, DisplayCodes) {
  // Colour set 2: normal 74, second 70, highlight 4F; the reverse of 74 is 47.
  struct Case {
    const char* text;
    const char* shown;
    std::vector<uint8_t> attrs;  // of the first cells shown
  } cases[] = {
      {"ab\tc", "ab  c", {0x74, 0x74, 0x74, 0x74, 0x74}},
      {"abcd\te", "abcd    e", {}},  // at least one column on
      {"x^by^bz", "xyz", {0x74, 0x7C, 0x74}},
      {"x^ry^nz", "xyz", {0x74, 0x47, 0x74}},
      {"^b^rx", "x", {0x4F}},
      {"a^ab^sc", "abc", {0x74, 0x4F, 0x74}},
      {"^gab^^c", "ab^c", {0x70, 0x70, 0x70, 0x74}},                        // a drawn code ends ^g
      {"^x4fA^X1eB^xzzC", "AX1eBC", {0x4F, 0x4F, 0x74, 0x74, 0x74, 0x74}},  // ^X is no code
      {"^x1Fab", "ab", {0x1F, 0x1F}},
      {"a^", "a", {0x74}},
  };
  int w = win_open(0, 0, 5, 41, nullptr, WIN_BORDER | WIN_VISIBLE, 0, 0, 2, ' ');
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    // win_clear must also bring the cursor back to row 0, column 0, because each case expects its
    // text there without a win_goto.
    win_clear();
    win_puts_codes(k.text, 0);
    std::string shown = k.shown;
    EXPECT_EQ(kit_screen_text(1, 1, static_cast<int>(shown.size())), shown);
    for (size_t i = 0; i < k.attrs.size() && i < shown.size(); ++i)
      EXPECT_EQ(kit_screen_attr(1, 1 + static_cast<int>(i)), k.attrs[i]) << i;
  }
  win_clear();
  win_goto(0, 5);
  // The second argument is the column that a new line starts in: 2 inside the window is screen
  // column 3.
  win_puts_codes("one\ntwo", 2);  // LF to the margin of the next row
  EXPECT_EQ(kit_screen_text(1, 6, 3), "one");
  EXPECT_EQ(kit_screen_text(2, 3, 3), "two");
  (void)w;
}

TEST_F(KitWindows, PaintBoxAndMessageLine) {
  int w = win_open(0, 0, 6, 21, nullptr, WIN_BORDER | WIN_VISIBLE, 0, 0, 3, ' ');
  win_goto(1, 18);
  // The five cells are columns 18 and 19 of interior row 1, then columns 0 to 2 of row 2. On the
  // screen that ends at row 3, column 3, and column 4 keeps its attribute.
  win_paint_attr(w, 0x70, 5);  // runs on into the next row
  EXPECT_EQ(kit_screen_attr(2, 19), 0x70);
  EXPECT_EQ(kit_screen_attr(2, 20), 0x70);
  EXPECT_EQ(kit_screen_attr(3, 1), 0x70);
  EXPECT_EQ(kit_screen_attr(3, 3), 0x70);
  EXPECT_EQ(kit_screen_attr(3, 4), 0x0B);
  win_box(0, 0, 2, 4, 1, 0x1F);
  EXPECT_EQ(kit_screen_row_utf8(1).substr(0, std::strlen("║┌───┐")), "║┌───┐");
  // A box one row high is drawn as a plain horizontal line without corners.
  win_box(4, 0, 4, 3, 0, -1);
  EXPECT_EQ(kit_screen_row_utf8(5).substr(0, std::strlen("║════ ")), "║════ ");

  int status = win_open(24, 0, 24, 79, nullptr, WIN_VISIBLE, 0, 0, 1, 0);
  // Opening the status window made it current, so w has to be selected again before its cursor is
  // placed.
  win_select(w);
  win_goto(3, 3);
  EXPECT_EQ(msg_set_window(status), 0);
  EXPECT_EQ(msg_window(), status);
  msg_show("a long first message", -1);
  msg_show("short", 0x4E);
  // The first message is 20 characters long. The 16 blanks after "short" show that nothing of it
  // remains, and the attribute at column 10 that the cleared part takes the new message's colour.
  EXPECT_EQ(kit_screen_row(24).substr(0, 21), "short" + std::string(16, ' '));
  EXPECT_EQ(kit_screen_attr(24, 10), 0x4E);
  EXPECT_EQ(kit_screen_char(24, 30), 0);  // fill character 0 shows as a space
  EXPECT_EQ(kit_screen_row(24)[30], ' ');
  EXPECT_EQ(win_current(), w);
  int r, c;
  kit_screen_cursor(&r, &c);
  // The cursor still stands at interior row 3, column 3 of w, so showing a message moves neither
  // the cursor nor the current window.
  EXPECT_EQ(r, 4);
  EXPECT_EQ(c, 4);
}

TEST_F(KitWindows, EndClosesEverythingAndParksTheCursor) {
  win_open_default(0, 0, 5, 10, "A");
  win_open(3, 3, 9, 20, "B", WIN_BORDER, 0, 0, 2, ' ');
  cursor_shape(2);
  EXPECT_EQ(kit_screen_cursor_shape(), 2);
  // Text written straight on the screen outlives the windows; text in a window would go when
  // kit_end closes it.
  win_select(0);
  win_print_at_attr(12, 20, "Good bye!", 0x07);
  kit_end(1);
  EXPECT_EQ(win_count(), 0);
  EXPECT_EQ(win_current(), 0);
  EXPECT_EQ(kit_screen_text(12, 20, 9), "Good bye!");
  EXPECT_EQ(kit_screen_char(0, 0), ' ');
  int r, c;
  kit_screen_cursor(&r, &c);
  EXPECT_EQ(r, 23);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(kit_screen_cursor_shape(), -1);
}

}  // namespace
