// Importing other people's lists: column maps, the presets on exports in
// their sites' own column layouts, separators, encodings, values cut to
// fit, and duplicates skipped or kept.
#include "tool_fixture.h"

namespace {

// The videos of a datafile as exported, without the header row.
std::string videos_of(Tool& t, const std::string& name);

struct ImportCase {
  const char* what;
  std::vector<std::string> seed;  // rows of title,year stored first
  std::string csv;                // list.csv, bytes as they are
  std::vector<std::string> args;  // after "import", before the two operands
  int status;
  std::string err;     // standard error, whole
  std::string stored;  // the datafile's videos afterwards, as exported
};

const std::string kLong =  // 66 characters, words of 4 to 11
    "The Extraordinary Adventures of Somebody Somewhere Else Entirely";

const ImportCase kCases[] = {
    {"mapped columns, the rest ignored",
     {},
     "Name,Year,Genres,Shelf,Seen\nAlien,1979,Horror,B2,yes\n",
     {"--map", "Name=title,Year=year,Genres=category,Shelf=location"},
     0,
     "list.csv:1: columns not mapped, ignored: \"Seen\"\n",
     "Alien,,,Horror,1979,B2,,,\r\n"},
    {"IMDb ratings export",
     {},
     "Const,Your Rating,Date Rated,Title,Original Title,URL,Title Type,IMDb Rating,Runtime (mins),"
     "Year,Genres,Num Votes,Release Date,Directors\n"
     "tt0078748,9,2021-03-04,Alien,Alien,https://www.imdb.com/title/tt0078748/,Movie,8.5,117,1979,"
     "\"Horror, Sci-Fi\",990000,1979-05-25,Ridley Scott\n"
     "tt0088846,6,2021-03-05,Brazil,Brazil,https://www.imdb.com/title/tt0088846/,Movie,7.8,132,"
     "1985,\"Drama, Sci-Fi\",210000,1985-02-20,Terry Gilliam\n",
     {"--from", "imdb"},
     0,
     "list.csv:1: columns not mapped, ignored: \"Const\", \"Date Rated\", \"Original Title\", "
     "\"URL\", \"Title Type\", \"IMDb Rating\", \"Runtime (mins)\", \"Num Votes\", \"Release "
     "Date\"\n",
     "Alien,,,Horror,1979,,*****,Ridley Scott,\r\nBrazil,,,Drama,1985,,***,Terry Gilliam,\r\n"},
    {"IMDb list export, one title unrated",
     {},
     "Position,Const,Created,Modified,Description,Title,URL,Title Type,IMDb Rating,Runtime (mins),"
     "Year,Genres,Num Votes,Release Date,Directors,Your Rating,Date Rated\n"
     "1,tt0047478,2020-01-01,2020-01-01,,Seven Samurai,https://www.imdb.com/title/tt0047478/,Movie,"
     "8.6,207,1954,\"Action, Drama\",360000,1954-04-26,Akira Kurosawa,10,2020-01-02\n"
     "2,tt0050083,2020-01-01,2020-01-01,,12 Angry Men,https://www.imdb.com/title/tt0050083/,Movie,"
     "9.0,96,1957,Crime,890000,1957-04-10,Sidney Lumet,,\n",
     {"--from", "IMDb"},
     0,
     "list.csv:1: columns not mapped, ignored: \"Position\", \"Const\", \"Created\", \"Modified\", "
     "\"Description\", \"URL\", \"Title Type\", \"IMDb Rating\", \"Runtime (mins)\", \"Num "
     "Votes\", "
     "\"Release Date\", \"Date Rated\"\n",
     "12 Angry Men,,,Crime,1957,,,Sidney Lumet,\r\n"
     "Seven Samurai,,,Action,1954,,*****,Akira Kurosawa,\r\n"},
    {"Letterboxd ratings export",
     {},
     "Date,Name,Year,Letterboxd URI,Rating\n"
     "2022-05-10,Fargo,1996,https://boxd.it/2aHM,3.5\n"
     "2022-05-10,\"Crouching Tiger, Hidden Dragon\",2000,https://boxd.it/1Wm8,0.5\n",
     {"--from", "letterboxd"},
     0,
     "list.csv:1: columns not mapped, ignored: \"Date\", \"Letterboxd URI\"\n",
     "\"Crouching Tiger, Hidden Dragon\",,,,2000,,*,,\r\nFargo,,,,1996,,****,,\r\n"},
    {"Letterboxd reviews export: the review into the notes",
     {},
     "Date,Name,Year,Letterboxd URI,Rating,Rewatch,Review,Tags,Watched Date\n"
     "2023-01-02,Heat,1995,https://boxd.it/1XX,4.5,Yes,\"Long, and worth "
     "it.\nTwice.\",,2023-01-01\n",
     {"--from", "letterboxd"},
     0,
     "list.csv:1: columns not mapped, ignored: \"Date\", \"Letterboxd URI\", \"Rewatch\", "
     "\"Tags\", "
     "\"Watched Date\"\n",
     "Heat,,,,1995,,*****,,\"Long, and worth it.\nTwice.\"\r\n"},
    {"semicolons",
     {},
     "title;year;star\n\"Up; down\";1999;A, B\n",
     {"--delimiter", ";"},
     0,
     "",
     "Up; down,\"A, B\",,,1999,,,,\r\n"},
    {"tabs",
     {},
     "Name\tYear\nHeat\t1995\n",
     {"--delimiter", "tab", "--map", "Name=title,Year=year"},
     0,
     "",
     "Heat,,,,1995,,,,\r\n"},
    {"latin1",
     {},
     "title,location\nCr\xE8me br\xFBl\xE9"
     "e,\xC9tag\xE8re\n",
     {"--encoding", "latin1"},
     0,
     "",
     "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
     "e,,,,,\xC3\x89tag\xC3\xA8re,,,\r\n"},
    {"cut at a word with a warning line",
     {},
     "Name,Year\n\"" + kLong + "\",2001\n",
     {"--map", "Name=title,Year=year"},
     0,
     "list.csv:2: title cut to 60 characters\n",
     "The Extraordinary Adventures of Somebody Somewhere Else,,,,2001,,,,\r\n"},
    {"no code page 437 form: a plain stand-in and a warning line",
     {},
     "Name\n\"Mission: Impossible \xE2\x80\x93 Fallout\"\n\xC5\x81\xC3\xB3\x64\xC5\xBA\n",
     {"--map", "Name=title"},
     0,
     "list.csv:2: title: \"\xE2\x80\x93\" has no code page 437 form; stored as \"-\"\n"
     "list.csv:3: title: \"\xC5\x81\" has no code page 437 form; stored as \"?\"\n"
     "list.csv:3: title: \"\xC5\xBA\" has no code page 437 form; stored as \"?\"\n",
     "?\xC3\xB3\x64?,,,,,,,,\r\nMission: Impossible - Fallout,,,,,,,,\r\n"},
    {"own columns: too long stays an error",
     {},
     "title\n\"" + kLong + "\"\n",
     {},
     1,
     "list.csv:2:1: title is 64 characters long; at most 60 fit\n"
     "list.csv: 1 problem; nothing stored\n",
     ""},
    {"duplicates skipped",
     {"Alien,1979"},
     "title,year\nALIEN,1979\nAlien,1986\nBrazil,1985\nbrazil,1985\n,\n,\n",
     {},
     0,
     "list.csv:2: skipped \"ALIEN\" (1979): already in videos\n"
     "list.csv:5: skipped \"brazil\" (1985): the same as line 4\n",
     ",,,,,,,,\r\n,,,,,,,,\r\nAlien,,,,1979,,,,\r\nAlien,,,,1986,,,,\r\nBrazil,,,,1985,,,,\r\n"},
    {"duplicates kept",
     {"Alien,1979"},
     "title,year\nAlien,1979\n",
     {"--duplicates", "keep"},
     0,
     "",
     "Alien,,,,1979,,,,\r\nAlien,,,,1979,,,,\r\n"},
    {"a preset on a file that is not its export",
     {},
     "Film,Released\nA,1\n",
     {"--from", "imdb"},
     1,
     "list.csv:1:1: no column \"Title\": this is not an IMDb list or ratings export "
     "(see 'velmora-tool import --help')\n"
     "list.csv:1: columns not mapped, ignored: \"Film\", \"Released\"\n"
     "list.csv: 1 problem; nothing stored\n",
     ""},
    {"a map naming a missing column, two columns for one field",
     {},
     "A,B\nx,y\n",
     {"--map", "A=title,B=title,C=year"},
     1,
     "list.csv:1:3: columns \"A\" and \"B\" both go to title\n"
     "list.csv:1:1: the mapped column \"C\" is not in the header\n"
     "list.csv: 2 problems; nothing stored\n",
     ""},
};

std::string videos_of(Tool& t, const std::string& name) {
  std::ostringstream out, err;
  if (vtool::run({"export", name}, out, err) != 0) return "(no datafile)";
  std::string s = out.str();
  return s.substr(s.find('\n') + 1);
}

TEST_F(Tool, ImportTable) {
  int n = 0;
  for (const ImportCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string name = "vids" + std::to_string(n++);
    if (!c.seed.empty()) {
      std::string seed = "title,year\n";
      for (const std::string& r : c.seed) seed += r + "\n";
      put("seed.csv", seed);
      ASSERT_EQ(run({"import", name, "seed.csv"}), 0) << err_.str();
    }
    put("list.csv", c.csv);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(name);
    args.push_back("list.csv");
    EXPECT_EQ(run(args), c.status) << err_.str();
    std::string err = err_.str();
    for (size_t at; (at = err.find(" vids" + std::to_string(n - 1))) != std::string::npos;)
      err.replace(at, name.size() + 1, " videos");
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(videos_of(*this, name),
              c.stored.empty() && c.seed.empty() ? "(no datafile)" : c.stored);
  }
}

TEST_F(Tool, ImportSaysWhatItSkipped) {
  put("list.csv", "title,year\nA,1\nA,1\nB,2\n");
  ASSERT_EQ(run({"import", "videos", "list.csv"}), 0);
  EXPECT_EQ(out_.str(), "stored 2 videos in videos, skipped 1 duplicate\n");
  ASSERT_EQ(run({"import", "videos", "list.csv"}), 0);
  EXPECT_EQ(out_.str(), "stored 0 videos in videos, skipped 3 duplicates\n");
  EXPECT_EQ(run({"check", "videos"}), 0) << out_.str();
}

TEST_F(Tool, ImportOptionsRefusedAsUsage) {
  put("list.csv", "title\nA\n");
  const std::vector<std::vector<std::string>> bad = {
      {"--map", "Name"},        {"--map", "Name=colour"}, {"--map", ","},
      {"--from", "myspace"},    {"--delimiter", "\""},    {"--delimiter", "ab"},
      {"--encoding", "koi8-r"}, {"--duplicates", "drop"}, {"--map"},
      {"--frobnicate"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b[0] + (b.size() > 1 ? " " + b[1] : ""));
    std::vector<std::string> args = {"import", "videos", "list.csv"};
    args.insert(args.end(), b.begin(), b.end());
    EXPECT_EQ(run(args), 2);
    EXPECT_EQ(err_.str().find("velmora-tool import: "), 0u) << err_.str();
  }
  EXPECT_FALSE(fs::exists(dir_ / "VIDEOS.DB"));
  ASSERT_EQ(run({"import", "--help"}), 0);
  for (const char* s : {"--from imdb", "Your Rating       critique", "--from letterboxd",
                        "Rating            critique", "--delimiter", "--encoding", "--duplicates"})
    EXPECT_NE(out_.str().find(s), std::string::npos) << s;
}

}  // namespace
