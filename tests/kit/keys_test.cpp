// The key reader: the push-back queue, the key filter, the F1 trigger, the
// headless keyboard running dry, and the error box.
#include <gtest/gtest.h>

#include <vector>

#include "kit/kit.h"

namespace {

struct Look {
  static inline std::vector<std::string> rows;
  static inline int attr = 0;
};

class KitKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_headless_begin();
    video_init(0);
    calls.clear();
    seen_in_help.clear();
  }
  static inline std::vector<int> calls;
  static inline std::vector<int> seen_in_help;
};

TEST_F(KitKeys, QueueIsFirstInFirstOutAndHoldsNinetyNine) {
  kit_headless_keys({'k', 'b'});
  for (int i = 0; i < 99; ++i) ASSERT_EQ(key_push(1000 + i), 0);
  EXPECT_EQ(key_push(5), -1);
  EXPECT_EQ(kit_errno, KIT_EQUEUE);
  for (int i = 0; i < 99; ++i) ASSERT_EQ(key_get(), 1000 + i);
  EXPECT_EQ(key_get(), 'k');  // the keyboard only after the queue
  EXPECT_EQ(key_push(7), 0);
  EXPECT_EQ(key_get(), 7);
  EXPECT_EQ(key_get(), 'b');
  EXPECT_THROW(key_get(), KitKeysExhausted);
}

TEST_F(KitKeys, FilterSeesEveryKeyAndZeroConsumesIt) {
  KeyFilter f = [](int k) -> int {
    calls.push_back(k);
    if (k == 'x') return 0;    // consumed
    if (k == 'y') return 'Y';  // replaced
    return k;
  };
  EXPECT_EQ(key_set_filter(f), nullptr);
  kit_headless_keys({'x', 'a', 'y'});
  key_push('x');
  EXPECT_EQ(key_get(), 'a');
  EXPECT_EQ(key_get(), 'Y');
  EXPECT_EQ(calls, (std::vector<int>{'x', 'x', 'a', 'y'}));
  EXPECT_EQ(key_set_filter(nullptr), f);
  kit_headless_key('x');
  EXPECT_EQ(key_get(), 'x');
}

TEST_F(KitKeys, HelpTriggerRunsHandlerDropsF1AndPutsTheCursorBack) {
  static char key[] = "open";
  int w             = win_open_default(2, 2, 10, 40, nullptr);
  win_goto(3, 7);
  HelpHandler h = []() -> int {
    EXPECT_TRUE(help_running());
    EXPECT_STREQ(help_get_key(), "open");
    int hw = win_open_default(5, 5, 15, 50, "Help");
    win_goto(1, 1);
    for (int k = key_get(); k != KC_F1; k = key_get()) seen_in_help.push_back(k);
    seen_in_help.push_back(KC_F1);  // F1 inside help reaches the pager as a key
    win_close(hw);
    return 0;
  };
  EXPECT_EQ(help_set_handler(h), nullptr);
  // No help key yet: F1 is an ordinary key.
  kit_headless_keys({KC_F1});
  EXPECT_EQ(key_get(), KC_F1);

  EXPECT_EQ(help_set_key(key), nullptr);
  kit_headless_keys({'a', KC_F1, KC_PGDN, 'q', KC_F1, 'z'});
  EXPECT_EQ(key_get(), 'a');
  EXPECT_EQ(key_get(), 'z');
  EXPECT_EQ(seen_in_help, (std::vector<int>{KC_PGDN, 'q', KC_F1}));
  EXPECT_FALSE(help_running());
  EXPECT_EQ(win_current(), w);
  int r, c;
  win_get_cursor(&r, &c);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(c, 7);
  kit_screen_cursor(&r, &c);
  EXPECT_EQ(r, 6);
  EXPECT_EQ(c, 10);

  // Another help key; with no handler F1 goes through.
  EXPECT_EQ(help_set_hotkey(kc_f(2)), KC_F1);
  kit_headless_keys({KC_F1});
  EXPECT_EQ(key_get(), KC_F1);
  EXPECT_EQ(help_set_handler(nullptr), h);
  kit_headless_keys({kc_f(2)});
  EXPECT_EQ(key_get(), kc_f(2));
}

TEST_F(KitKeys, RunningOutOfKeysInsideHelpClearsTheMark) {
  static char key[] = "X";
  help_set_key(key);
  help_set_handler([]() -> int { return key_get(); });
  kit_headless_keys({KC_F1});
  EXPECT_THROW(key_get(), KitKeysExhausted);
  EXPECT_FALSE(help_running());
}

TEST_F(KitKeys, FilterRunsBeforeHelpSoAHotKeyCanTakeF1) {
  static char key[] = "X";
  help_set_key(key);
  help_set_handler([]() -> int {
    calls.push_back(-1);
    return 0;
  });
  key_set_filter([](int k) { return k == KC_F1 ? 0 : k; });
  kit_headless_keys({KC_F1, 'a'});
  EXPECT_EQ(key_get(), 'a');
  EXPECT_TRUE(calls.empty());
}

TEST_F(KitKeys, ErrorBoxWaitsForEscBeepingAndRestoresTheScreen) {
  int w = win_open_default(0, 0, 20, 79, "Main");
  win_print_at_attr(5, 5, "underneath", -1);
  win_goto(6, 10);
  std::vector<std::string> before;
  for (int r = 0; r < KIT_ROWS; ++r) before.push_back(kit_screen_row(r));
  long beeps = kit_beep_count();
  struct Seen {
    static int filter(int k) {
      // The box is up while its keys are read.
      if (kit_screen_text(8, 13, 19) == "Edit buffer is full") calls.push_back(k);
      return k;
    }
  };
  key_set_filter(Seen::filter);
  kit_headless_keys({'a', KC_ENTER, KC_ESC, 'n'});
  EXPECT_EQ(error_box("ERROR", "Edit buffer is full"), 0);
  EXPECT_EQ(kit_beep_count() - beeps, 3);
  EXPECT_EQ(calls.size(), 3u);
  for (int r = 0; r < KIT_ROWS; ++r) EXPECT_EQ(kit_screen_row(r), before[r]) << r;
  EXPECT_EQ(win_current(), w);
  int r, c;
  win_get_cursor(&r, &c);
  EXPECT_EQ(r, 6);
  EXPECT_EQ(c, 10);
  EXPECT_EQ(key_get(), 'n');
}

TEST_F(KitKeys, ErrorBoxLayoutAndPlacementNearTheBottomRight) {
  win_select(0);
  win_goto(23, 70);  // the box is moved back onto the screen
  kit_headless_keys({KC_ESC});
  key_set_filter([](int k) {
    for (int r = 0; r < KIT_ROWS; ++r) Look::rows.push_back(kit_screen_row(r));
    Look::attr = kit_screen_attr(20, 79);
    return k;
  });
  EXPECT_EQ(error_box("HELP INDEX", "Help indexes exceeds MAXHLP"), 0);
  ASSERT_EQ(Look::rows.size(), 25u);
  // 29 columns of message + 2 inside, 5 rows, flush with the screen's corner.
  EXPECT_EQ(Look::rows[20].substr(49),
            "\xC9" + std::string(9, '\xCD') + "HELP INDEX" + std::string(10, '\xCD') + "\xBB");
  EXPECT_EQ(Look::rows[21].substr(49), "\xBA Help indexes exceeds MAXHLP \xBA");
  EXPECT_EQ(Look::rows[23].substr(49), "\xBA    Press ESC to continue    \xBA");
  EXPECT_EQ(Look::attr, 0x47);
}

TEST_F(KitKeys, AdjustKeyMovesTheCurrentWindowUntilEnter) {
  int w = win_open_default(2, 2, 6, 12, "M");
  EXPECT_EQ(key_set_adjust(0), 0);  // off by default: the key comes through
  kit_headless_keys({kc_alt('W')});
  EXPECT_EQ(key_get(), kc_alt('W'));
  EXPECT_EQ(key_set_adjust(kc_alt('W')), 0);
  // Up past the top edge is refused; Enter ends the move, 'x' is the next key.
  kit_headless_keys(
      {kc_alt('W'), KC_RIGHT, KC_RIGHT, KC_DOWN, KC_UP, KC_UP, KC_UP, KC_UP, KC_ENTER, 'x'});
  EXPECT_EQ(key_get(), 'x');
  EXPECT_EQ(kit_screen_char(0, 4), 0xC9);  // the corner, from (2, 2) to (0, 4)
  EXPECT_EQ(kit_screen_char(2, 2), ' ');   // nothing left behind
  EXPECT_EQ(kit_screen_char(6, 12), ' ');
  EXPECT_EQ(win_current(), w);
}

}  // namespace
