// Printing: the video listing byte for byte in both kinds, the questions,
// the remembered datafile, and the manual copied to the printer.
#include <fcntl.h>
#include <sys/stat.h>

#include "videos.h"

namespace {

// PRINT, Video listing to printer.
void listing_keys() { kit_headless_keys({'P', KC_ENTER, 'V', KC_ENTER}); }
void quit_from_pulldown() { kit_headless_keys({KC_ESC, KC_ESC, 'y'}); }

const std::string kHeader = "\n\n                             << VIDEO LISTING >>\n\n";

std::vector<std::vector<std::string>> three() {
  return {vids::video({"Casablanca", "Humphrey Bogart", "PG", "drama", "1942", "shelf 2", "*****",
                       "classic", "notes are never printed"}),
          vids::video({"Alien", "Sigourney Weaver", "R", "science fiction", "1979", "shelf 1",
                       "****", "", ""}),
          vids::video({"Brazil", "Jonathan Pryce", "", "", "1985", "", "", "", ""})};
}

std::string titles_listing(const std::vector<std::vector<std::string>>& in_order) {
  std::string out = kHeader + "Diskfile:movies\n\n";
  for (const auto& v : in_order) out += v[0] + "\n";
  return out + "No. Printed = " + std::to_string(in_order.size()) + "\n\f";
}

std::string all_listing(const std::vector<std::vector<std::string>>& in_order) {
  const char* labels[] = {" TITLE:    ", " STARRING: ", " RATED: ",    " CATEGORY: ",
                          " YEAR: ",     " LOCATION: ", " CRITIQUE: ", " COMMENTS: "};
  std::string out      = kHeader + "Diskfile:movies\n\n";
  for (const auto& v : in_order) {
    for (int i = 0; i < 8; i++) out += labels[i] + v[size_t(i)] + "\n";
    out += "\n\n";
  }
  return out + "No. Printed = " + std::to_string(in_order.size()) + "\n\f";
}

}  // namespace

class PrintTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    const char* old = getenv("VELMORA_PRINTER");
    had_            = old != nullptr;
    if (old) old_ = old;
    setenv("VELMORA_PRINTER", path("printer.out").c_str(), 1);
  }
  void TearDown() override {
    if (had_)
      setenv("VELMORA_PRINTER", old_.c_str(), 1);
    else
      unsetenv("VELMORA_PRINTER");
    AppTest::TearDown();
  }
  std::string printed() { return exists("printer.out") ? read_file("printer.out") : ""; }
  void clear_printer() { std::remove(path("printer.out").c_str()); }

  bool had_ = false;
  std::string old_;
};

TEST_F(PrintTest, ListingOfThreeVideosInBothKinds) {
  auto vs = three();
  vids::store("movies", vs);
  const std::vector<std::vector<std::string>> in_order = {vs[1], vs[2], vs[0]};
  const std::pair<int, bool> cases[]                   = {
                        {'t', false}, {'x', false}, {KC_ENTER, false}, {'a', true}, {'A', true}};
  for (auto [answer, all] : cases) {
    again();
    clear_printer();
    listing_keys();
    keys({' ', answer});
    quit_from_pulldown();
    ASSERT_TRUE(run({"movies"})) << answer;
    EXPECT_TRUE(said("  MAKE CERTAIN PRINTER IS ON !"));
    EXPECT_TRUE(said(" Print (t)itles only or (a)ll information ?"));
    EXPECT_EQ(printed(), all ? all_listing(in_order) : titles_listing(in_order)) << answer;
  }
  EXPECT_EQ(videos("movies"), std::vector<std::vector<std::string>>(in_order));
}

TEST_F(PrintTest, EscAtEitherQuestionPrintsNothing) {
  vids::store("movies", three());
  for (auto answers : {std::vector<int>{KC_ESC}, std::vector<int>{' ', KC_ESC}}) {
    again();
    listing_keys();
    for (int k : answers) keys({k});
    quit_from_pulldown();
    ASSERT_TRUE(run({"movies"}));
    EXPECT_FALSE(exists("printer.out"));
  }
}

TEST_F(PrintTest, RememberedDatafilePrintsRightAfterStartUp) {
  vids::store("movies", vids::titled({"Alien"}));
  std::string info = "movies" + std::string(24, ' ');
  write_file("USERINFO.VUI", info + std::string(1, '\0'));
  listing_keys();
  keys({' ', 't'});
  quit_from_pulldown();
  ASSERT_TRUE(run());
  EXPECT_EQ(printed(), titles_listing({vids::video({"Alien"})}));
}

TEST_F(PrintTest, ListingRefusals) {
  struct Case {
    bool make;
    const char* notice;
  };
  const Case cases[] = {{false, " Please open a data file."},
                        {true, " Index file error or else datafile is empty."}};
  for (const Case& c : cases) {
    again();
    if (c.make) vids::store("movies", {});
    listing_keys();
    keys({' '});
    quit_from_pulldown();
    ASSERT_TRUE(c.make ? run({"movies"}) : run()) << c.notice;
    EXPECT_TRUE(said(c.notice)) << c.notice;
    EXPECT_FALSE(exists("printer.out"));
  }
}

// The manual goes out as its text-mode reading gives it: carriage returns
// dropped, nothing after a Ctrl+Z; from both menu items.
TEST_F(PrintTest, ManualIsCopiedToThePrinter) {
  write_file("manual.doc",
             "VELMORA\r\n\r\nLine two\tand a tab\r\n\x1a"
             "after the end");
  const std::vector<int> items[] = {{'P', KC_ENTER, 'D', KC_ENTER}, {'I', KC_ENTER, KC_ENTER}};
  for (const auto& item : items) {
    for (int answer : {'y', 'Y', 'n'}) {
      again();
      clear_printer();
      for (int k : item) keys({k});
      keys({answer});
      quit_from_pulldown();
      ASSERT_TRUE(run());
      EXPECT_TRUE(said(" IS THE PRINTER READY ? (y/n)"));
      EXPECT_EQ(printed(), answer == 'n' ? "" : "VELMORA\n\nLine two\tand a tab\n") << answer;
    }
  }
  again();
  std::remove(path("manual.doc").c_str());
  keys({'P', KC_ENTER, 'D', KC_ENTER, 'y', ' '});
  quit_from_pulldown();
  ASSERT_TRUE(run());
  EXPECT_TRUE(said("MANUAL.DOC file not found! Make sure disk is in drive."));
  EXPECT_FALSE(exists("printer.out"));
}

// Without a manual in the current folder, the one installed with the
// program (PREFIX/share/velmora beside PREFIX/bin) is printed.
TEST_F(PrintTest, InstalledManualWhenTheFolderHasNone) {
  const std::string prefix = path("usr");
  ASSERT_EQ(std::system(("mkdir -p '" + prefix + "/bin' '" + prefix + "/share/velmora'").c_str()),
            0);
  std::ofstream(prefix + "/share/velmora/manual.doc", std::ios::binary) << "Installed\r\n";
  dos_set_program_dir((prefix + "/bin").c_str());
  clear_printer();
  keys({'P', KC_ENTER, 'D', KC_ENTER, 'y'});
  quit_from_pulldown();
  ASSERT_TRUE(run());
  EXPECT_EQ(printed(), "Installed\n");
}

// A record of 950 bytes or more is counted but not printed.
TEST_F(PrintTest, RecordTooLargeIsCountedNotPrinted) {
  auto big = vids::video({"Big"});
  big[8]   = std::string(900, 'n');
  vids::store("movies", {vids::video({"Alien"}), big, vids::video({"Casablanca"})});
  listing_keys();
  keys({' ', 't'});
  quit_from_pulldown();
  ASSERT_TRUE(run({"movies"}));
  EXPECT_EQ(printed(), kHeader + "Diskfile:movies\n\n" + vids::video({"Alien"})[0] + "\n" +
                           vids::video({"Casablanca"})[0] + "\nNo. Printed = 3\n\f");
}

// A job that cannot be written is reported; one that went through says where
// it went; a printer command gets the bytes exactly as a file does.
TEST_F(PrintTest, FailedJobsAreReportedAndDoneJobsSayWhereTheyWent) {
  auto vs = three();
  vids::store("movies", vs);
  const std::string bytes = titles_listing({vs[1], vs[2], vs[0]});
  ASSERT_EQ(mkdir(path("adir").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("ro").c_str(), 0555), 0);
  struct Case {
    std::string printer, message;
  };
  std::vector<Case> cases = {
      {path("printer.out"), " 3 videos sent to " + path("printer.out")},
      {"|cat > copy.out", " 3 videos sent to |cat > copy.out"},
      {path("adir"), " Printer error: " + path("adir") + " is a directory"},
      {"/dev/full", " Printer error: /dev/full has no room left"},
      {"|false", " Printer error: |false ended with status 1"},
      {"|exit 3", " Printer error: |exit 3 ended with status 3"},
      {"|velmora-no-such-command", " Printer error: |velmora-no-such-command was not found"},
  };
  // Permissions do not hold for root.
  if (geteuid() != 0)
    cases.push_back({path("ro/x.prn"), " Printer error: " + path("ro/x.prn") +
                                           " cannot be written (permission denied)"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    again();
    clear_printer();
    setenv("VELMORA_PRINTER", c.printer.c_str(), 1);
    listing_keys();
    keys({' ', 't', ' '});
    run({"movies"});
    EXPECT_TRUE(said(c.message)) << (app.messages.empty() ? "" : app.messages.back());
    if (c.printer == path("printer.out")) EXPECT_EQ(printed(), bytes);
  }
  EXPECT_EQ(read_file("copy.out"), bytes) << "the command gets the bytes unchanged";

  // The manual's job says so in its own words.
  again();
  write_file("manual.doc", "The manual.\r\n");
  setenv("VELMORA_PRINTER", path("printer.out").c_str(), 1);
  clear_printer();
  keys({'P', KC_ENTER, 'D', KC_ENTER, 'y'});
  run();
  EXPECT_TRUE(said(" Documentation sent to " + path("printer.out")));
  EXPECT_EQ(printed(), "The manual.\n");
}

// A printer command that does not end never holds the program: a notice says
// it is running, and Esc stops waiting for it.
TEST_F(PrintTest, EscStopsWaitingForAPrinterCommand) {
  vids::store("movies", three());
  setenv("VELMORA_PRINTER", "|sleep 100", 1);
  listing_keys();
  keys({' ', 't', KC_ESC});
  quit_from_pulldown();
  ASSERT_TRUE(run({"movies"}));
  EXPECT_TRUE(said(" The printer command |sleep 100 is still running"));
  EXPECT_FALSE(said("Printer error")) << "stopping the wait is no failure";
}

// A printer device or FIFO that stops taking bytes holds the program no more
// than a command does; one that nobody reads fails at once.
TEST_F(PrintTest, APrinterThatStopsTakingBytesNeverHoldsTheProgram) {
  const std::string fifo = path("lp0");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("VELMORA_PRINTER", fifo.c_str(), 1);
  write_file("manual.doc", std::string(1 << 20, 'm'));  // more than a pipe holds
  keys({'P', KC_ENTER, 'D', KC_ENTER, 'y', ' '});
  run();
  EXPECT_TRUE(said(" Printer error: " + fifo + " has nobody reading it"));

  // A reader that never reads: the job waits, and Esc gives up on it.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  again();
  keys({'P', KC_ENTER, 'D', KC_ENTER, 'y', KC_ESC});
  run();
  close(reader);
  EXPECT_TRUE(said(" The printer " + fifo + " is still taking the job"));
  EXPECT_FALSE(said("Printer error"));
}
