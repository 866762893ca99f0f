// keycodes.h - the kit's key codes: every key a key reader hands out, by name.
//
// A key code is the PC keyboard's: a character is its code page 437 byte
// (1..255, control characters included), an extended key is 256 + its scan
// code (F1 = 256 + 59 = 315). The codes are part of the program's model
// (help keys, hot keys, the editor's key table and the menus store them), so
// they never change. This header holds nothing but the names and includes
// nothing, so that every layer, the terminal driver on the ncurses side
// included, may use it.
#pragma once

// ---- characters that are keys of their own ----
constexpr int KC_BACKSPACE = 8, KC_TAB = 9, KC_CTRL_ENTER = 10, KC_ENTER = 13, KC_ESC = 27;
constexpr int KC_CTRL_BACKSPACE = 127;

// ---- extended keys without a character ----
constexpr int KC_CTRL_2        = 259;  // Ctrl+2 (Ctrl+@, NUL)
constexpr int KC_ALT_BACKSPACE = 270;
constexpr int KC_SHIFT_TAB     = 271;
constexpr int KC_ALT_ENTER     = 284;
constexpr int KC_CTRL_TAB = 404, KC_ALT_TAB = 421;

// ---- function keys: F1..F10, then F11 and F12, per modifier ----
constexpr int KC_F1 = 315, KC_F2 = 316, KC_F3 = 317, KC_F4 = 318, KC_F5 = 319, KC_F6 = 320,
              KC_F7 = 321, KC_F8 = 322, KC_F9 = 323, KC_F10 = 324, KC_F11 = 389, KC_F12 = 390;
constexpr int KC_SHIFT_F1 = 340, KC_SHIFT_F2 = 341, KC_SHIFT_F3 = 342, KC_SHIFT_F4 = 343,
              KC_SHIFT_F5 = 344, KC_SHIFT_F6 = 345, KC_SHIFT_F7 = 346, KC_SHIFT_F8 = 347,
              KC_SHIFT_F9 = 348, KC_SHIFT_F10 = 349, KC_SHIFT_F11 = 391, KC_SHIFT_F12 = 392;
constexpr int KC_CTRL_F1 = 350, KC_CTRL_F2 = 351, KC_CTRL_F3 = 352, KC_CTRL_F4 = 353,
              KC_CTRL_F5 = 354, KC_CTRL_F6 = 355, KC_CTRL_F7 = 356, KC_CTRL_F8 = 357,
              KC_CTRL_F9 = 358, KC_CTRL_F10 = 359, KC_CTRL_F11 = 393, KC_CTRL_F12 = 394;
constexpr int KC_ALT_F1 = 360, KC_ALT_F2 = 361, KC_ALT_F3 = 362, KC_ALT_F4 = 363, KC_ALT_F5 = 364,
              KC_ALT_F6 = 365, KC_ALT_F7 = 366, KC_ALT_F8 = 367, KC_ALT_F9 = 368, KC_ALT_F10 = 369,
              KC_ALT_F11 = 395, KC_ALT_F12 = 396;
// Fn (n 1..12) plain, with Shift, with Ctrl and with Alt.
constexpr int kc_f(int n) { return n <= 10 ? KC_F1 - 1 + n : KC_F11 + (n - 11); }
constexpr int kc_shift_f(int n) { return n <= 10 ? KC_SHIFT_F1 - 1 + n : KC_SHIFT_F11 + (n - 11); }
constexpr int kc_ctrl_f(int n) { return n <= 10 ? KC_CTRL_F1 - 1 + n : KC_CTRL_F11 + (n - 11); }
constexpr int kc_alt_f(int n) { return n <= 10 ? KC_ALT_F1 - 1 + n : KC_ALT_F11 + (n - 11); }

// ---- the cursor block ----
constexpr int KC_HOME = 327, KC_UP = 328, KC_PGUP = 329, KC_LEFT = 331, KC_CENTER = 332,
              KC_RIGHT = 333, KC_END = 335, KC_DOWN = 336, KC_PGDN = 337, KC_INS = 338,
              KC_DEL       = 339;
constexpr int KC_CTRL_LEFT = 371, KC_CTRL_RIGHT = 372, KC_CTRL_END = 373, KC_CTRL_PGDN = 374,
              KC_CTRL_HOME = 375, KC_CTRL_PGUP = 388, KC_CTRL_UP = 397, KC_CTRL_CENTER = 399,
              KC_CTRL_DOWN = 401, KC_CTRL_INS = 402, KC_CTRL_DEL = 403;
constexpr int KC_ALT_HOME = 407, KC_ALT_UP = 408, KC_ALT_PGUP = 409, KC_ALT_LEFT = 411,
              KC_ALT_RIGHT = 413, KC_ALT_END = 415, KC_ALT_DOWN = 416, KC_ALT_PGDN = 417,
              KC_ALT_INS = 418, KC_ALT_DEL = 419;  // (Alt+Center has no code)

// ---- Alt with the keys of the top row ----
constexpr int KC_ALT_1 = 376, KC_ALT_0 = 385;  // Alt+1..Alt+9: 376..384
constexpr int KC_ALT_MINUS = 386, KC_ALT_EQUALS = 387;

// ---- Alt with a letter: 256 + the letter key's scan code ----
constexpr int KC_ALT_Q = 272, KC_ALT_W = 273, KC_ALT_E = 274, KC_ALT_R = 275, KC_ALT_T = 276,
              KC_ALT_Y = 277, KC_ALT_U = 278, KC_ALT_I = 279, KC_ALT_O = 280, KC_ALT_P = 281;
constexpr int KC_ALT_A = 286, KC_ALT_S = 287, KC_ALT_D = 288, KC_ALT_F = 289, KC_ALT_G = 290,
              KC_ALT_H = 291, KC_ALT_J = 292, KC_ALT_K = 293, KC_ALT_L = 294;
constexpr int KC_ALT_Z = 300, KC_ALT_X = 301, KC_ALT_C = 302, KC_ALT_V = 303, KC_ALT_B = 304,
              KC_ALT_N = 305, KC_ALT_M = 306;
// Alt+letter (either case), or 0 for a character that is not a letter.
constexpr int kc_alt(int letter) {
  constexpr int alt[26] = {KC_ALT_A, KC_ALT_B, KC_ALT_C, KC_ALT_D, KC_ALT_E, KC_ALT_F, KC_ALT_G,
                           KC_ALT_H, KC_ALT_I, KC_ALT_J, KC_ALT_K, KC_ALT_L, KC_ALT_M, KC_ALT_N,
                           KC_ALT_O, KC_ALT_P, KC_ALT_Q, KC_ALT_R, KC_ALT_S, KC_ALT_T, KC_ALT_U,
                           KC_ALT_V, KC_ALT_W, KC_ALT_X, KC_ALT_Y, KC_ALT_Z};
  if (letter >= 'a' && letter <= 'z') return alt[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return alt[letter - 'A'];
  return 0;
}
