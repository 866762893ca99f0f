// The real program in a terminal on a datafile of thirty videos: every move
// key of the browse screen, a change, a wipe, notes in the editor, the
// listing printed to a file, a backup, the index file deleted and repaired,
// and every video found again in title order. The files are checked after
// each step with the engine's checker and velmora-tool check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/engine.h"
#include "session.h"

using e2e::check_datafile;
using e2e::pad;
using e2e::Session;

namespace {

std::string film(int n) { return std::string("Film ") + (n < 10 ? "0" : "") + std::to_string(n); }

// Thirty videos, "Film 01" to "Film 30", each text padded as the form stores it.
void make_films(const std::string& dir) {
  std::vector<std::vector<std::string>> videos;
  for (int i = 30; i >= 1; i--)
    videos.push_back({pad(film(i), 60), pad("", 60), pad("PG", 5), pad("drama", 20),
                      std::to_string(1960 + i), pad("shelf", 60), pad("***", 6), pad("", 60),
                      std::string(649, ' ')});
  ASSERT_TRUE(e2e::make_datafile(dir, "movies", videos));
}

std::vector<std::string> titles(Session& s, const std::string& name) {
  bool ok     = false;
  auto videos = e2e::read_videos(s.dir(), name, &ok);
  EXPECT_TRUE(ok) << name;
  std::vector<std::string> out;
  for (auto& v : videos) out.push_back(v[0]);
  return out;
}

void wait_menu(Session& s) {
  ASSERT_TRUE(s.wait_for("INFORMATION")) << s.screen();
  ASSERT_TRUE(s.wait_for("Select item using arrow keys")) << s.screen();
}

// The title shown in the browse screen.
bool shows(Session& s, const std::string& title) {
  return s.wait_for("Title   :   " + title + " ");
}

// From the bar: a pull-down by its letter, then its item by letter.
void item(Session& s, const std::string& menu, const std::string& letter, const std::string& seen) {
  s.type(menu);
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for(seen)) << s.screen();
  s.type(letter);
  s.keys("Enter");
}

// Esc out of a pull-down (showing `pulldown`) back to the bar.
void close_pulldown(Session& s, const std::string& pulldown) {
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone(pulldown)) << s.screen();
}

}  // namespace

TEST(EndToEnd, BrowseEditWipeNotesPrintBackupAndRepair) {
  Session s;
  make_films(s.dir());
  ASSERT_EQ(check_datafile(s.dir(), "movies"), "");
  setenv("VELMORA_PRINTER", s.path("printer.out").c_str(), 1);
  s.start({"movies"});
  unsetenv("VELMORA_PRINTER");
  wait_menu(s);

  // Every move key.
  item(s, "E", "E", "Edit/View video datafile information");
  ASSERT_TRUE(s.wait_for("F9:Wipe")) << s.screen();
  ASSERT_TRUE(shows(s, "Film 01")) << s.screen();
  const std::pair<const char*, int> moves[] = {
      {"F6", 2},   {"S-F6", 14}, {"C-F6", 30}, {"F6", 30},   {"F5", 29}, {"S-F5", 17},
      {"C-F5", 1}, {"F5", 1},    {"F4", 30},   {"S-F6", 30}, {"F3", 1},  {"S-F5", 1},
  };
  for (auto [key, n] : moves) {
    s.keys(key);
    ASSERT_TRUE(shows(s, film(n))) << key << "\n" << s.screen();
  }

  // Change the year of Film 01, store it by moving on, and see it again.
  s.keys("Enter Enter Enter Enter");
  s.type("2024");
  ASSERT_TRUE(s.wait_for("Year    :   2024")) << s.screen();
  s.keys("F6");
  ASSERT_TRUE(shows(s, "Film 02")) << s.screen();
  s.keys("F5");
  ASSERT_TRUE(shows(s, "Film 01")) << s.screen();
  ASSERT_TRUE(s.wait_for("Year    :   2024")) << s.screen();

  // Wipe Film 10: Film 11 is shown.
  s.keys("S-F6");
  ASSERT_TRUE(shows(s, "Film 13")) << s.screen();
  s.keys("F5 F5 F5");
  ASSERT_TRUE(shows(s, "Film 10")) << s.screen();
  s.keys("F9");
  ASSERT_TRUE(s.wait_for("WIPE THIS VIDEO FROM DISK? y/n")) << s.screen();
  s.type("y");
  ASSERT_TRUE(shows(s, "Film 11")) << s.screen();

  // Notes for Film 11 in the editor.
  s.keys("F7");
  ASSERT_TRUE(s.wait_gone("Type in the title of the video")) << s.screen();
  s.type("A fine film");
  ASSERT_TRUE(s.wait_for("A fine film")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone("A fine film")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Save any changes (if made) to current video ?")) << s.screen();
  s.type("y");
  ASSERT_TRUE(s.wait_gone("F9:Wipe")) << s.screen();
  close_pulldown(s, "Edit/View video datafile information");

  bool ok     = false;
  auto videos = e2e::read_videos(s.dir(), "movies", &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(videos.size(), 29u);
  EXPECT_EQ(videos[0][4], "2024");
  EXPECT_EQ(videos[9][0], pad("Film 11", 60));  // Film 10 is gone
  EXPECT_EQ(videos[9][8], "A fine film");
  EXPECT_EQ(s.read_file("NOTES.TMP"), "");  // Film 11 had no notes before
  EXPECT_EQ(check_datafile(s.dir(), "movies"), "");

  // The listing, titles only.
  item(s, "P", "V", "Video listing to printer");
  ASSERT_TRUE(s.wait_for("MAKE CERTAIN PRINTER IS ON !")) << s.screen();
  s.keys("Space");
  ASSERT_TRUE(s.wait_for("Print (t)itles only or (a)ll information ?")) << s.screen();
  s.type("t");
  ASSERT_TRUE(s.wait_gone("Print (t)itles")) << s.screen();
  std::string want = "\n\n                             << VIDEO LISTING >>\n\nDiskfile:movies\n\n";
  for (auto& v : videos) want += v[0] + "\n";
  want += "No. Printed = 29\n\f";
  EXPECT_EQ(s.read_file("printer.out"), want);
  close_pulldown(s, "Video listing to printer");

  // Close, back up, delete the index file, repair it.
  item(s, "F", "C", "Open a video datafile for use");
  ASSERT_TRUE(s.wait_for("Datafile closed.")) << s.screen();
  ASSERT_TRUE(s.wait_gone("Datafile closed.")) << s.screen();
  s.type("B");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("DATA FILE TO BACKUP ?")) << s.screen();
  s.keys("Enter");  // the datafile's own name is offered
  ASSERT_TRUE(s.wait_for("NAME TO GIVE BACKUP FILE ?")) << s.screen();
  s.type("mcopy");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Datafile backed up!")) << s.screen();
  s.keys("Space");
  ASSERT_TRUE(s.wait_gone("Datafile backed up!")) << s.screen();
  EXPECT_EQ(titles(s, "mcopy"), titles(s, "movies"));
  EXPECT_EQ(check_datafile(s.dir(), "mcopy"), "");

  ASSERT_EQ(std::remove(s.path("MOVIES.IDX").c_str()), 0);
  s.type("I");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("VIDEOFILE TO PATCH ?")) << s.screen();
  s.type("movies");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Index Restored! Open the file now for use.")) << s.screen();
  s.keys("Space");
  ASSERT_TRUE(s.wait_gone("Index Restored!")) << s.screen();
  EXPECT_TRUE(s.exists("MOVIES.IDX"));
  EXPECT_EQ(check_datafile(s.dir(), "movies"), "");

  // OPEN it again and find every video in title order.
  s.type("O");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("DATA FILE TO OPEN ?")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("{ movies is open for use }")) << s.screen();
  ASSERT_TRUE(s.wait_gone("is open for use")) << s.screen();
  close_pulldown(s, "Open a video datafile for use");
  item(s, "E", "E", "Edit/View video datafile information");
  for (size_t i = 0; i < videos.size(); i++) {
    std::string t = videos[i][0];
    while (t.back() == ' ') t.pop_back();
    ASSERT_TRUE(shows(s, t)) << i << "\n" << s.screen();
    if (i + 1 < videos.size()) s.keys("F6");
  }
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Save any changes (if made) to current video ?")) << s.screen();
  s.type("n");
  ASSERT_TRUE(s.wait_gone("F9:Wipe")) << s.screen();
  close_pulldown(s, "Edit/View video datafile information");
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Do you really want to quit using Velmora?")) << s.screen();
  s.type("y");
  EXPECT_EQ(s.wait_exit(), 0) << s.screen();
  EXPECT_EQ(titles(s, "movies"), titles(s, "mcopy"));
  EXPECT_EQ(check_datafile(s.dir(), "movies"), "");
}
