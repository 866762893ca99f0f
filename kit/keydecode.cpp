// keydecode.cpp - terminal input bytes to kit key codes (see keydecode.h).
#include "kit/keydecode.h"

#include <cstring>

#include "dos/cp437.h"
#include "dos/dos.h"
#include "kit/kit.h"

namespace {

// Turns the first key in a byte buffer into a kit key code and the number of bytes it took.
// key_decode passes the buffer to decode, which tries the caller's extra sequences, then sends
// input led by Esc through decode_escape to the CSI and SS3 parsers, ASCII to text_key and other
// bytes to decode_utf8. The parsers reduce modifiers to the M_ bits, from which cursor_key, fkey
// and text_key choose the code. Nothing is kept between calls: after KD_MORE the caller must pass
// the same bytes again with the new ones behind them.
constexpr int M_SHIFT = 1, M_ALT = 2, M_CTRL = 4;
constexpr uint8_t ESC    = 0x1B;
constexpr size_t kMaxSeq = 64;  // longer "sequences" are garbage

// The cursor block: each key plain, with Ctrl and with Alt (0: no Alt code).
enum Cursor { HOME, UP, PGUP, LEFT, CENTER, RIGHT, END, DOWN, PGDN, INS, DEL };
struct CursorKey {
  int plain, ctrl, alt;
};
// Indexed by the Cursor enum, so the rows must stay in the enum's order.
const CursorKey kCursor[] = {
    {KC_HOME, KC_CTRL_HOME, KC_ALT_HOME}, {KC_UP, KC_CTRL_UP, KC_ALT_UP},
    {KC_PGUP, KC_CTRL_PGUP, KC_ALT_PGUP}, {KC_LEFT, KC_CTRL_LEFT, KC_ALT_LEFT},
    {KC_CENTER, KC_CTRL_CENTER, 0},       {KC_RIGHT, KC_CTRL_RIGHT, KC_ALT_RIGHT},
    {KC_END, KC_CTRL_END, KC_ALT_END},    {KC_DOWN, KC_CTRL_DOWN, KC_ALT_DOWN},
    {KC_PGDN, KC_CTRL_PGDN, KC_ALT_PGDN}, {KC_INS, KC_CTRL_INS, KC_ALT_INS},
    {KC_DEL, KC_CTRL_DEL, KC_ALT_DEL},
};

// Ctrl wins over Alt, and Shift changes nothing. Alt+Center has no code and falls through to the
// plain 332.
int cursor_key(int which, int mods) {
  const CursorKey& k = kCursor[which];
  if (mods & M_CTRL) return k.ctrl;
  if ((mods & M_ALT) && k.alt) return k.alt;
  return k.plain;
}

// The finals CSI and SS3 share for the cursor block: A-D the arrows, H Home,
// F End, E the keypad's centre; and rxvt's a-d, the arrows with the
// modifier its family implies. -1 for any other byte.
int cursor_final(uint8_t fin) {
  switch (fin) {
    case 'A': return UP;
    case 'B': return DOWN;
    case 'C': return RIGHT;
    case 'D': return LEFT;
    case 'H': return HOME;
    case 'F': return END;
    case 'E': return CENTER;
    default: return -1;
  }
}
// Taking 32 off makes the letter upper case, so 'a' is looked up as 'A', the up arrow.
int rxvt_arrow(uint8_t fin) {
  return fin >= 'a' && fin <= 'd' ? cursor_final(uint8_t(fin - 32)) : -1;
}

// Alt wins over Ctrl here, the reverse of cursor_key: Ctrl+Alt+F1 gives KC_ALT_F1, while
// Ctrl+Alt+Up gives KC_CTRL_UP.
int fkey(int n, int mods) {
  if (mods & M_ALT) return kc_alt_f(n);
  if (mods & M_CTRL) return kc_ctrl_f(n);
  if (mods & M_SHIFT) return kc_shift_f(n);
  return kc_f(n);
}

// A CSI/SS3 modifier parameter (1 + bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
int param_mods(long m) {
  // An absent parameter reads as 0 and 1 means no modifier, so both give none. A 5 becomes 4,
  // which is Ctrl; a 4 becomes 3, Shift with Alt.
  if (m < 2 || m > 256) return 0;
  long b = m - 1;
  int r  = 0;
  if (b & 1) r |= M_SHIFT;
  if (b & 2) r |= M_ALT;
  if (b & 4) r |= M_CTRL;
  if (b & 8) r |= M_ALT;
  return r;
}

// The console's bits differ from the M_ bits (its Alt is 8, M_ALT is 2), so they are mapped one by
// one.
int console_to_mods(int c) {
  int r = 0;
  if (c & CONSOLE_SHIFT) r |= M_SHIFT;
  if (c & CONSOLE_CTRL) r |= M_CTRL;
  if (c & CONSOLE_ALT) r |= M_ALT;
  return r;
}

// Keypad keys of the kitty protocol (private-use code points).
int kitty_functional(long cp, int mods) {
  if (cp >= 57399 && cp <= 57408) return '0' + static_cast<int>(cp - 57399);
  switch (cp) {
    case 57409: return '.';
    case 57410: return '/';
    case 57411: return '*';
    case 57412: return '-';
    case 57413: return '+';
    case 57414: return (mods & M_CTRL) ? KC_CTRL_ENTER : KC_ENTER;
    case 57415: return '=';
    case 57416: return ',';
    case 57417: return cursor_key(LEFT, mods);
    case 57418: return cursor_key(RIGHT, mods);
    case 57419: return cursor_key(UP, mods);
    case 57420: return cursor_key(DOWN, mods);
    case 57421: return cursor_key(PGUP, mods);
    case 57422: return cursor_key(PGDN, mods);
    case 57423: return cursor_key(HOME, mods);
    case 57424: return cursor_key(END, mods);
    case 57425: return cursor_key(INS, mods);
    case 57426: return cursor_key(DEL, mods);
    case 57427: return cursor_key(CENTER, mods);
    default: return KD_NONE;  // lock and modifier keys, media keys, F13 and up
  }
}

// A character (Unicode code point) typed with modifiers.
int text_key(long cp, int mods) {
  // These keys come first because their codes depend on the modifiers in ways of their own. A
  // plain 127 gives KC_BACKSPACE just as 8 does; the code 127 comes out only with Ctrl.
  switch (cp) {
    case 13: return (mods & M_CTRL) ? KC_CTRL_ENTER : (mods & M_ALT) ? KC_ALT_ENTER : KC_ENTER;
    case 10: return KC_CTRL_ENTER;
    case 27: return KC_ESC;
    case 9:
      return (mods & M_SHIFT)  ? KC_SHIFT_TAB
             : (mods & M_CTRL) ? KC_CTRL_TAB
             : (mods & M_ALT)  ? KC_ALT_TAB
                               : KC_TAB;
    case 8:
    case 127:
      return (mods & M_CTRL) ? KC_CTRL_BACKSPACE : (mods & M_ALT) ? KC_ALT_BACKSPACE : KC_BACKSPACE;
    case 0: return KC_CTRL_2;
    default: break;
  }
  if (cp < 0) return KD_NONE;
  // Other control characters are their own key codes: byte 1 (Ctrl+A) returns 1.
  if (cp < 32) return static_cast<int>(cp);
  if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) {
    if (mods & M_ALT) return kc_alt(static_cast<int>(cp));
    // Keeps the low five bits: 'c' is 99, and 99 & 0x1F is 3, the same code as a raw Ctrl+C byte.
    if (mods & M_CTRL) return static_cast<int>(cp & 0x1F);
    // Needed for sequences that report the unshifted letter with a Shift bit: CSI 97;2u has to
    // give 'A'.
    if (mods & M_SHIFT) return static_cast<unsigned char>(dos_upper(static_cast<char>(cp)));
    return static_cast<int>(cp);
  }
  if (cp >= '0' && cp <= '9') {
    // The Alt codes run 1..9 and then 0, as on the keyboard, so 0 is treated apart. Alt+3 is 376 +
    // 2 = 378.
    if (mods & M_ALT) return cp == '0' ? KC_ALT_0 : KC_ALT_1 + static_cast<int>(cp - '1');
    if (mods & M_CTRL) return cp == '2' ? KC_CTRL_2 : cp == '6' ? 30 : KD_NONE;
    return static_cast<int>(cp);
  }
  if (cp < 127) {
    if (mods & M_ALT) return cp == '-' ? KC_ALT_MINUS : cp == '=' ? KC_ALT_EQUALS : KD_NONE;
    // Only the keys with a control character are kept, so Ctrl+] is 29; Ctrl+Space stays a space
    // and the others give no key.
    if (mods & M_CTRL) {
      switch (cp) {
        case '[': return 27;
        case '\\': return 28;
        case ']': return 29;
        case '-': return 31;
        case ' ': return ' ';
        default: return KD_NONE;
      }
    }
    return static_cast<int>(cp);
  }
  // Tested before the Alt and Ctrl check below, which would otherwise drop keypad keys such as
  // Ctrl+Left.
  if (cp >= 57344 && cp <= 63743) return kitty_functional(cp, mods);
  if (mods & (M_ALT | M_CTRL)) return KD_NONE;
  int b = cp437_from_unicode(static_cast<char32_t>(cp));
  // ASCII was dealt with above, so only a byte of 128 or more counts as a character found.
  return b >= 128 ? b : KD_NONE;
}

// CSI n ~ (and rxvt's n^ n$ n@): the editing and function keys by number.
int tilde_key(long n, int mods, bool explicit_mods, TermFamily fam) {
  // The numbers have gaps, so each run subtracts its own offset: 15 - 10 is F5, 17 - 11 is F6, 23
  // - 12 is F11.
  switch (n) {
    case 1:
    case 7: return cursor_key(HOME, mods);
    case 2: return cursor_key(INS, mods);
    case 3: return cursor_key(DEL, mods);
    case 4:
    case 8: return cursor_key(END, mods);
    case 5: return cursor_key(PGUP, mods);
    case 6: return cursor_key(PGDN, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return fkey(static_cast<int>(n - 10), mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return fkey(static_cast<int>(n - 11), mods);
    // A bare CSI 23~ is 23 - 22, Shift+F1, on rxvt and the console, but F11 in the xterm family. A
    // modifier given in the sequence also selects F11.
    case 23:
    case 24:
      // rxvt and the console send Shift+F1/F2 as the plain F11/F12 codes.
      if (fam != TermFamily::Xterm && !explicit_mods)
        return fkey(static_cast<int>(n - 22), mods | M_SHIFT);
      return fkey(static_cast<int>(n - 12), mods);
    // The Shift run goes on with gaps of its own: 25 is Shift+F3, 28 is Shift+F5, 31 is Shift+F7
    // and 34 is Shift+F10.
    case 25:
    case 26: return fkey(static_cast<int>(n - 22), mods | M_SHIFT);
    case 28:
    case 29: return fkey(static_cast<int>(n - 23), mods | M_SHIFT);
    case 31:
    case 32:
    case 33:
    case 34: return fkey(static_cast<int>(n - 24), mods | M_SHIFT);
    default: return KD_NONE;
  }
}

// n counts the fields, so a caller can tell a missing parameter from one that is 0; unset fields
// read as 0.
struct Params {
  long v[8] = {0};
  int n     = 0;
};

// Splits "1;5" / "27;5;13" / "97:65;5" into numbers (first sub-parameter of
// each, capped so nothing overflows).
Params parse_params(const uint8_t* p, size_t len) {
  Params r;
  bool sub = false;
  bool any = false;
  for (size_t i = 0; i < len; ++i) {
    uint8_t c = p[i];
    if (c == ';') {
      // Stops at 8, the size of v. Further fields are skipped, because digits are stored only
      // while n is below 8.
      if (r.n < 8) ++r.n;
      sub = false;
      any = true;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub && r.n < 8) {
      // No digit is added once the value has reached 1000000, so it stays below 10000000.
      if (r.v[r.n] < 1000000) r.v[r.n] = r.v[r.n] * 10 + (c - '0');
      any = true;
    }
  }
  // Separators were counted in the loop; this counts the last field. "1;5" ends with n = 2, an
  // empty string with n = 0.
  if (any && r.n < 8) ++r.n;
  return r;
}

Decoded done(int key, size_t used) { return Decoded{key, used}; }

// Finds the end of the sequence before judging it, so that an unknown one is swallowed whole. ESC
// [ 1 ; 5 H has the fields 1 and 5 and the final H: 5 means Ctrl, the key is KC_CTRL_HOME and 6
// bytes are used. add_mods carries the Alt of a doubled Esc and is added to whatever modifiers the
// sequence has.
Decoded decode_csi(const uint8_t* buf, size_t len, bool more, TermFamily fam, int cmods,
                   int add_mods) {
  // buf[0] = ESC, buf[1] = '['.
  if (len < 3) return more ? done(KD_MORE, 0) : done(KD_NONE, len);
  if (buf[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (len < 4) return more ? done(KD_MORE, 0) : done(KD_NONE, len);
    uint8_t f = buf[3];
    if (f >= 'A' && f <= 'E') return done(fkey(f - 'A' + 1, cmods | add_mods), 4);
    if (f >= 0x40 && f <= 0x7E) return done(KD_NONE, 4);
    return done(KD_NONE, 3);  // broken: resume at the odd byte
  }
  size_t i     = 2;
  uint8_t priv = 0;
  if (buf[i] >= '<' && buf[i] <= '?') priv = buf[i++];
  size_t pstart = i;
  while (i < len && buf[i] >= 0x30 && buf[i] <= 0x3F) ++i;
  size_t pend = i;
  // '$' is kept out of the intermediate bytes because rxvt ends its Shift sequences with it: CSI
  // 11$ is Shift+F1.
  bool inter  = false;
  while (i < len && buf[i] >= 0x20 && buf[i] <= 0x2F && buf[i] != '$') ++i, inter = true;
  if (i >= len) {
    // Gives up on an endless sequence even while more bytes may come; otherwise the caller would
    // be told to wait for ever.
    if (i >= kMaxSeq) return done(KD_NONE, len);
    return more ? done(KD_MORE, 0) : done(KD_NONE, len);
  }
  uint8_t fin = buf[i];
  // The offending byte is not used up, so an Esc that cuts a sequence short starts the next key.
  if (!((fin >= 0x40 && fin <= 0x7E) || fin == '$')) return done(KD_NONE, i);  // broken
  size_t used = i + 1;
  if (priv || inter) return done(KD_NONE, used);
  Params p      = parse_params(buf + pstart, pend - pstart);
  bool has_mods = p.n >= 2;
  // Modifiers in the sequence replace the console's, which count only when it has none.
  int mods      = (has_mods ? param_mods(p.v[1]) : cmods) | add_mods;
  if (int k = cursor_final(fin == 'G' ? 'E' : fin); k >= 0) return done(cursor_key(k, mods), used);
  // rxvt: Shift+arrows
  if (int k = rxvt_arrow(fin); k >= 0) return done(cursor_key(k, add_mods), used);
  switch (fin) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // A cursor position report also ends in R: CSI 24;80R must not become F3.
      if (p.n > 0 && p.v[0] != 1) return done(KD_NONE, used);  // not a key (a report)
      return done(fkey(fin - 'P' + 1, mods), used);
    case 'Z': return done(KC_SHIFT_TAB, used);
    case '~':
      if (p.n == 0) return done(KD_NONE, used);
      if (p.v[0] == 27 && p.n >= 3)  // xterm modifyOtherKeys
        return done(text_key(p.v[2], param_mods(p.v[1]) | add_mods), used);
      // CSI 15;2~ arrives here as n = 15 with Shift and gives Shift+F5, 344.
      return done(tilde_key(p.v[0], mods, has_mods, fam), used);
    case '^': return done(tilde_key(p.v[0], cmods | add_mods | M_CTRL, true, fam), used);
    case '$': return done(tilde_key(p.v[0], cmods | add_mods | M_SHIFT, true, fam), used);
    case '@': return done(tilde_key(p.v[0], cmods | add_mods | M_CTRL | M_SHIFT, true, fam), used);
    case 'u':
      if (p.n == 0) return done(KD_NONE, used);
      // CSI 97;5u is the letter 'a' with Ctrl and gives 1.
      return done(text_key(p.v[0], (p.n >= 2 ? param_mods(p.v[1]) : 0) | add_mods), used);
    default: return done(KD_NONE, used);
  }
}

// ESC O is both the start of a sequence and what Alt+O sends. It is taken as Alt+O when nothing
// follows in time or the next byte can't belong to a sequence.
Decoded decode_ss3(const uint8_t* buf, size_t len, bool more, int cmods, int add_mods) {
  // buf[0] = ESC, buf[1] = 'O'.
  size_t i = 2;
  while (i < len && i < 6 && buf[i] >= '0' && buf[i] <= '9') ++i;
  if (i >= len) {
    if (i == 2) return more ? done(KD_MORE, 0) : done(kc_alt('O'), 2);
    return more ? done(KD_MORE, 0) : done(KD_NONE, len);
  }
  uint8_t fin = buf[i];
  if (fin < 0x40 || fin > 0x7E) {
    if (i == 2) return done(kc_alt('O'), 2);  // Alt+O, then whatever came next
    return done(KD_NONE, i);
  }
  size_t used = i + 1;
  Params p    = parse_params(buf + 2, i - 2);
  // Digits before the final are the modifier: ESC O 5 P is Ctrl+F1.
  int mods    = (p.n > 0 ? param_mods(p.v[p.n - 1]) : cmods) | add_mods;
  if (int k = cursor_final(fin); k >= 0) return done(cursor_key(k, mods), used);
  if (int k = rxvt_arrow(fin); k >= 0)
    return done(cursor_key(k, M_CTRL), used);  // rxvt: Ctrl+arrows
  switch (fin) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return done(fkey(fin - 'P' + 1, mods), used);
    case 'M': return done(text_key(13, mods), used);
    case 'I': return done(text_key(9, mods), used);
    case 'X': return done('=', used);
    default: break;
  }
  // The application keypad sends letters from 'j' on in the order of this string: 'p' is index 6,
  // which is '0'.
  if (fin >= 'j' && fin <= 'y') return done("*+,-./0123456789"[fin - 'j'], used);
  return done(KD_NONE, used);
}

// Typed text: the bytes of one character through the dos layer's decoder. A
// byte that cannot start a character is dropped alone; a broken character up
// to the byte that breaks it, which is read again as the next key's start.
Decoded decode_utf8(const uint8_t* buf, size_t len, bool more) {
  // The state starts afresh on each call, so a character split between two reads is decoded again
  // from its first byte.
  Utf8State st;
  for (size_t k = 0; k < len; ++k) {
    int32_t r = utf8_step(st, buf[k]);
    if (r >= 0) return done(text_key(r, 0), k + 1);
    if (r == UTF8_BAD) return done(KD_NONE, 1);
    if (r == UTF8_BROKEN) return done(KD_NONE, k);
  }
  return more ? done(KD_MORE, 0) : done(KD_NONE, len);
}

// Declared ahead because decode and decode_escape call each other.
Decoded decode(const uint8_t* buf, size_t len, bool more, TermFamily fam, int cmods,
               const KeyTable* extra, int add_mods);

Decoded decode_escape(const uint8_t* buf, size_t len, bool more, TermFamily fam, int cmods,
                      const KeyTable* extra, int add_mods) {
  // A lone Esc may be the key or the start of a sequence; only when no more bytes are expected is
  // it the key.
  if (len < 2) return more ? done(KD_MORE, 0) : done(KC_ESC, 1);
  uint8_t b = buf[1];
  if (b == '[') return decode_csi(buf, len, more, fam, cmods, add_mods);
  if (b == 'O') return decode_ss3(buf, len, more, cmods, add_mods);
  if (b == ESC) {
    // ESC ESC [ ... : Alt with a key sequence (rxvt). Two Escs otherwise.
    if (add_mods == 0) {
      if (len < 3) return more ? done(KD_MORE, 0) : done(KC_ESC, 1);
      if (buf[2] == '[' || buf[2] == 'O') {
        // Decodes from the second Esc with Alt added: ESC ESC [ A gives KC_ALT_UP from 3 bytes,
        // and the first Esc makes 4. The nonzero add_mods also keeps this from nesting deeper.
        Decoded d = decode(buf + 1, len - 1, more, fam, cmods, extra, M_ALT);
        // Passed on unchanged, since KD_MORE must report no bytes used.
        if (d.key == KD_MORE) return d;
        return done(d.key, d.used + 1);
      }
    }
    return done(KC_ESC, 1);
  }
  if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
      b == '=')
    return done(text_key(b, M_ALT), 2);
  if (b == 0x7F || b == 0x08) return done(KC_ALT_BACKSPACE, 2);
  if (b == 13) return done(KC_ALT_ENTER, 2);
  // The console sends Shift+Tab as Esc Tab; elsewhere that is Alt+Tab.
  if (b == 9) return done(fam == TermFamily::Linux ? KC_SHIFT_TAB : KC_ALT_TAB, 2);
  return done(KC_ESC, 1);  // Esc, then the next byte on its own
}

Decoded decode(const uint8_t* buf, size_t len, bool more, TermFamily fam, int cmods,
               const KeyTable* extra, int add_mods) {
  uint8_t b = buf[0];
  if (b == ESC) {
    if (extra && add_mods == 0) {
      const KeySeq* best = nullptr;
      bool prefix        = false;
      for (const KeySeq& k : *extra) {
        size_t n = k.seq.size();
        // A one-byte entry could match the bare Esc and hide every sequence that starts with it.
        if (n < 2) continue;
        if (len >= n && std::memcmp(buf, k.seq.data(), n) == 0) {
          if (!best || n > best->seq.size()) best = &k;
        } else if (len < n && std::memcmp(buf, k.seq.data(), len) == 0) {
          prefix = true;
        }
      }
      // The longest match wins, but it waits while a longer entry could still be completed. Once
      // no more bytes are coming it is taken as it stands.
      if (best && !(prefix && more)) return done(best->key, best->seq.size());
      if (prefix && more) return done(KD_MORE, 0);
    }
    return decode_escape(buf, len, more, fam, cmods, extra, add_mods);
  }
  if (b < 0x80) return done(text_key(b, add_mods), 1);
  return decode_utf8(buf, len, more);
}

}  // namespace

// Compares only the start of the name, so "rxvt-unicode" counts as rxvt. A null term gives the
// xterm family.
TermFamily term_family(const char* term) {
  if (!term) return TermFamily::Xterm;
  if (std::strncmp(term, "linux", 5) == 0) return TermFamily::Linux;
  if (std::strncmp(term, "rxvt", 4) == 0 || std::strncmp(term, "urxvt", 5) == 0)
    return TermFamily::Rxvt;
  return TermFamily::Xterm;
}

Decoded key_decode(const uint8_t* buf, size_t len, bool more, TermFamily family, int console_mods,
                   const KeyTable* extra) {
  if (len == 0) return done(more ? KD_MORE : KD_NONE, 0);
  Decoded d = decode(buf, len, more, family, console_to_mods(console_mods), extra, 0);
  if (d.key != KD_MORE && d.used == 0) d.used = 1;  // always make progress
  if (d.used > len) d.used = len;
  return d;
}

std::vector<int> key_decode_all(const std::string& bytes, TermFamily family, int console_mods,
                                const KeyTable* extra) {
  std::vector<int> keys;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t left      = bytes.size();
  // key_decode uses at least 1 and at most left bytes here, which ends the loop and keeps the
  // unsigned left from wrapping.
  while (left > 0) {
    Decoded d = key_decode(p, left, false, family, console_mods, extra);
    if (d.key > 0) keys.push_back(d.key);
    p += d.used;
    left -= d.used;
  }
  return keys;
}
