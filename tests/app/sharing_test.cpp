// A datafile the program may only read, one another program holds, and one
// whose index hides videos: what the user is told, and that nothing changes.
#include <sys/stat.h>

#include "dos/bytes.h"
#include "videos.h"

namespace {

void browse_keys() { kit_headless_keys({'E', KC_ENTER, 'E', KC_ENTER}); }

}  // namespace

TEST_F(AppTest, ReadOnlyDatafileIsBrowsedAndPrintedNeverChanged) {
  vids::store("movies", {vids::video({"Alien", "", "", "", "1979"}),
                         vids::video({"Brazil", "", "", "", "1985"}),
                         vids::video({"Casablanca", "", "", "", "1942"})});
  ASSERT_EQ(chmod(path("MOVIES.DB").c_str(), 0444), 0);
  ASSERT_EQ(chmod(path("MOVIES.IDX").c_str(), 0444), 0);
  const std::string db = read_file("MOVIES.DB"), idx = read_file("MOVIES.IDX");
  auto before = videos("movies");
  setenv("VELMORA_PRINTER", path("printer.out").c_str(), 1);

  browse_keys();
  keys({kc_f(9), ' '});  // wipe: refused
  keys({kc_f(6), KC_ENTER, KC_ENTER, KC_ENTER, KC_ENTER});
  type("1999");
  keys({kc_f(6), ' '});                       // a change: not saved
  keys({KC_ESC, KC_ESC});                     // no save question; out of EDIT
  keys({'E', KC_ENTER, 'A', KC_ENTER, ' '});  // add: refused
  keys({KC_ESC});
  keys({'P', KC_ENTER, 'V', KC_ENTER, ' ', 't'});  // the listing still prints
  keys({KC_ESC});
  quit_keys();
  ASSERT_TRUE(run({"movies"})) << screen();
  unsetenv("VELMORA_PRINTER");

  EXPECT_TRUE(said(" { movies is read-only: open for browsing and printing }"));
  EXPECT_TRUE(said(" movies is read-only: videos cannot be wiped."));
  EXPECT_TRUE(said(" movies is read-only: the change is not saved."));
  EXPECT_TRUE(said(" movies is read-only: videos cannot be added."));
  EXPECT_FALSE(said("Save any changes"));
  EXPECT_NE(read_file("printer.out").find("Casablanca"), std::string::npos);
  EXPECT_EQ(read_file("MOVIES.DB"), db);
  EXPECT_EQ(read_file("MOVIES.IDX"), idx);
  again();
  EXPECT_EQ(videos("movies"), before);
}

TEST_F(AppTest, ADatafileInUseByAnotherProgramIsRefused) {
  vids::store("movies", vids::titled({"Alien", "Brazil"}));
  const std::string db = read_file("MOVIES.DB"), idx = read_file("MOVIES.IDX");
  // The other program's lock, on a handle of this process (locks belong to
  // open files, so it excludes the program's own open the same way).
  int16_t other = dos_open("MOVIES.DB", DOS_RDONLY);
  ASSERT_EQ(dos_lock(other, false), 0);
  keys({' '});
  keys({KC_ENTER, 'O', KC_ENTER});  // OPEN from the menu too
  type("movies");
  keys({KC_ENTER, ' ', KC_ESC});
  quit_keys();
  ASSERT_TRUE(run({"movies"})) << screen();
  EXPECT_TRUE(said(" movies is in use by another program"));
  EXPECT_FALSE(said("as a new file"));
  EXPECT_EQ(app.datafile_state, DF_CLOSED);
  dos_close(other);
  EXPECT_EQ(read_file("MOVIES.DB"), db);
  EXPECT_EQ(read_file("MOVIES.IDX"), idx);

  // And while the program has it open, another program cannot have it.
  again();
  EXPECT_FALSE(run({"movies"}));  // stopped at the menu, the datafile open
  other = dos_open("MOVIES.DB", DOS_RDONLY);
  EXPECT_EQ(dos_lock(other, true), -1);
  dos_close(other);
}

TEST_F(AppTest, OpenTellsOfAnIndexThatHidesVideos) {
  std::vector<std::string> titles;
  for (int i = 0; i < 120; i++) titles.push_back("Film " + std::to_string(1000 + i));
  vids::store("movies", vids::titled(titles));
  quit_keys();
  ASSERT_TRUE(run({"movies"}));
  EXPECT_FALSE(said("does not match"));

  // The first leaf's link to the next leaf made to skip one: a leaf of the
  // file, so no page check sees it, and browsing would miss its videos.
  std::string b  = read_file("MOVIES.IDX");
  uint8_t* p     = reinterpret_cast<uint8_t*>(b.data());
  size_t page    = get_le16(p);
  uint32_t first = get_le32(p + 10), second = get_le32(p + first * page + 8);
  uint32_t third = get_le32(p + second * page + 8);
  ASSERT_NE(third, 0u);
  put_le32(p + first * page + 8, third);
  write_file("MOVIES.IDX", b);
  again();
  keys({' '});
  quit_keys();
  ASSERT_TRUE(run({"movies"}));
  EXPECT_TRUE(said(" The index of movies does not match its videos: run FILE, Index repair."));
  EXPECT_EQ(app.datafile_state, DF_OPEN);  // still open for use
}
