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
    void SetUp() override
    {
        kit_headless_begin();
        video_init(0);
        kit_start();
        get_set_insert_mode(false);
    }
    void TearDown() override
    {
        while (Menu *m = menu_list())
            menu_free(m);
        while (MenuStyle *s = menu_styles()->next)
            if (menu_remove_style(s->name) < 0)
                break;
        menu_set_open_hook(nullptr);
        menu_set_before_key_hook(nullptr);
        menu_set_key_hook(nullptr);
        menu_set_before_select_hook(nullptr);
        menu_set_after_select_hook(nullptr);
        get_set_before_hook(nullptr);
        get_set_after_hook(nullptr);
        get_set_end_hook(nullptr);
        for (int k : hotkeys_added)
            hotkey_remove(k);
        kit_reset();
    }

    void keys(std::initializer_list<int> ks) { kit_headless_keys(ks); }
    void add_hotkey(int key, HotKeyHandler h)
    {
        ASSERT_EQ(hotkey_add(key, h, 0), 0);
        hotkeys_added.push_back(key);
    }

    static std::string text(int row, int col, int len) { return kit_screen_text(row, col, len); }
    static int ch(int row, int col) { return kit_screen_char(row, col); }
    static int attr(int row, int col) { return kit_screen_attr(row, col); }
    // True when `n` cells from (row, col) all have attribute `a`.
    static bool attrs(int row, int col, int n, int a)
    {
        for (int i = 0; i < n; ++i)
            if (kit_screen_attr(row, col + i) != a)
                return false;
        return true;
    }

    std::vector<int> hotkeys_added;
};
