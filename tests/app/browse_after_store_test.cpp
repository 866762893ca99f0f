// Moves after a store count from the video that was on screen, whether the
// store rewrote the record in place or had to move it; and a wipe reaches the
// disk at once.
#include <filesystem>

#include "videos.h"

namespace {

std::string shown_title() {
  std::string t = kit_screen_text(3, 16, 60);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// Four videos; the second has notes of one character, so that notes written
// for it in the editor no longer fit its block and the record moves.
std::vector<std::vector<std::string>> four() {
  auto v  = vids::titled({"Video 01", "Video 02", "Video 03", "Video 04"});
  v[1][8] = "x";
  return v;
}

}  // namespace

TEST_F(AppTest, MovesAfterNotesCountFromTheVideoShown) {
  struct Case {
    const char* what;
    int to;           // F6 presses from the first video before F7
    int notes_chars;  // typed into the editor
    int move;         // the move key after the editor
    const char* expect;
  };
  const Case cases[] = {
      {"in place, next", 1, 0, 0, "Video 03"},      // the notes of Video 02 stay short
      {"moved, next", 1, 120, 0, "Video 03"},       // Video 02 grows and moves
      {"in place, previous", 2, 2, 1, "Video 02"},  // from Video 03
      {"moved, previous", 1, 120, 1, "Video 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    again();
    vids::store("movies", four());
    keys({'E', KC_ENTER, 'E', KC_ENTER});
    for (int i = 0; i < c.to; i++) keys({kc_f(6)});
    keys({kc_f(7)});
    for (int i = 0; i < c.notes_chars; i++) keys({'a'});
    keys({KC_ESC, c.move ? kc_f(5) : kc_f(6)});
    EXPECT_FALSE(run({"movies"}));
    EXPECT_EQ(shown_title(), c.expect);
    again();
    EXPECT_EQ(vids::check("movies"), "");
  }
}

TEST_F(AppTest, WipeIsOnDiskBeforeTheScreenEnds) {
  vids::store("movies", vids::titled({"Video 01", "Video 02", "Video 03"}));
  keys({'E', KC_ENTER, 'E', KC_ENTER, kc_f(6), kc_f(9), 'y'});
  EXPECT_FALSE(run({"movies"}));  // still browsing, the datafile open
  EXPECT_EQ(shown_title(), "Video 03");
  // A copy of the files as they are on disk now, as a program ended here
  // would leave them.
  namespace fs = std::filesystem;
  fs::copy_file(path("MOVIES.DB"), path("COPY.DB"));
  fs::copy_file(path("MOVIES.IDX"), path("COPY.IDX"));
  EXPECT_EQ(vids::check("copy"), "");
}
