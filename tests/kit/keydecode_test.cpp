// Terminal input decoding: the real sequences of each terminal family, and
// garbage that must never turn into a key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kit/keydecode.h"
#include "kit/kit.h"

namespace {

using F = TermFamily;

// One row of the table below: the bytes go through key_decode_all with the row's family and
// console modifiers, and must come out as exactly one key. The terminal name is a label for
// failure messages and does not affect decoding.
struct Case {
  const char* terminal;
  // The same bytes can mean different keys in different families: ESC [ 28 ~ is Shift+F5 for Rxvt
  // and Linux, and ESC [ 7 ~ is Home in the rxvt rows.
  F family;
  // Ends at the first NUL, so a row cannot hold a sequence with a zero byte in it.
  const char* bytes;
  // Modifiers that arrive apart from the bytes. On the Linux console ESC [ 17 ~ is F6 with 0 here
  // and Ctrl+F6 with CONSOLE_CTRL.
  int console_mods;
  int key;
};

// Written as plain numbers so that these rows do not lean on kc_alt, the function that works such
// codes out. They are 256 plus the PC scan code of the letter: M is scan code 50, giving 306.
const int kAltM = 306, kAltC = 302, kAltX = 301, kAltP = 281, kAltS = 287;

// What each terminal sends (keypad transmit mode on, as the driver sets it).
const Case kCases[] = {
    // xterm, with modifyOtherKeys level 1
    {"xterm", F::Xterm, "\x1bOP", 0, KC_F1},
    {"xterm", F::Xterm, "\x1bOQ", 0, kc_f(2)},
    {"xterm", F::Xterm, "\x1bOR", 0, kc_f(3)},
    {"xterm", F::Xterm, "\x1bOS", 0, kc_f(4)},
    {"xterm", F::Xterm, "\x1b[15~", 0, kc_f(5)},
    {"xterm", F::Xterm, "\x1b[17~", 0, kc_f(6)},
    {"xterm", F::Xterm, "\x1b[18~", 0, kc_f(7)},
    {"xterm", F::Xterm, "\x1b[19~", 0, kc_f(8)},
    {"xterm", F::Xterm, "\x1b[20~", 0, kc_f(9)},
    {"xterm", F::Xterm, "\x1b[21~", 0, kc_f(10)},
    {"xterm", F::Xterm, "\x1b[15;2~", 0, kc_shift_f(5)},
    {"xterm", F::Xterm, "\x1b[17;2~", 0, kc_shift_f(6)},
    {"xterm", F::Xterm, "\x1b[15;5~", 0, kc_ctrl_f(5)},
    {"xterm", F::Xterm, "\x1b[17;5~", 0, kc_ctrl_f(6)},
    {"xterm", F::Xterm, "\x1b[15;6~", 0, kc_ctrl_f(5)},  // Ctrl+Shift: Ctrl wins
    {"xterm", F::Xterm, "\x1b[1;2P", 0, kc_shift_f(1)},
    {"xterm", F::Xterm, "\x1b[23~", 0, kc_f(11)},
    {"xterm", F::Xterm, "\x1bOH", 0, KC_HOME},
    {"xterm", F::Xterm, "\x1b[H", 0, KC_HOME},
    {"xterm", F::Xterm, "\x1bOF", 0, KC_END},
    {"xterm", F::Xterm, "\x1b[5~", 0, KC_PGUP},
    {"xterm", F::Xterm, "\x1b[6~", 0, KC_PGDN},
    {"xterm", F::Xterm, "\x1b[2~", 0, KC_INS},
    {"xterm", F::Xterm, "\x1b[3~", 0, KC_DEL},
    {"xterm", F::Xterm, "\x1bOA", 0, KC_UP},
    {"xterm", F::Xterm, "\x1bOB", 0, KC_DOWN},
    {"xterm", F::Xterm, "\x1bOC", 0, KC_RIGHT},
    {"xterm", F::Xterm, "\x1bOD", 0, KC_LEFT},
    {"xterm", F::Xterm, "\x1b[A", 0, KC_UP},
    {"xterm", F::Xterm, "\x1b[1;5H", 0, KC_CTRL_HOME},
    {"xterm", F::Xterm, "\x1b[1;5F", 0, KC_CTRL_END},
    {"xterm", F::Xterm, "\x1b[5;5~", 0, KC_CTRL_PGUP},
    {"xterm", F::Xterm, "\x1b[6;5~", 0, KC_CTRL_PGDN},
    {"xterm", F::Xterm, "\x1b[1;5D", 0, KC_CTRL_LEFT},
    {"xterm", F::Xterm, "\x1b[1;5C", 0, KC_CTRL_RIGHT},
    {"xterm", F::Xterm, "\x1b[1;2D", 0, KC_LEFT},  // Shift+Left is Left
    {"xterm", F::Xterm, "\x1b[27;5;13~", 0, KC_CTRL_ENTER},
    {"xterm", F::Xterm, "\x1b[27;2;9~", 0, KC_SHIFT_TAB},
    {"xterm", F::Xterm, "\x1b[Z", 0, KC_SHIFT_TAB},
    {"xterm", F::Xterm, "\x1bm", 0, kAltM},
    {"xterm", F::Xterm,
     "\x1b"
     "c",
     0, kAltC},
    {"xterm", F::Xterm, "\x1bx", 0, kAltX},
    {"xterm", F::Xterm, "\x1bp", 0, kAltP},
    {"xterm", F::Xterm, "\x1bs", 0, kAltS},
    {"xterm", F::Xterm, "\x1bM", 0, kAltM},
    {"xterm", F::Xterm, "\x7f", 0, KC_BACKSPACE},
    {"xterm", F::Xterm, "\x08", 0, KC_BACKSPACE},
    {"xterm", F::Xterm, "\r", 0, KC_ENTER},
    {"xterm", F::Xterm, "\n", 0, KC_CTRL_ENTER},
    {"xterm", F::Xterm, "\t", 0, KC_TAB},
    {"xterm", F::Xterm, "\x1b", 0, KC_ESC},
    {"xterm", F::Xterm, "\x01", 0, 1},
    {"xterm", F::Xterm, "\x19", 0, 25},
    {"xterm", F::Xterm, "a", 0, 'a'},
    {"xterm", F::Xterm, "\xc3\xa9", 0, 0x82},      // é
    {"xterm", F::Xterm, "\xe2\x95\x94", 0, 0xC9},  // ╔
    // tmux (what send-keys and an attached client pass to the pane)
    {"tmux", F::Xterm, "\x1bOP", 0, KC_F1},
    {"tmux", F::Xterm, "\x1b[15~", 0, kc_f(5)},
    {"tmux", F::Xterm, "\x1b[15;2~", 0, kc_shift_f(5)},
    {"tmux", F::Xterm, "\x1b[17;2~", 0, kc_shift_f(6)},
    {"tmux", F::Xterm, "\x1b[15;5~", 0, kc_ctrl_f(5)},
    {"tmux", F::Xterm, "\x1b[17;5~", 0, kc_ctrl_f(6)},
    {"tmux", F::Xterm, "\x1b[1~", 0, KC_HOME},
    {"tmux", F::Xterm, "\x1b[4~", 0, KC_END},
    {"tmux", F::Xterm, "\x1b[1;5H", 0, KC_CTRL_HOME},
    {"tmux", F::Xterm, "\x1b[1;5F", 0, KC_CTRL_END},
    {"tmux", F::Xterm, "\x1b[5;5~", 0, KC_CTRL_PGUP},
    {"tmux", F::Xterm, "\x1b[6;5~", 0, KC_CTRL_PGDN},
    {"tmux", F::Xterm, "\x1b[1;5D", 0, KC_CTRL_LEFT},
    {"tmux", F::Xterm, "\x1b[1;5C", 0, KC_CTRL_RIGHT},
    {"tmux", F::Xterm, "\x1b[27;5;13~", 0, KC_CTRL_ENTER},
    {"tmux", F::Xterm, "\x1bm", 0, kAltM},
    {"tmux", F::Xterm, "\n", 0, KC_CTRL_ENTER},
    // VTE (GNOME Terminal and friends)
    {"vte", F::Xterm, "\x1bOP", 0, KC_F1},
    {"vte", F::Xterm, "\x1b[15~", 0, kc_f(5)},
    {"vte", F::Xterm, "\x1b[15;2~", 0, kc_shift_f(5)},
    {"vte", F::Xterm, "\x1b[17;2~", 0, kc_shift_f(6)},
    {"vte", F::Xterm, "\x1b[15;5~", 0, kc_ctrl_f(5)},
    {"vte", F::Xterm, "\x1b[17;5~", 0, kc_ctrl_f(6)},
    {"vte", F::Xterm, "\x1bOH", 0, KC_HOME},
    {"vte", F::Xterm, "\x1b[1;5H", 0, KC_CTRL_HOME},
    {"vte", F::Xterm, "\x1b[1;5F", 0, KC_CTRL_END},
    {"vte", F::Xterm, "\x1b[5;5~", 0, KC_CTRL_PGUP},
    {"vte", F::Xterm, "\x1b[6;5~", 0, KC_CTRL_PGDN},
    {"vte", F::Xterm, "\x1b[1;5D", 0, KC_CTRL_LEFT},
    {"vte", F::Xterm, "\x1b[1;5C", 0, KC_CTRL_RIGHT},
    {"vte", F::Xterm, "\x1bm", 0, kAltM},
    {"vte", F::Xterm, "\x1bs", 0, kAltS},
    // kitty, with the "disambiguate" flag
    {"kitty", F::Xterm, "\x1bOP", 0, KC_F1},
    {"kitty", F::Xterm, "\x1b[P", 0, KC_F1},
    {"kitty", F::Xterm, "\x1b[1;2P", 0, kc_shift_f(1)},
    {"kitty", F::Xterm, "\x1b[13~", 0, kc_f(3)},
    {"kitty", F::Xterm, "\x1b[15~", 0, kc_f(5)},
    {"kitty", F::Xterm, "\x1b[15;2~", 0, kc_shift_f(5)},
    {"kitty", F::Xterm, "\x1b[17;2~", 0, kc_shift_f(6)},
    {"kitty", F::Xterm, "\x1b[15;5~", 0, kc_ctrl_f(5)},
    {"kitty", F::Xterm, "\x1b[17;5~", 0, kc_ctrl_f(6)},
    {"kitty", F::Xterm, "\x1b[1;5H", 0, KC_CTRL_HOME},
    {"kitty", F::Xterm, "\x1b[1;5F", 0, KC_CTRL_END},
    {"kitty", F::Xterm, "\x1b[5;5~", 0, KC_CTRL_PGUP},
    {"kitty", F::Xterm, "\x1b[6;5~", 0, KC_CTRL_PGDN},
    {"kitty", F::Xterm, "\x1b[1;5D", 0, KC_CTRL_LEFT},
    {"kitty", F::Xterm, "\x1b[1;5C", 0, KC_CTRL_RIGHT},
    {"kitty", F::Xterm, "\x1b[27u", 0, KC_ESC},
    {"kitty", F::Xterm, "\x1b[13;5u", 0, KC_CTRL_ENTER},
    {"kitty", F::Xterm, "\x1b[109;3u", 0, kAltM},
    {"kitty", F::Xterm, "\x1b[99;3u", 0, kAltC},
    {"kitty", F::Xterm, "\x1b[120;3u", 0, kAltX},
    {"kitty", F::Xterm, "\x1b[112;3u", 0, kAltP},
    {"kitty", F::Xterm, "\x1b[115;3u", 0, kAltS},
    {"kitty", F::Xterm, "\x1b[109;4u", 0, kAltM},  // Alt+Shift+M
    {"kitty", F::Xterm, "\x1b[97;5u", 0, 1},       // Ctrl+A
    {"kitty", F::Xterm, "\x1b[121;5u", 0, 25},     // Ctrl+Y
    {"kitty", F::Xterm, "\x1b[9;2u", 0, KC_SHIFT_TAB},
    {"kitty", F::Xterm, "\x1b[57414;5u", 0, KC_CTRL_ENTER},  // keypad Enter
    {"kitty", F::Xterm, "\x1b[97:65;5u", 0, 1},              // with the shifted key
    // rxvt
    {"rxvt", F::Rxvt, "\x1b[11~", 0, KC_F1},
    {"rxvt", F::Rxvt, "\x1b[12~", 0, kc_f(2)},
    {"rxvt", F::Rxvt, "\x1b[15~", 0, kc_f(5)},
    {"rxvt", F::Rxvt, "\x1b[21~", 0, kc_f(10)},
    {"rxvt", F::Rxvt, "\x1b[23~", 0, kc_shift_f(1)},
    {"rxvt", F::Rxvt, "\x1b[28~", 0, kc_shift_f(5)},
    {"rxvt", F::Rxvt, "\x1b[29~", 0, kc_shift_f(6)},
    {"rxvt", F::Rxvt, "\x1b[15^", 0, kc_ctrl_f(5)},
    {"rxvt", F::Rxvt, "\x1b[17^", 0, kc_ctrl_f(6)},
    {"rxvt", F::Rxvt, "\x1b[28^", 0, kc_ctrl_f(5)},
    {"rxvt", F::Rxvt, "\x1b[23$", 0, kc_shift_f(11)},
    {"rxvt", F::Rxvt, "\x1b[7~", 0, KC_HOME},
    {"rxvt", F::Rxvt, "\x1b[8~", 0, KC_END},
    {"rxvt", F::Rxvt, "\x1b[7^", 0, KC_CTRL_HOME},
    {"rxvt", F::Rxvt, "\x1b[8^", 0, KC_CTRL_END},
    {"rxvt", F::Rxvt, "\x1b[5^", 0, KC_CTRL_PGUP},
    {"rxvt", F::Rxvt, "\x1b[6^", 0, KC_CTRL_PGDN},
    {"rxvt", F::Rxvt, "\x1bOd", 0, KC_CTRL_LEFT},
    {"rxvt", F::Rxvt, "\x1bOc", 0, KC_CTRL_RIGHT},
    {"rxvt", F::Rxvt, "\x1b[7$", 0, KC_HOME},
    {"rxvt", F::Rxvt, "\x1b[d", 0, KC_LEFT},
    {"rxvt", F::Rxvt, "\x1b\x1b[A", 0, 408},  // Alt+Up
    {"rxvt", F::Rxvt, "\x1bm", 0, kAltM},
    {"rxvt", F::Rxvt, "\x1b[2~", 0, KC_INS},
    {"rxvt", F::Rxvt, "\x1b[3~", 0, KC_DEL},
    // the Linux console; Ctrl and friends only through TIOCLINUX
    {"linux", F::Linux, "\x1b[[A", 0, KC_F1},
    {"linux", F::Linux, "\x1b[[E", 0, kc_f(5)},
    {"linux", F::Linux, "\x1b[17~", 0, kc_f(6)},
    {"linux", F::Linux, "\x1b[21~", 0, kc_f(10)},
    {"linux", F::Linux, "\x1b[28~", 0, kc_shift_f(5)},
    {"linux", F::Linux, "\x1b[29~", 0, kc_shift_f(6)},
    {"linux", F::Linux, "\x1b[[E", CONSOLE_CTRL, kc_ctrl_f(5)},
    {"linux", F::Linux, "\x1b[17~", CONSOLE_CTRL, kc_ctrl_f(6)},
    {"linux", F::Linux, "\x1b[1~", 0, KC_HOME},
    {"linux", F::Linux, "\x1b[4~", 0, KC_END},
    {"linux", F::Linux, "\x1b[1~", CONSOLE_CTRL, KC_CTRL_HOME},
    {"linux", F::Linux, "\x1b[4~", CONSOLE_CTRL, KC_CTRL_END},
    {"linux", F::Linux, "\x1b[5~", CONSOLE_CTRL, KC_CTRL_PGUP},
    {"linux", F::Linux, "\x1b[6~", CONSOLE_CTRL, KC_CTRL_PGDN},
    {"linux", F::Linux, "\x1b[D", CONSOLE_CTRL, KC_CTRL_LEFT},
    {"linux", F::Linux, "\x1b[C", CONSOLE_CTRL, KC_CTRL_RIGHT},
    {"linux", F::Linux, "\x1b[D", CONSOLE_SHIFT, KC_LEFT},
    {"linux", F::Linux, "\x1bm", 0, kAltM},
    {"linux", F::Linux, "\x1bx", 0, kAltX},
    {"linux", F::Linux, "a", CONSOLE_CTRL, 'a'},  // text is never re-modified
    {"linux", F::Linux, "\x7f", 0, KC_BACKSPACE},
    {"linux", F::Linux, "\x1b\t", 0, KC_SHIFT_TAB},
};

TEST(KeyDecode, RealSequencesOfEachTerminal) {
  for (const Case& c : kCases) {
    // The byte string is taken as the whole input with nothing to follow, which is why the row
    // holding a lone ESC yields KC_ESC instead of waiting.
    std::vector<int> keys = key_decode_all(c.bytes, c.family, c.console_mods);
    // Comparing whole vectors also catches a right key followed by stray ones, as when the tail of
    // a sequence leaks out as text. PrintToString escapes the control bytes, so a failure message
    // does not send live sequences to the terminal.
    EXPECT_EQ(keys, std::vector<int>{c.key})
        << c.terminal << " " << ::testing::PrintToString(std::string(c.bytes));
  }
}

// The third argument of key_decode says whether more input may still come. With true an unfinished
// sequence answers KD_MORE; with false the decoder must settle on what it has.
TEST(KeyDecode, EscAloneWaitsThenAnswersAndPartialSequencesWait) {
  const uint8_t esc[] = {0x1B};
  // A lone ESC may be the Esc key or the start of a longer sequence, so it cannot be answered
  // while more bytes may follow.
  EXPECT_EQ(key_decode(esc, 1, true, F::Xterm).key, KD_MORE);
  Decoded d = key_decode(esc, 1, false, F::Xterm);
  EXPECT_EQ(d.key, KC_ESC);
  EXPECT_EQ(d.used, 1u);
  // Prefixes of the several shapes: CSI with no number, one number and an open second one, SS3,
  // the Linux console's double bracket, and a three-byte UTF-8 character lacking its last byte.
  for (const char* partial : {"\x1b[", "\x1b[15", "\x1b[15;", "\x1bO", "\x1b[[", "\xe2\x95"}) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(partial);
    EXPECT_EQ(key_decode(p, std::strlen(partial), true, F::Xterm).key, KD_MORE) << partial;
    Decoded late = key_decode(p, std::strlen(partial), false, F::Xterm);
    // What a cut-off prefix turns into is left open here. It must not ask for more again, and it
    // must use up at least one byte, or a caller's loop would never get past it.
    EXPECT_NE(late.key, KD_MORE);
    EXPECT_GT(late.used, 0u);
  }
  // Esc then a key that follows after the timeout: two keys.
  EXPECT_EQ(key_decode_all("\x1b\x1b[A", F::Xterm), std::vector<int>{408});
  // Two ESCs with nothing behind them stay two Esc keys. With a sequence or a carriage return
  // behind it, the ESC acts as an Alt prefix and folds into one key, as in the lines on either
  // side.
  EXPECT_EQ(key_decode_all("\x1b\x1b", F::Xterm), (std::vector<int>{KC_ESC, KC_ESC}));
  // Alt+Enter: 256 plus scan code 28 is 284.
  EXPECT_EQ(key_decode_all("\x1b\r", F::Xterm), std::vector<int>{284});
}

// Typed text is UTF-8. A byte that cannot start a character is dropped on
// its own; a character broken off (over-long, surrogate, above U+10FFFF, or
// cut by a byte that cannot continue it) is dropped up to the byte that
// breaks it, which is then read afresh; a character cut off at the end of the
// input waits while more may come.
TEST(KeyDecode, BrokenUtf8IsDroppedUpToTheByteThatBreaksIt) {
  // Each row checks a single key_decode step from the start of the bytes, not the whole string.
  // KD_NONE means that bytes were used up without giving a key, while KD_MORE leaves them all in
  // place, so used is 0.
  struct Utf8Case {
    const char* bytes;
    bool more;
    int key;
    // How far the reader moves on, which fixes where the next character begins. For F0 9F 98 C3 A9
    // it is 3, leaving C3 A9 whole. For E0 9F 80 it is 1, because 9F cannot follow E0, and 9F is
    // then judged on its own.
    size_t used;
  } cases[] = {
      {"\xC3\xA9", false, 0x82, 2},                 // e acute
      {"\xE2\x95\x94", false, 0xC9, 3},             // box corner
      {"\xE2\x82\xAC", false, KD_NONE, 3},          // the euro: no CP437 byte
      {"\xF0\x9F\x98\x80", false, KD_NONE, 4},      // outside the code page
      {"\x80x", false, KD_NONE, 1},                 // a lone continuation byte
      {"\xC1\x81", false, KD_NONE, 1},              // over-long lead
      {"\xF5\x80\x80\x80", false, KD_NONE, 1},      // lead above U+10FFFF
      {"\xE0\x9F\x80", false, KD_NONE, 1},          // over-long three bytes
      {"\xED\xA0\x80", false, KD_NONE, 1},          // a surrogate
      {"\xF0\x8F\x80\x80", false, KD_NONE, 1},      // over-long four bytes
      {"\xF4\x90\x80\x80", false, KD_NONE, 1},      // above U+10FFFF
      {"\xE2\x95x", false, KD_NONE, 2},             // cut by an ASCII byte
      {"\xF0\x9F\x98\xC3\xA9", false, KD_NONE, 3},  // cut by the next character
      {"\xC3", true, KD_MORE, 0},
      {"\xC3", false, KD_NONE, 1},
      {"\xF0\x9F\x98", true, KD_MORE, 0},
      {"\xF0\x9F\x98", false, KD_NONE, 3},
  };
  for (const Utf8Case& c : cases) {
    // The trace names the row in a failure, and adds "more" because C3 and F0 9F 98 each appear
    // twice, with different answers depending on that flag.
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)) + (c.more ? " more" : ""));
    Decoded d = key_decode(reinterpret_cast<const uint8_t*>(c.bytes), std::strlen(c.bytes), c.more,
                           F::Xterm);
    EXPECT_EQ(d.key, c.key);
    EXPECT_EQ(d.used, c.used);
  }
  // The same rule over several steps: E2 95 is dropped and x survives, then F0 9F 98 is dropped
  // and C3 A9 survives as CP437 byte 0x82. Dropping one byte too many would lose x or spoil the
  // last character.
  EXPECT_EQ(key_decode_all("\xE2\x95x\xF0\x9F\x98\xC3\xA9", F::Xterm),
            (std::vector<int>{'x', 0x82}));
}

// An extra table is passed by pointer as an optional last argument. It overrides the built-in
// meaning of a sequence and also changes which prefixes are worth waiting on.
TEST(KeyDecode, ExtraTableFromTheTerminalDescriptionComesFirst) {
  // The second entry clashes with a built-in sequence, and the third extends one: ESC [ Z is
  // already Shift+Tab, and the table adds ESC [ Z Z.
  KeyTable extra = {{"\x1b[25~", kc_f(13 - 10)}, {"\x1bOw", KC_END}, {"\x1b[ZZ", 42}};
  EXPECT_EQ(key_decode_all("\x1bOw", F::Xterm, 0, &extra), std::vector<int>{KC_END});
  EXPECT_EQ(key_decode_all("\x1bOw", F::Xterm), std::vector<int>{'7'});  // keypad 7 otherwise
  const uint8_t part[] = {0x1B, '[', 'Z'};
  // ESC [ Z is complete by the built-in rules but is also the start of the table's longer entry,
  // so the decoder has to wait for a possible second Z.
  EXPECT_EQ(key_decode(part, 3, true, F::Xterm, 0, &extra).key, KD_MORE);
  // Once nothing more can come, the longer entry is ruled out and the shorter built-in meaning
  // applies.
  EXPECT_EQ(key_decode(part, 3, false, F::Xterm, 0, &extra).key, KC_SHIFT_TAB);
}

// Streams of real keys mixed with unknown and broken sequences: exactly the
// real keys come out, in order.
TEST(KeyDecode, GarbageNeverBecomesAKey) {
  // Least length in bytes of each family's stream. The environment variable can raise it for a
  // longer run; text that is not a number reads as 0 and is lifted to 1.
  long n = 10000;
  if (const char* env = std::getenv("VELMORA_KEY_FUZZ")) n = std::max(1L, std::atol(env));
  // A fixed seed makes a failure repeatable for the same length setting. One generator serves all
  // three families in turn, so their streams differ.
  std::mt19937 rng(20261222);
  // Gives an index from 0 to size - 1; size must not be 0.
  auto pick                       = [&](size_t size) { return static_cast<size_t>(rng() % size); };
  // Final bytes that end a CSI sequence without naming a key. Letters in use are left out, such as
  // A to D for the arrows, u for kitty and a to d for rxvt. A final byte that gains a meaning in
  // the decoder must be removed here, or this test will count its key as garbage.
  const std::string unused_finals = "IJKLMNTUVWXY\\]_`ghijklmnopqrstvwxyz{|}";
  // The CSI parameter bytes, 0x30 to 0x3F. The ten digits come first, so that pick(10) further
  // down draws digits alone.
  const std::string params        = "0123456789;:<=>?";
  // Rows usable inside a stream. A lone ESC is left out because it would join whatever comes after
  // it, and rows with console modifiers are left out because the stream is decoded with none.
  std::vector<const Case*> clean;
  for (const Case& c : kCases)
    if (std::string(c.bytes) != "\x1b" && c.console_mods == 0) clean.push_back(&c);

  for (F family : {F::Xterm, F::Rxvt, F::Linux}) {
    std::string stream;
    std::vector<int> expected;
    while (stream.size() < static_cast<size_t>(n)) {
      // Two of the six outcomes add a real key, and one each goes to the four kinds of garbage.
      switch (pick(6)) {
        case 0:
        case 1: {  // a real key (its family's meaning)
          const Case* c      = clean[pick(clean.size())];
          // The expected key comes from decoding the bytes alone in the family under test, not
          // from the row, since the row may belong to another family: ESC [ 23 ~ is F11 in the
          // xterm rows but Shift+F1 in the rxvt ones. A sequence unknown to this family may give
          // no key.
          std::vector<int> k = key_decode_all(c->bytes, family);
          ASSERT_LE(k.size(), 1u) << c->bytes;
          stream += c->bytes;
          expected.insert(expected.end(), k.begin(), k.end());
          break;
        }
        case 2: {  // an unknown CSI sequence
          std::string g = "\x1b[";
          // The length is drawn once, when the loop starts, so there are 0 to 11 parameter bytes,
          // in orders that need not make sense. The decoder has to skip through to the final byte
          // without letting any of them out as typed text.
          for (size_t i = pick(12); i > 0; --i) g += params[pick(params.size())];
          g += unused_finals[pick(unused_finals.size())];
          stream += g;
          break;
        }
        case 3: {  // a CSI sequence cut off by the next key's Esc
          std::string g = "\x1b[";
          // Up to five digits and no final byte. The ESC that follows must end the broken sequence
          // and start a new one, so Ctrl+F5 still arrives.
          for (size_t i = pick(6); i > 0; --i) g += params[pick(10)];
          stream += g;
          stream += "\x1b[15;5~";
          expected.push_back(kc_ctrl_f(5));
          break;
        }
        case 4: {  // numbers no key has, and an unknown SS3 final
          const char* g[] = {"\x1b[99~",     "\x1b[16~",  "\x1b[1;5z", "\x1bOz", "\x1b[?1;2c",
                             "\x1b[<0;3;4M", "\x1b[200~", "\x1b[>1u",  "\x1b[[Z"};
          // The 9 is the number of strings in the array above and must change with it.
          stream += g[pick(9)];
          break;
        }
        default: {  // bytes that are no UTF-8 on their own, and cut-off characters
          // Continuation bytes and bytes that never start a character. 0x9B is also the one-byte
          // form of CSI on 8-bit terminals; here it must be dropped alone, without swallowing what
          // follows as parameters.
          const uint8_t bad[]  = {0x80, 0x9B, 0xBF, 0xC0, 0xC1, 0xF5, 0xFF};
          const uint8_t lead[] = {0xC3, 0xE2, 0xF0};
          if (pick(2)) {
            stream += static_cast<char>(bad[pick(7)]);
          } else {
            stream += static_cast<char>(lead[pick(3)]);
            // ESC cannot continue a character, so only the lead byte is lost and F1 is read whole.
            // If the ESC went with it, O and P would come out as typed letters.
            stream += "\x1bOP";
            expected.push_back(KC_F1);
          }
          break;
        }
      }
    }
    // Equality over the whole stream fails on a lost key, an invented one or a change of order.
    EXPECT_EQ(key_decode_all(stream, family), expected);
  }
}

// Plain random bytes: every result is a key the program can see, and every
// step makes progress.
TEST(KeyDecode, RandomBytesDecodeToValidKeysOnly) {
  // Here the length is exact, and the same bytes are used for all three families.
  long n = 10000;
  if (const char* env = std::getenv("VELMORA_KEY_FUZZ")) n = std::max(1L, std::atol(env));
  std::mt19937 rng(7);
  std::string bytes;
  for (long i = 0; i < n; ++i) {
    // Lean on the bytes that start sequences so that the parser is exercised.
    uint32_t r       = rng();
    // Three draws in four take a byte from this list, and the rest take any byte value, NUL
    // included. The - 1 keeps the array's closing NUL out of the list. Separate bits of r make the
    // choice and pick the byte, so one does not sway the other.
    const char hot[] = "\x1b[O;0123456789~^$@uABCDHPZ\x7f";
    bytes += (r & 3) ? hot[(r >> 8) % (sizeof hot - 1)] : static_cast<char>(r >> 16);
  }
  for (F family : {F::Xterm, F::Rxvt, F::Linux}) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t left      = bytes.size();
    while (left > 0) {
      // Follows a live reader: first ask as if more may come, then, on KD_MORE, ask again about
      // the same bytes as if the wait had run out. CONSOLE_CTRL is set throughout so that the
      // modifier handling is exercised too.
      Decoded d = key_decode(p, left, true, family, CONSOLE_CTRL);
      if (d.key == KD_MORE) d = key_decode(p, left, false, family, CONSOLE_CTRL);
      ASSERT_NE(d.key, KD_MORE);
      // These have to be ASSERTs, which leave the test at once: a step using 0 bytes would loop
      // forever, and one using more than left would wrap the unsigned count and run past the
      // buffer.
      ASSERT_GE(d.used, 1u);
      ASSERT_LE(d.used, left);
      // Steps that yield no key pass through here as well, so KD_NONE has to lie within 0 to 511
      // like the real codes.
      ASSERT_GE(d.key, 0);
      ASSERT_LT(d.key, 512);
      p += d.used;
      left -= d.used;
    }
  }
}

}  // namespace
