// F7: the notes of a video in the note editor, through NOTES.TMP, in the add
// and browse screens; what comes back, and a NOTES.TMP that cannot be
// written or loaded.
#include "videos.h"

namespace {

void add_keys() { kit_headless_keys({'E', KC_ENTER, 'A', KC_ENTER}); }
void browse_keys() { kit_headless_keys({'E', KC_ENTER, 'E', KC_ENTER}); }
// Ctrl+Enter stores the video; then out of the add screen and the program.
void store_and_quit() { kit_headless_keys({KC_CTRL_ENTER, KC_ESC, KC_ESC, KC_ESC, 'y'}); }

const int kArmKey = kc_f(12);  // a key the program does not know
DosOp arm_op;
long arm_nth;
int arm_fault(int, HotKey*) {
  dos_fault_fail(arm_op, arm_nth);
  return 0;
}

// While alive, kArmKey arms a DOS fault at that moment of the run.
struct FaultKey {
  FaultKey(DosOp op, long nth) {
    arm_op = op, arm_nth = nth;
    hotkey_add(kArmKey, arm_fault, 0);
  }
  ~FaultKey() { hotkey_remove(kArmKey); }
};

// What F1 saw inside the editor (see ProbeKey).
struct Probe {
  bool ran         = false;
  uint8_t top_left = 0, bottom_right = 0;
  std::string help_key;
  KeyFilter filter = nullptr;
} probe;

int take_probe() {
  probe.ran          = true;
  probe.top_left     = kit_screen_char(9, 15);
  probe.bottom_right = kit_screen_char(23, 65);
  probe.help_key     = help_get_key() ? help_get_key() : "";
  probe.filter       = key_set_filter(nullptr);
  key_set_filter(probe.filter);
  return 0;
}
int install_probe(int, HotKey*) {
  help_set_handler(take_probe);
  return 0;
}

// While alive, kArmKey makes F1 from then on take a Probe instead of help.
struct ProbeKey {
  ProbeKey() {
    probe = Probe();
    hotkey_add(kArmKey, install_probe, 0);
  }
  ~ProbeKey() { hotkey_remove(kArmKey); }
};

}  // namespace

TEST_F(AppTest, NotesOfANewVideo) {
  vids::store("movies", {});
  {
    ProbeKey p;
    add_keys();
    keys({kArmKey, kc_f(7), KC_F1});
    EXPECT_FALSE(run({"movies"}));
  }
  // The editor's window over the form, no hot keys, help "EDITOR".
  ASSERT_TRUE(probe.ran);
  EXPECT_EQ(probe.top_left, 0xC9);
  EXPECT_EQ(probe.bottom_right, 0xBC);
  EXPECT_EQ(probe.help_key, "EDITOR");
  EXPECT_EQ(probe.filter, nullptr);
  EXPECT_FALSE(exists("NOTES.TMP")) << "removed once the editor has it";

  again();
  add_keys();
  keys({kc_f(7), KC_ESC});
  EXPECT_FALSE(run({"movies"}));
  EXPECT_STREQ(help_get_key(), "TITLE");
  EXPECT_EQ(kit_screen_char(9, 15), ' ');  // the editor is gone, the form is back
  EXPECT_EQ(key_set_filter(nullptr), hotkey_dispatch);

  again();
  add_keys();
  keys({kc_f(7), KC_ESC});
  store_and_quit();
  ASSERT_TRUE(run({"movies"}));
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][8], "");  // stored with empty notes
}

TEST_F(AppTest, TypedNotesComeBackWithoutTrailingSpaces) {
  vids::store("movies", {});
  add_keys();
  keys({kc_f(7)});
  type("Rent it again   ");
  keys({KC_ESC});
  store_and_quit();
  ASSERT_TRUE(run({"movies"}));
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][8], "Rent it again");
}

// 649 characters typed: the editor keeps 648 (the last one brings up its
// "Edit buffer is full" box, which Esc closes), all of which fit the notes.
TEST_F(AppTest, NotesOf648Characters) {
  std::string typed;
  while (typed.size() < 649) typed += "abcd ";
  typed.resize(649);
  vids::store("movies", {});
  add_keys();
  keys({kc_f(7)});
  type(typed.c_str());
  keys({KC_ESC, KC_ESC});
  store_and_quit();
  ASSERT_TRUE(run({"movies"})) << screen();
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 1u);
  std::string notes = got[0][8];
  ASSERT_EQ(notes.size(), 648u);
  for (char& c : notes)
    if (uint8_t(c) == 0x8A) c = ' ';  // word wrap's soft line ends stand for spaces
  EXPECT_EQ(notes, typed.substr(0, 648));
}

// A stored video's notes reach the editor through NOTES.TMP, a text file;
// typing inserts, and the text goes back into the record.
TEST_F(AppTest, NotesOfABrowsedVideoAreEditedAndStored) {
  vids::store("movies", {vids::video({"Alien", "", "", "", "", "", "", "", "one\ntwo"})});
  browse_keys();
  keys({kc_f(7)});
  type("Seen ");
  keys({KC_ESC, KC_ESC, 'y', KC_ESC, KC_ESC, 'y'});
  ASSERT_TRUE(run({"movies"}));
  EXPECT_FALSE(exists("NOTES.TMP")) << "removed once the editor has it";
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][8], "Seen one\ntwo");
  EXPECT_EQ(got[0][0], vids::video({"Alien"})[0]);
}

// F7 and F9 inside the editor are the editor's own keys: no second editor,
// no wipe question; one Esc ends the editor.
TEST_F(AppTest, HotKeysAreOffInsideTheEditor) {
  vids::store("movies", vids::titled({"Alien", "Brazil"}));
  browse_keys();
  keys({kc_f(7), kc_f(7), kc_f(9), kc_f(6)});
  type("x");
  keys({KC_ESC});
  EXPECT_FALSE(run({"movies"}));
  EXPECT_FALSE(said("WIPE THIS VIDEO"));
  EXPECT_EQ(kit_screen_char(9, 15), ' ');
  EXPECT_EQ(text(3, 16, 5), "Alien");
  EXPECT_EQ(app.vars.notes[0], 'x');
  again();
  EXPECT_EQ(videos("movies").size(), 2u);
}

// NOTES.TMP that cannot be written or loaded: the notice, any key tries
// again, Esc gives up and leaves the notes as they were.
TEST_F(AppTest, NotesFileThatCannotBeWrittenOrLoaded) {
  struct Case {
    DosOp op;           // DOS_OP_OPEN: the create fails; DOS_OP_READ: the load fails
    int answer;         // at the notice
    const char* notes;  // stored afterwards
  };
  const Case cases[] = {
      {DOS_OP_OPEN, ' ', "ok"},
      {DOS_OP_OPEN, KC_ESC, nullptr},
      {DOS_OP_READ, ' ', "ok"},
      {DOS_OP_READ, KC_ESC, nullptr},
  };
  for (const Case& c : cases) {
    std::string name = std::to_string(c.op) + " " + std::to_string(c.answer);
    again();
    vids::store("movies", {});
    FaultKey arm(c.op, 1);
    add_keys();
    keys({kArmKey, kc_f(7), c.answer});
    if (c.notes) {
      type(c.notes);
      keys({KC_ESC});
    }
    store_and_quit();
    ASSERT_TRUE(run({"movies"})) << name << "\n" << screen();
    EXPECT_TRUE(said(" Please re-insert program diskette!")) << name;
    auto got = videos("movies");
    ASSERT_EQ(got.size(), 1u) << name;
    EXPECT_EQ(got[0][8], c.notes ? c.notes : std::string(649, ' ')) << name;
  }

  // A NOTES.TMP that can never be made: every key tries again until Esc.
  again();
  std::remove(path("NOTES.TMP").c_str());
  ASSERT_EQ(mkdir(path("NOTES.TMP").c_str(), 0755), 0);
  add_keys();
  keys({kc_f(7), ' ', 'x', KC_ESC});
  store_and_quit();
  ASSERT_TRUE(run({"movies"}));
  long notices = 0;
  for (const auto& m : app.messages) notices += m == " Please re-insert program diskette!";
  EXPECT_EQ(notices, 3);
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1][8], std::string(649, ' '));
}
