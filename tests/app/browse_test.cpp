// The browse screen: its layout, every move key, storing on a move, F9 and
// the save question, and that nothing is written or wiped through a mark
// that no longer leads to the video shown.
#include "videos.h"

namespace {

// From the bar (the datafile opened on the command line): EDIT, Edit/View.
void browse_keys() { kit_headless_keys({'E', KC_ENTER, 'E', KC_ENTER}); }

// Esc, the save question answered `answer`, then out of the pull-down and the program.
void leave(int answer = 'n') { kit_headless_keys({KC_ESC, answer, KC_ESC, KC_ESC, 'y'}); }

std::string shown_title() {
  std::string t = kit_screen_text(3, 16, 60);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}
std::string shown_year() { return kit_screen_text(11, 16, 4); }

std::vector<std::string> numbered(int n) {
  std::vector<std::string> t;
  for (int i = 1; i <= n; i++) t.push_back("Video " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  return t;
}

}  // namespace

TEST_F(AppTest, BrowseProbe) {
  vids::store("movies", vids::titled({"Alien", "Brazil", "Casablanca"}));
  browse_keys();
  EXPECT_FALSE(run({"movies"}));
  std::cerr << screen();
}
