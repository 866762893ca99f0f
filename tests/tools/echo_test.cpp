// Input repeated in velmora-tool's messages: escaped and cut.
#include <gtest/gtest.h>

#include "tool.h"

namespace {

// Feeds strings to shown() and compares the escaped result. The limit of 60 applies to the escaped
// text: 61 letters become 57 and "...", and an escape that would straddle the cut is dropped
// whole, as after the 56 letters.
TEST(Shown, EscapesControlsAndCutsLongText) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"title", "title"},
      {"", ""},
      {"a\x1b[2Jb\x07", "a\\x1b[2Jb\\x07"},
      {"tab\tnl\ncr\rdel\x7f", "tab\\x09nl\\x0acr\\x0ddel\\x7f"},
      {"Cr\xC3\xA8me \xE2\x95\x94", "Cr\xC3\xA8me \xE2\x95\x94"},  // UTF-8 passes
      {"c1 \xC2\x9B"
       "31m",
       "c1 \\xc2\\x9b31m"},                          // C1 CSI
      {"bad \xFF\xC3", "bad \\xff\\xc3"},            // not UTF-8
      {std::string(60, 'x'), std::string(60, 'x')},  // just fits
      {std::string(61, 'x'), std::string(57, 'x') + "..."},
      {std::string(56, 'x') + "\x1b"
                              "yyyy",
       std::string(56, 'x') + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(vtool::shown(c.in), c.out) << c.in;
  // shown_name() escapes too but does not cut: all 104 characters come back.
  EXPECT_EQ(vtool::shown_name(std::string(100, 'p') + "\x1b"), std::string(100, 'p') + "\\x1b");
}

}  // namespace
