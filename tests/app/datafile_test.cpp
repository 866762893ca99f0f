// OPEN, MAKE, CLOSE and LIST.
#include <cstring>

#include "fixture.h"

namespace {

// Queues thirty Del presses rather than acting on the field at once, so it must come after the
// keys that open the field and before the new text. Thirty is also the longest offered text it can
// remove.
void clear_field() {
  for (int i = 0; i < 30; i++) kit_headless_key(KC_DEL);
}

// From the bar: the FILE pull-down and the item starting with letter.
void file_item(int letter) { kit_headless_keys({KC_ENTER, letter, KC_ENTER}); }

}  // namespace

TEST_F(AppTest, ListPatternRules) {
  struct Case {
    const char* typed;
    const char* searched;
  };
  const Case cases[] = {
      {"C:\\VIDEOS", "C:\\VIDEOS\\*.db"},
      {"C:", "C:\\*.db"},
      {"C:\\", "C:\\*.db"},
      {"C:\\VIDEOS\\*.db", "C:\\VIDEOS\\*.db"},
      {"C:\\VIDEOS\\*.DB", "C:\\VIDEOS\\*.DB\\*.db"},
      {"C:\\DATA2", "C:\\DATA2"},
      {"", "*.db"},
  };
  for (const Case& c : cases) EXPECT_EQ(list_pattern(c.typed), c.searched) << c.typed;
}

// Ten names fill rows 8 to 17 of the first page exactly, so the next key leads to a second page
// with no names. That page must not claim that no files were found, since the directory did have
// some.
TEST_F(AppTest, ListTenDatafilesThenAnEmptyPage) {
  ASSERT_EQ(mkdir(path("ten").c_str(), 0755), 0);
  for (int i = 0; i < 10; i++) write_file("ten/v" + std::to_string(i) + ".db", "x");
  // Neither this file nor the directory sub.db below may be listed. Either one would be an
  // eleventh entry and appear in row 8 of the second page, which is checked to be blank.
  write_file("ten/notes.txt", "x");
  ASSERT_EQ(mkdir(path("ten/sub.db").c_str(), 0755), 0);

  file_item('L');
  // A false result means the keys ran out while the program was still waiting for input, so the
  // screen can be examined as it stood at that moment. Tests that quit properly expect true.
  EXPECT_FALSE(run());
  // The field offers the current directory the DOS way.
  std::string here = "C:" + dir_;
  // For a test directory /tmp/x the field must show C:\TMP\X.
  for (char& ch : here) ch = ch == '/' ? '\\' : char(toupper(ch));
  EXPECT_EQ(text(8, 1, int(here.size())), here);

  again();
  file_item('L');
  clear_field();
  type("ten");
  keys({KC_ENTER});
  EXPECT_FALSE(run());
  EXPECT_NE(row(5).find("Video Directory: ten\\*.db"), std::string::npos) << screen();
  for (int i = 0; i < 10; i++) EXPECT_EQ(text(8 + i, 12, 3), "V" + std::to_string(i) + " ");
  EXPECT_EQ(text(19, 31, 20), "<< Press any key >> ");

  again();
  file_item('L');
  clear_field();
  type("ten");
  keys({KC_ENTER, ' '});
  EXPECT_FALSE(run());
  EXPECT_EQ(text(6, 11, 20), "Directory searched: ");
  EXPECT_EQ(text(6, 31, 8), "ten\\*.db");
  EXPECT_EQ(text(8, 12, 2), "  ");
  EXPECT_EQ(text(18, 31, 21), "<< Press Space Bar >>");
  EXPECT_FALSE(on_screen("No video files"));
}

// Three runs: LIST with its message still up, LIST entered a second time, and LIST left with Esc.
// The hot key filter must be off in the first and back in the last.
TEST_F(AppTest, SecondListOffersTheFirstDirectoryAndHotKeysComeBack) {
  file_item('L');
  clear_field();
  type("nowhere");
  keys({KC_ENTER});
  EXPECT_FALSE(run());
  // The filter is read by setting one: key_set_filter returns the filter that was active before
  // the call.
  EXPECT_EQ(key_set_filter(hotkey_dispatch), nullptr);  // no hot key acts inside LIST
  EXPECT_EQ(text(11, 23, 35), "No video files in listed directory.");

  again();
  file_item('L');
  clear_field();
  type("nowhere");
  // The space dismisses the message. The pull-down is still on LIST, so a single Enter opens it
  // again without choosing the letter.
  keys({KC_ENTER, ' ', KC_ENTER});  // back on the FILE pull-down, LIST again
  EXPECT_FALSE(run());
  // Comparing the full thirty columns, padded with blanks, also shows that nothing of the longer
  // current directory is left behind the remembered name.
  EXPECT_EQ(text(8, 1, 30), pad("nowhere", 30));

  again();
  file_item('L');
  keys({KC_ESC});
  EXPECT_FALSE(run());
  EXPECT_EQ(key_set_filter(hotkey_dispatch), hotkey_dispatch);
}

TEST_F(AppTest, ListOfAnEmptyEntrySearchesTheCurrentDirectory) {
  write_file("movies.db", "x");
  file_item('L');
  clear_field();
  keys({KC_ENTER});
  EXPECT_FALSE(run());
  EXPECT_NE(row(5).find("Video Directory: *.db"), std::string::npos) << screen();
  EXPECT_EQ(text(8, 12, 7), "MOVIES ");
}

// The new datafile is opened again through the index library, independently of the program, to
// check its nine field names in order, the null that ends the list and the index "title".
// Answering n must leave no file behind.
TEST_F(AppTest, OpenOfANewNameOffersToCreateIt) {
  file_item('O');
  type("movies");
  keys({KC_ENTER, 'Y', KC_ESC});
  quit_keys();
  ASSERT_TRUE(run());
  EXPECT_TRUE(said(" Open movies as a new file ? y/n"));
  EXPECT_TRUE(said(" { movies is open for use }"));
  EXPECT_STREQ(app.datafile_name, "movies");
  Database* db = iopen_db("movies");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(ierrno, 0);
  char** names = ifieldnames(db);
  for (int i = 0; i < 9; i++) EXPECT_STREQ(names[i], video_field_names[i]);
  EXPECT_EQ(names[9], nullptr);
  EXPECT_NE(ihandle(db, "title"), nullptr);
  iclose_db(db);

  again();
  file_item('O');
  clear_field();
  type("other");
  keys({KC_ENTER, 'n'});
  EXPECT_FALSE(run());
  EXPECT_EQ(app.datafile_state, DF_CLOSED);
  EXPECT_FALSE(exists("OTHER.DB"));
}

TEST_F(AppTest, OpenWithTheDefaultReopensTheCurrentDatafile) {
  make_datafile("movies", {"Alien"});
  file_item('O');
  type("movies");
  // The FILE pull-down stays up on Open after the command: Open again and
  // accept the offered name.
  keys({KC_ENTER, KC_ENTER, KC_ENTER});
  EXPECT_FALSE(run());
  int opened = 0;
  // Counts exact matches, because said() would be satisfied by the first open alone. Two messages
  // prove that the second open with the offered name went through as well.
  for (const auto& m : app.messages) opened += m == " { movies is open for use }";
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(app.datafile_state, DF_OPEN);
  EXPECT_FALSE(said("as a new file"));
}

// Each failure must leave the program without a datafile and the directory as it was. The listing
// is taken once, before the loop, so a file left by one case also fails the cases after it.
TEST_F(AppTest, OpenFailuresLeaveFilesAlone) {
  make_datafile("noidx", {"Alien"});
  ASSERT_EQ(unlink(path("NOIDX.IDX").c_str()), 0);
  write_file("junk.db", "not a datafile at all\n");
  ASSERT_EQ(mkdir(path("dir.db").c_str(), 0755), 0);
  const std::string before = listing();
  const std::string junk   = read_file("junk.db");

  struct Case {
    const char* typed;
    const char* answer;  // keys after the name
    const char* message;
  };
  // The first two files exist, so no question is asked and there is no answer to type; they fail
  // later, when the index is looked up. For the others there is no file to open, even for dir,
  // where dir.db is a directory. OPEN then offers a new file, y accepts, and creating it fails.
  const Case cases[] = {
      {"noidx", "", " Index error on ihandle()"},
      {"junk", "", " Index error on ihandle()"},
      {"dir", "y", " Unable to create data file. Disk/Hardware/Pathname error."},
      {"nodir\\x", "y", " Unable to create data file. Disk/Hardware/Pathname error."},
      {"a/b", "y", " Unable to create data file. Disk/Hardware/Pathname error."},
      {"ab:c", "y", " Unable to create data file. Disk/Hardware/Pathname error."},
      {"q:x", "y", " Unable to create data file. Disk/Hardware/Pathname error."},
      {"..\\..\\..\\..\\x", "y", " Unable to create data file. Disk/Hardware/Pathname error."},
      {"verylongname", "y", " Unable to create data file. Disk/Hardware/Pathname error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    again();
    file_item('O');
    type(c.typed);
    keys({KC_ENTER});
    type(c.answer);
    // The space dismisses the error notice and Esc leaves the pull-down, so that quit_keys starts
    // from the bar.
    keys({' ', KC_ESC});
    quit_keys();
    ASSERT_TRUE(run());
    EXPECT_TRUE(said(c.message));
    EXPECT_EQ(app.datafile_state, DF_CLOSED);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(read_file("junk.db"), junk);
    EXPECT_FALSE(exists("USERINFO.VUI"));
  }
}

TEST_F(AppTest, OpenOfAReadOnlyDatafileChangesNothing) {
  make_datafile("ro", {"Alien"});
  ASSERT_EQ(chmod(path("RO.DB").c_str(), 0444), 0);
  ASSERT_EQ(chmod(path("RO.IDX").c_str(), 0444), 0);
  // The bytes are taken before the run and compared after the program has ended, so a write made
  // while closing would be noticed too.
  const std::string db = read_file("RO.DB"), idx = read_file("RO.IDX");
  file_item('O');
  type("ro");
  keys({KC_ENTER, ' ', KC_ESC});
  quit_keys();
  ASSERT_TRUE(run());
  // Opened for reading only, by the superuser too (who could write it).
  EXPECT_TRUE(said(" { ro is read-only: open for browsing and printing }"));
  EXPECT_FALSE(said("as a new file"));
  EXPECT_EQ(read_file("RO.DB"), db);
  EXPECT_EQ(read_file("RO.IDX"), idx);
}

// MAKE turns the typed sub\new into sub\\new, both in its message and in datafile_name, yet the
// files still land in sub as NEW.DB and NEW.IDX. OPEN keeps the single backslash, so the same
// datafile can be current under two spellings.
TEST_F(AppTest, MakeDoublesBackslashesAndOpenTakesTheNameAsTyped) {
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  file_item('M');
  type("sub\\new");
  keys({KC_ENTER, ' '});
  EXPECT_FALSE(run());
  EXPECT_TRUE(said(" sub\\\\new created and open for use!"));
  EXPECT_STREQ(app.datafile_name, "sub\\\\new");
  EXPECT_EQ(app.datafile_state, DF_OPEN);
  EXPECT_TRUE(exists("sub/NEW.DB"));
  EXPECT_TRUE(exists("sub/NEW.IDX"));

  again();
  keys({KC_ENTER, 'O', KC_ENTER});
  clear_field();
  type("sub\\new");
  keys({KC_ENTER});
  EXPECT_FALSE(run());
  EXPECT_TRUE(said(" { sub\\new is open for use }"));
  EXPECT_STREQ(app.datafile_name, "sub\\new");
}

// An existing file is refused whether or not it is a datafile, and whatever the letter case of its
// name on disk: MOVIES.DB and junk.db both count.
TEST_F(AppTest, MakeRefusesExistingFilesAndOverlongNames) {
  make_datafile("movies", {"Alien"});
  write_file("junk.db", "not a datafile\n");
  const std::string before = listing();
  const std::string db = read_file("MOVIES.DB"), idx = read_file("MOVIES.IDX"),
                    junk     = read_file("junk.db");
  // Typed, this is 1 + 20 + 1 = 22 characters; doubling the backslashes makes it 1 + 40 + 1 = 42.
  // Its message repeats the name as typed, while the message for nodir\x shows the doubled form.
  const std::string overlong = "x" + std::string(20, '\\') + "y";  // 42 once doubled
  struct Case {
    std::string typed;
    std::string message;
  };
  const Case cases[] = {
      {"movies", " movies exists and can not be overwritten!"},
      {"junk", " junk exists and can not be overwritten!"},
      {overlong, " Unable to create " + overlong + ". Disk/Other error."},
      {"nodir\\x", " Unable to create nodir\\\\x. Disk/Other error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    again();
    file_item('M');
    type(c.typed.c_str());
    keys({KC_ENTER, ' ', KC_ESC});
    quit_keys();
    ASSERT_TRUE(run());
    EXPECT_TRUE(said(c.message));
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(read_file("MOVIES.DB"), db);
    EXPECT_EQ(read_file("MOVIES.IDX"), idx);
    EXPECT_EQ(read_file("junk.db"), junk);
  }
  EXPECT_EQ(videos("movies").size(), 1u);
}

// With nothing opened since the start, every CLOSE reports that no datafile is open. Once one has
// been opened, a repeated CLOSE says "Datafile closed." again, although the first already closed
// it.
TEST_F(AppTest, CloseReportsWhetherADatafileWasEverOpen) {
  file_item('C');
  keys({KC_ENTER});  // Close again
  EXPECT_FALSE(run());
  int none = 0;
  for (const auto& m : app.messages) none += m == " (No open datafiles)";
  EXPECT_EQ(none, 2);

  make_datafile("movies");
  again();
  file_item('O');
  type("movies");
  keys({KC_ENTER, 'C', KC_ENTER, KC_ENTER});
  EXPECT_FALSE(run());
  int closed = 0;
  for (const auto& m : app.messages) closed += m == " Datafile closed.";
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(app.datafile_state, DF_CLOSED);
  Database* db = iopen_db("movies");  // really closed: it opens again
  EXPECT_NE(db, nullptr);
  iclose_db(db);
}

// CLOSE closes the datafile of the current name only: a Database left open
// under another name (a MAKE that could not define the index "title" keeps
// its new datafile in cur_db without taking its name) stays open.
TEST_F(AppTest, CloseClosesOnlyTheDatafileOfTheCurrentName) {
  make_datafile("movies");
  make_datafile("films");
  // cmd_close is called directly here, without run(), so the test has to set up the headless
  // screen and the video layer itself.
  kit_headless_begin();
  video_init(0);
  struct Case {
    const char* current;  // datafile_name
    bool films_open;      // films still open after CLOSE
  };
  // In both cases cur_db points to films. With the name films, CLOSE closes it; with the name
  // movies, which is not open, films must survive even though cur_db refers to it.
  for (const Case& c : {Case{"films", false}, Case{"movies", true}}) {
    SCOPED_TRACE(c.current);
    app.cur_db = iopen_db("films");
    ASSERT_NE(app.cur_db, nullptr);
    std::strcpy(app.datafile_name, c.current);
    EXPECT_EQ(cmd_close(nullptr), 1);
    EXPECT_EQ(app.datafile_state, DF_CLOSED);
    EXPECT_EQ(ifind_db("films") != nullptr, c.films_open);
    EXPECT_EQ(app.messages.back(), " Datafile closed.");
    // Closes films where CLOSE rightly left it open, so that the test does not end with an open
    // Database.
    if (ifind_db("films")) iclose_db(ifind_db("films"));
  }
  // The Database was closed above, so the pointer must not stay behind for code that runs after
  // the test.
  app.cur_db = nullptr;
}

// A datafile made by MAKE or by OPEN's offer stays open at the menu. Its
// index "title" must already be on disk then: a program ended by a signal
// (the terminal closed) never closes it, and a datafile without its index
// would no longer open.
TEST_F(AppTest, NewDatafileHasItsTitleIndexOnDiskWhileStillOpen) {
  struct Case {
    int item;
    std::vector<int> answer;
  };
  // MAKE ends with a notice that the space dismisses; OPEN asks its question, which Y accepts.
  // Neither list of keys leaves the program, so the datafile is still open when it is checked.
  for (const Case& c : {Case{'M', {KC_ENTER, ' '}}, Case{'O', {KC_ENTER, 'Y'}}}) {
    SCOPED_TRACE(char(c.item));
    again();
    // The second case needs the files of the first gone, or OPEN would open the existing datafile
    // instead of offering a new one.
    std::remove(path("MOVIES.DB").c_str());
    std::remove(path("MOVIES.IDX").c_str());
    file_item(c.item);
    clear_field();
    type("movies");
    for (int k : c.answer) kit_headless_key(k);
    EXPECT_FALSE(run());
    ASSERT_EQ(app.datafile_state, DF_OPEN);
    ASSERT_NE(ifind_db("movies"), nullptr);  // still open in the program
    // What a second process would find on disk right now.
    write_file("COPY.DB", read_file("MOVIES.DB"));
    write_file("COPY.IDX", read_file("MOVIES.IDX"));
    // The copy is opened under its own name because movies is still open in this process; looking
    // there could find an index that exists only in memory.
    Database* db = iopen_db("copy");
    ASSERT_NE(db, nullptr);
    EXPECT_NE(ihandle(db, "title"), nullptr);
    iclose_db(db);
  }
}
