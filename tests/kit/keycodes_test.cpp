// The key codes are stored (help keys, hot keys, the editor's key table), so
// their numbers are pinned here: the PC keyboard's codes.
#include <gtest/gtest.h>

#include "kit/keycodes.h"

namespace {

TEST(KeyCodes, AreThePcKeyboardsCodes) {
  struct {
    int key, code;
  } const table[] = {
      {KC_ENTER, 13},      {KC_ESC, 27},         {KC_BACKSPACE, 8},     {KC_TAB, 9},
      {KC_CTRL_ENTER, 10}, {KC_F1, 315},         {KC_F10, 324},         {KC_SHIFT_F1, 340},
      {KC_CTRL_F1, 350},   {KC_ALT_F1, 360},     {KC_HOME, 327},        {KC_UP, 328},
      {KC_PGUP, 329},      {KC_LEFT, 331},       {KC_RIGHT, 333},       {KC_END, 335},
      {KC_DOWN, 336},      {KC_PGDN, 337},       {KC_INS, 338},         {KC_DEL, 339},
      {KC_CTRL_LEFT, 371}, {KC_CTRL_RIGHT, 372}, {KC_CTRL_END, 373},    {KC_CTRL_PGDN, 374},
      {KC_CTRL_HOME, 375}, {KC_CTRL_PGUP, 388},  {KC_ALT_M, 306},       {KC_ALT_X, 301},
      {kc_f(5), 319},      {kc_f(12), 390},      {kc_shift_f(10), 349}, {kc_ctrl_f(11), 393},
      {kc_alt_f(12), 396}, {kc_alt('q'), 272},   {kc_alt('Z'), 300},    {kc_alt('1'), 0},
  };
  for (const auto& t : table) EXPECT_EQ(t.key, t.code) << t.code;
}

}  // namespace
