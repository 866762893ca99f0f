// The real program beside velmora-tool: a datafile velmora holds open is
// refused to the tool whole, and a read-only datafile is browsed in velmora
// while the tool reads it too, and nothing is ever written to it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "session.h"

using e2e::quote;
using e2e::Session;

namespace {

const std::string kPrompt = "Select item using arrow keys";

// velmora-tool with args in the session's directory: standard output and
// error together, and the exit status.
std::string tool(Session& s, const std::string& args, int* status) {
  return e2e::run("cd " + quote(s.dir()) + " && " +
                      quote(std::string(VELMORA_BINARY_DIR) + "/velmora-tool") + " " + args +
                      " 2>&1",
                  status);
}

void quit(Session& s) {
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Do you really want to quit using Velmora?")) << s.screen();
  s.type("y");
  EXPECT_EQ(s.wait_exit(), 0) << s.screen();
}

}  // namespace

TEST(EndToEnd, ImportIntoADatafileVelmoraHoldsIsRefused) {
  Session s;
  ASSERT_TRUE(e2e::make_datafile(s.dir(), "movies"));
  s.write_file("new.csv", "title,year\nAlien,1979\nBrazil,1985\n");
  s.start({"movies"});
  ASSERT_TRUE(s.wait_for("INFORMATION")) << s.screen();
  ASSERT_TRUE(s.wait_for(kPrompt)) << s.screen();
  const std::string db = s.read_file("MOVIES.DB"), idx = s.read_file("MOVIES.IDX");

  int st = -1;
  EXPECT_EQ(tool(s, "import movies new.csv", &st), "movies is in use by another program\n");
  EXPECT_EQ(st, 1);
  EXPECT_EQ(tool(s, "export movies", &st), "movies is in use by another program\n");
  EXPECT_EQ(st, 1);
  EXPECT_EQ(s.read_file("MOVIES.DB"), db);
  EXPECT_EQ(s.read_file("MOVIES.IDX"), idx);
  quit(s);

  // Once velmora is gone the datafile is whole, and the import goes in.
  EXPECT_EQ(e2e::check_datafile(s.dir(), "movies"), "");
  EXPECT_EQ(tool(s, "import movies new.csv", &st), "stored 2 videos in movies\n");
  EXPECT_EQ(st, 0);
  EXPECT_EQ(e2e::check_datafile(s.dir(), "movies"), "");
}

TEST(EndToEnd, ReadOnlyDatafileIsBrowsedWhileTheToolReadsIt) {
  Session s;
  ASSERT_TRUE(e2e::make_datafile(s.dir(), "movies"));
  s.write_file("new.csv", "title,year\nAlien,1979\nBrazil,1985\n");
  int st = -1;
  tool(s, "import movies new.csv", &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(chmod(s.path("MOVIES.DB").c_str(), 0444), 0);
  ASSERT_EQ(chmod(s.path("MOVIES.IDX").c_str(), 0444), 0);
  const std::string db = s.read_file("MOVIES.DB"), idx = s.read_file("MOVIES.IDX");

  s.start({"movies"});
  ASSERT_TRUE(s.wait_for("movies is read-only: open for browsing and printing")) << s.screen();
  ASSERT_TRUE(s.wait_for(kPrompt)) << s.screen();
  // Readers share it: the tool exports and checks it while velmora has it.
  std::string out = tool(s, "export movies", &st);
  EXPECT_EQ(st, 0) << out;
  EXPECT_NE(out.find("Brazil"), std::string::npos) << out;
  out = tool(s, "check movies", &st);
  EXPECT_EQ(st, 0) << out;
  out = tool(s, "import movies new.csv", &st);
  EXPECT_EQ(st, 1) << out;

  s.type("E");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Edit/View video datafile information")) << s.screen();
  s.type("E");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("F9:Wipe")) << s.screen();
  ASSERT_TRUE(s.wait_for("Title   :   Alien ")) << s.screen();
  s.keys("F9");
  ASSERT_TRUE(s.wait_for("movies is read-only: videos cannot be wiped.")) << s.screen();
  s.keys("Space");
  ASSERT_TRUE(s.wait_gone("videos cannot be wiped")) << s.screen();
  s.keys("F6");
  ASSERT_TRUE(s.wait_for("Title   :   Brazil ")) << s.screen();
  s.keys("Escape");  // no save question: nothing can be saved
  ASSERT_TRUE(s.wait_gone("F9:Wipe")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone("Edit/View video datafile information")) << s.screen();
  quit(s);

  EXPECT_EQ(s.read_file("MOVIES.DB"), db);
  EXPECT_EQ(s.read_file("MOVIES.IDX"), idx);
}
