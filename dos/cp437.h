// cp437.h - code page 437, the character set of every text the program keeps.
// Each byte has one Unicode glyph: 0x01-0x1F and 0x7F are the PC's symbols
// (smileys, card suits, arrows), 0x80-0xFF the accented letters, box drawing
// and Greek/maths signs; 0x00 shows as a space and 0xFF as a no-break space.
#pragma once

#include <cstdint>
#include <string>

// The glyph of a CP437 byte.
char32_t cp437_to_unicode(uint8_t b);
// The CP437 byte of a Unicode character, or -1 when it has none. Printable
// ASCII maps to itself, and so do TAB, LF and CR (text files keep them).
int cp437_from_unicode(char32_t c);
// Letters: A to Z, a to z and the accented letters of code page 437
// (0x80-0x9A, 0xA0-0xA5, and 0xE1 for the sharp s).
bool cp437_is_letter(int b);
// The capital of a CP437 letter where the code page has one (a -> A,
// e acute 0x82 -> E acute 0x90, n tilde 0xA4 -> N tilde 0xA5); every other
// byte unchanged (a circumflex 0x83 has no capital in code page 437).
int cp437_upper(int b);
// The plain ASCII form of a character that code page 437 has no byte for, or
// whose byte would mislead as text: typographic dashes, quotes and primes,
// the ellipsis, and the typographic spaces (with the no-break space). NULL
// for every other character. Whoever shows or stores text from outside uses
// it before falling back to a question mark.
const char* cp437_stand_in(char32_t c);
// UTF-8 of one CP437 byte's glyph, appended to out.
void cp437_append_utf8(uint8_t b, std::string& out);
// The UTF-8 of a code point (at most U+10FFFF), appended to out.
void utf8_append(char32_t c, std::string& out);

// UTF-8 decoding, one byte at a time: the one decoder of typed keys (whose
// bytes arrive one by one) and of whole strings. Only well-formed UTF-8 is
// accepted (no over-long forms, no surrogates, nothing above U+10FFFF), and
// each byte is held to the range its place allows, so a broken character is
// known at the first byte that cannot continue it.
struct Utf8State {
  char32_t cp  = 0;              // the character's bits so far
  uint8_t left = 0;              // continuation bytes still to come; 0 between characters
  uint8_t lo = 0x80, hi = 0xBF;  // the range the next continuation byte must lie in
};
constexpr int32_t UTF8_MORE   = -1;  // the byte was taken: the character needs more
constexpr int32_t UTF8_BAD    = -2;  // the byte cannot start a character (taken, dropped)
constexpr int32_t UTF8_BROKEN = -3;  // the byte cannot continue the character under way:
                                     // that character is lost, and the byte itself was
                                     // not taken (feed it again to start afresh)
// Feeds one byte: the code point (>= 0) when it completes a character, else
// one of the three above. After anything but UTF8_MORE the state is back
// between characters. Inline, as the string conversions feed it every byte.
inline int32_t utf8_step(Utf8State& st, uint8_t b) {
  if (st.left == 0) {
    if (b < 0x80) return b;
    // The second byte's range excludes what a lead alone cannot: over-long
    // forms (E0, F0), surrogates (ED) and code points past U+10FFFF (F4).
    st.lo = 0x80;
    st.hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      st.left = 1;
      st.cp   = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      st.left = 2;
      st.cp   = b & 0x0F;
      if (b == 0xE0) st.lo = 0xA0;
      if (b == 0xED) st.hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      st.left = 3;
      st.cp   = b & 0x07;
      if (b == 0xF0) st.lo = 0x90;
      if (b == 0xF4) st.hi = 0x8F;
    } else {
      return UTF8_BAD;
    }
    return UTF8_MORE;
  }
  if (b < st.lo || b > st.hi) {
    st = Utf8State();
    return UTF8_BROKEN;
  }
  st.cp = (st.cp << 6) | (b & 0x3F);
  st.lo = 0x80;
  st.hi = 0xBF;
  if (--st.left > 0) return UTF8_MORE;
  return int32_t(st.cp);
}

// Decodes one UTF-8 character of s starting at i, advancing i past it. False
// (i unchanged) for a malformed, over-long, surrogate or cut-off sequence.
bool utf8_next(const std::string& s, size_t& i, char32_t& c);
// UTF-8 text to CP437 bytes. False when a sequence is malformed or a character
// has no CP437 byte; *bad_at (when given) is then the byte offset in `in`.
bool cp437_from_utf8(const std::string& in, std::string& out, size_t* bad_at = nullptr);
// CP437 bytes to UTF-8 (each byte as its glyph, except TAB, LF and CR, which
// stay control characters).
std::string cp437_to_utf8(const std::string& in);
