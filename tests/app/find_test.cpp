// The browse screen's F2 (find a video by the start of its title) and F8
// (how many videos, and which one is shown).
#include <cstring>

#include "videos.h"

namespace {

const int F2 = kc_f(2), F6 = kc_f(6), F8 = kc_f(8), F9 = kc_f(9);

// From the bar (the datafile opened on the command line): EDIT, Edit/View.
void browse_keys() { kit_headless_keys({'E', KC_ENTER, 'E', KC_ENTER}); }

std::string shown_title() {
  std::string t = kit_screen_text(3, 16, 60);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// In title order: Alien, amelie, Brazil, Casablanca, Zardoz.
void five() {
  vids::store("movies", vids::titled({"Zardoz", "Brazil", "amelie", "Casablanca", "Alien"}));
}

int count(const std::deque<std::string>& messages, const std::string& m) {
  int n = 0;
  for (const auto& s : messages) n += s == m;
  return n;
}

}  // namespace

// F2 from the second video: the video shown after Enter (or Esc), whether it
// beeped, and the video F6 reaches from there (the browse position moved
// with it).
TEST_F(AppTest, FindTitleShowsTheFirstAtOrAfterTheText) {
  struct Case {
    const char* name;
    const char* typed;
    int end;  // the key that leaves the prompt
    const char* shown;
    bool beeps;
    const char* next;
  };
  const Case cases[] = {
      {"the first, letter case ignored", "aLIEN", KC_ENTER, "Alien", false, "amelie"},
      {"the last", "zardoz", KC_ENTER, "Zardoz", false, "Zardoz"},
      {"a beginning", "cas", KC_ENTER, "Casablanca", false, "Zardoz"},
      {"between two titles: the one after", "Bz", KC_ENTER, "Casablanca", false, "Zardoz"},
      {"past the end: a beep, nothing moves", "zz", KC_ENTER, "amelie", true, "Brazil"},
      {"an empty text: the first", "", KC_ENTER, "Alien", false, "amelie"},
      {"Down accepts as Enter does", "b", KC_DOWN, "Brazil", false, "Casablanca"},
      {"Esc: back to the video shown", "zardoz", KC_ESC, "amelie", false, "Brazil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    again();
    five();
    browse_keys();
    keys({F6, F2});
    type(c.typed);
    EXPECT_FALSE(run({"movies"}));
    EXPECT_NE(row(22).find("Find title:"), std::string::npos) << screen();
    EXPECT_EQ(text(22, 13, int(std::strlen(c.typed))), c.typed);
    EXPECT_STREQ(help_get_key(), "FINDTITLE");
    EXPECT_EQ(key_set_filter(nullptr), nullptr);  // no browse key acts in the prompt

    again();
    browse_keys();
    keys({F6, F2});
    type(c.typed);
    keys({c.end});
    long before = 0;
    EXPECT_FALSE(run({"movies"}));
    before = kit_beep_count();
    EXPECT_EQ(shown_title(), c.shown);
    EXPECT_EQ(before > 0, c.beeps);
    EXPECT_EQ(row(22).find("Find title:"), std::string::npos);
    EXPECT_NE(row(22).find(" Type in the title of the video."), std::string::npos);
    EXPECT_FALSE(said("Save any changes"));  // nothing was changed

    again();
    browse_keys();
    keys({F6, F2});
    type(c.typed);
    keys({c.end, F6});
    EXPECT_FALSE(run({"movies"}));
    EXPECT_EQ(shown_title(), c.next);
    again();
    EXPECT_EQ(videos("movies").size(), 5u);
  }
}

// A changed form: the save question comes first; y stores the change, any
// other key drops it, and the found video is shown either way. A changed
// title moves the video in title order before the search runs.
TEST_F(AppTest, FindTitleAsksToSaveAChangedForm) {
  struct Case {
    int downs;          // from the title field to the field changed
    const char* typed;  // over its start
    int answer;
    std::vector<std::string> titles;  // afterwards, in title order
    const char* year;                 // amelie's year afterwards
  };
  const Case cases[] = {
      {4, "1985", 'y', {"Alien", "amelie", "Brazil", "Casablanca", "Zardoz"}, "1985"},
      {4, "1985", 'n', {"Alien", "amelie", "Brazil", "Casablanca", "Zardoz"}, "    "},
      {0, "Yeti  ", 'y', {"Alien", "Brazil", "Casablanca", "Yeti", "Zardoz"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + char(c.answer));
    again();
    five();
    browse_keys();
    keys({F6});  // amelie
    for (int i = 0; i < c.downs; i++) keys({KC_DOWN});
    type(c.typed);
    keys({F2});
    type("zar");
    keys({KC_ENTER, c.answer, kc_f(5)});
    EXPECT_FALSE(run({"movies"}));
    EXPECT_EQ(count(app.messages, " Save any changes (if made) to current video ?"), 1);
    EXPECT_EQ(shown_title(), c.titles[3]);  // F5 from Zardoz, the video found
    again();
    auto all = videos("movies");
    EXPECT_EQ(vids::titles(all), c.titles);
    if (c.year) {
      EXPECT_EQ(all[1][4], c.year);
    }
    EXPECT_EQ(vids::check("movies"), "");
  }
}

// F8: " Video N of M in NAME " for the video shown, after a wipe and after
// videos were added; the browse position stays where it was.
TEST_F(AppTest, CountShowsThePositionAfterAddsAndWipes) {
  vids::store("movies", vids::titled({"Alien", "Brazil", "Casablanca"}));
  browse_keys();
  keys({F8, ' ', F6, F8, ' ', F9, 'y', F8, ' ', kc_f(4), F8, ' ', F6});
  // Out of browse, two videos added, back in browse at the last one.
  keys({KC_ESC, 'n', 'A', KC_ENTER});
  type("Aardvark");
  keys({KC_CTRL_ENTER});
  type("Zulu");
  keys({KC_CTRL_ENTER, KC_ESC, 'E', KC_ENTER, kc_f(4), F8, ' '});
  EXPECT_FALSE(run({"movies"}));
  std::vector<std::string> counts;
  for (const auto& m : app.messages)
    if (m.rfind(" Video ", 0) == 0 && m.find(" of ") != std::string::npos) counts.push_back(m);
  EXPECT_EQ(counts, (std::vector<std::string>{" Video 1 of 3 in movies", " Video 2 of 3 in movies",
                                              " Video 2 of 2 in movies", " Video 2 of 2 in movies",
                                              " Video 4 of 4 in movies"}));
  EXPECT_EQ(shown_title(), "Zulu");
  EXPECT_GE(kit_beep_count(), 1);  // F6 on the last video after F8 beeped: still the last
  again();
  EXPECT_EQ(vids::titles(videos("movies")),
            (std::vector<std::string>{"Aardvark", "Alien", "Casablanca", "Zulu"}));
}
