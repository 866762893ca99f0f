// The TALKOVA screen under the kit's headless driver: moving through the
// list, one video shown whole, the question line and its history, F1, the
// colours. The catalogue is built in memory; the screen starts with every
// video listed, so none of this depends on how questions are understood.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "help/help.h"
#include "tests/support/fresh_dir.h"
#include "kit/kit.h"
#include "talkova/screen.h"

namespace {

using talkova::Catalogue;
using talkova::ScreenOptions;
using talkova::Video;

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// Videos "Video 01" to "Video NN" in title order; video i has notes
// "Notes of video i." and video 3 a long note of 30 numbered lines.
std::vector<Video> videos(int n) {
  std::vector<Video> v;
  for (int i = 1; i <= n; ++i) {
    Video x;
    x.title     = "Video " + two(i);
    x.star      = "Star " + two(i);
    x.rating    = "PG";
    x.category  = "drama";
    x.year      = std::to_string(1950 + i);
    x.year_num  = 1950 + i;
    x.location  = "Shelf " + two(i);
    x.critique  = "***";
    x.qwik_note = "Comment " + two(i);
    x.notes     = "Notes of video " + two(i) + ".";
    if (i == 3)
      for (int l = 1; l <= 30; ++l) x.notes += "\nline " + two(l);
    v.push_back(x);
  }
  return v;
}

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fresh_.enter("vm-talkova-"));
    dir_ = fresh_.str();
    kit_headless_begin();
    cat_.load(videos(40));
    opt_.datafile = "MOVIES";
  }
  void TearDown() override {
    help_close();
    EXPECT_TRUE(fresh_.leave());
  }

  // Runs the screen with the keys queued: true when it ended (Esc on the
  // question line), false when it was stopped waiting for the next key.
  bool run(std::initializer_list<int> keys) {
    kit_headless_keys(keys);
    talkova::screen_start(opt_);
    try {
      talkova::screen_run(cat_, opt_);
      talkova::screen_end();
      return true;
    } catch (const KitKeysExhausted&) {
      return false;
    }
  }

  static std::string row(int r) { return kit_screen_row(r); }
  static std::string screen() {
    std::string s;
    for (int r = 0; r < KIT_ROWS; ++r) s += row(r) + "\n";
    return s;
  }
  static bool on_screen(const std::string& text) {
    return screen().find(text) != std::string::npos;
  }
  // The title on the highlighted row of the results (rows 7 to 23), or "".
  static std::string highlighted() {
    for (int r = 7; r < 23; ++r)
      if (kit_screen_attr(r, 2) == kit_colour(7, WA_HIGHLIGHT)) return kit_screen_text(r, 2, 8);
    return "";
  }
  // The first title shown in the results.
  static std::string first_shown() { return kit_screen_text(7, 2, 8); }
  // The question line as shown (66 cells from column 12 of row 1).
  static std::string question() {
    std::string s = kit_screen_text(1, 12, 66);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  Catalogue cat_;
  ScreenOptions opt_;
  std::string dir_;
  testsupport::FreshDir fresh_;
};

TEST_F(Screen, StartsWithEveryVideoInTitleOrder) {
  EXPECT_FALSE(run({}));
  EXPECT_NE(row(0).find("TALKOVA"), std::string::npos) << screen();
  EXPECT_NE(row(0).find("MOVIES"), std::string::npos);
  EXPECT_NE(row(5).find(" 40 videos "), std::string::npos) << screen();
  EXPECT_NE(row(6).find("Title"), std::string::npos);
  EXPECT_NE(row(6).find("Location"), std::string::npos);
  EXPECT_EQ(kit_screen_text(7, 1, 64),
            " Video 01" + std::string(22, ' ') + " 1951  PG    " + "  ***     " + "  Shelf 01");
  EXPECT_EQ(first_shown(), "Video 01");
  EXPECT_EQ(kit_screen_text(22, 2, 8), "Video 16") << "16 rows under the header";
  EXPECT_EQ(highlighted(), "") << "the question line has the keys";
  EXPECT_NE(row(24).find("Esc back to Velmora"), std::string::npos) << row(24);
}

TEST_F(Screen, ListMovesWithArrowsPagesAndEnds) {
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    const char* selected;
    const char* first;
  };
  const Case cases[] = {
      {"Tab enters the list", {KC_TAB}, "Video 01", "Video 01"},
      {"Down twice", {KC_TAB, KC_DOWN, KC_DOWN}, "Video 03", "Video 01"},
      {"a page down", {KC_TAB, KC_PGDN}, "Video 17", "Video 17"},
      {"PgDn from the question line", {KC_PGDN}, "Video 17", "Video 17"},
      {"three pages, the last page stays full",
       {KC_TAB, KC_PGDN, KC_PGDN, KC_PGDN},
       "Video 40",
       "Video 25"},
      {"End then up", {KC_TAB, KC_END, KC_UP}, "Video 39", "Video 25"},
      {"Down past the end stays", {KC_TAB, KC_END, KC_DOWN}, "Video 40", "Video 25"},
      {"End, PgUp", {KC_TAB, KC_END, KC_PGUP}, "Video 24", "Video 09"},
      {"End, Home", {KC_TAB, KC_END, KC_HOME}, "Video 01", "Video 01"},
      {"Down past the page scrolls by one",
       {KC_TAB, KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN,
        KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN},
       "Video 17",
       "Video 02"},
      {"Up off the top is the question line", {KC_TAB, KC_UP}, "", "Video 01"},
      {"Esc is the question line", {KC_TAB, KC_DOWN, KC_ESC}, "", "Video 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit_headless_begin();
    EXPECT_FALSE(run(c.keys));
    EXPECT_EQ(highlighted(), c.selected) << screen();
    EXPECT_EQ(first_shown(), c.first) << screen();
  }
}

TEST_F(Screen, EnterShowsTheWholeVideoReadOnlyAndEscClosesIt) {
  EXPECT_FALSE(run({KC_TAB, KC_DOWN, KC_ENTER}));
  std::string s = screen();
  for (const char* text : {"Title   : Video 02", "Starring: Star 02", "Rating  : PG",
                           "Category: drama", "Year    : 1952", "Location: Shelf 02",
                           "Critique: ***", "Comments: Comment 02", "Notes of video 02."})
    EXPECT_NE(s.find(text), std::string::npos) << text << "\n" << s;

  // Typing does nothing to it; PgDn shows the next video, whose long notes
  // scroll; Esc closes it, the list at the video last shown.
  kit_headless_begin();
  EXPECT_FALSE(run({KC_TAB, KC_DOWN, KC_ENTER, 'x', KC_DEL, KC_PGDN, KC_DOWN, KC_DOWN}));
  s = screen();
  EXPECT_NE(s.find("Title   : Video 03"), std::string::npos) << s;
  EXPECT_NE(s.find("lines 3 to"), std::string::npos) << s;
  EXPECT_EQ(s.find("Notes of video 03."), std::string::npos) << "scrolled off";
  EXPECT_NE(s.find("line 02"), std::string::npos) << s;
  EXPECT_GE(kit_beep_count(), 2) << "x and Del refused";

  kit_headless_begin();
  EXPECT_FALSE(run({KC_TAB, KC_DOWN, KC_ENTER, KC_PGDN, KC_ESC}));
  EXPECT_EQ(screen().find("Starring:"), std::string::npos) << screen();
  EXPECT_EQ(highlighted(), "Video 03");

  // Esc from the video, Esc from the list, Esc from the question line: the
  // screen ends, every window closed.
  kit_headless_begin();
  EXPECT_TRUE(run({KC_TAB, KC_ENTER, KC_ESC, KC_ESC, KC_ESC}));
  EXPECT_EQ(win_count(), 0);
}

TEST_F(Screen, QuestionLineKeepsEarlierQuestions) {
  // Questions of made-up words are never understood: the keys stay with
  // the question line.
  kit_headless_type("qqqx one");
  kit_headless_key(KC_ENTER);
  EXPECT_FALSE(run({}));
  EXPECT_EQ(question(), "qqqx one");
  EXPECT_NE(row(5).find("Not understood"), std::string::npos) << screen();
  EXPECT_NE(screen().find("Press F1 for examples"), std::string::npos) << screen();

  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    const char* shown;
  };
  const Case cases[] = {
      {"typing replaces the question asked", {'z'}, "z"},
      {"an edit key keeps it", {KC_END, 's'}, "zzzq twos"},
      {"Up brings the one before", {KC_UP}, "qqqx one"},
      {"Up at the oldest stays", {KC_UP, KC_UP}, "qqqx one"},
      {"Down comes back", {KC_UP, KC_DOWN}, "zzzq two"},
      {"Down past the newest is the line typed", {'n', 'e', 'w', KC_UP, KC_DOWN}, "new"},
      {"Home and Del edit at the start", {KC_HOME, KC_DEL, KC_DEL}, "zq two"},
      {"Ins types over", {KC_HOME, KC_INS, 'Q'}, "Qzzq two"},
      {"Backspace and Ctrl+Left", {KC_BACKSPACE, KC_CTRL_LEFT, 'x'}, "zzzq xtw"},
      {"typing in the list starts a new question", {KC_TAB, 'n', 'e'}, "ne"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit_headless_begin();
    kit_headless_type("qqqx one");
    kit_headless_key(KC_ENTER);
    kit_headless_type("zzzq two");
    kit_headless_key(KC_ENTER);
    EXPECT_FALSE(run(c.keys));
    EXPECT_EQ(question(), c.shown) << screen();
  }
}

TEST_F(Screen, AnAnswerReplacesTheListAndTakesTheKeys) {
  std::vector<Video> v = videos(40);
  v[4].category        = "Western";
  v[9].category        = "Western";
  v[9].year            = "1999";
  cat_.load(std::move(v));
  kit_headless_type("westerns");
  EXPECT_FALSE(run({KC_ENTER}));
  EXPECT_NE(row(5).find(" 2 videos "), std::string::npos) << screen();
  EXPECT_NE(row(2).find("estern"), std::string::npos) << "the restatement\n" << screen();
  EXPECT_EQ(kit_screen_text(7, 2, 8), "Video 05");
  EXPECT_EQ(kit_screen_text(8, 2, 8), "Video 10");
  EXPECT_EQ(kit_screen_text(9, 2, 8), "        ");
  EXPECT_EQ(highlighted(), "Video 05") << "the list has the keys";
  EXPECT_EQ(question(), "westerns");

  // An accented letter typed (a code page 437 byte) is asked as UTF-8.
  v          = videos(40);
  v[6].title = "Am\xC3\xA9lie";
  cat_.load(std::move(v));
  kit_headless_begin();
  kit_headless_type("Am\x82lie");
  EXPECT_FALSE(run({KC_ENTER}));
  EXPECT_NE(row(5).find(" 1 video "), std::string::npos) << screen();
  EXPECT_EQ(kit_screen_text(7, 2, 6), "Am\x82lie");

  // A table: one row per decade with its count and a bar.
  kit_headless_begin();
  kit_headless_type("videos per decade");
  EXPECT_FALSE(run({KC_ENTER}));
  EXPECT_NE(row(5).find(" rows "), std::string::npos) << screen();
  EXPECT_NE(row(7).find("1950"), std::string::npos) << screen();
  EXPECT_NE(row(7).find(std::string(3, char(0xDB))), std::string::npos) << screen();
  EXPECT_EQ(highlighted(), "") << "the question line keeps the keys";
  EXPECT_EQ(row(3).find(char(0xDB)), std::string::npos) << "a long answer is left to the rows";
  kit_headless_begin();
  kit_headless_type("videos per decade");
  EXPECT_FALSE(run({KC_ENTER, KC_TAB}));
  EXPECT_EQ(row(24).find("Enter shows"), std::string::npos) << "rows without videos\n" << row(24);

  // A one-line answer stands under the restatement.
  kit_headless_begin();
  kit_headless_type("where is Video 05");
  EXPECT_FALSE(run({KC_ENTER}));
  EXPECT_NE(row(3).find("Shelf 05"), std::string::npos) << screen();
}

TEST_F(Screen, LongQuestionScrollsAndEmptyOneStartsOver) {
  std::string q;
  for (int i = 0; i < 12; ++i) q += "word" + two(i) + " ";  // 84 characters
  kit_headless_type(q.c_str());
  EXPECT_FALSE(run({}));
  // The end shows, the cursor one past it.
  EXPECT_EQ(question(), q.substr(q.size() - 65, 64)) << screen();
  int r = 0, c = 0;
  kit_screen_cursor(&r, &c);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 12 + 65);

  kit_headless_begin();
  kit_headless_type(q.c_str());
  EXPECT_FALSE(run({KC_HOME}));
  EXPECT_EQ(question(), q.substr(0, 66));

  // An empty question: the whole catalogue again, straight away.
  kit_headless_begin();
  kit_headless_type("qqqx");
  EXPECT_FALSE(run({KC_ENTER, KC_HOME, KC_DEL, KC_DEL, KC_DEL, KC_DEL, KC_ENTER}));
  EXPECT_NE(row(5).find(" 40 videos "), std::string::npos) << screen();
  EXPECT_NE(row(2).find("Every video, in title order"), std::string::npos) << screen();
}

TEST_F(Screen, F1ShowsTheTopicOfWhereTheUserIs) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/data/VELMORA.MSG", std::ios::binary);
  ASSERT_TRUE(in);
  std::ofstream(dir_ + "/VELMORA.MSG", std::ios::binary) << in.rdbuf();
  ASSERT_EQ(std::system((std::string(VELMORA_BINARY_DIR) + "/mkhelp VELMORA.MSG VELMORA.NDX "
                                                           ">/dev/null 2>&1")
                            .c_str()),
            0);
  struct Case {
    std::initializer_list<int> keys;
    const char* topic_title;  // the first line of the topic
  };
  for (const Case& c :
       {Case{{KC_F1}, "TALKOVA: ask about your videos"}, Case{{KC_TAB, KC_F1}, "The videos found"},
        Case{{KC_TAB, KC_ENTER, KC_F1}, "One video"}}) {
    SCOPED_TRACE(c.topic_title);
    kit_headless_begin();
    EXPECT_FALSE(run(c.keys));
    EXPECT_NE(row(9).find(c.topic_title), std::string::npos) << screen();
    EXPECT_NE(row(8).find("[F1]"), std::string::npos) << "the help window of velmora";
  }
  // F1 again closes help, the screen as it was.
  kit_headless_begin();
  EXPECT_FALSE(run({KC_TAB, KC_DOWN}));
  std::string before = screen();
  kit_headless_begin();
  EXPECT_FALSE(run({KC_TAB, KC_DOWN, KC_F1, KC_F1}));
  EXPECT_EQ(screen(), before);
}

TEST_F(Screen, NoColorGivesTheMonochromeSets) {
  EXPECT_FALSE(run({KC_TAB}));
  const uint8_t colour_row = kit_screen_attr(8, 2);
  kit_headless_begin();
  opt_.nocolor = true;
  EXPECT_FALSE(run({KC_TAB}));
  EXPECT_NE(kit_screen_attr(8, 2), colour_row);
  for (int r : {0, 6, 7, 8, 24})
    for (int c : {0, 2, 40}) {
      uint8_t a = kit_screen_attr(r, c);
      EXPECT_TRUE(a == 0x0F || a == 0x07 || a == 0x01 || a == 0x70)
          << r << "," << c << " " << int(a);
    }
  EXPECT_EQ(kit_screen_attr(7, 2), 0x70) << "the selected row";
}

TEST_F(Screen, EmptyCatalogueHasNothingToMoveTo) {
  cat_.load(std::vector<Video>{});
  EXPECT_FALSE(run({KC_TAB, KC_ENTER}));
  EXPECT_NE(row(5).find(" 0 videos "), std::string::npos) << screen();
  EXPECT_NE(row(2).find("holds no videos"), std::string::npos) << screen();
  EXPECT_EQ(highlighted(), "");
  EXPECT_GE(kit_beep_count(), 1);
}

}  // namespace

namespace {

// The program's own arguments: refused ones end with the usage and 2, a
// datafile that does not open with its reason and 2, before any screen and
// without a file made.
TEST_F(Screen, ArgumentsAndADatafileThatDoesNotOpen) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {{{}, 2},
                        {{"-nocolor"}, 2},
                        {{"--json"}, 2},
                        {{"MOVIES", "--ask"}, 2},
                        {{"MOVIES", "--frobnicate"}, 2},
                        {{"MOVIES", "OTHER"}, 2},
                        {{"NOSUCH"}, 2},
                        {{"NOSUCH", "--json"}, 2}};
  for (const Case& c : cases) {
    std::vector<std::string> store = {"talkova"};
    store.insert(store.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    int status      = talkova_main(int(store.size()), argv.data());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << store.size();
    EXPECT_FALSE(err.empty());
  }
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + dir_ + "')\"").c_str()), 0) << "nothing made";
  EXPECT_EQ(win_count(), 0) << "no screen";

  // Handed over from velmora (the colour option given): the reason on the
  // screen. Under the headless driver velmora is never started, so that is
  // said next, and the program ends with 2.
  char prog[] = "TALKOVA.EXE", name[] = "NOSUCH", colour[] = "-nocolor";
  char* argv[] = {prog, name, colour, nullptr};
  kit_headless_begin();
  EXPECT_THROW(talkova_main(3, argv), KitKeysExhausted);
  EXPECT_TRUE(on_screen("Cannot open NOSUCH: ")) << screen();
  help_close();
  kit_headless_begin();
  kit_headless_keys({' '});
  EXPECT_THROW(talkova_main(3, argv), KitKeysExhausted);
  EXPECT_TRUE(on_screen("Velmora cannot be started")) << screen();
  help_close();
  kit_headless_begin();
  kit_headless_keys({' ', ' '});
  testing::internal::CaptureStderr();
  EXPECT_EQ(talkova_main(3, argv), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("NOSUCH"), std::string::npos);
}

}  // namespace
