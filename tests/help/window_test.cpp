// The help window: F1, the notice, the pager and its status row, restoring
// the screen.
#include <cstring>

#include "window_fixture.h"

using namespace std::string_literals;

namespace {

// A help file pair with one topic per entry of topics, under keys T0, T1...
void write_help(const std::vector<std::string>& topics) {
  std::string msg = "before any topic\r\n",
              ndx = "HELP\0"s + std::to_string(topics.size()) + "\r\n";
  for (size_t i = 0; i < topics.size(); ++i) {
    msg += "@T" + std::to_string(i) + "\r\n";
    ndx += "T" + std::to_string(i) + "\0"s + std::to_string(msg.size()) + "\r\n";
    msg += topics[i];
  }
  HelpDir::write_file("VELMORA.MSG", msg);
  HelpDir::write_file("VELMORA.NDX", ndx);
}

std::string numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

class Help : public HelpWindow {};

TEST_F(Help, NoTopicShowsTheNoticeUntilF1) {
  write_help({"text\r\n"});
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  set_key("nosuch");
  win_print_at_attr(12, 40, "under the window", 0x47);
  win_goto(3, 7);
  const Shot before = Shot::take();

  EXPECT_EQ(caller_reads({KC_F1, kSnap, KC_ESC, KC_PGDN, kSnap, KC_F1, 'x'}), 'x');
  ASSERT_EQ(shots().size(), 2u);
  for (const Shot& s : shots()) {
    EXPECT_EQ(text(s, 0), " No Help Found.   End...");
    EXPECT_EQ(attr(s, 0, 1), kNormal);
    EXPECT_EQ(text(s, 8), "");
  }
  EXPECT_EQ(shots()[0], shots()[1]);
  // The border: double horizontal, single vertical lines, and the title.
  const Shot& s = shots()[0];
  EXPECT_EQ(uint8_t(s.rows[8][28]), 0xD5);
  EXPECT_EQ(uint8_t(s.rows[8][75]), 0xB8);
  EXPECT_EQ(uint8_t(s.rows[18][28]), 0xD4);
  EXPECT_EQ(uint8_t(s.rows[18][75]), 0xBE);
  EXPECT_EQ(uint8_t(s.rows[12][28]), 0xB3);
  EXPECT_NE(s.rows[8].find(" << [F1] >> To Exit Help >> "), std::string::npos);

  EXPECT_EQ(Shot::take(), before);  // screen, attributes and cursor
  EXPECT_STREQ(key_, "NOSUCH");
}

// One expected view of the pager: the first and last text rows shown and the
// status row.
struct View {
  const char* first;
  const char* last_row;  // interior row 7
  const char* status;    // interior row 8 from column 31
};

struct PagerCase {
  const char* name;
  std::string topic;
  std::vector<int> keys;  // after F1; a snapshot is taken before each and at the end
  std::vector<View> views;
};

const char* const kEnd      = "End";
const char* const kMoreDn   = "More PgDn";
const char* const kMoreUp   = "More PgUp";
const char* const kMoreBoth = "More PgUp/PgDn";

std::vector<PagerCase> pager_cases() {
  return {
      {"eight_lines",
       numbered(1, 8),
       {KC_PGDN, KC_PGUP},
       {{"line 1", "line 8", kEnd}, {"line 1", "line 8", kEnd}, {"line 1", "line 8", kEnd}}},
      {"nine_lines",
       numbered(1, 9),
       {KC_PGUP, KC_PGDN, KC_PGDN, KC_PGUP},
       {{"line 1", "line 8", kMoreDn},
        {"line 1", "line 8", kMoreDn},
        {"line 9", "", kMoreUp},
        {"line 9", "", kMoreUp},
        {"line 1", "line 8", kMoreDn}}},
      {"seventeen_lines",
       numbered(1, 17),
       {KC_PGDN, KC_PGDN, KC_PGUP},
       {{"line 1", "line 8", kMoreDn},
        {"line 9", "line 16", kMoreBoth},
        {"line 17", "", kMoreUp},
        {"line 9", "line 16", kMoreBoth}}},
      {"starts_with_at", "@NEXT\r\nnot this\r\n", {KC_PGDN}, {{"", "", kEnd}, {"", "", kEnd}}},
      {"other_keys_ignored",
       numbered(1, 9),
       {'a', KC_ESC, KC_DOWN},
       {{"line 1", "line 8", kMoreDn},
        {"line 1", "line 8", kMoreDn},
        {"line 1", "line 8", kMoreDn},
        {"line 1", "line 8", kMoreDn}}},
  };
}

class Pager : public HelpWindow, public ::testing::WithParamInterface<PagerCase> {};

TEST_P(Pager, ShowsPagesAndStatus) {
  const PagerCase& c = GetParam();
  write_help({"first topic\r\n", c.topic + "@AFTER\r\nnever shown\r\n"});
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  set_key("t1");
  const Shot before     = Shot::take();
  std::vector<int> keys = {KC_F1, kSnap};
  for (int k : c.keys) keys.insert(keys.end(), {k, kSnap});
  keys.insert(keys.end(), {KC_F1, 'x'});
  kit_headless_keys({});
  for (int k : keys) kit_headless_key(k);
  EXPECT_EQ(caller_reads({}), 'x');
  ASSERT_EQ(shots().size(), c.views.size());
  for (size_t i = 0; i < shots().size(); ++i) {
    const Shot& s = shots()[i];
    const View& v = c.views[i];
    EXPECT_EQ(text(s, 0), v.first) << "view " << i;
    EXPECT_EQ(text(s, 7), v.last_row) << "view " << i;
    std::string status = s.rows[kTop + 8].substr(kLeft + 31, 15);
    while (!status.empty() && status.back() == ' ') status.pop_back();
    EXPECT_EQ(status, v.status) << "view " << i;
    EXPECT_EQ(attr(s, 8, 31), kBorder);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(text(s, r).find("never shown"), std::string::npos);
  }
  EXPECT_EQ(Shot::take(), before);
}

INSTANTIATE_TEST_SUITE_P(Topics, Pager, ::testing::ValuesIn(pager_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A page key that cannot move does not redraw: what a hot key wrote into
// the window stays.
TEST_F(Help, PageKeysAtTheEndsDoNotRedraw) {
  write_help({numbered(1, 9)});
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  set_key("T0");
  EXPECT_EQ(caller_reads({KC_F1, kMark, KC_PGUP, kSnap, KC_PGDN, kMark, KC_PGDN, kSnap, KC_PGUP,
                          kSnap, KC_F1, 'x'}),
            'x');
  ASSERT_EQ(shots().size(), 3u);
  EXPECT_EQ(text(shots()[0], 0), "line 1                                  ZZ");
  EXPECT_EQ(text(shots()[1], 0), "line 9                                  ZZ");
  EXPECT_EQ(text(shots()[2], 0), "line 1");
}

TEST_F(Help, TopicRunsToTheEndOfTheFile) {
  write_help({"a\r\n", "b\r\nc\r\nlast, no line end"});
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  set_key("T1");
  EXPECT_EQ(caller_reads({KC_F1, kSnap, KC_F1, 'x'}), 'x');
  ASSERT_EQ(shots().size(), 1u);
  EXPECT_EQ(text(shots()[0], 0), "b");
  EXPECT_EQ(text(shots()[0], 2), "last, no line end");
  EXPECT_EQ(text(shots()[0], 8).substr(31), "End");
}

// A line wider than the window is cut at its right edge and keeps its own
// row; a line longer than a piece gives one row per piece.
TEST_F(Help, WideLinesAreCutAtTheEdge) {
  const std::string wide = "^b" + std::string(30, 'w') + "^b" + std::string(30, 'v');
  write_help(
      {wide + "\r\n" + std::string(200, 'p') + "\r\n" + std::string(40, 't') + "\tT\r\nlast\r\n"});
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  set_key("T0");
  EXPECT_EQ(caller_reads({KC_F1, kSnap, KC_F1, 'x'}), 'x');
  ASSERT_EQ(shots().size(), 1u);
  const Shot& s = shots()[0];
  EXPECT_EQ(text(s, 0), std::string(30, 'w') + std::string(16, 'v'));
  EXPECT_EQ(attr(s, 0, 29), kNormal | 8);
  EXPECT_EQ(attr(s, 0, 30), kNormal);
  EXPECT_EQ(text(s, 1), std::string(46, 'p'));  // the first piece, 159 characters
  EXPECT_EQ(text(s, 2), std::string(41, 'p'));  // the second, 41 and the LF
  EXPECT_EQ(text(s, 3), std::string(40, 't') + "    T");
  EXPECT_EQ(text(s, 4), "last");
  EXPECT_EQ(text(s, 8).substr(31), "End");
  EXPECT_EQ(s.rows[kTop + 2][kLeft + 46], char(0xB3));  // the border is untouched
}

// Only 26 pages of a longer topic can be shown, the rest is never read.
TEST_F(Help, TopicStopsAfter26Pages) {
  write_help({numbered(1, 26 * 8 + 5)});
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  set_key("T0");
  kit_headless_key(KC_F1);
  for (int i = 0; i < 30; ++i) kit_headless_key(KC_PGDN);
  EXPECT_EQ(caller_reads({kSnap, KC_PGUP, kSnap, KC_F1, 'x'}), 'x');
  ASSERT_EQ(shots().size(), 2u);
  EXPECT_EQ(text(shots()[0], 0), "line 201");
  EXPECT_EQ(text(shots()[0], 7), "line 208");
  EXPECT_EQ(text(shots()[0], 8).substr(31), "More PgUp");
  EXPECT_EQ(text(shots()[1], 0), "line 193");
  EXPECT_EQ(text(shots()[1], 8).substr(31), "More PgUp/PgDn");
}

// Display codes and the tab rule, drawn by the kit's win_puts_codes in the
// help window's attributes.
TEST_F(Help, LinesDrawTheirDisplayCodes) {
  write_help({"x^by^bz\r\nab\tc\r\n^aHi^^there\r\n^x4fQ^xzzR^gS^sT\r\n^rR^bB^nN\r\n\tt\r\n"});
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  set_key("T0");
  EXPECT_EQ(caller_reads({KC_F1, kSnap, KC_F1, 'x'}), 'x');
  ASSERT_EQ(shots().size(), 1u);
  const Shot& s      = shots()[0];
  const int kReverse = 0x30;  // 0B with its colours swapped, bright dropped
  struct {
    int row, col;
    char ch;
    int attr;
  } cells[] = {
      {0, 0, 'x', kNormal},      {0, 1, 'y', kNormal | 8}, {0, 2, 'z', kNormal},
      {1, 0, 'a', kNormal},      {1, 1, 'b', kNormal},     {1, 4, 'c', kNormal},
      {2, 0, 'H', kHighlight},   {2, 1, 'i', kHighlight},  {2, 2, '^', kHighlight},
      {2, 3, 't', kNormal},      {3, 0, 'Q', 0x4F},        {3, 1, 'R', 0x4F},
      {3, 2, 'S', kSecond},      {3, 3, 'T', kNormal},     {4, 0, 'R', kReverse},
      {4, 1, 'B', kReverse | 8}, {4, 2, 'N', kNormal},     {5, 4, 't', kNormal},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(s.rows[kTop + c.row][kLeft + c.col], c.ch) << c.row << "," << c.col;
    EXPECT_EQ(attr(s, c.row, c.col), c.attr) << c.row << "," << c.col;
  }
  EXPECT_EQ(text(s, 1), "ab  c");
  EXPECT_EQ(text(s, 2), "Hi^there");
}

// F1 inside help is an ordinary key that closes it: no second window, and
// the caller sees neither F1.
TEST_F(Help, F1InsideHelpClosesIt) {
  write_help({numbered(1, 3)});
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  set_key("t0");
  win_goto(5, 5);
  const Shot before = Shot::take();
  EXPECT_EQ(caller_reads({KC_F1, KC_F1, 'x'}), 'x');
  EXPECT_EQ(win_count(), 0);
  EXPECT_EQ(Shot::take(), before);
  EXPECT_STREQ(key_, "T0");
  // A second F1 on the same key shows the topic again.
  EXPECT_EQ(caller_reads({KC_F1, kSnap, KC_F1, 'y'}), 'y');
  ASSERT_EQ(shots().size(), 1u);
  EXPECT_EQ(text(shots()[0], 0), "line 1");
}

TEST_F(Help, ExitKeyAlsoCloses) {
  write_help({numbered(1, 3)});
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  set_key("T0");
  EXPECT_EQ(help_set_exitkey(KC_ESC), KC_F1);
  EXPECT_EQ(help_get_exitkey(), KC_ESC);
  EXPECT_EQ(caller_reads({KC_F1, KC_ESC, 'x'}), 'x');
  set_key("NONE");
  EXPECT_EQ(caller_reads({KC_F1, KC_F1, KC_ESC, 'y'}),
            'y');  // the notice waits for the exit key only
}

TEST_F(Help, WithoutHelpFilesEveryKeyGetsTheNotice) {
  EXPECT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), -1);
  EXPECT_EQ(caller_reads({KC_F1, kSnap, KC_F1, 'x'}), 'x');
  ASSERT_EQ(shots().size(), 1u);
  EXPECT_EQ(text(shots()[0], 0), " No Help Found.   End...");
  EXPECT_STREQ(key_, "  NO HELP AVAILABLE ON THIS ITEM.");
}

TEST_F(Help, DisplayRoutineReplacesThePager) {
  write_help({numbered(1, 3)});
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  set_key("T0");
  static int seen;
  seen = -1;
  ASSERT_EQ(help_set_window(8, 28, 18, 75, "t", 3,
                            [](int w) {
                              seen = w;
                              char line[HELP_LINE_SIZE];
                              help_read_line(line);
                              win_print_at_attr(0, 0, line, -1);
                            }),
            0);
  EXPECT_EQ(caller_reads({KC_F1, 'x'}), 'x');  // no key read inside: the routine returns
  EXPECT_GT(seen, 0);
  EXPECT_EQ(win_count(), 0);
}

TEST_F(Help, WindowThatCannotOpenDropsF1) {
  write_help({numbered(1, 3)});
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  set_key("T0");
  ASSERT_EQ(help_set_window(-3, 70, 24, 79, "t", 3, nullptr),
            0);  // reaches the last row and column
  const Shot before = Shot::take();
  EXPECT_EQ(caller_reads({KC_F1, 'x'}), 'x');
  EXPECT_EQ(Shot::take(), before);
}

// The settings a fresh program starts with (checked in a fresh process, as
// other tests in this one change them).
TEST(HelpSettingsLimits, InitialSettings) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const HelpSettings& s = help_settings();
        bool ok               = s.top == 3 && s.left == 3 && s.bottom == 14 && s.right == 45 &&
                  std::strcmp(s.title, "Help Screen") == 0 && s.colour_set == 0 && !s.display &&
                  help_get_exitkey() == KC_F1;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HelpSettingsLimits, SetWindowChecksSizeAndColourSet) {
  struct {
    int top, left, bottom, right, set, result;
  } cases[] = {
      {8, 28, 18, 75, 3, 0}, {3, 3, 8, 23, 0, 0},    // 6 x 21, the smallest
      {3, 3, 7, 23, 0, -1},  {3, 3, 8, 22, 0, -1},   // one row / column short
      {22, 3, 24, 23, 0, 0}, {3, 70, 8, 79, 0, 0},   // small, but at the last row / column
      {3, 3, 8, 23, -1, -1}, {3, 3, 8, 23, 10, -1},  // colour sets 0 to 9 only
      {3, 3, 8, 23, 9, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(help_set_window(1, 1, 20, 60, "before", 5, nullptr), 0);
    EXPECT_EQ(help_set_window(c.top, c.left, c.bottom, c.right, "T", c.set, nullptr), c.result)
        << c.top << " " << c.left << " " << c.bottom << " " << c.right << " " << c.set;
    const HelpSettings& s = help_settings();
    if (c.result == 0) {
      EXPECT_EQ(s.bottom, c.bottom);
      EXPECT_EQ(s.colour_set, c.set);
    } else {
      EXPECT_EQ(s.bottom, 20);
      EXPECT_STREQ(s.title, "before");
    }
  }
}

// The 300th topic entry brings up the error box; the first 299 are found.
TEST_F(Help, TooManyTopicsShowTheIndexBox) {
  std::vector<std::string> topics;
  for (int i = 0; i < 300; ++i) topics.push_back("topic " + std::to_string(i) + "\r\n");
  write_help(topics);  // keys T0 .. T299: entries 1 to 300
  kit_headless_keys({kSnap, 'q', KC_ESC});
  EXPECT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);
  EXPECT_EQ(kit_headless_pending(), 0u);
  ASSERT_EQ(shots().size(), 1u);
  std::string all;
  for (const std::string& r : shots()[0].rows) all += r;
  EXPECT_NE(all.find("HELP INDEX"), std::string::npos);
  EXPECT_NE(all.find("Help indexes exceeds MAXHLP"), std::string::npos);
  EXPECT_EQ(lookup("T0"), "topic 0\n");
  EXPECT_EQ(lookup("T298"), "topic 298\n");
  EXPECT_EQ(lookup("T299"), "-");
}

}  // namespace
