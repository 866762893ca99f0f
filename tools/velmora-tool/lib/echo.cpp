// echo.cpp - text from the input as messages show it.
//
// A CSV file or a command line can hold anything: escape sequences that
// would drive the terminal the message is printed on, or a header line of a
// gigabyte. Every message that repeats input passes it through shown(), so
// control characters appear as \xHH (C0, DEL and the C1 controls that some
// terminals obey, and bytes that are not UTF-8), and a long text is cut.
#include <cstdint>

#include "tool.h"

namespace vtool {

namespace {

// The length of the UTF-8 sequence at s[i] and its code point, or 0 when the
// bytes there are not one (a stray, overlong or cut-off sequence).
size_t utf8_at(const std::string& s, size_t i, uint32_t* cp) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n        = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  uint32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
  for (size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t >> 6) != 2) return 0;
    c = (c << 6) | (t & 0x3F);
  }
  static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *cp = c;
  return n;
}

}  // namespace

std::string shown(const std::string& text, size_t max) {
  static const char kHex[] = "0123456789abcdef";
  const size_t room        = max < 3 ? max : max - 3;  // what is kept before "..."
  std::string out;
  size_t chars = 0, cut = 0;  // characters in out; its length when chars <= room
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    size_t n    = utf8_at(text, i, &cp);
    if (n == 0 || cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      for (size_t k = 0, bytes = n ? n : 1; k < bytes; ++k, ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
        chars += 4;
        if (chars <= room) cut = out.size();
      }
    } else {
      out.append(text, i, n);
      i += n;
      chars += 1;
      if (chars <= room) cut = out.size();
    }
    if (chars > max) {  // too long: no need to look at the rest
      out.resize(cut);
      return out + "...";
    }
  }
  return out;
}

std::string shown_name(const std::string& name) { return shown(name, std::string::npos); }

}  // namespace vtool
