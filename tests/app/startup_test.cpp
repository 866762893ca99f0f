// Start-up, the remembered datafile name, the menu tree and quitting.
#include "fixture.h"

namespace {

const std::string kPrompt =
    "Select item using arrow keys, then press <<Enter>>     Press [ F1 ] for help";

std::string userinfo(const std::string& name) {
  std::string b = name + std::string(30 - name.size(), ' ');
  return b + std::string(1, '\0');
}

// The OPEN prompt's field: screen row 5, columns 1 to 30.
std::string open_field() { return kit_screen_text(5, 1, 30); }

}  // namespace

TEST_F(AppTest, StartWithoutArgumentsOrUserinfoOffersNoNameAndWritesNothing) {
  keys({KC_ENTER, KC_ENTER});  // FILE, Open
  EXPECT_FALSE(run());
  EXPECT_TRUE(on_screen("DATA FILE TO OPEN ?")) << screen();
  EXPECT_EQ(open_field(), std::string(30, ' '));

  again();
  quit_keys();
  EXPECT_TRUE(run());
  EXPECT_FALSE(exists("USERINFO.VUI"));
}

TEST_F(AppTest, RememberedNameIsOfferedAndUnreadableOneBecomesNoname) {
  write_file("USERINFO.VUI", userinfo("movies"));
  keys({KC_ENTER, KC_ENTER});
  EXPECT_FALSE(run());
  EXPECT_EQ(open_field(), pad("movies", 30));

  // The read of USERINFO.VUI is the program's first read.
  again();
  dos_fault_fail(DOS_OP_READ, 1);
  keys({KC_ENTER, KC_ENTER, KC_ESC, KC_ESC});
  quit_keys();
  EXPECT_TRUE(run());
  EXPECT_EQ(read_file("USERINFO.VUI"), userinfo("noname"));
}

TEST_F(AppTest, UserinfoHoldsTheNamePaddedToThirtyAndANul) {
  const std::string thirty = std::string(23, 'd') + "\\movies";
  ASSERT_EQ(thirty.size(), 30u);
  ASSERT_EQ(mkdir(path(std::string(23, 'd')).c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::string typed;
    bool via_make;
  };
  for (const Case& c :
       {Case{"short name made", "movies", true}, Case{"thirty characters opened", thirty, false}}) {
    SCOPED_TRACE(c.name);
    again();
    keys({KC_ENTER});  // FILE
    if (c.via_make) {
      keys({'M', KC_ENTER});
      type(c.typed.c_str());
      keys({KC_ENTER, ' '});  // the "created" notice waits for a key
    } else {
      keys({KC_ENTER});
      type(c.typed.c_str());
      keys({KC_ENTER, 'y'});
    }
    keys({KC_ESC});
    quit_keys();
    ASSERT_TRUE(run());
    EXPECT_EQ(app.datafile_name, c.typed);
    std::string vui = read_file("USERINFO.VUI");
    ASSERT_EQ(vui.size(), 31u);
    EXPECT_EQ(vui, c.typed + std::string(30 - c.typed.size(), ' ') + std::string(1, '\0'));
  }
}

// A space is no character of a file name, so MAKE refuses " spaced"; such a
// name can still come from USERINFO.VUI, and is then not saved at exit (the
// file keeps its odd last byte, so it was not written again).
TEST_F(AppTest, NameBeginningWithASpaceIsNotSaved) {
  keys({KC_ENTER, 'M', KC_ENTER});
  type(" spaced");
  keys({KC_ENTER, ' ', KC_ESC});
  quit_keys();
  ASSERT_TRUE(run());
  EXPECT_TRUE(said(" Unable to create  spaced. Disk/Other error."));
  EXPECT_NE(app.datafile_state, DF_OPEN);
  EXPECT_FALSE(exists("USERINFO.VUI"));
  EXPECT_FALSE(exists(" SPACED.DB"));

  const std::string vui = " spaced" + std::string(23, ' ') + "X";
  write_file("USERINFO.VUI", vui);
  quit_keys();
  ASSERT_TRUE(run());
  EXPECT_EQ(std::string(app.datafile_name), " spaced");
  EXPECT_EQ(read_file("USERINFO.VUI"), vui);
}

// The colour option, in any spelling and place, is never a datafile name:
// the first other argument is, and without one the remembered name is read.
// The bar then shows its highlight in reverse video and the other items
// bright, as a monochrome display does.
TEST_F(AppTest, NocolorIsNeverTheDatafileNameAndHighlightsInReverse) {
  struct Case {
    std::vector<std::string> args;
    const char* opened;  // the datafile opened at start, "" for none
  };
  for (const Case& c :
       {Case{{"-nocolor"}, ""}, Case{{"-NoColor"}, ""}, Case{{"-nocolor", "films"}, "films"},
        Case{{"films", "-NOCOLOR"}, "films"}}) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    again();
    write_file("USERINFO.VUI", userinfo("movies"));
    make_datafile("movies");
    make_datafile("films");
    keys({KC_ENTER, KC_ENTER});  // FILE, Open
    EXPECT_FALSE(run(c.args));
    EXPECT_FALSE(said("Index error"));
    EXPECT_EQ(said(" { films is open for use }"), *c.opened != '\0');
    EXPECT_EQ(app.cmdline_given, *c.opened != '\0');
    // Without a datafile argument the remembered name is offered.
    EXPECT_EQ(open_field(), pad(*c.opened ? c.opened : "movies", 30));
    EXPECT_STREQ(app.color_arg, "-nocolor");
    EXPECT_FALSE(exists("-NOCOLOR.DB"));

    again();
    EXPECT_FALSE(run(c.args));  // stopped at the first key the bar reads
    size_t file = row(1).find("FILE"), edit = row(1).find("EDIT");
    ASSERT_NE(file, std::string::npos);
    ASSERT_NE(edit, std::string::npos);
    EXPECT_EQ(kit_screen_attr(1, int(file)), 0x70);  // the highlight: reverse video
    EXPECT_EQ(kit_screen_attr(1, int(edit)), 0x0F);  // the others: bright
  }

  again();
  EXPECT_FALSE(run());  // stopped at the first key the bar reads
  EXPECT_EQ(kit_screen_attr(1, 7), 0x1F);
  EXPECT_STREQ(app.color_arg, "-color");
}

TEST_F(AppTest, StartedWithANameNeverOffersToCreate) {
  keys({' '});  // the start-up notice
  keys({KC_ENTER, KC_ENTER});
  type("other");
  keys({KC_ENTER, ' ', KC_ESC});
  quit_keys();
  ASSERT_TRUE(run({"videos"}));
  int errors = 0;
  for (const auto& m : app.messages) errors += m == " Index error on ihandle()";
  EXPECT_EQ(errors, 2);
  EXPECT_FALSE(said("as a new file"));
  EXPECT_EQ(app.datafile_state, DF_CLOSED);
  EXPECT_EQ(listing(), "");
}

TEST_F(AppTest, OverlongNameOnTheCommandLineIsRefusedNotCut) {
  const std::string name(31, 'a');
  make_datafile(name.substr(0, 8).c_str());  // what a cut name would find
  const std::string before = listing();
  keys({' '});
  quit_keys();
  ASSERT_TRUE(run({name}));
  EXPECT_TRUE(said(" Index error on ihandle()"));
  EXPECT_EQ(app.datafile_state, DF_CLOSED);
  EXPECT_STREQ(app.datafile_name, "");
  EXPECT_EQ(listing(), before);
}

TEST_F(AppTest, HelpFilesBesideTheProgramServeF1) {
  // No help files here: the pair beside the test program (the build folder)
  // is used, with the start-up key until a menu sets its own.
  ASSERT_FALSE(exists("VELMORA.MSG"));
  keys({kc_f(1)});
  EXPECT_FALSE(run({"nosuch"}));
  EXPECT_NE(row(9).find("Velmora"), std::string::npos) << screen();
  EXPECT_NE(screen().find("There is no help on this item."), std::string::npos) << screen();

  // The topic follows what is in front of the user.
  make_datafile("movies");
  struct Case {
    std::vector<int> keys;
    const char* topic_line;
  };
  const std::vector<int> add = {KC_ENTER, 'O',      KC_ENTER, 'm', 'o',      'v', 'i',     'e',
                                's',      KC_ENTER, KC_ESC,   'E', KC_ENTER, 'A', KC_ENTER};
  std::vector<int> add_year  = add;
  add_year.insert(add_year.end(), {KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN});
  const Case cases[] = {
      {{}, "FILE menu"},  // the bar's highlighted item has a key of its own
      {{KC_ENTER, 'M'}, "Type a name for a new datafile"},
      {{KC_ENTER, KC_ENTER}, "Type the name of a datafile, up to 30"},
      {{KC_ENTER, 'L', KC_ENTER}, "Type the directory to list"},
      {{KC_ENTER, 'L', KC_ENTER, KC_ENTER}, "The names of the datafiles in the directory"},
      {add, "Type in the title of the video"},
      {add_year, "The year the film was made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic_line);
    again();
    for (int k : c.keys) keys({k});
    keys({kc_f(1)});
    EXPECT_FALSE(run());
    EXPECT_NE(screen().find(c.topic_line), std::string::npos) << screen();
  }

  again();
  keys({KC_ENTER, 'M', kc_f(1), kc_f(1)});  // F1 again closes help
  EXPECT_FALSE(run());
  EXPECT_EQ(screen().find("Type a name for a new datafile"), std::string::npos) << screen();
  EXPECT_NE(screen().find("Make a video datafile for use"), std::string::npos) << screen();
}

TEST_F(AppTest, StartedWithAnExistingDatafileOpensIt) {
  make_datafile("movies", {"Alien"});
  keys({KC_ESC});
  EXPECT_FALSE(run({"movies"}));
  EXPECT_TRUE(said(" { movies is open for use }"));
  EXPECT_EQ(app.datafile_state, DF_OPEN);
  EXPECT_STREQ(app.datafile_name, "movies");
}

TEST_F(AppTest, QuitQuestionOnlyYesQuits) {
  keys({KC_ESC, 'n'});
  EXPECT_FALSE(run());
  EXPECT_FALSE(on_screen("Do you really want to quit using Velmora?"));
  EXPECT_EQ(text(1, 1, 4), "FILE");
  EXPECT_EQ(row(24).substr(0, kPrompt.size()), kPrompt);

  again();
  keys({KC_ESC});
  EXPECT_FALSE(run());
  EXPECT_TRUE(on_screen(" Do you really want to quit using Velmora?")) << screen();
  EXPECT_EQ(text(24, 0, 10), std::string(10, ' '));  // the status line is hidden

  again();
  keys({KC_ESC, 'x', KC_ESC, 'Y'});
  EXPECT_TRUE(run());
  EXPECT_EQ(text(12, 20, 39), "Good bye! Thank you for using Velmora! ");
}

TEST_F(AppTest, MenuTreeOnScreen) {
  EXPECT_FALSE(run());
  EXPECT_NE(row(0).find("Version 1.5"), std::string::npos);
  EXPECT_EQ(text(1, 1, 4), "FILE");
  EXPECT_EQ(text(1, 7, 4), "EDIT");
  EXPECT_EQ(text(1, 13, 5), "PRINT");
  EXPECT_EQ(text(1, 20, 11), "INFORMATION");
  EXPECT_EQ(row(24).substr(0, kPrompt.size()), kPrompt);

  struct Pull {
    int col;
    std::vector<std::string> items;  // "" for a separator
  };
  const Pull pulls[] = {
      {1,
       {"Open a video datafile for use", "Close a video datafile in use", "",
        "Artificial intelligence search", "", "List video datafiles available ",
        "Make a video datafile for use", "Backup  a video datafile", "Restore a video datafile",
        "Index repair"}},
      {7, {"Edit/View video datafile information", "Add new video information to a datafile"}},
      {13, {"Video listing to printer", "Documentation to printer"}},
      {20, {"Print Documentation"}},
  };
  // Enter opens FILE; each Right closes a pull-down and opens the next.
  for (int n = 0; n < 4; n++) {
    SCOPED_TRACE(n);
    again();
    keys({KC_ENTER});
    for (int i = 0; i < n; i++) keys({KC_RIGHT});
    EXPECT_FALSE(run());
    const Pull& p = pulls[n];
    size_t width  = 0;
    for (size_t i = 0; i < p.items.size(); i++) {
      int r = 3 + int(i);
      if (p.items[i].empty()) {
        EXPECT_EQ(kit_screen_char(r, p.col + 1), 196) << r;  // a single line
      } else {
        EXPECT_EQ(text(r, p.col + 1, int(p.items[i].size())), p.items[i]);
        width = std::max(width, p.items[i].size());
      }
    }
    // The frame stands right after the longest text, trailing space included.
    EXPECT_EQ(kit_screen_char(3, p.col + 1 + int(width)), 179);
    EXPECT_EQ(kit_screen_char(3 + int(p.items.size()), p.col), 192);
    EXPECT_EQ(row(24).substr(0, kPrompt.size()), kPrompt);
  }
}

TEST_F(AppTest, LeftAndRightMoveBetweenPullDowns) {
  struct Case {
    std::vector<int> moves;
    std::string shown;
  };
  const Case cases[] = {
      {{KC_RIGHT}, "Edit/View video datafile information"},
      {{KC_LEFT}, "Print Documentation"},  // the bar wraps
      {{KC_RIGHT, KC_RIGHT, KC_RIGHT, KC_RIGHT}, "Open a video datafile for use"},
      {{KC_RIGHT, KC_LEFT}, "Open a video datafile for use"},
  };
  for (const Case& c : cases) {
    again();
    keys({KC_ENTER});
    for (int k : c.moves) keys({k});
    EXPECT_FALSE(run());
    EXPECT_TRUE(on_screen(c.shown)) << c.shown << "\n" << screen();
    EXPECT_EQ(win_count(), 3) << c.shown;  // status line, bar, one pull-down
  }
}

TEST_F(AppTest, FunctionKeysDoNothingAtTheMainMenu) {
  EXPECT_FALSE(run());
  std::string before = screen();
  long beeps         = kit_beep_count();

  again();
  keys({kc_f(3), kc_f(4), kc_f(5), kc_f(6), kc_f(7), kc_f(9), kc_f(10), kc_shift_f(5),
        kc_shift_f(6), kc_ctrl_f(5), kc_ctrl_f(6)});
  EXPECT_FALSE(run());
  EXPECT_EQ(screen(), before);
  EXPECT_EQ(kit_beep_count(), beeps);
}
