// The real program in a terminal: making a datafile, adding videos, quitting,
// the remembered name, and the hand-over to TALKOVA.EXE.
#include <gtest/gtest.h>

#include "session.h"

using e2e::pad;
using e2e::Session;

namespace {

const std::string kPrompt = "Select item using arrow keys";

// Waits for the main bar after start-up.
void wait_menu(Session& s) {
  ASSERT_TRUE(s.wait_for("INFORMATION")) << s.screen();
  ASSERT_TRUE(s.wait_for(kPrompt)) << s.screen();
}

// Esc out of the pull-down showing `pulldown` (none when empty) and off the
// bar, answer y to the quit question, and expect a clean exit. Each Esc waits
// for the screen to change, so no two keys ever arrive as one sequence.
void quit(Session& s, const std::string& pulldown = "") {
  if (!pulldown.empty()) {
    s.keys("Escape");
    ASSERT_TRUE(s.wait_gone(pulldown)) << s.screen();
  }
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Do you really want to quit using Velmora?")) << s.screen();
  s.type("y");
  EXPECT_EQ(s.wait_exit(), 0) << s.screen();
}

// Opens the FILE pull-down from the bar and picks the item starting with letter.
void file_item(Session& s, const std::string& letter) {
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Open a video datafile for use")) << s.screen();
  s.type(letter);
  s.keys("Enter");
}

}  // namespace

TEST(EndToEnd, MakeAddThreeVideosQuitAndReopen) {
  Session s;
  s.start();
  wait_menu(s);

  file_item(s, "M");
  ASSERT_TRUE(s.wait_for("VIDEO DATAFILE TO MAKE ?")) << s.screen();
  s.type("movies");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("movies created and open for use!")) << s.screen();
  s.keys("Space");
  ASSERT_TRUE(s.wait_gone("created and open for use!")) << s.screen();
  s.keys("Escape");  // FILE pull-down back to the bar
  ASSERT_TRUE(s.wait_gone("Open a video datafile for use")) << s.screen();

  s.type("E");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Add new video information to a datafile")) << s.screen();
  s.type("A");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Title   :")) << s.screen();
  ASSERT_TRUE(s.wait_for("<Ctrl><Enter> to store when done!")) << s.screen();

  struct Video {
    const char* title;
    const char* star;
    const char* year;
  };
  const Video videos[] = {{"Star Wars", "Mark Hamill", "1977"},
                          {"Alien", "Sigourney Weaver", "1979"},
                          {"Casablanca", "Humphrey Bogart", "1942"}};
  for (const Video& v : videos) {
    s.type(v.title);
    s.keys("Enter");
    s.type(v.star);
    s.keys("Enter Enter Enter");  // star -> rating -> category -> year
    s.type(v.year);
    ASSERT_TRUE(s.wait_for(v.year)) << s.screen();
    s.keys("C-j");  // Ctrl+Enter stores; the form comes back empty
    ASSERT_TRUE(s.wait_gone(v.title)) << s.screen();
  }
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone("Title   :")) << s.screen();
  quit(s, "Add new video information");

  bool ok  = false;
  auto got = e2e::read_videos(s.dir(), "MOVIES", &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0][0], pad("Alien", 60));
  EXPECT_EQ(got[1][0], pad("Casablanca", 60));
  EXPECT_EQ(got[2][0], pad("Star Wars", 60));
  EXPECT_EQ(got[2][1], pad("Mark Hamill", 60));
  EXPECT_EQ(got[2][4], "1977");
  EXPECT_EQ(got[2][8], std::string(649, ' '));

  std::string vui = s.read_file("USERINFO.VUI");
  EXPECT_EQ(vui, pad("movies", 30) + std::string(1, '\0'));

  // A second start offers the remembered name in OPEN.
  s.start();
  wait_menu(s);
  file_item(s, "O");
  ASSERT_TRUE(s.wait_for("DATA FILE TO OPEN ?")) << s.screen();
  EXPECT_NE(s.row(5).find("movies"), std::string::npos) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("{ movies is open for use }")) << s.screen();
  ASSERT_TRUE(s.wait_gone("is open for use")) << s.screen();
  quit(s, "Open a video datafile for use");
}

TEST(EndToEnd, HandOverStartsTalkovaWithTheDatafileName) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;  // TALKOVA.EXE's arguments, each in <>
  };
  // Without arguments the remembered name is handed over; with a datafile
  // named on the command line (opened at start), that name and the colours.
  for (const Case& c :
       {Case{{}, "<movies><-color>"}, Case{{"films", "-NoColor"}, "<films><-nocolor>"}}) {
    SCOPED_TRACE(c.expected);
    Session s;
    s.write_file("USERINFO.VUI", pad("movies", 30) + std::string(1, '\0'));
    ASSERT_TRUE(e2e::make_datafile(s.dir(), "films"));
    s.write_file("TALKOVA.EXE",
                 "#!/bin/sh\n"
                 "for a in \"$@\"; do printf '<%s>' \"$a\"; done > talkova.out\n"
                 "echo TALKOVA-RAN\n"
                 "exit 7\n",
                 0755);
    s.start(c.args);
    wait_menu(s);
    file_item(s, "A");
    EXPECT_EQ(s.wait_exit(), 7) << s.screen();
    EXPECT_TRUE(s.wait_for("TALKOVA-RAN")) << s.screen();
    EXPECT_EQ(s.read_file("talkova.out"), c.expected);
  }
}

TEST(EndToEnd, HandOverThatCannotStartReturnsToTheMenu) {
  struct Case {
    const char* name;
    bool make_file;
    const char* message;
  };
  for (const Case& c : {Case{"missing", false, "TALKOVA.EXE was not found."},
                        Case{"not executable", true, "Unable to start TALKOVA.EXE."}}) {
    SCOPED_TRACE(c.name);
    Session s;
    if (c.make_file) s.write_file("TALKOVA.EXE", "#!/bin/sh\nexit 0\n", 0644);
    // A copy of velmora with no talkova beside it.
    e2e::run("mkdir -p " + e2e::quote(s.path("bin")) + " && cp " + e2e::quote(VELMORA_PROGRAM) +
             " " + e2e::quote(s.path("bin/velmora")));
    s.start_program(s.path("bin/velmora"));
    wait_menu(s);
    file_item(s, "A");
    ASSERT_TRUE(s.wait_for(c.message)) << s.screen();
    s.keys("Space");
    ASSERT_TRUE(s.wait_gone(c.message)) << s.screen();
    // The menu is back and still answers keys: Esc closes the pull-down.
    ASSERT_TRUE(s.wait_for("Artificial intelligence search")) << s.screen();
    ASSERT_TRUE(s.wait_for(kPrompt)) << s.screen();
    quit(s, "Open a video datafile for use");
  }
}

TEST(EndToEnd, OverlongCommandLineNameIsRefused) {
  Session s;
  const std::string name(31, 'a');
  s.start({name});
  ASSERT_TRUE(s.wait_for("Index error on ihandle()")) << s.screen();
  s.keys("Space");
  wait_menu(s);
  quit(s);
  EXPECT_FALSE(s.exists("USERINFO.VUI"));
  EXPECT_EQ(e2e::run("ls -A " + e2e::quote(s.dir())), "");
}

TEST(EndToEnd, HelpComesFromBesideTheProgram) {
  Session s;  // a folder without help files
  s.start();
  wait_menu(s);
  s.keys("F1");
  ASSERT_TRUE(s.wait_for("To Exit Help")) << s.screen();
  ASSERT_TRUE(s.wait_for("FILE menu")) << s.screen();
  s.keys("F1");
  ASSERT_TRUE(s.wait_gone("To Exit Help")) << s.screen();
  quit(s);
}
