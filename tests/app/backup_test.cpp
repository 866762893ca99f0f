// BACKUP, RESTORE and index repair: the prompts, the copies they make, the
// refusals, and a new index built from the records.
#include <algorithm>

#include "dos/bytes.h"
#include "videos.h"

namespace {

// FILE and the item with that letter; then names typed into the prompts.
void file_item(int letter) { kit_headless_keys({KC_ENTER, letter, KC_ENTER}); }
void name(const char* text) {
  kit_headless_type(text);
  kit_headless_keys({KC_ENTER});
}
// The notice answered, out of the pull-down and the program.
void finish() { kit_headless_keys({' ', KC_ESC, KC_ESC, 'y'}); }

std::vector<std::vector<std::string>> three() {
  return vids::titled({"Casablanca", "Alien", "Brazil"});
}

}  // namespace

// Each prompt: ">" in the first column of its one-row window and the field
// after it, scrolling inside the window when all 30 characters are typed.
TEST_F(AppTest, NamePromptsKeepTheFieldInsideTheWindow) {
  struct Case {
    int letter;
    std::vector<const char*> before;  // names typed into earlier prompts
    int row, left;                    // the window's interior row and first column
    const char* title;
  };
  const Case cases[] = {
      {'B', {}, 11, 26, " DATA FILE TO BACKUP ? "},
      {'B', {"movies"}, 11, 26, " NAME TO GIVE BACKUP FILE ? "},
      {'R', {}, 11, 1, " NAME of DAMAGED VIDEOFILE ? "},
      {'R', {"movies"}, 15, 1, " NAME of BACKUP VIDEOFILE ? "},
      {'I', {}, 9, 1, " VIDEOFILE TO PATCH ? "},
  };
  for (const Case& c : cases) {
    again();
    file_item(c.letter);
    for (const char* n : c.before) name(n);
    type("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_FALSE(run()) << c.title;
    EXPECT_NE(row(c.row - 1).find(c.title), std::string::npos) << c.title << "\n" << screen();
    EXPECT_EQ(text(c.row, c.left, 1), ">") << c.title;
    EXPECT_EQ(text(c.row, c.left + 1, 29), "bcdefghijklmnopqrstuvwxyz0123") << c.title;
    EXPECT_EQ(kit_screen_char(c.row, c.left + 30), 0xB3) << c.title;  // the border stands
    EXPECT_STREQ(help_get_key(), "FILENAME") << c.title;
    // The hot keys are off during BACKUP only.
    EXPECT_EQ(key_set_filter(nullptr) == nullptr, c.letter == 'B') << c.title;
  }
}

// Every key that ends a name prompt but Esc accepts the name, as in OPEN:
// BACKUP, RESTORE and index repair, each prompt ended with the same key.
TEST_F(AppTest, NamePromptsAcceptWithEveryEndingKeyButEsc) {
  for (int key : {KC_ENTER, KC_CTRL_ENTER, KC_UP, KC_DOWN, KC_PGUP, KC_PGDN}) {
    SCOPED_TRACE(key);
    again();
    vids::store("movies", three());
    vids::store("damaged", vids::titled({"Zardoz"}));
    file_item('B');
    kit_headless_type("movies");
    keys({key});
    kit_headless_type("copy");
    keys({key, ' ', 'R', KC_ENTER});
    kit_headless_type("      ");  // over the offered name's start: "damaged" is typed next
    keys({KC_LEFT, KC_LEFT, KC_LEFT, KC_LEFT, KC_LEFT, KC_LEFT});
    kit_headless_type("damaged");
    keys({key});
    kit_headless_type("copy");
    keys({key, ' ', 'I', KC_ENTER});
    kit_headless_type("damaged");
    keys({key, ' '});
    keys({KC_ESC, KC_ESC, 'y'});
    ASSERT_TRUE(run()) << screen();
    EXPECT_TRUE(said(" Datafile backed up!"));
    EXPECT_TRUE(said(" Restoration successful!"));
    EXPECT_TRUE(said(" Index Restored! Open the file now for use."));
    EXPECT_EQ(vids::titles(videos("damaged")),
              (std::vector<std::string>{"Alien", "Brazil", "Casablanca"}));
    EXPECT_EQ(vids::check("damaged"), "");
  }
}

TEST_F(AppTest, EscAtAPromptCopiesNothing) {
  vids::store("movies", three());
  const std::vector<std::vector<int>> cases = {
      {KC_ENTER, 'B', KC_ENTER, KC_ESC},
      {KC_ENTER, 'B', KC_ENTER, 'm', 'o', 'v', 'i', 'e', 's', KC_ENTER, KC_ESC},
      {KC_ENTER, 'R', KC_ENTER, KC_ESC},
      {KC_ENTER, 'R', KC_ENTER, 'c', 'o', 'p', 'y', KC_ENTER, KC_ESC},
      {KC_ENTER, 'I', KC_ENTER, KC_ESC},
  };
  std::string files = listing();
  for (const auto& c : cases) {
    again();
    for (int k : c) keys({k});
    keys({KC_ESC, KC_ESC, 'y'});
    ASSERT_TRUE(run());
    EXPECT_TRUE(app.messages.size() == 1 && said("Do you really want to quit")) << c.size();
    EXPECT_EQ(listing(), files);
    EXPECT_EQ(key_set_filter(nullptr), hotkey_dispatch);  // installed again after BACKUP
  }
}

TEST_F(AppTest, BackupReplacesAnExistingDatafile) {
  vids::store("movies", three());
  vids::store("copy", vids::titled({"Zardoz"}));
  file_item('B');
  name("movies");
  name("copy");
  finish();
  ASSERT_TRUE(run());
  EXPECT_TRUE(said(" Datafile backed up!"));
  EXPECT_EQ(vids::titles(videos("copy")),
            (std::vector<std::string>{"Alien", "Brazil", "Casablanca"}));
  EXPECT_EQ(videos("copy"), videos("movies"));
  EXPECT_EQ(vids::check("copy"), "");
}

TEST_F(AppTest, RestoreReplacesTheDamagedDatafile) {
  vids::store("movies", vids::titled({"Zardoz"}));
  vids::store("safe", three());
  file_item('R');
  name("movies");
  name("safe");
  finish();
  ASSERT_TRUE(run());
  EXPECT_TRUE(said(" Restoration successful!"));
  EXPECT_EQ(kit_beep_count(), 3);  // the two of the restore, one at quit
  EXPECT_EQ(videos("movies"), videos("safe"));
  EXPECT_EQ(vids::check("movies"), "");
}

TEST_F(AppTest, CopyRefusals) {
  struct Case {
    int letter;
    std::vector<const char*> names;
    bool open_at_start;
    const char* notice;
  };
  const Case cases[] = {
      {'B', {"movies", "movies"}, false, "ERROR: Unable to backup."},
      {'B', {"nosuch", "copy"}, false, "ERROR: Unable to backup."},
      {'R', {"movies", "movies"}, false, "ERROR: Unable to restore!"},
      {'R', {"movies", "nosuch"}, false, "ERROR: Unable to restore!"},
      {'B', {}, true, "Please close datafile first!"},
      {'R', {}, true, " Please close datafile first!"},
  };
  for (const Case& c : cases) {
    again();
    vids::store("movies", three());
    auto before       = videos("movies");
    std::string files = listing();
    file_item(c.letter);
    for (const char* n : c.names) name(n);
    finish();
    ASSERT_TRUE(c.open_at_start ? run({"movies"}) : run()) << c.notice;
    EXPECT_TRUE(said(c.notice)) << c.notice;
    EXPECT_EQ(videos("movies"), before) << c.notice;
    EXPECT_EQ(vids::check("movies"), "") << c.notice;
    if (!c.open_at_start && c.names[0] != std::string("nosuch")) {
      EXPECT_EQ(listing(), files) << c.notice;
    }
  }
}

TEST_F(AppTest, IndexRepairAfterTheIndexFileWasDeleted) {
  vids::store("movies", three());
  auto before = videos("movies");
  ASSERT_EQ(std::remove(path("MOVIES.IDX").c_str()), 0);
  file_item('I');
  name("movies");
  finish();
  ASSERT_TRUE(run());
  EXPECT_TRUE(said(" Index Restored! Open the file now for use."));
  EXPECT_TRUE(exists("MOVIES.IDX"));
  EXPECT_EQ(app.datafile_state, DF_NONE);  // the repair opens nothing for use
  EXPECT_EQ(videos("movies"), before);
  EXPECT_EQ(vids::check("movies"), "");

  // OPEN then finds every video in title order through the new index.
  again();
  kit_headless_keys({'E', KC_ENTER, 'E', KC_ENTER, kc_f(6), kc_f(6)});
  EXPECT_FALSE(run({"movies"}));
  EXPECT_EQ(text(3, 16, 10), "Casablanca");
}

TEST_F(AppTest, IndexRepairRefusals) {
  vids::store("movies", three());
  const std::pair<const char*, bool> cases[] = {{"movies", true}, {"nosuch", false}};
  for (auto [n, open] : cases) {
    again();
    std::string idx = read_file("MOVIES.IDX");
    file_item('I');
    name(n);
    finish();
    ASSERT_TRUE(open ? run({"movies"}) : run()) << n;
    EXPECT_TRUE(said(" Error:  Close any open databases, recheck filename, then try again.")) << n;
    EXPECT_EQ(read_file("MOVIES.IDX"), idx) << n;
    EXPECT_FALSE(exists("NOSUCH.DB")) << n;
  }
  EXPECT_EQ(vids::check("movies"), "");
}

// The datafile of the demo: the 38 videos of data/sample.csv, as the entry
// form stores them.
static std::vector<std::vector<std::string>> sample_videos() {
  std::ifstream in(VELMORA_SOURCE_DIR "/data/sample.csv", std::ios::binary);
  std::string line;
  std::getline(in, line);  // the header
  std::vector<std::vector<std::string>> out;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> f(1);
    bool quoted = false;
    for (char c : line) {
      if (c == '"')
        quoted = !quoted;
      else if (c == ',' && !quoted)
        f.emplace_back();
      else
        f.back() += c;
    }
    out.push_back(vids::video(f));
  }
  return out;
}

// Index repair of a damaged datafile says what it found: how many videos
// came back, what was skipped where, and where the old files are; every
// line fits the message box on an 80-column screen.
TEST_F(AppTest, IndexRepairOfADamagedDatafileSaysWhatItSalvaged) {
  struct Case {
    const char* what;
    int block;                       // the record damaged, in file order
    bool lose;                       // its bytes are no longer whole
    std::vector<std::string> lines;  // said, in order
  };
  const Case cases[] = {
      {"first length word FF 7F",
       0,
       false,
       {" Index Restored! 38 videos back, 1 mended. Open the file now for use.",
        " Old files kept as MOVIES.DBK and MOVIES.IDK."}},
      {"a field missing its NUL",
       4,
       true,
       {" Index Restored! 37 videos back; 935 damaged bytes skipped.",
        " Skipped at offset 3810, unused until a BACKUP copy.",
        " Old files kept as MOVIES.DBK and MOVIES.IDK. Open the file for use."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    again();
    app.messages.clear();
    auto all = sample_videos();
    ASSERT_EQ(all.size(), 38u);
    vids::store("movies", all);
    auto before    = videos("movies");
    std::string db = read_file("MOVIES.DB");
    size_t off     = 4 + get_le16(reinterpret_cast<const uint8_t*>(db.data()));
    for (int i = 0; i < c.block; ++i)
      off += 2 + get_le16(reinterpret_cast<const uint8_t*>(&db[off]));
    std::string title = db.c_str() + off + 2;
    if (c.lose)
      db[off + 2 + title.size()] = 'X';
    else
      db[off] = char(0xFF), db[off + 1] = 0x7F;
    write_file("MOVIES.DB", db);

    file_item('I');
    name("movies");
    for (size_t i = 0; i < c.lines.size(); ++i) keys({' '});
    keys({KC_ESC, KC_ESC, 'y'});
    ASSERT_TRUE(run());
    // The repair's lines, then the quit question.
    ASSERT_GT(app.messages.size(), c.lines.size());
    std::vector<std::string> said(app.messages.end() - long(c.lines.size()) - 1,
                                  app.messages.end() - 1);
    EXPECT_EQ(said, c.lines);
    for (const std::string& s : said) EXPECT_LE(s.size(), 75u) << s;
    if (c.lose) before.erase(std::find(before.begin(), before.end(), all[size_t(c.block)]));
    EXPECT_EQ(videos("movies"), before);
    EXPECT_EQ(vids::check("movies"), "");
    EXPECT_EQ(read_file("MOVIES.DBK"), db);
  }
}
