// The authoring tool: what it writes is what the program's reader loads.
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "help_fixture.h"

using namespace std::string_literals;

namespace {

class Mkhelp : public HelpDir {
 protected:
  // Runs the tool in the test's directory; its exit code.
  static int run(const std::string& args = "") {
    std::string cmd = std::string(VELMORA_BINARY_DIR) + "/mkhelp " + args + " >/dev/null 2>&1";
    int st          = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(Mkhelp, WritesTheIndexFormat) {
  write_file("VELMORA.MSG", "not shown\r\n@open\r\nOpen text\r\n@  No help\r\nx\r\n");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(read_file("VELMORA.NDX"),
            "HELP INDEX\0"
            "2\r\n"
            "OPEN\0"
            "18\r\n"
            "  NO HELP\0"
            "41\r\n"s);
}

TEST_F(Mkhelp, RoundTripThroughTheReader) {
  const std::string msg =
      "preamble, never shown\n"
      "@OPEN\r\n"
      "Opening a datafile\r\n"
      "second ^bline^b\r\n"
      "@close   \n"  // trailing blanks dropped, LF alone
      "Closing\n"
      "@  No help available on this item.\r\n"
      "Nothing here\r\n"
      "@EMPTY\r\n"
      "@LAST\r\n"
      "runs to the end";
  write_file("T.MSG", msg);
  ASSERT_EQ(run("T.MSG T.NDX"), 0);
  ASSERT_EQ(help_open("T.MSG", "T.NDX"), 0);
  EXPECT_EQ(help_index()[0].offset, 5);
  struct {
    const char* key;
    const char* line;
  } cases[] = {
      {"open", "Opening a datafile\n"},
      {"CLOSE", "Closing\n"},
      {"  No help available on this item.", "Nothing here\n"},
      {"EMPTY", "@LAST\n"},
      {"LAST", "runs to the end"},
      {"PREAMBLE", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(lookup(c.key), c.line) << c.key;
}

TEST_F(Mkhelp, FullTableRoundTrips) {
  std::string msg;
  for (int i = 1; i <= 299; ++i)
    msg += "@T" + std::to_string(i) + "\r\ntopic " + std::to_string(i) + "\r\n";
  write_file("VELMORA.MSG", msg);
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  for (int i : {1, 150, 299})
    EXPECT_EQ(lookup("t" + std::to_string(i)), "topic " + std::to_string(i) + "\n");
}

// Lines wider than the application's 46-column help window are reported,
// counting what shows once the display codes are taken out.
TEST_F(Mkhelp, WarnsOfLinesWiderThanTheWindow) {
  const std::string fits = "^b" + std::string(40, 'a') + "^b^x1F\tb";  // 40, tab to 44, b: 45
  const std::string wide = std::string(44, 'a') + "^^^a\tb";           // 44, ^, tab to 48, b: 49
  write_file("VELMORA.MSG", "ignored before the first key " + std::string(60, '-') + "\n@K\r\n" +
                                fits + "\r\n" + wide + "\r\n" + std::string(46, 'c') + "\r\n");
  std::string cmd = std::string(VELMORA_BINARY_DIR) + "/mkhelp 2>ERR >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(read_file("ERR"),
            "VELMORA.MSG:4: warning: line is 49 columns wide, the help window shows 46\n");
}

// A topic longer than 26 pages of 8 lines is reported; the line count is
// the reader's, so a line of 159 characters and its LF counts twice.
TEST_F(Mkhelp, WarnsOfTopicsLongerThanTheWindowPages) {
  std::string msg = "@FITS\n";
  for (int i = 0; i < 208; ++i) msg += "x\n";
  msg += "@LONG\r\n" + std::string(159, 'z') + "\r\n";  // two pieces
  for (int i = 0; i < 207; ++i) msg += "y\r\n";
  write_file("VELMORA.MSG", msg);
  std::string cmd = std::string(VELMORA_BINARY_DIR) + "/mkhelp 2>ERR >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string err = read_file("ERR");
  EXPECT_EQ(err.find("FITS"), std::string::npos) << err;
  EXPECT_NE(err.find("warning: topic LONG has 209 lines, the help window shows the first 208"),
            std::string::npos)
      << err;
}

// Keys the program could not find, or that would upset its reader, are
// refused and no index is written.
TEST_F(Mkhelp, RefusesBadKeys) {
  std::string too_many;
  for (int i = 1; i <= 300; ++i) too_many += "@T" + std::to_string(i) + "\n";
  const std::string bad[] = {
      "@\ntext\n",
      "@   \ntext\n",
      "@\tTAB\ntext\n",
      "@" + std::string(40, 'K') + "\ntext\n",
      "@OPEN\na\n@open\nb\n",
      "@A\0B\nx\n"s,
      too_many,
  };
  for (const std::string& msg : bad) {
    write_file("VELMORA.MSG", msg);
    std::filesystem::remove("VELMORA.NDX");
    EXPECT_EQ(run(), 1) << msg.substr(0, 20);
    EXPECT_FALSE(std::filesystem::exists("VELMORA.NDX")) << msg.substr(0, 20);
  }
  write_file("VELMORA.MSG", "@" + std::string(39, 'K') + "\ntext\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(run("NONE.MSG"), 1);
}

}  // namespace
