// convert.cpp - the loader's byte conversions, from any source of bytes.
//
// TAB becomes up to four spaces (none past capacity - 1), CR and 0xA0 are
// dropped, 0x8D is dropped and turns an LF right after it into a soft line
// end, which takes the place of a space stored just before it. Every other
// byte is stored as it is; a 0x1A among them ends the text there. A file
// with more than `capacity` characters is refused (-1), the text keeping the
// `capacity` characters loaded.
#include "editor/text.h"

#include <cstring>

int ed_load_bytes(Editor& e, EdSource src) {
  const int cap = e.capacity;
  uint8_t* t    = e.text;
  int n         = 0;
  int c         = -1;
  bool have     = false;  // c already read (the byte after a 0x8D)
  while (n < cap) {
    if (!have) c = src.next(src.ctx);
    have = false;
    if (c < 0) break;
    if (c == '\t') {
      for (int i = 0; i < 4 && n < cap - 1; i++) t[n++] = ' ';
    } else if (c == '\r' || c == ED_SOFT_SPACE) {
      // dropped
    } else if (c == ED_FILE_SOFT) {
      c = src.next(src.ctx);
      if (c == ED_HARD_END) {
        if (n > 0 && t[n - 1] == ' ')
          t[n - 1] = ED_SOFT_END;
        else
          t[n++] = ED_SOFT_END;
      } else {
        have = true;
      }
    } else {
      t[n++] = uint8_t(c);
    }
  }
  bool more = n >= cap && (have ? c >= 0 : src.next(src.ctx) >= 0);
  // A refused file (more bytes than the text holds) leaves what was loaded:
  // the caller is told by the result.
  if (const void* eot = std::memchr(t, ED_EOT, size_t(n)))
    n = int(static_cast<const uint8_t*>(eot) - t);
  e.len  = uint16_t(n);
  t[n]   = ED_EOT;
  e.cur  = 0;
  e.view = 0;
  return more ? -1 : 0;
}
