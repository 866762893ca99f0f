// Shared fixture of the menu, hot-key and form tests: a fresh headless kit per
// test, and nothing of this layer left behind for the next one.
#pragma once

#include "kit/kit.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_headless_begin();
    video_init(0);
    kit_start();
    get_set_insert_mode(false);
  }
  void TearDown() override {
    ui_reset();
    kit_reset();
  }

  void keys(std::initializer_list<int> ks) { kit_headless_keys(ks); }
  void add_hotkey(int key, HotKeyHandler h) { ASSERT_EQ(hotkey_add(key, h, 0), 0); }

  static std::string text(int row, int col, int len) { return kit_screen_text(row, col, len); }
  static int ch(int row, int col) { return kit_screen_char(row, col); }
  static int attr(int row, int col) { return kit_screen_attr(row, col); }
  // True when `n` cells from (row, col) all have attribute `a`.
  static bool attrs(int row, int col, int n, int a) {
    for (int i = 0; i < n; ++i)
      if (kit_screen_attr(row, col + i) != a) return false;
    return true;
  }
};
