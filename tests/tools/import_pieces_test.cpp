// An import read in pieces side by side stores the same files and tells
// the same messages, in the same order and with the same line numbers, as
// one reader: with good rows and duplicates, with problems past the number
// shown, with warnings of a column map, and with malformed CSV part way.
#include <sys/stat.h>

#include <thread>

#include "import_map.h"
#include "tool_fixture.h"

namespace {

struct Outcome {
  int status;
  std::string out, err, db, idx;
};

class Pieces : public Tool {
 protected:
  Outcome import(const std::vector<std::string>& args, unsigned threads,
                 const std::string& csv = "in.csv") {
    vtool::ImportOptions opts;
    std::vector<std::string> operands;
    std::string why;
    EXPECT_TRUE(vtool::parse_import_args(args, opts, operands, why)) << why;
    opts.threads = threads;
    fs::remove(dir_ / "VIDEOS.DB");
    fs::remove(dir_ / "VIDEOS.IDX");
    std::ostringstream out, err;
    Outcome o;
    o.status = vtool::cmd_import("videos", csv, out, err, opts);
    o.out    = out.str();
    o.err    = err.str();
    o.db     = get("VIDEOS.DB");
    o.idx    = get("VIDEOS.IDX");
    return o;
  }
  void same_in_pieces(const std::vector<std::string>& args) {
    const Outcome one = import(args, 1);
    for (unsigned threads : {2u, 3u, 5u, 8u, 13u, 64u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const Outcome many = import(args, threads);
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
      EXPECT_TRUE(many.db == one.db) << "NAME.DB differs";
      EXPECT_TRUE(many.idx == one.idx) << "NAME.IDX differs";
    }
  }
};

// Rows of every kind: quoted line breaks (LF, CR LF, CR), accents, CR LF
// and LF line ends, empty lines, duplicates of earlier rows; the last row
// without its line end.
std::string mixed_rows(int n) {
  std::string s = "title,year,notes,star\r\n";
  for (int i = 0; i < n; ++i) {
    const std::string t = "Film " + std::to_string(i % 97);  // every 97th again
    switch (i % 6) {
      case 0: s += t + ",19" + std::to_string(i % 90 + 10) + ",\"one\ntwo\",A\r\n"; break;
      case 1: s += "\"" + t + ", the\"\"cut\"\"\",,\"a\r\nb\r\n\",\"x,y\"\n"; break;
      case 2: s += "Cr\xC3\xA8me " + t + ",2001,\"cr\ralone\",\xC3\xA9t\xC3\xA9\r\n"; break;
      case 3: s += t + ",1999,,\r\n\r\n"; break;
      case 4: s += "\"" + t + "\",,\"\"\"quoted\"\"\n\",\n"; break;
      default: s += t + " end,2020,plain,B\r\n"; break;
    }
  }
  return s + "Last,1950,\"no line end\",Z";
}

TEST_F(Pieces, GoodRowsAndDuplicates) {
  put("in.csv", mixed_rows(400));
  same_in_pieces({});
  EXPECT_EQ(import({}, 1).status, 0);
  same_in_pieces({"--duplicates", "keep"});
}

TEST_F(Pieces, ProblemsPastTheNumberShown) {
  std::string s = "title,year\n";
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0)
      s += "Film " + std::to_string(i) + ",19x5\n";  // not a number
    else if (i % 3 == 1)
      s += "\"Two\nlines " + std::to_string(i) + "\",1990\n";
    else
      s += "a,b,c\n";  // three values
  }
  put("in.csv", s);
  same_in_pieces({});
  const Outcome o = import({}, 1);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("more problems not shown"), std::string::npos) << o.err;
}

TEST_F(Pieces, WarningsOfAColumnMap) {
  std::string s = "Name,Year,Other\n";
  for (int i = 0; i < 250; ++i)
    s += "\"The Extraordinary Adventures of Somebody Somewhere Else Entirely " + std::to_string(i) +
         "\",19" + std::to_string(i % 90 + 10) + ",\"x\ny\"\n";
  put("in.csv", s);
  same_in_pieces({"--map", "Name=title,Year=year"});
  EXPECT_NE(import({"--map", "Name=title,Year=year"}, 1).err.find("more warnings not shown"),
            std::string::npos);
}

TEST_F(Pieces, MalformedPartWay) {
  struct Case {
    const char* what;
    std::string bad;
  };
  const Case cases[] = {
      {"a quote inside a plain value", "ab\"c,1990\n"},
      {"text after a closing quote", "\"ab\"c,1990\n"},
      {"a quoted value never closed", "\"open,1990\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string s = "title,year\n";
    for (int i = 0; i < 120; ++i) {
      s += "\"Film\n" + std::to_string(i) + "\",19x0\n";
      if (i == 60) s += c.bad;
    }
    put("in.csv", s);
    same_in_pieces({});
  }
}

// A stream of unknown length (a pipe) is read whole, as a file is.
TEST_F(Pieces, APipe) {
  const std::string rows = mixed_rows(300);
  put("in.csv", rows);
  const Outcome file = import({}, 4);
  ASSERT_EQ(mkfifo((dir_ / "in.pipe").c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(dir_ / "in.pipe", std::ios::binary) << rows; });
  Outcome pipe = import({}, 4, "in.pipe");
  writer.join();
  EXPECT_EQ(pipe.status, 0);
  EXPECT_EQ(pipe.out, file.out);
  for (size_t at; (at = pipe.err.find("in.pipe")) != std::string::npos;)
    pipe.err.replace(at, 7, "in.csv");  // the messages name the file read
  EXPECT_EQ(pipe.err, file.err);
  EXPECT_TRUE(pipe.db == file.db);
}

}  // namespace
