// window_fixture.h - the help window under the headless screen kit.
//
// Tests queue keys and play "the waiting caller" by calling key_get. To look
// at the screen while help is up, they queue kSnap: the key filter takes a
// snapshot of the screen when it reads one and swallows it, so the code that
// reads keys never sees it.
#pragma once

#include <array>
#include <vector>

#include "help_fixture.h"
#include "kit/kit.h"

constexpr int kSnap = 999;  // a key code no keyboard sends
constexpr int kMark = 998;  // writes "ZZ" into the current window, swallowed too

struct Shot {
  std::array<std::string, KIT_ROWS> rows;
  std::array<std::array<uint8_t, KIT_COLS>, KIT_ROWS> attrs;
  int cur_row = 0, cur_col = 0;
  bool operator==(const Shot&) const = default;

  static Shot take() {
    Shot s;
    for (int r = 0; r < KIT_ROWS; ++r) {
      s.rows[r] = kit_screen_row(r);
      for (int c = 0; c < KIT_COLS; ++c) s.attrs[r][c] = kit_screen_attr(r, c);
    }
    kit_screen_cursor(&s.cur_row, &s.cur_col);
    return s;
  }
};

class HelpWindow : public HelpDir {
 protected:
  // The application's help window: rows 8-18, columns 28-75, interior 9 x 46
  // from screen row 9, column 29; colour set 3.
  static constexpr int kTop = 9, kLeft = 29;
  static constexpr int kNormal = 0x0B, kBorder = 0x1F, kHighlight = 0x1E, kSecond = 0x0E;

  void SetUp() override {
    HelpDir::SetUp();
    kit_headless_begin();
    video_init(0);
    kit_start();
    shots().clear();
    key_set_filter([](int key) {
      if (key == kMark)
        win_print_at_attr(0, 40, "ZZ", -1);
      else if (key == kSnap)
        shots().push_back(Shot::take());
      else
        return key;
      return 0;
    });
    help_set_exitkey(KC_F1);
    ASSERT_EQ(help_set_window(8, 28, 18, 75, " << [F1] >> To Exit Help >> ", 3, nullptr), 0);
    help_set_handler(help_handler);
    std::snprintf(key_, sizeof key_, "%s", "  No help available on this item.");
    help_set_key(key_);
  }
  void TearDown() override {
    kit_reset();
    HelpDir::TearDown();
  }
  static std::vector<Shot>& shots() {
    static std::vector<Shot> s;
    return s;
  }
  void set_key(const char* key) {
    std::snprintf(key_, sizeof key_, "%s", key);
    help_set_key(key_);
  }
  // Queues keys and reads one key as the waiting caller: the key returned,
  // or -1 when the keys ran out before one reached the caller.
  static int caller_reads(std::initializer_list<int> keys) {
    kit_headless_keys(keys);
    try {
      return key_get();
    } catch (const KitKeysExhausted&) {
      return -1;
    }
  }
  // Interior text of a snapshot, row r, trailing blanks dropped.
  static std::string text(const Shot& s, int r) {
    std::string t = s.rows[kTop + r].substr(kLeft, 46);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  static uint8_t attr(const Shot& s, int r, int c) { return s.attrs[kTop + r][kLeft + c]; }

  char key_[81] = {};
};
