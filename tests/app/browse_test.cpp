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
  for (int i = 1; i <= n; i++)
    t.push_back("Video " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  return t;
}

}  // namespace

TEST_F(AppTest, BrowseScreenLayoutAndHotKeys) {
  vids::store("movies", vids::titled({"Alien", "Brazil", "Casablanca"}));
  browse_keys();
  EXPECT_FALSE(run({"movies"}));
  EXPECT_NE(row(0).find("Version 1.5"), std::string::npos);
  EXPECT_EQ(text(18, 1, 78),
            " [Shift][F5 or F6]:<<-- or -->>       [Ctrl][Shift][F5 or F6]:<<<<- or ->>>>  ");
  EXPECT_EQ(text(19, 1, 78),
            " F1:Help  F3:First  F4:Last  F5:Prev  F6:Next  F7:Note  F9:Wipe   ESC:Menu    ");
  EXPECT_EQ(kit_screen_attr(18, 1), WHITE);
  EXPECT_EQ(kit_screen_attr(19, 1), WHITE);
  EXPECT_EQ(text(3, 4, 10), "Title   : ");
  EXPECT_EQ(text(17, 4, 10), "Comments: ");
  EXPECT_EQ(shown_title(), "Alien");
  EXPECT_NE(row(22).find(" Type in the title of the video. Do NOT use quotes."), std::string::npos);
  EXPECT_TRUE(app.browse_running);
  EXPECT_EQ(hotkey_find(kc_f(7))->handler, notes_handler);
  EXPECT_EQ(hotkey_find(kc_f(9))->handler, wipe_video);
  for (int k : {kc_f(3), kc_f(4), kc_f(5), kc_f(6), kc_shift_f(5), kc_shift_f(6), kc_ctrl_f(5),
                kc_ctrl_f(6)})
    EXPECT_NE(hotkey_find(k)->handler, nullptr) << k;
  EXPECT_EQ(hotkey_find(kc_f(2))->handler, find_video);
  EXPECT_EQ(hotkey_find(kc_f(8))->handler, count_videos);

  again();
  browse_keys();
  leave();
  ASSERT_TRUE(run({"movies"}));
  EXPECT_FALSE(app.browse_running);
  for (int k : {kc_f(2), kc_f(3), kc_f(5), kc_f(7), kc_f(8), kc_f(9), kc_ctrl_f(6)})
    EXPECT_EQ(hotkey_find(k)->handler, nullptr) << k;
}

TEST_F(AppTest, BrowseRefusesWithoutVideos) {
  struct Case {
    bool make;  // the datafile exists (empty) and is opened at start
    const char* notice;
  };
  const Case cases[] = {{false, " Please open a database first."},
                        {true, " (*** Videofile database is empty.*** )"}};
  for (const Case& c : cases) {
    again();
    if (c.make) vids::store("empty", {});
    browse_keys();
    kit_headless_keys({' ', KC_ESC, KC_ESC, 'y'});
    ASSERT_TRUE(c.make ? run({"empty"}) : run()) << c.notice;
    EXPECT_TRUE(said(c.notice)) << c.notice;
    EXPECT_FALSE(app.browse_running);
  }
}

// Twenty videos, each move key from the first (and from the last after F4):
// the video shown and whether the move beeped.
TEST_F(AppTest, BrowseMovesThroughTwentyVideos) {
  auto all = vids::titled(numbered(20));
  vids::store("movies", all);
  browse_keys();
  EXPECT_FALSE(run({"movies"}));
  long base = kit_beep_count();

  struct Case {
    std::vector<int> keys;
    const char* shown;
    long beeps;
  };
  const int F3 = kc_f(3), F4 = kc_f(4), F5 = kc_f(5), F6 = kc_f(6), SF5 = kc_shift_f(5),
            SF6 = kc_shift_f(6), CF5 = kc_ctrl_f(5), CF6 = kc_ctrl_f(6);
  const Case cases[] = {
      {{F6}, "Video 02", 0},           {{F6, F6, F5}, "Video 02", 0}, {{SF6}, "Video 13", 0},
      {{CF6}, "Video 20", 0},          {{SF6, SF6}, "Video 20", 0},   {{SF6, F5}, "Video 12", 0},
      {{F4}, "Video 20", 0},           {{F4, F6}, "Video 20", 1},     {{F4, SF6}, "Video 20", 0},
      {{F4, CF6}, "Video 20", 0},      {{F4, SF5}, "Video 08", 0},    {{F4, CF5}, "Video 01", 0},
      {{F4, SF5, SF5}, "Video 01", 0}, {{F4, F3}, "Video 01", 0},     {{F5}, "Video 01", 1},
      {{SF5}, "Video 01", 0},          {{CF5}, "Video 01", 0},        {{F3, F3}, "Video 01", 0},
  };
  for (const Case& c : cases) {
    std::string name;
    for (int k : c.keys) name += std::to_string(k) + " ";
    again();
    browse_keys();
    for (int k : c.keys) keys({k});
    EXPECT_FALSE(run({"movies"})) << name;
    EXPECT_EQ(shown_title(), c.shown) << name;
    EXPECT_EQ(kit_beep_count() - base, c.beeps) << name;
  }
  again();
  EXPECT_EQ(videos("movies"), all);  // moving stores each video unchanged
  EXPECT_EQ(vids::check("movies"), "");
}

TEST_F(AppTest, ChangedYearIsKeptAcrossNextAndPrevious) {
  vids::store("movies", {vids::video({"Alien", "", "", "", "1979"}),
                         vids::video({"Brazil", "", "", "", "1985"}),
                         vids::video({"Casablanca", "", "", "", "1942"})});
  browse_keys();
  keys({kc_f(6), KC_ENTER, KC_ENTER, KC_ENTER, KC_ENTER});
  type("1986");
  keys({kc_f(6)});
  EXPECT_FALSE(run({"movies"}));
  EXPECT_EQ(shown_title(), "Casablanca");

  again();
  browse_keys();
  keys({kc_f(6), kc_f(6), kc_f(5)});
  EXPECT_FALSE(run({"movies"}));
  EXPECT_EQ(shown_title(), "Brazil");
  EXPECT_EQ(shown_year(), "1986");
  again();
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], vids::video({"Brazil", "", "", "", "1986"}));
  EXPECT_EQ(got[0][4], "1979");
  EXPECT_EQ(got[2][4], "1942");
}

TEST_F(AppTest, BlankedTitleIsNotStored) {
  auto all = vids::titled({"Alien", "Brazil", "Casablanca"});
  vids::store("movies", all);
  browse_keys();
  type("     ");  // over "Alien": the title is blank
  keys({KC_ENTER, KC_ENTER, KC_ENTER, KC_ENTER});
  type("2001");
  keys({kc_f(6)});
  EXPECT_FALSE(run({"movies"}));
  EXPECT_EQ(shown_title(), "Brazil");
  again();
  EXPECT_EQ(videos("movies"), all);
}

TEST_F(AppTest, SaveQuestionOnEsc) {
  const std::pair<int, const char*> cases[] = {
      {'n', "1979"}, {'N', "1979"}, {'x', "1979"}, {'y', "2002"}, {'Y', "2002"}};
  for (auto [answer, year] : cases) {
    again();
    vids::store("movies", {vids::video({"Alien", "", "", "", "1979"})});
    browse_keys();
    keys({KC_ENTER, KC_ENTER, KC_ENTER, KC_ENTER});
    type("2002");
    leave(answer);
    ASSERT_TRUE(run({"movies"})) << char(answer);
    EXPECT_TRUE(said(" Save any changes (if made) to current video ?"));
    auto got = videos("movies");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][4], year) << char(answer);
  }
}

// F9 on the middle and on the last video, answered n and y: what is shown
// next and what the datafile keeps.
TEST_F(AppTest, WipeMiddleAndLastVideo) {
  struct Case {
    int move;  // F6 to the middle video, F4 to the last
    int answer;
    const char* shown;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {kc_f(6), 'n', "Brazil", {"Alien", "Brazil", "Casablanca"}},
      {kc_f(6), 'y', "Casablanca", {"Alien", "Casablanca"}},
      {kc_f(4), 'n', "Casablanca", {"Alien", "Brazil", "Casablanca"}},
      {kc_f(4), 'Y', "Brazil", {"Alien", "Brazil"}},
  };
  for (const Case& c : cases) {
    std::string name = std::to_string(c.move) + " " + char(c.answer);
    again();
    vids::store("movies", vids::titled({"Alien", "Brazil", "Casablanca"}));
    browse_keys();
    keys({c.move, kc_f(9)});
    EXPECT_FALSE(run({"movies"}));
    EXPECT_TRUE(on_screen("WIPE THIS VIDEO FROM DISK? y/n")) << name;

    again();
    browse_keys();
    keys({c.move, kc_f(9), c.answer});
    EXPECT_FALSE(run({"movies"})) << name;
    EXPECT_EQ(shown_title(), c.shown) << name;
    again();
    EXPECT_EQ(vids::titles(videos("movies")), c.kept) << name;
    EXPECT_EQ(vids::check("movies"), "") << name;
  }
}

TEST_F(AppTest, WipingTheOnlyVideoEndsTheScreen) {
  vids::store("movies", vids::titled({"Alien"}));
  browse_keys();
  keys({KC_ENTER, KC_ENTER, KC_ENTER, KC_ENTER});
  type("1999");  // typed and then wiped: nothing may store it anywhere
  keys({kc_f(9), 'y', ' ', KC_ESC, KC_ESC, 'y'});
  ASSERT_TRUE(run({"movies"})) << screen();
  EXPECT_TRUE(said(" (*** Videofile database is empty.*** )"));
  EXPECT_FALSE(said("Save any changes"));
  EXPECT_TRUE(videos("movies").empty());
  EXPECT_EQ(vids::check("movies"), "");
}

// A store that changes a title moves the video's entry in the index while
// the mark stays at the old place. Retitling the first video so that it
// sorts last and pressing F5 (which beeps and shows nothing new) leaves the
// cursor and the mark on what is now the first video: neither a later save
// nor F9 may act on that one.
TEST_F(AppTest, ChangeIsDroppedWhenTheShownVideoCannotBeFoundAgain) {
  struct Case {
    std::vector<int> then;
  };
  const std::vector<int> save = {KC_ESC, 'y', ' ', KC_ESC, KC_ESC, 'y'};
  const std::vector<int> wipe = {kc_f(9), 'y', ' ', KC_ESC, 'n', KC_ESC, KC_ESC, 'y'};
  for (const auto& then : {save, wipe}) {
    again();
    vids::store("movies", {vids::video({"Alpha", "", "", "", "1980"}),
                           vids::video({"Beta", "", "", "", "1981"}),
                           vids::video({"Gamma", "", "", "", "1982"})});
    browse_keys();
    type("Zulu ");
    keys({kc_f(5), KC_ENTER, KC_ENTER, KC_ENTER, KC_ENTER});
    type("1999");
    for (int k : then) keys({k});
    ASSERT_TRUE(run({"movies"})) << screen();
    EXPECT_TRUE(said(" Error with ifindmark()"));
    auto got = videos("movies");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], vids::video({"Beta", "", "", "", "1981"}));
    EXPECT_EQ(got[1], vids::video({"Gamma", "", "", "", "1982"}));
    EXPECT_EQ(got[2], vids::video({"Zulu", "", "", "", "1980"}));
    EXPECT_EQ(vids::check("movies"), "");
  }
}

// Retitling the last video so that it stays last: F6 beeps and the cursor
// comes back to it, so a later save still finds it.
TEST_F(AppTest, ChangeAfterAFailedMoveIsStored) {
  vids::store("movies", {vids::video({"Alpha", "", "", "", "1980"}),
                         vids::video({"Gamma", "", "", "", "1982"})});
  browse_keys();
  keys({kc_f(4)});
  type("Omega");
  keys({kc_f(6), KC_ENTER, KC_ENTER, KC_ENTER, KC_ENTER});
  type("1999");
  leave('y');
  ASSERT_TRUE(run({"movies"})) << screen();
  EXPECT_FALSE(said("Error with"));
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], vids::video({"Alpha", "", "", "", "1980"}));
  EXPECT_EQ(got[1], vids::video({"Omega", "", "", "", "1999"}));
}

// A record of 950 bytes or more (not one this program writes) is never
// shown: moves onto it keep showing the video before it, and F9 then wipes
// the video on screen, not the record under the cursor.
TEST_F(AppTest, RecordTooLargeToShow) {
  auto big = vids::video({"Big"});
  big[8]   = std::string(900, 'n');
  vids::store("movies", {vids::video({"Alien"}), big, vids::video({"Casablanca"})});
  browse_keys();
  keys({kc_f(6), kc_f(6)});
  EXPECT_FALSE(run({"movies"}));
  EXPECT_EQ(shown_title(), "Alien");
  EXPECT_EQ(kit_beep_count(), 0);

  // After the wipe the cursor is on the large record again, which is not
  // shown either; saving the form then must not write it over that record.
  again();
  browse_keys();
  keys({kc_f(6), kc_f(9), 'y', KC_ESC, 'y', ' ', KC_ESC, KC_ESC, 'y'});
  ASSERT_TRUE(run({"movies"})) << screen();
  EXPECT_TRUE(said(" Error with ifindmark()"));
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], big);
  EXPECT_EQ(got[1], vids::video({"Casablanca"}));
}
