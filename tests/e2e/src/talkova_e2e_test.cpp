// TALKOVA in a real terminal: velmora hands over from its FILE menu, a
// question is asked, a video shown whole, and Esc goes back step by step to
// velmora with the same datafile open; TALKOVA that cannot start velmora
// again says so and ends with the terminal given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "session.h"

using e2e::pad;
using e2e::Session;

namespace {

const std::string kPrompt = "Select item using arrow keys";

// A datafile of four videos, two of them westerns.
void make_movies(Session& s) {
  ASSERT_TRUE(e2e::make_datafile(s.dir(), "movies"));
  ASSERT_TRUE(e2e::in_dir(s.dir(), [] {
    Database* db = iopen_db("movies");
    ASSERT_NE(db, nullptr);
    IndexHandle* ih = ihandle(db, "title");
    ASSERT_NE(ih, nullptr);
    struct V {
      const char *title, *star, *rating, *category, *year, *location, *critique, *note, *notes;
    };
    for (const V& v :
         {V{"Casablanca", "Humphrey Bogart, Ingrid Bergman", "PG", "Drama", "1942", "Shelf A",
            "*****", "the airport scene", "Play it once, Sam."},
          V{"Rio Bravo", "John Wayne, Dean Martin", "PG", "Western", "1959", "Shelf B", "****",
            "a sheriff holds out", "Notes on Rio Bravo: the jail, the song, the dynamite."},
          V{"The Searchers", "John Wayne", "PG", "Western", "1956", "Shelf B", "*****", "", ""},
          V{"Airplane!", "Leslie Nielsen", "PG", "Comedy", "1980", "Lent to Ann", "***", "", ""}}) {
      std::vector<std::string> f = {pad(v.title, 60),    pad(v.star, 60), pad(v.rating, 5),
                                    pad(v.category, 20), pad(v.year, 4),  pad(v.location, 60),
                                    pad(v.critique, 6),  pad(v.note, 60), v.notes};
      const char* list[10];
      for (int i = 0; i < 9; i++) list[i] = f[size_t(i)].c_str();
      list[9] = nullptr;
      ASSERT_EQ(iaddrec(db, ih, list), 1);
    }
    ASSERT_EQ(iclose_db(db), 1);
  }));
}

}  // namespace

TEST(EndToEnd, AskTalkovaAndComeBackToVelmora) {
  Session s;
  make_movies(s);
  s.start({"movies"});
  ASSERT_TRUE(s.wait_for("INFORMATION")) << s.screen();
  ASSERT_TRUE(s.wait_for(kPrompt)) << s.screen();
  ASSERT_TRUE(s.wait_gone("is open for use")) << s.screen();

  // FILE, Artificial intelligence search: TALKOVA on the same datafile,
  // every video listed.
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Open a video datafile for use")) << s.screen();
  s.type("A");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Questions about movies")) << s.screen();
  ASSERT_TRUE(s.wait_for(" 4 videos ")) << s.screen();
  ASSERT_TRUE(s.wait_for("Esc back to Velmora")) << s.screen();

  // A question: the westerns, and the list has the keys.
  s.type("westerns");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for(" 2 videos ")) << s.screen();
  std::string screen = s.screen();
  EXPECT_NE(screen.find("Rio Bravo"), std::string::npos) << screen;
  EXPECT_NE(screen.find("The Searchers"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Casablanca"), std::string::npos) << screen;
  ASSERT_TRUE(s.wait_for("Enter shows the video")) << s.screen();

  // Enter on the first result: the whole video, notes included.
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Starring: John Wayne")) << s.screen();
  EXPECT_TRUE(s.wait_for("the jail, the song, the dynamite")) << s.screen();

  // Esc closes it, Esc goes back to the question line, Esc back to Velmora.
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone("Starring:")) << s.screen();
  ASSERT_TRUE(s.wait_for("Enter shows the video")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Esc back to Velmora")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("INFORMATION")) << s.screen();
  ASSERT_TRUE(s.wait_for(kPrompt)) << s.screen();
  ASSERT_TRUE(s.wait_gone("is open for use")) << s.screen();

  // The datafile is open: EDIT, Edit/View shows its first video at once.
  s.type("E");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Edit/View video datafile information")) << s.screen();
  s.type("E");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Title   :   Airplane! ")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Save any changes (if made) to current video ?")) << s.screen();
  s.type("n");
  ASSERT_TRUE(s.wait_gone("F9:Wipe")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone("Edit/View video datafile information")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Do you really want to quit using Velmora?")) << s.screen();
  s.type("y");
  EXPECT_EQ(s.wait_exit(), 0) << s.screen();
}

TEST(EndToEnd, TalkovaThatCannotStartVelmoraSaysSoAndEnds) {
  Session s;
  make_movies(s);
  // A copy of talkova with no velmora beside it, and none here.
  e2e::run("mkdir -p " + e2e::quote(s.path("bin")) + " && cp " + e2e::quote(VELMORA_TALKOVA) + " " +
           e2e::quote(s.path("bin/talkova")));
  s.start_program(s.path("bin/talkova"), {"movies", "-nocolor"});
  ASSERT_TRUE(s.wait_for("Questions about movies")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Velmora cannot be started")) << s.screen();
  s.keys("Space");
  EXPECT_EQ(s.wait_exit(), 1) << s.screen();
  EXPECT_TRUE(s.wait_for("talkova: velmora cannot be started")) << s.screen();
}

TEST(EndToEnd, NoDatafileChosenNothingToAskAbout) {
  Session s;  // no USERINFO.VUI, no argument: no datafile name at all
  s.start();
  ASSERT_TRUE(s.wait_for("INFORMATION")) << s.screen();
  ASSERT_TRUE(s.wait_for(kPrompt)) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Open a video datafile for use")) << s.screen();
  s.type("A");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Choose a datafile first (FILE, Open).")) << s.screen();
  s.keys("Space");
  ASSERT_TRUE(s.wait_gone("Choose a datafile first")) << s.screen();
  ASSERT_TRUE(s.wait_for("Artificial intelligence search")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone("Artificial intelligence search")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Do you really want to quit using Velmora?")) << s.screen();
  s.type("y");
  EXPECT_EQ(s.wait_exit(), 0) << s.screen();
}

TEST(EndToEnd, HandedADatafileThatDoesNotOpenTalkovaSaysWhyAndGoesBack) {
  Session s;
  s.write_file("USERINFO.VUI", pad("nosuch", 30) + std::string(1, '\0'));
  s.start();
  ASSERT_TRUE(s.wait_for("INFORMATION")) << s.screen();
  ASSERT_TRUE(s.wait_for(kPrompt)) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Open a video datafile for use")) << s.screen();
  s.type("A");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Cannot open nosuch: ")) << s.screen();
  s.keys("Space");
  // Velmora again, started with the name it handed over, which it cannot
  // open either; then its menu.
  ASSERT_TRUE(s.wait_for("Index error on ihandle()")) << s.screen();
  s.keys("Space");
  ASSERT_TRUE(s.wait_for("INFORMATION")) << s.screen();
  ASSERT_TRUE(s.wait_for(kPrompt)) << s.screen();
  EXPECT_FALSE(s.exists("NOSUCH.DB")) << "nothing made";
  EXPECT_FALSE(s.exists("nosuch.DB"));
}
