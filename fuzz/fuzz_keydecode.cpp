// Arbitrary terminal input through the key decoder, for each terminal family
// and console modifier state: every call consumes bytes or asks for more, never
// reads past its buffer, never claims more bytes than it was given, and yields
// only key codes the program knows (or none).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kit/keydecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  TermFamily family = TermFamily(data[0] % 3);
  int mods          = (data[0] >> 2) & (CONSOLE_SHIFT | CONSOLE_CTRL | CONSOLE_ALT);
  const uint8_t* p  = data + 1;
  size_t left       = size - 1;
  while (left > 0) {
    // With more bytes possibly on their way the decoder may wait; it must
    // then decide once the timeout has passed.
    Decoded d = key_decode(p, left, true, family, mods);
    if (d.key == KD_MORE) {
      if (d.used != 0) std::abort();
      d = key_decode(p, left, false, family, mods);
      if (d.key == KD_MORE) std::abort();
    }
    if (d.used == 0 || d.used > left) std::abort();
    if (d.key < 0 || d.key >= 1024) std::abort();
    p += d.used;
    left -= d.used;
  }
  return 0;
}
