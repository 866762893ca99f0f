// What a new user meets first, in a real terminal: starting with -nocolor,
// typing accented letters, a terminal that is too small for a while, and the
// goodbye line left on the terminal after quitting.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "session.h"

using e2e::Session;

namespace {

void wait_menu(Session& s) {
  ASSERT_TRUE(s.wait_for("INFORMATION")) << s.screen();
  ASSERT_TRUE(s.wait_for("Select item using arrow keys")) << s.screen();
}

std::string userinfo(const std::string& name) {
  return name + std::string(30 - name.size(), ' ') + std::string(1, '\0');
}

// One cell of a capture with its SGR state.
struct Cell {
  char32_t ch  = ' ';
  bool reverse = false;
  int bg       = -1;  // -1 the default background, else 0-15 (or a 256-colour index)
};

// Parses one captured row (UTF-8 text with SGR sequences) into cells.
std::vector<Cell> parse_row(const std::string& line) {
  std::vector<Cell> cells;
  Cell cur;
  for (size_t i = 0; i < line.size();) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
      size_t j = i + 2;
      while (j < line.size() && !std::isalpha(static_cast<unsigned char>(line[j]))) ++j;
      if (j < line.size() && line[j] == 'm') {
        std::vector<int> p;
        std::stringstream ps(line.substr(i + 2, j - i - 2));
        std::string item;
        while (std::getline(ps, item, ';')) p.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
        if (p.empty()) p.push_back(0);
        for (size_t k = 0; k < p.size(); ++k) {
          int v = p[k];
          if (v == 0)
            cur.reverse = false, cur.bg = -1;
          else if (v == 7)
            cur.reverse = true;
          else if (v == 27)
            cur.reverse = false;
          else if (v >= 40 && v <= 47)
            cur.bg = v - 40;
          else if (v >= 100 && v <= 107)
            cur.bg = v - 100 + 8;
          else if (v == 49)
            cur.bg = -1;
          else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            if (v == 48) cur.bg = p[k + 2];
            k += 2;
          }
        }
      }
      i = j + 1;
      continue;
    }
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    Cell cell  = cur;
    cell.ch    = c < 0x80 ? c : 0xFFFD;
    cells.push_back(cell);
    i += len;
  }
  return cells;
}

// True when the cell shows as a light background with dark text: reverse
// video, or a white or light grey background.
bool lit(const Cell& c) { return c.reverse || c.bg == 7 || c.bg == 15; }

}  // namespace

// Started as scripts/start.sh -nocolor starts it: the remembered datafile is
// offered and opens (the option is no datafile name), and the highlighted
// item of the bar stands out in reverse video while the others do not.
TEST(NewUser, NocolorOffersTheRememberedDatafileWithAVisibleHighlight) {
  Session s;
  ASSERT_TRUE(e2e::make_datafile(s.dir(), "MOVIES"));
  s.write_file("USERINFO.VUI", userinfo("MOVIES"));
  s.start({"-nocolor"});
  wait_menu(s);
  EXPECT_EQ(s.screen().find("Index error"), std::string::npos) << s.screen();

  std::istringstream rows(s.screen_with_attributes());
  std::string line;
  std::getline(rows, line);
  std::getline(rows, line);  // row 1: the bar's items
  std::vector<Cell> bar = parse_row(line);
  std::string plain;
  for (const Cell& c : bar) plain += c.ch < 0x80 ? char(c.ch) : '?';
  size_t file = plain.find("FILE"), edit = plain.find("EDIT");
  ASSERT_NE(file, std::string::npos) << plain;
  ASSERT_NE(edit, std::string::npos) << plain;
  EXPECT_TRUE(lit(bar[file])) << line;
  EXPECT_FALSE(lit(bar[edit])) << line;

  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Open a video datafile for use")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("DATA FILE TO OPEN ?")) << s.screen();
  ASSERT_TRUE(s.wait_for("MOVIES")) << s.screen();
  s.keys("Enter");
  EXPECT_TRUE(s.wait_for("{ MOVIES is open for use }")) << s.screen();
  EXPECT_EQ(s.screen().find("Index error"), std::string::npos) << s.screen();
}

// "Amélie" typed into the entry form is stored with its accent, and the
// goodbye line stays on the terminal after the program has ended.
TEST(NewUser, AccentedTitleIsStoredAndTheGoodbyeLineStays) {
  Session s;
  ASSERT_TRUE(e2e::make_datafile(s.dir(), "MOVIES"));
  s.start({"MOVIES"});
  wait_menu(s);
  s.keys("Right Enter");  // EDIT
  ASSERT_TRUE(s.wait_for("Add new video information to a datafile")) << s.screen();
  s.type("A");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("<Ctrl><Enter> to store when done!")) << s.screen();
  s.type("Amélie");
  ASSERT_TRUE(s.wait_for("Amélie")) << s.screen();
  s.keys("Enter");
  s.type("audrey tautou");
  s.keys("Enter");
  s.type("pg13");
  ASSERT_TRUE(s.wait_for("PG13")) << s.screen();
  s.keys("C-j");
  ASSERT_TRUE(s.wait_gone("Amélie")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Edit/View video datafile information")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone("Edit/View video datafile information")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Do you really want to quit using Velmora?")) << s.screen();
  s.type("y");
  ASSERT_EQ(s.wait_exit(), 0) << s.screen();
  EXPECT_NE(s.screen().find("Good bye! Thank you for using Velmora!"), std::string::npos)
      << s.screen();

  int st = -1;
  std::string csv =
      e2e::run("cd " + e2e::quote(s.dir()) + " && " +
                   e2e::quote(std::string(VELMORA_BINARY_DIR) + "/velmora-tool") + " export MOVIES",
               &st);
  EXPECT_EQ(st, 0);
  EXPECT_NE(csv.find("Amélie"), std::string::npos) << csv;
}

// While the terminal is one row short, the notice asks for 80x25 and says
// that Ctrl+C quits; the keys typed meanwhile are dropped, so once it is
// large enough again the screen is exactly as it was. Ctrl+C then quits as
// answering the quit question does.
TEST(NewUser, TooSmallTerminalDropsKeysAndCtrlCQuits) {
  Session s;
  ASSERT_TRUE(e2e::make_datafile(s.dir(), "MOVIES"));
  s.start({"MOVIES"});
  wait_menu(s);
  ASSERT_TRUE(s.wait_gone("is open for use")) << s.screen();
  const std::string before = s.screen();

  s.resize(80, 24);
  ASSERT_TRUE(s.wait_for("at least 80x25")) << s.screen();
  EXPECT_NE(s.screen().find("Ctrl+C"), std::string::npos) << s.screen();
  // Wrapped between words: every line of the notice ends with a whole word.
  for (const std::string word : {"Velmora", "terminal", "larger,"})
    EXPECT_NE(s.screen().find(word), std::string::npos) << s.screen();
  s.keys("Right Enter");
  s.keys("F6");
  s.keys("Escape");
  s.keys("Escape");
  s.type("y");
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_gone("at least 80x25")) << s.screen();
  ASSERT_TRUE(s.wait_for("INFORMATION")) << s.screen();
  EXPECT_EQ(s.screen(), before);
  EXPECT_FALSE(s.exists("USERINFO.VUI"));  // the program did not quit

  s.resize(80, 24);
  ASSERT_TRUE(s.wait_for("at least 80x25")) << s.screen();
  s.keys("C-c");
  ASSERT_EQ(s.wait_exit(), 0) << s.screen();
  EXPECT_NE(s.screen().find("Good bye! Thank you for using Velmora!"), std::string::npos)
      << s.screen();
  EXPECT_EQ(s.read_file("USERINFO.VUI"), userinfo("MOVIES"));
  EXPECT_EQ(e2e::check_datafile(s.dir(), "MOVIES"), "");  // closed as a quit closes it
}
