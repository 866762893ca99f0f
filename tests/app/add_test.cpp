// The add screen: the form, what a store writes, Enter, Esc and F10.
#include "fixture.h"

namespace {

// From the bar: OPEN the datafile movies, back to the bar, EDIT, Add.
void open_and_add() {
  kit_headless_keys({KC_ENTER, 'O', KC_ENTER});
  kit_headless_type("movies");
  kit_headless_keys({KC_ENTER, KC_ESC, 'E', KC_ENTER, 'A', KC_ENTER});
}

// Leave the add screen, the EDIT pull-down and the program.
void leave_and_quit() { kit_headless_keys({KC_ESC, KC_ESC, KC_ESC, 'y'}); }

const std::vector<size_t> kWidths(video_field_width, video_field_width + VIDEO_NFIELDS);

std::vector<std::string> blank_video() {
  std::vector<std::string> v;
  for (size_t w : kWidths) v.push_back(std::string(w, ' '));
  return v;
}

}  // namespace

TEST_F(AppTest, AddScreenLayout) {
  make_datafile("movies");
  open_and_add();
  EXPECT_FALSE(run());
  EXPECT_NE(row(0).find("Version 1.5"), std::string::npos);
  const char* labels[] = {"Title   : ", "Starring: ", "Rating  : ", "Category: ",
                          "Year    : ", "Location: ", "Critique: ", "Comments: "};
  for (int i = 0; i < 8; i++) EXPECT_EQ(text(3 + 2 * i, 4, 10), labels[i]);
  EXPECT_EQ(text(19, 1, 28), " F1:Help  F7:Note  F10:Erase");
  EXPECT_EQ(text(19, 31, 33), "<Ctrl><Enter> to store when done!");
  EXPECT_EQ(text(19, 69, 8), "ESC:Menu");
  EXPECT_EQ(kit_screen_attr(19, 2), RED);
  EXPECT_EQ(kit_screen_attr(19, 31), WHITE);
  EXPECT_NE(row(21).find("[Instructions]"), std::string::npos);
  EXPECT_NE(row(22).find(" Type in the title of the video. Do NOT use quotes."), std::string::npos);
  // The title field is the one being edited: its attribute differs from the star field's.
  EXPECT_NE(kit_screen_attr(3, 16), kit_screen_attr(5, 16));
  EXPECT_EQ(text(3, 16, 60), std::string(60, ' '));
  EXPECT_EQ(hotkey_find(kc_f(10))->handler, blank_form);
  EXPECT_EQ(hotkey_find(kc_f(7))->handler, notes_handler);
}

TEST_F(AppTest, UntouchedFormIsStoredAsSpaces) {
  make_datafile("movies");
  open_and_add();
  keys({KC_CTRL_ENTER});
  leave_and_quit();
  ASSERT_TRUE(run());
  EXPECT_TRUE(said(" Video information added to disk !"));
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], blank_video());
  EXPECT_EQ(hotkey_find(kc_f(10))->handler, nullptr);  // detached when the screen ended
}

TEST_F(AppTest, TypedFieldsFollowTheirPictures) {
  make_datafile("movies");
  open_and_add();
  type("Alien");
  keys({KC_ENTER});
  type("Sigourney Weaver");
  keys({KC_ENTER});
  type("pg13");
  keys({KC_ENTER});
  type("science fiction");
  keys({KC_ENTER});
  type("19x7");  // the x is refused
  keys({KC_ENTER, KC_ENTER});
  type("*****");
  keys({KC_CTRL_ENTER});
  leave_and_quit();
  ASSERT_TRUE(run());
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 1u);
  auto want = blank_video();
  want[0]   = pad("Alien", 60);
  want[1]   = pad("Sigourney Weaver", 60);
  want[2]   = "PG13 ";
  want[3]   = pad("science fiction", 20);
  want[4]   = "197 ";
  want[6]   = "***** ";
  EXPECT_EQ(got[0], want);
  EXPECT_GT(kit_beep_count(), 0);
}

TEST_F(AppTest, EnterOnTheLastFieldStartsOverWithoutStoring) {
  make_datafile("movies");
  open_and_add();
  type("Dropped");
  for (int i = 0; i < 8; i++) keys({KC_ENTER});
  // Back on the title field; the text typed is still shown there.
  EXPECT_FALSE(run());
  EXPECT_EQ(text(3, 16, 7), "Dropped");
  EXPECT_NE(row(22).find(" Type in the title of the video."), std::string::npos);

  again();
  open_and_add();
  type("Dropped");
  for (int i = 0; i < 8; i++) keys({KC_ENTER});
  leave_and_quit();  // Esc leaves the form
  ASSERT_TRUE(run());
  EXPECT_FALSE(said("added to disk"));
  EXPECT_EQ(videos("movies").size(), 0u);
}

TEST_F(AppTest, EqualTitlesAreBothStoredInTitleOrder) {
  make_datafile("movies");
  open_and_add();
  for (const char* t : {"Zulu", "Alien", "Zulu"}) {
    type(t);
    keys({KC_CTRL_ENTER});
  }
  leave_and_quit();
  ASSERT_TRUE(run());
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0][0], pad("Alien", 60));
  EXPECT_EQ(got[1][0], pad("Zulu", 60));
  EXPECT_EQ(got[2][0], pad("Zulu", 60));
}

TEST_F(AppTest, F10BlanksTheFormAndEscStoresNothing) {
  make_datafile("movies");
  open_and_add();
  type("Alien");
  keys({KC_ENTER});
  type("Sigourney Weaver");
  keys({kc_f(10)});
  EXPECT_FALSE(run());
  EXPECT_EQ(text(3, 16, 60), std::string(60, ' '));
  EXPECT_EQ(text(5, 16, 60), std::string(60, ' '));

  again();
  open_and_add();
  type("Alien");
  keys({kc_f(10)});
  leave_and_quit();  // Esc leaves the form
  ASSERT_TRUE(run());
  EXPECT_EQ(videos("movies").size(), 0u);

  // Blanked texts reach the video at the next store.
  again();
  open_and_add();
  type("Alien");
  keys({kc_f(10), KC_CTRL_ENTER});
  leave_and_quit();
  ASSERT_TRUE(run());
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], blank_video());
}

TEST_F(AppTest, AddNeedsAnOpenDatafile) {
  keys({'E', KC_ENTER, 'A', KC_ENTER});
  EXPECT_FALSE(run());
  EXPECT_TRUE(on_screen(" Please open a videofile first.")) << screen();
  EXPECT_TRUE(on_screen("<< Press Any Key >>"));
  EXPECT_FALSE(on_screen("Title   :"));
}

TEST_F(AppTest, FormThatCannotBeSetUpEndsTheCommand) {
  make_datafile("movies");
  EXPECT_FALSE(run());  // the first start makes the form table
  ASSERT_NE(app.form_table, nullptr);
  GetTable* table     = app.form_table;
  const int16_t check = table->check;
  table->check        = 0;  // fields can no longer be added to it

  again();
  open_and_add();
  keys({' ', KC_ESC});  // the notice, then back from the EDIT pull-down
  quit_keys();
  bool quit    = run();
  table->check = check;
  EXPECT_TRUE(quit);
  EXPECT_TRUE(said(" Unable to set up the video form."));
  EXPECT_FALSE(on_screen("Title   :"));
  EXPECT_EQ(hotkey_find(kc_f(10))->handler, nullptr);
}

namespace {
// A key of the test's own: while the add screen waits, it takes the index
// file away from under the open datafile name.
int drop_index(int, HotKey*) {
  unlink("MOVIES.IDX");
  return 0;
}
}  // namespace

TEST_F(AppTest, StoreWithoutTheIndexIsReportedAndCanBeRetried) {
  make_datafile("movies");
  const int key = kc_alt('z');
  ASSERT_EQ(hotkey_add(key, drop_index, 0), 0);
  open_and_add();
  type("Alien");
  keys({key, KC_CTRL_ENTER, ' '});
  type("Alien");
  keys({KC_CTRL_ENTER, ' '});
  leave_and_quit();
  bool quit = run();
  hotkey_remove(key);
  ASSERT_TRUE(quit);
  int errors = 0;
  for (const auto& m : app.messages) errors += m == " Index file error in copygets().";
  EXPECT_EQ(errors, 2);
  EXPECT_FALSE(said("Unable to access data file"));
  EXPECT_EQ(app.datafile_state, DF_OPEN);
  Database* db = iopen_db("movies");  // not left open by the failed stores
  EXPECT_NE(db, nullptr);
  if (db) iclose_db(db);
}
