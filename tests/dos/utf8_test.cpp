// UTF-8 decoding, byte by byte and by whole strings, against the table of
// well-formed sequences: every lead byte with every second byte, followed by
// bytes that continue a character or cannot.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dos/cp437.h"

namespace {

// Well-formed UTF-8 by its lead byte: the sequence's length and the range of
// its second byte (every later byte lies in 0x80..0xBF). Length 0: the byte
// cannot start a character.
struct Form {
  size_t len;
  uint8_t lo, hi;
};

Form form_of(uint8_t b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// The bytes of s[0, 4) that fit the character s[0] starts, up to the first
// that does not.
size_t fitting(const uint8_t* s) {
  Form f = form_of(s[0]);
  if (f.len == 0) return 0;
  size_t k = 1;
  for (; k < f.len; ++k) {
    uint8_t lo = k == 1 ? f.lo : 0x80, hi = k == 1 ? f.hi : 0xBF;
    if (s[k] < lo || s[k] > hi) break;
  }
  return k;
}

std::string utf8_text(char32_t c) {
  std::string s;
  utf8_append(c, s);
  return s;
}

// Each whole character decodes to the code point whose UTF-8 it is, so the
// encoder is checked against the same table.
TEST(Utf8, StepAndStringDecodingAcceptExactlyTheWellFormedSequences) {
  const uint8_t tails[] = {0x41, 0x80, 0xBF, 0xC3};  // ASCII, continuations, a lead
  Utf8State st;  // one state throughout: every outcome but UTF8_MORE resets it
  std::string faults;
  int nfaults = 0;
  auto fault  = [&](const uint8_t* s, const std::string& what) {
    if (++nfaults > 10) return;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X %02X %02X %02X", s[0], s[1], s[2], s[3]);
    faults += std::string(hex) + ": " + what + "\n";
  };
  for (int b0 = 0; b0 < 256; ++b0)
    for (int b1 = 0; b1 < 256; ++b1)
      for (uint8_t b2 : tails)
        for (uint8_t b3 : tails) {
          const uint8_t s[4] = {uint8_t(b0), uint8_t(b1), b2, b3};
          Form f             = form_of(s[0]);
          size_t fit         = fitting(s);
          bool whole         = f.len > 0 && fit == f.len;

          int32_t r  = UTF8_MORE;
          size_t fed = 0;
          while (r == UTF8_MORE && fed < 4) r = utf8_step(st, s[fed++]);
          if (whole) {
            if (r < 0 || fed != f.len || utf8_text(char32_t(r)) != std::string(s, s + f.len))
              fault(s, "step: not the character " + std::to_string(r));
          } else if (f.len == 0) {
            if (r != UTF8_BAD || fed != 1) fault(s, "step: a lead byte that is no lead");
          } else if (r != UTF8_BROKEN || fed != fit + 1) {
            fault(s, "step: broken at the wrong byte");
          }

          for (size_t n = 1; n <= 4; ++n) {
            std::string str(s, s + n);
            size_t i   = 0;
            char32_t c = 0;
            bool ok    = utf8_next(str, i, c);
            bool want  = whole && f.len <= n;
            if (ok != want || i != (want ? f.len : 0) || (ok && c != char32_t(r)))
              fault(s, "utf8_next of " + std::to_string(n) + " bytes");
          }
        }
  EXPECT_EQ(nfaults, 0) << faults;
}

// The one table of plain forms that the import and TALKOVA's screen share:
// punctuation and spaces code page 437 lacks, and nothing for a character
// that has a byte of its own or no plain form.
TEST(Cp437, StandInsArePlainFormsOfPunctuationAndSpacesOnly) {
  struct Case {
    char32_t c;
    const char* want;
  } cases[] = {
      {0x2013, "-"},     {0x2212, "-"},   {0x2019, "'"},     {0x201B, "'"}, {0x201C, "\""},
      {0x201F, "\""},    {0x2026, "..."}, {0x2002, " "},     {0x00A0, " "}, {0x00E9, nullptr},
      {0x20AC, nullptr}, {'a', nullptr},  {0x0141, nullptr},
  };
  for (const Case& k : cases) {
    const char* got = cp437_stand_in(k.c);
    if (!k.want) {
      EXPECT_EQ(got, nullptr) << std::hex << uint32_t(k.c);
    } else {
      ASSERT_NE(got, nullptr) << std::hex << uint32_t(k.c);
      EXPECT_STREQ(got, k.want) << std::hex << uint32_t(k.c);
    }
  }
}

}  // namespace
