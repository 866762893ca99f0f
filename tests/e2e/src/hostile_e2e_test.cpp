// The real program with printers that hang or fail: a printer command that
// never ends leaves the screen answering (a notice, Esc stops waiting), and a
// job that cannot be written says so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/engine.h"
#include "session.h"

using e2e::pad;
using e2e::Session;

namespace {

// A datafile movies with two videos.
void make_two(const std::string& dir) {
  std::vector<std::vector<std::string>> videos;
  for (const char* t : {"Alien", "Brazil"})
    videos.push_back({pad(t, 60), pad("", 60), pad("", 5), pad("", 20), "1979", pad("", 60),
                      pad("", 6), pad("", 60), std::string(649, ' ')});
  ASSERT_TRUE(e2e::make_datafile(dir, "movies", videos));
}

// Starts the program on movies with the printer set, and prints the titles.
void print_titles(Session& s, const std::string& printer) {
  make_two(s.dir());
  setenv("VELMORA_PRINTER", printer.c_str(), 1);
  s.start({"movies"});
  unsetenv("VELMORA_PRINTER");
  ASSERT_TRUE(s.wait_for("Select item using arrow keys")) << s.screen();
  ASSERT_TRUE(s.wait_gone("is open for use")) << s.screen();
  s.type("P");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Video listing to printer")) << s.screen();
  s.type("V");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("MAKE CERTAIN PRINTER IS ON !")) << s.screen();
  s.keys("Space");
  ASSERT_TRUE(s.wait_for("Print (t)itles only or (a)ll information ?")) << s.screen();
  s.type("t");
}

}  // namespace

TEST(Hostile, EscStopsWaitingForAPrinterCommandThatNeverEnds) {
  Session s;
  print_titles(s, "|sleep 100");
  ASSERT_TRUE(s.wait_for("The printer command |sleep 100 is still running")) << s.screen();
  ASSERT_TRUE(s.wait_for("Press Esc to stop waiting")) << s.screen();
  s.keys("Escape");
  // Back at the menu long before the command would have ended.
  ASSERT_TRUE(s.wait_gone("is still running", 30)) << s.screen();
  ASSERT_TRUE(s.wait_for("Video listing to printer", 30)) << s.screen();
  EXPECT_EQ(s.screen().find("Printer error"), std::string::npos) << s.screen();
  // The program answers keys again: out of the pull-down and quit.
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone("Video listing to printer")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Do you really want to quit using Velmora?")) << s.screen();
  s.type("y");
  EXPECT_EQ(s.wait_exit(), 0) << s.screen();
}

TEST(Hostile, PrintersThatFailSaySo) {
  for (const char* kind : {"|false", "a folder"}) {
    SCOPED_TRACE(kind);
    Session s;
    std::string printer = kind[0] == '|' ? kind : s.path("adir");
    if (kind[0] != '|') ASSERT_EQ(mkdir(printer.c_str(), 0755), 0);
    print_titles(s, printer);
    std::string want = kind[0] == '|' ? "Printer error: |false ended with status 1"
                                      : "Printer error: " + printer + " is a directory";
    ASSERT_TRUE(s.wait_for(want)) << s.screen();
    s.keys("Space");
    ASSERT_TRUE(s.wait_gone("Printer error")) << s.screen();
    ASSERT_TRUE(s.wait_for("Video listing to printer")) << s.screen();
  }
}
