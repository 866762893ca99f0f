// text_test.cpp - the word rules questions and catalogues share: folding,
// apostrophes, and finding words one after another in a text (its quick
// ASCII path and its general path must agree).
#include <gtest/gtest.h>

#include "talkova/internal.h"

namespace {

TEST(TalkovaText, WordsFoldAndKeepApostrophesOut) {
  EXPECT_EQ(talkova::words_of("It's O'Connor's \u00C9MILE, 80's!"),
            (std::vector<std::string>{"it", "oconnor", "emile", "80s"}));
}

TEST(TalkovaText, HoldsWordsInARow) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
    bool holds;
  };
  const Case cases[] = {
      {"Play it again, Sam", {"play", "it", "again"}, true},
      {"PLAY-IT again", {"play", "it", "again"}, true},
      {"replay it again", {"play", "it", "again"}, false},
      {"play it, play it again", {"play", "it", "again"}, true},
      {"play  it\tagain", {"play", "it", "again"}, true},
      {"again it play", {"play", "it", "again"}, false},
      {"\u00C9mile plays", {"emile", "plays"}, true},  // accents fold
      {"O'Connor's film", {"oconnor", "film"}, true},  // apostrophes dropped
      {"Rick's caf\u00E9", {"rick", "cafe"}, true},
      {"", {"play"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(talkova::holds_words(c.text, c.words), c.holds) << c.text;
}

}  // namespace
