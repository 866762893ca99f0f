// ask_test.cpp - questions against a small catalogue: how each is understood
// (the restatement) and what it answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talkova/talkova.h"
#include "tests/talkova/fixture.h"

namespace {

using talkova::Answer;
using talkova::Catalogue;
using talkova::Kind;
using talkova::Session;

// One question and the complete result expected of it. The restatement is compared as a whole
// string, so it also fixes the number of videos, the singular or plural, and any note about a
// corrected word.
struct Case {
  const char* question;
  const char* understood;           // the whole restatement
  // An empty list is a valid expectation: the question was understood but nothing matches.
  std::vector<const char*> titles;  // in the answer's order
};

// An answer holds row numbers, not titles, so cat must be the catalogue the question was put to.
// The order of the rows is kept, because the tests check the sorting as well as the selection.
std::vector<std::string> titles_of(const Catalogue& cat, const Answer& a) {
  std::vector<std::string> t;
  for (uint32_t r : a.rows) t.push_back(cat.video(r).title);
  return t;
}

// The catalogue is loaded afresh for each test and not changed afterwards. What carries over from
// one question to the next lives in the Session, so a test chooses between independent questions
// and a conversation by making a new Session or keeping one.
class AskTest : public ::testing::Test {
 protected:
  void SetUp() override { cat_.load(talkova_test::fixture_videos()); }
  Answer ask(Session& s, const std::string& q) { return s.ask(q); }
  Catalogue cat_;
};

// Each understood question starts afresh; the restatement names what was
// understood, including what a mistyped word was taken for.
TEST_F(AskTest, QuestionsAreUnderstoodAndAnswered) {
  // Some rules the table fixes: "and" between people wants both, while between categories it adds
  // them up, so westerns and comedies give 4 + 3 = 7 videos, and everything except them 21 - 7 =
  // 14. Without a stated order the titles are alphabetical with a leading "The" counted, so "The
  // Big Sleep" comes after "Casablanca". Titles also settle ties: several videos share the best
  // critique, and the top 2 are Alien and Casablanca.
  const Case cases[] = {
      // people
      {"with Bogart",
       "Videos with Bogart: 3 videos",
       {"Casablanca", "The Big Sleep", "The Maltese Falcon"}},
      {"starring Ingrid Bergman",
       "Videos with Ingrid Bergman: 2 videos",
       {"Casablanca", "Notorious"}},
      {"movies with Bogart and Bergman", "Videos with Bogart and Bergman: 1 video", {"Casablanca"}},
      {"Bogart or Hanks films",
       "Videos with Bogart or Hanks: 6 videos",
       {"Big", "Casablanca", "Forrest Gump", "The Big Sleep", "The Maltese Falcon", "Toy Story"}},
      {"westerns without John Wayne",
       "Westerns without John Wayne: 2 videos",
       {"The Good the Bad and the Ugly", "Unforgiven"}},
      {"tom hanks comedies", "Comedies with Tom Hanks: 1 video", {"Big"}},
      // categories, synonyms, plurals, case
      {"funny films", "Comedies: 3 videos", {"Airplane!", "Big", "Some Like It Hot"}},
      {"scary movies", "Horror videos: 1 video", {"Halloween"}},
      {"sci-fi", "Science fiction videos: 2 videos", {"Alien", "Gravity"}},
      {"cowboy films",
       "Westerns: 4 videos",
       {"Rio Bravo", "The Good the Bad and the Ugly", "The Searchers", "Unforgiven"}},
      {"cartoons", "Animation videos: 2 videos", {"The Lion King", "Toy Story"}},
      {"love stories", "Romances: 1 video", {"When Harry Met Sally"}},
      {"WHODUNITS", "Mysteries: 2 videos", {"The Big Sleep", "The Maltese Falcon"}},
      {"westerns and comedies",
       "Westerns or comedies: 7 videos",
       {"Airplane!", "Big", "Rio Bravo", "Some Like It Hot", "The Good the Bad and the Ugly",
        "The Searchers", "Unforgiven"}},
      {"war films", "War videos: no videos (this datafile has no war category)", {}},
      // years
      {"films from 1959", "Videos made in 1959: 2 videos", {"Rio Bravo", "Some Like It Hot"}},
      {"comedies in the 80s", "Comedies made 1980\u20131989: 2 videos", {"Airplane!", "Big"}},
      {"eighties",
       "Videos made 1980\u20131989: 3 videos",
       {"Airplane!", "Big", "When Harry Met Sally"}},
      {"early 90s", "Videos made 1990\u20131993: 1 video", {"Unforgiven"}},
      {"late 70s", "Videos made 1976\u20131979: 2 videos", {"Alien", "Halloween"}},
      {"before 1945", "Videos made before 1945: 2 videos", {"Casablanca", "The Maltese Falcon"}},
      {"after 2000", "Videos made after 2000: 2 videos", {"Gravity", "Ocean's Eleven"}},
      {"since 1995",
       "Videos made 1995 or later: 4 videos",
       {"Gravity", "Heat", "Ocean's Eleven", "Toy Story"}},
      {"between 1970 and 1979", "Videos made 1970\u20131979: 2 videos", {"Alien", "Halloween"}},
      {"older than 80 years",
       "Videos made more than 80 years ago (1945 or earlier): 2 videos",
       {"Casablanca", "The Maltese Falcon"}},
      // ratings
      {"rated PG", "Videos rated PG: 3 videos", {"Airplane!", "Big", "Casablanca"}},
      {"PG-13 movies",
       "Videos rated PG13: 3 videos",
       {"Forrest Gump", "Gravity", "Ocean's Eleven"}},
      {"suitable for kids",
       "Videos suitable for children (rated G or PG): 5 videos",
       {"Airplane!", "Big", "Casablanca", "The Lion King", "Toy Story"}},
      {"westerns not rated R", "Westerns not rated R: 2 videos", {"Rio Bravo", "The Searchers"}},
      // critique
      {"five-star westerns", "Westerns with 5 stars: 2 videos", {"The Searchers", "Unforgiven"}},
      {"comedies with 4 stars or better",
       "Comedies with 4 stars or more: 1 video",
       {"Some Like It Hot"}},
      {"best rated westerns",
       "Westerns with the best critique (5 stars): 2 videos",
       {"The Searchers", "Unforgiven"}},
      // locations
      {"what is on Shelf B",
       "Videos on Shelf B: 3 videos",
       {"Airplane!", "Notorious", "Some Like It Hot"}},
      {"on shelf B or C westerns",
       "Westerns on Shelf B or Shelf C: 4 videos",
       {"Rio Bravo", "The Good the Bad and the Ugly", "The Searchers", "Unforgiven"}},
      {"where is Casablanca", "Where \u201CCasablanca\u201D is: Shelf A", {"Casablanca"}},
      {"what have I lent to Ann",
       "Videos lent to Ann: 2 videos",
       {"The Big Sleep", "The Lion King"}},
      {"who's in the big sleep",
       "Who is in \u201CThe Big Sleep\u201D: Humphrey Bogart, Lauren Bacall",
       {"The Big Sleep"}},
      {"when was Notorious made", "When \u201CNotorious\u201D was made: 1946", {"Notorious"}},
      {"Bogart's films from the 80's", "Videos with Bogart made 1980\u20131989: no videos", {}},
      // words of titles, phrases, comment lines and notes (stemmed)
      {"the big sleep",
       "Videos with \u201CThe Big Sleep\u201D in the title: 1 video",
       {"The Big Sleep"}},
      {"the good the bad and the ugly",
       "Videos with \u201CThe Good the Bad and the Ugly\u201D in the title: 1 video",
       {"The Good the Bad and the Ugly"}},
      {"where is ocean's eleven",
       "Where \u201COcean's Eleven\u201D is: Lent to Bob",
       {"Ocean's Eleven"}},
      {"heists", "Videos mentioning \u201Cheists\u201D: 2 videos", {"Heat", "Ocean's Eleven"}},
      {"a casino heist",
       "Videos mentioning \u201Ccasino\u201D and \u201Cheist\u201D: 1 video",
       {"Ocean's Eleven"}},
      {"\"play it again\"", "Videos mentioning \u201Cplay it again\u201D: 1 video", {"Casablanca"}},
      {"Hitchcock", "Videos mentioning \u201CHitchcock\u201D: 1 video", {"Notorious"}},
      // negation, order, limits
      {"everything except westerns and comedies",
       "Videos except westerns and comedies: 14 videos",
       {"Alien", "Casablanca", "Forrest Gump", "Gravity", "Halloween", "Heat", "Home Movies",
        "Notorious", "Ocean's Eleven", "The Big Sleep", "The Lion King", "The Maltese Falcon",
        "Toy Story", "When Harry Met Sally"}},
      {"not horror films from the 70s",
       "Videos except horror made 1970\u20131979: 1 video",
       {"Alien"}},
      {"westerns newest first",
       "Westerns, newest first: 4 videos",
       {"Unforgiven", "The Good the Bad and the Ugly", "Rio Bravo", "The Searchers"}},
      {"the three oldest",
       "The 3 oldest videos: 3 videos",
       {"The Maltese Falcon", "Casablanca", "Notorious"}},
      {"top 2 by critique", "The 2 best rated videos: 2 videos", {"Alien", "Casablanca"}},
      {"best 2 westerns", "The 2 best rated westerns: 2 videos", {"The Searchers", "Unforgiven"}},
      {"Comedies, newest first, top 2", "The 2 newest comedies: 2 videos", {"Big", "Airplane!"}},
      {"old westerns",
       "Westerns, oldest first: 4 videos",
       {"The Searchers", "Rio Bravo", "The Good the Bad and the Ugly", "Unforgiven"}},
      {"films on shelves A and B",
       "Videos on Shelf A or Shelf B: 5 videos",
       {"Airplane!", "Casablanca", "Notorious", "Some Like It Hot", "The Maltese Falcon"}},
      {"newest movie", "The newest of all videos: 1 video", {"Gravity"}},
      {"anything but westerns from the 90s",
       "Videos except westerns made 1990\u20131999: 4 videos",
       {"Forrest Gump", "Heat", "The Lion King", "Toy Story"}},
      {"comedies with 4 or more stars",
       "Comedies with 4 stars or more: 1 video",
       {"Some Like It Hot"}},
      {"films from 59", "Videos made in 1959: 2 videos", {"Rio Bravo", "Some Like It Hot"}},
      // typing mistakes
      {"Bogrt",
       "Videos with Bogart: 3 videos (\u201CBogrt\u201D read as \u201CBogart\u201D)",
       {"Casablanca", "The Big Sleep", "The Maltese Falcon"}},
      {"Casblanca",
       "Videos with \u201CCasablanca\u201D in the title: 1 video (\u201CCasblanca\u201D read as "
       "\u201CCasablanca\u201D)",
       {"Casablanca"}},
      {"comdies",
       "Comedies: 3 videos (\u201Ccomdies\u201D read as \u201Ccomedy\u201D)",
       {"Airplane!", "Big", "Some Like It Hot"}},
      {"Hitchcok",
       "Videos mentioning \u201CHitchcock\u201D: 1 video (\u201CHitchcok\u201D read as "
       "\u201CHitchcock\u201D)",
       {"Notorious"}},
      {"with ingrid bergmann",
       "Videos with Ingrid Bergman: 2 videos (\u201Cbergmann\u201D read as \u201CBergman\u201D)",
       {"Casablanca", "Notorious"}},
  };
  for (const Case& c : cases) {
    // A new session for each case, so that no question can narrow the answer to the one before it
    // and the cases may stand in any order.
    Session s(cat_);
    // A fixed date keeps the expected texts true whenever the test runs. "Older than 80 years" is
    // counted from it: 2026 - 80 = 1946, and more than 80 years ago therefore means 1945 or
    // earlier.
    s.set_today({2026, 6, 1});
    Answer a = s.ask(c.question);
    // Finding nothing is still a List: "war films" is understood and has no rows. Questions about
    // one video, such as where it is or who is in it, are Lists as well, with that video as the
    // row and the fact itself in the restatement.
    EXPECT_EQ(a.kind, Kind::List) << c.question << ": " << a.answer;
    EXPECT_EQ(a.understood, c.understood) << c.question;
    // Turned into std::string so that the two vectors can be compared by text; a vector of
    // pointers cannot be compared with what titles_of returns.
    std::vector<std::string> want(c.titles.begin(), c.titles.end());
    EXPECT_EQ(titles_of(cat_, a), want) << c.question;
  }
}

TEST_F(AskTest, CountsAndTables) {
  Session s(cat_);
  Answer a = s.ask("how many westerns do I have?");
  EXPECT_EQ(a.kind, Kind::Count);
  EXPECT_EQ(a.value, 4);
  EXPECT_EQ(a.understood, "Number of westerns: 4");
  a = s.ask("How many videos do I have");
  EXPECT_EQ(a.value, 21);

  a = s.ask("how many per decade");
  ASSERT_EQ(a.kind, Kind::Table);
  // The decades stand in order of time, and videos without a year get a row of their own at the
  // end. The counts add up to 21, so each video falls in exactly one row.
  std::vector<std::pair<std::string, int64_t>> decades = {
      {"1940s", 4}, {"1950s", 3}, {"1960s", 1}, {"1970s", 2},    {"1980s", 3},
      {"1990s", 5}, {"2000s", 1}, {"2010s", 1}, {"(no year)", 1}};
  EXPECT_EQ(a.table, decades);
  // Bars are scaled to the largest count: 5 gets the full 30 blocks.
  EXPECT_NE(a.answer.find("1990s     " +
                          [] {
                            // U+2588 takes several bytes in UTF-8, so the bar is built by
                            // appending the whole character thirty times.
                            std::string b;
                            for (int i = 0; i < 30; ++i) b += "\u2588";
                            return b;
                          }() +
                          " 5"),
            std::string::npos)
      << a.answer;
  // One video out of a largest count of 5 gives 1 * 30 / 5 = 6 blocks. The labels are padded to 10
  // columns, enough for "(no year)" and a space.
  EXPECT_NE(a.answer.find("1960s     \u2588\u2588\u2588\u2588\u2588\u2588 1"), std::string::npos)
      << a.answer;

  a = s.ask("westerns per location");
  ASSERT_EQ(a.kind, Kind::Table);
  // The number in the restatement counts videos, not rows of the table: the 4 westerns all stand
  // on one shelf, and locations without a western get no row.
  EXPECT_EQ(a.understood, "Westerns per location: 4 videos");
  // An ASSERT, because the next line reads the first row and must not run on an empty table.
  ASSERT_EQ(a.table.size(), 1u);
  EXPECT_EQ(a.table[0], (std::pair<std::string, int64_t>{"Shelf C", 4}));

  a = s.ask("how many per star rating");
  ASSERT_EQ(a.kind, Kind::Table);
  // The rows are labelled with the stars themselves, and the best rating comes first.
  EXPECT_EQ(a.table.front(), (std::pair<std::string, int64_t>{"*****", 7}));
  // Asking what categories there are gives the same kind of table as asking for videos per
  // category, and the restatement says so.
  a = s.ask("what categories do I have");
  ASSERT_EQ(a.kind, Kind::Table);
  EXPECT_EQ(a.understood, "Videos per category: 21 videos");

  a = s.ask("videos per category");
  ASSERT_FALSE(a.table.empty());
  // "western" would come late in the alphabet; it leads because this table puts the largest count
  // first. Videos without a category still come last.
  EXPECT_EQ(a.table.front(), (std::pair<std::string, int64_t>{"western", 4}));
  EXPECT_EQ(a.table.back().first, "(no category)");
}

// A single session is kept throughout, since the follow-ups depend on what was asked before. The
// restatement shows which conditions are in force at each step, so it tells a narrowed answer from
// a fresh one even where the numbers could agree.
TEST_F(AskTest, FollowUpsNarrowTheLastAnswerUntilStartingOver) {
  Session s(cat_);
  Answer a = s.ask("westerns");
  EXPECT_EQ(a.rows.size(), 4u);
  a = s.ask("only the ones from the 90s");
  EXPECT_EQ(a.understood, "Westerns made 1990\u20131999: 1 video");
  // A complete question drops the earlier conditions. Were the 90s still in force, the next
  // restatement would contain "made 1990–1999".
  a = s.ask("westerns");
  a = s.ask("and with Eastwood");
  EXPECT_EQ(a.understood, "Westerns with Eastwood: 2 videos");
  // "Of those" keeps both the category and the person and adds the years. The kind changes from
  // List to Count, but the conditions gather as before.
  a = s.ask("how many of those are from the 60s");
  EXPECT_EQ(a.kind, Kind::Count);
  EXPECT_EQ(a.understood, "Number of westerns with Eastwood made 1960\u20131969: 1");
  // A question it did not understand leaves the last answer in place.
  EXPECT_FALSE(s.ask("and with Zxqvbn").ok());
  // Typed as a question, this also gives an answer: the whole catalogue. The next follow-up then
  // narrows all 21 videos and not the westerns.
  a = s.ask("start over");
  EXPECT_EQ(a.rows.size(), 21u);
  a = s.ask("only comedies");
  EXPECT_EQ(a.understood, "Comedies: 3 videos");
  // The method does the same without a question. If the comedies were still in force, the next
  // answer would be 1 video, Big, instead of 3.
  s.start_over();
  a = s.ask("and with Hanks");
  EXPECT_EQ(a.understood, "Videos with Hanks: 3 videos");
}

TEST_F(AskTest, NotUnderstoodQuestionsAreNotAnswered) {
  struct NotCase {
    const char* question;
    // Compared exactly, including the order; an empty list means that no word may be reported as
    // unknown.
    std::vector<std::string> unknown;
    // Words that must be among those suggested. Others may appear beside them, and an empty list
    // checks nothing.
    std::vector<std::string> suggestions;
  };
  // One unknown word is enough to refuse the whole question: "westerns with zebras" doesn't fall
  // back to the westerns. The last three cases have no unknown word and still ask for nothing that
  // can be looked up. "Hnks" has four letters and is left alone, whereas "Bogrt" with five is
  // corrected in the table of understood questions.
  const NotCase cases[] = {
      {"with Tom Hnks", {"Hnks"}, {"Hanks"}},  // too short to correct, but close words are named
      {"westerns with zebras", {"zebras"}, {}},
      {"gobbledygook", {"gobbledygook"}, {}},
      {"hello", {}, {}},
      {"", {}, {}},
      {"where is", {}, {}},
  };
  for (const NotCase& c : cases) {
    Session s(cat_);
    Answer a = s.ask(c.question);
    EXPECT_EQ(a.kind, Kind::Unknown) << c.question;
    EXPECT_TRUE(a.rows.empty()) << c.question;
    // An empty restatement makes sure that a half-understood question isn't presented as if it had
    // been understood.
    EXPECT_EQ(a.understood, "") << c.question;
    EXPECT_EQ(a.unknown_words, c.unknown) << c.question;
    for (auto& sgg : c.suggestions)
      EXPECT_NE(std::find(a.suggestions.begin(), a.suggestions.end(), sgg), a.suggestions.end())
          << c.question;
    // There must still be something to tell the user, even for an empty question.
    EXPECT_FALSE(a.answer.empty()) << c.question;
  }
}

// Covers the three forms "value" takes: a number for a count, an object for a table, and null when
// the question wasn't understood. "count" is the number of titles in each of them.
TEST_F(AskTest, JsonCarriesEveryField) {
  Session s(cat_);
  // The quotation marks in the question have to be escaped in the output, while the curly ones in
  // the restatement go out unchanged. The whole string is compared, so the order of the fields is
  // fixed too.
  Answer a = s.ask("how many \"play it again\"");
  EXPECT_EQ(
      talkova::answer_json(a, cat_),
      "{\"question\":\"how many \\\"play it again\\\"\",\"understood\":\"Number of videos "
      "mentioning "
      "\u201Cplay it again\u201D: 1\",\"kind\":\"count\",\"count\":1,\"titles\":[\"Casablanca\"],"
      "\"value\":1,\"answer\":\"1 video.\",\"unknown_words\":[],\"suggestions\":[]}");
  // The table becomes an object from label to count. Both videos are from the 1990s, so "count" is
  // 2 while the object has one entry, and decades without a match are left out.
  a = s.ask("rated G per decade");
  EXPECT_NE(
      talkova::answer_json(a, cat_).find("\"kind\":\"table\",\"count\":2,\"titles\":[\"The Lion "
                                         "King\",\"Toy Story\"],\"value\":{\"1990s\":2}"),
      std::string::npos);
  // The tab separates two words for the parser and must appear as \t in the JSON, where a raw
  // control character isn't allowed inside a string.
  a             = s.ask("Bogrt\tzzyzx");
  std::string j = talkova::answer_json(a, cat_);
  EXPECT_NE(j.find("\"question\":\"Bogrt\\tzzyzx\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"kind\":\"unknown\",\"count\":0,\"titles\":[],\"value\":null"),
            std::string::npos)
      << j;
  // "Bogrt" is missing from the list because it can be read as a known name; the other word alone
  // makes the question fail.
  EXPECT_NE(j.find("\"unknown_words\":[\"zzyzx\"]"), std::string::npos) << j;
}

}  // namespace
