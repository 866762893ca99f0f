// keydecode.h - terminal input bytes to kit key codes.
//
// A pure function over a byte string, so that every terminal's sequences can
// be tested without a terminal. It knows the families' own forms:
//   * xterm and its kin (VTE, tmux, screen, kitty, ...): CSI and SS3 cursor and
//     function keys with ";m" modifiers (CSI 1;5H, CSI 15;2~, SS3 P), xterm's
//     modifyOtherKeys (CSI 27;m;k~) and the kitty keyboard protocol
//     (CSI k;m u, CSI 1;m P);
//   * rxvt: CSI n^ (Ctrl), CSI n$ (Shift), CSI n@ (Ctrl+Shift), SS3 a-d (Ctrl
//     with arrows), ESC ESC ... for Alt;
//   * the Linux console: CSI [A..E for F1-F5, and modifiers that only the
//     console itself can tell (TIOCLINUX), passed in as console_mods.
// Shifted function keys are numbered per family: on rxvt and the console
// CSI 23~..34~ are Shift+F1..F10; in the xterm family 23~ and 24~ are F11 and
// F12.
//
// Unknown or broken sequences are swallowed whole and yield no key; they
// never leak out as typed characters. Text arrives as UTF-8 and becomes the
// code page 437 byte of the character (characters outside code page 437 are
// dropped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TermFamily { Xterm, Rxvt, Linux };

// The family of a TERM value (xterm when unknown).
TermFamily term_family(const char* term);

// Console modifier bits, as TIOCLINUX subcode 6 reports them.
constexpr int CONSOLE_SHIFT = 1, CONSOLE_CTRL = 4, CONSOLE_ALT = 8;

// Extra sequences (from the terminal's own description) tried before the
// built-in forms: a sequence and the key it stands for.
struct KeySeq {
  std::string seq;
  int key;
};
using KeyTable = std::vector<KeySeq>;

constexpr int KD_NONE = 0;   // bytes used up, no key (unknown or broken sequence)
constexpr int KD_MORE = -1;  // the bytes may be the start of a sequence: wait

struct Decoded {
  int key;      // a key code (> 0), KD_NONE or KD_MORE
  size_t used;  // bytes consumed (0 with KD_MORE)
};

// Decodes the first key of buf[0, len), len > 0. more: further bytes may still
// arrive shortly (the Esc timeout has not passed); with more false the result
// is never KD_MORE.
Decoded key_decode(const uint8_t* buf, size_t len, bool more, TermFamily family,
                   int console_mods = 0, const KeyTable* extra = nullptr);

// Decodes a whole byte string, as if every byte had arrived at once and the
// timeout then passed: the keys in order.
std::vector<int> key_decode_all(const std::string& bytes, TermFamily family, int console_mods = 0,
                                const KeyTable* extra = nullptr);
