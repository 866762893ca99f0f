// What the TALKOVA screen shows of an answer: catalogue text in code page
// 437, wrapped notes, the bars of a table, the lines of each kind of answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talkova/screen.h"

namespace {

using talkova::Answer;
using talkova::Catalogue;
using talkova::Kind;
using talkova::Video;

// Checks the plain functions that turn catalogue data and answers into screen text, without
// starting a screen. The small helpers come first: to_screen converts UTF-8 to code page 437, and
// fit, wrap and bar shape text to a width. The later tests give hand-made Answers to
// screen_answer, which returns a title, a header and lines, and line_text then renders a line,
// looking up the catalogue when the line refers to a video.
TEST(ScreenText, CatalogueTextInCodePage437) {
  struct Case {
    const char* utf8;
    const char* cp437;
  };
  // One character may become several, as the ellipsis does, while a valid character with no match,
  // a stray byte and a cut-off sequence each give a single "?". The 1950 literal is split because
  // the digits after \x93 would be read as part of the escape.
  for (const Case& c :
       {Case{"Casablanca", "Casablanca"}, Case{"Am\xC3\xA9lie", "Am\x82lie"},
        Case{"1950\xE2\x80\x93"
             "1959",
             "1950-1959"},
        Case{"\xE2\x80\x9CHi\xE2\x80\x9D it\xE2\x80\x99s\xE2\x80\xA6", "\"Hi\" it's..."},
        Case{"tab\there\nnew", "tab here new"}, Case{"\xE6\x97\xA5", "?"},
        Case{"bad \xFF byte", "bad ? byte"}, Case{"\xC3", "?"}}) {
    EXPECT_EQ(talkova::to_screen(c.utf8), c.cp437) << c.utf8;
  }
  // Either way the result is exactly the width asked for, which keeps columns in line.
  EXPECT_EQ(talkova::fit("abcdef", 3), "abc");
  EXPECT_EQ(talkova::fit("ab", 4), "ab  ");
}

TEST(ScreenText, NotesWrapAtWordsAndLineBreaks) {
  using V = std::vector<std::string>;
  // "three four" is 10 characters, one over the width, so it breaks.
  EXPECT_EQ(talkova::wrap("one two three four", 9), (V{"one two", "three", "four"}));
  // The \r\n pair is one break; the extra \n leaves an empty line, which is kept inside a text but
  // dropped at its end.
  EXPECT_EQ(talkova::wrap("first\r\n\nthird", 20), (V{"first", "", "third"}));
  EXPECT_EQ(talkova::wrap("abcdefghij xy", 4), (V{"abcd", "efgh", "ij", "xy"}));
  EXPECT_EQ(talkova::wrap("", 10), V{});
  EXPECT_EQ(talkova::wrap("trailing\n\n\n", 10), V{"trailing"});
}

TEST(ScreenText, BarsAreScaledToTheLargestCount) {
  // Full and left-half blocks give a bar twice as many steps as cells: 7 of 10 in 3 cells is 4.2
  // halves, drawn as two full blocks. A count above zero gets at least a half, and one above the
  // largest stops at the width.
  const std::string full(1, char(0xDB)), half(1, char(0xDD));
  struct Case {
    long long count, largest;
    size_t width;
    std::string bar;
  };
  for (const Case& c :
       {Case{10, 10, 4, full + full + full + full}, Case{5, 10, 4, full + full},
        Case{3, 10, 4, full}, Case{1, 10, 4, half}, Case{1, 1000, 4, half}, Case{0, 10, 4, ""},
        Case{15, 10, 2, full + full}, Case{7, 10, 3, full + full}}) {
    EXPECT_EQ(talkova::bar(c.count, c.largest, c.width), c.bar)
        << c.count << "/" << c.largest << " in " << c.width;
  }
}

class ScreenAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The titles are already in alphabetical order, so indexes 0, 1 and 2 below mean these same
    // videos in the catalogue.
    std::vector<Video> v(3);
    v[0].title    = "Alien";
    v[0].year     = "1979";
    v[0].rating   = "R";
    v[0].critique = "*****";
    v[0].location = "Shelf A";
    v[1].title    = "Casablanca";
    v[2].title    = "Rio Bravo";
    cat_.load(std::move(v));
  }
  Catalogue cat_;
};

TEST_F(ScreenAnswerTest, EachKindOfAnswer) {
  Answer list;
  list.kind = Kind::List;
  list.rows = {2, 0, 7};  // 7 is no video: never shown
  auto s    = talkova::screen_answer(list, cat_, 78);
  EXPECT_EQ(s.title, " 2 videos ");
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[0].video, 2);
  const std::string alien = talkova::line_text(s.lines[1], cat_, 78);
  // The 63 characters are 31 for margin and title, 13 for year and rating, 10 for critique and 9
  // for the location text.
  EXPECT_EQ(alien.substr(0, 63),
            " Alien" + std::string(25, ' ') + " 1979  R     " + "  *****   " + "  Shelf A");
  EXPECT_EQ(alien.size(), 78u);
  EXPECT_EQ(talkova::line_text({"not a video", -1}, cat_, 14), "not a video   ");
  EXPECT_EQ(s.header.substr(0, 7), " Title ");

  Answer count;
  count.kind  = Kind::Count;
  count.value = 1;
  count.rows  = {1};
  s           = talkova::screen_answer(count, cat_, 78);
  EXPECT_EQ(s.title, " 1 video ");
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0].video, 1);

  Answer table;
  table.kind  = Kind::Table;
  table.table = {{"western", 4}, {"comedy", 2}, {"", 1}};
  s           = talkova::screen_answer(table, cat_, 78);
  EXPECT_EQ(s.title, " 3 rows ");
  ASSERT_EQ(s.lines.size(), 3u);
  // Margin, label, count and gap put the bar at column 38. The largest count fills 38 cells, so 2
  // of 4 fills 19.
  const size_t bar_at = 1 + 28 + 7 + 2;
  EXPECT_EQ(s.lines[0].text.substr(0, bar_at), " western" + std::string(21, ' ') + "      4  ");
  EXPECT_EQ(s.lines[0].text.substr(bar_at, 38), std::string(38, char(0xDB)));
  EXPECT_EQ(s.lines[1].text.substr(bar_at, 20), std::string(19, char(0xDB)) + " ");
  EXPECT_EQ(s.lines[2].text.substr(0, 7), " (none)");
  EXPECT_EQ(s.lines[2].video, -1);
  EXPECT_NE(s.header.find("Videos"), std::string::npos);

  Answer unknown;
  unknown.unknown_words = {"Bogrt"};
  unknown.suggestions   = {"Bogart", "Boyer"};
  s                     = talkova::screen_answer(unknown, cat_, 78);
  EXPECT_EQ(s.title, " Not understood ");
  ASSERT_GE(s.lines.size(), 2u);
  EXPECT_NE(s.lines[0].text.find("Bogrt"), std::string::npos);
  EXPECT_NE(s.lines[1].text.find("Bogart, Boyer"), std::string::npos);
  // With -1 on each line, no line of this answer refers to a video.
  for (const auto& l : s.lines) EXPECT_EQ(l.video, -1);
}

TEST_F(ScreenAnswerTest, WholeCatalogueInTitleOrder) {
  Answer a = talkova::whole_catalogue(cat_);
  EXPECT_TRUE(a.ok());
  EXPECT_EQ(a.rows, (std::vector<uint32_t>{0, 1, 2}));
}

}  // namespace
