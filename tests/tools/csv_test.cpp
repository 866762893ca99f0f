// The RFC 4180 reader and writer.
#include <gtest/gtest.h>

#include "csv.h"

namespace {

using vtool::CsvField;
using vtool::CsvReader;

std::vector<std::vector<std::string>> parse(const std::string& data, std::string* error = nullptr) {
  CsvReader r(data);
  std::vector<std::vector<std::string>> out;
  std::vector<CsvField> rec;
  while (r.next(rec)) {
    out.emplace_back();
    for (auto& f : rec) out.back().push_back(f.text);
  }
  if (error)
    *error = r.error().empty()
                 ? ""
                 : std::to_string(r.errline()) + ":" + std::to_string(r.errcol()) + " " + r.error();
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

TEST(Csv, Records) {
  struct Case {
    std::string in;
    Rows want;
  };
  const Case cases[] = {
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},  // LF, no final line end
      {"a\rb\r", {{"a"}, {"b"}}},              // CR alone
      {"\"x,y\",\"say \"\"hi\"\"\"\r\n", {{"x,y", "say \"hi\""}}},
      {"\"two\r\nlines\",z\n", {{"two\r\nlines", "z"}}},
      {",,\n", {{"", "", ""}}},
      {"\"\",a\n", {{"", "a"}}},
      {"\xEF\xBB\xBFtitle\n", {{"title"}}},  // byte order mark skipped
      {" a , b \n", {{" a ", " b "}}},       // spaces belong to the value
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string err;
    EXPECT_EQ(parse(c.in, &err), c.want);
    EXPECT_EQ(err, "");
  }
}

TEST(Csv, ErrorsSayWhere) {
  struct Case {
    std::string in;
    std::string where;
  };
  const Case cases[] = {
      {"a,b\nc,\"open\n\nmore", "2:3"},    // the quote that is never closed
      {"a,b\nab\"c,d\n", "2:3"},           // quote inside a plain value
      {"a\n\"x\"y,z\n", "2:4"},            // text after the closing quote
      {"\xC3\xA9t\xC3\xA9,x\"\n", "1:6"},  // columns count characters, not bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string err;
    parse(c.in, &err);
    EXPECT_EQ(err.substr(0, err.find(' ')), c.where) << err;
  }
}

TEST(Csv, FieldPositions) {
  CsvReader r("title,year\n\"multi\nline\",1999\n");
  std::vector<CsvField> rec;
  ASSERT_TRUE(r.next(rec));
  ASSERT_TRUE(r.next(rec));
  EXPECT_EQ(rec[0].line, 2u);
  EXPECT_EQ(rec[0].col, 1u);
  EXPECT_EQ(rec[1].line, 3u);
  EXPECT_EQ(rec[1].col, 7u);
  EXPECT_FALSE(r.next(rec));
  EXPECT_EQ(r.error(), "");
}

TEST(Csv, WriterRoundTrips) {
  const std::vector<std::string> fields = {"plain", "a,b", "say \"x\"", "two\nlines",
                                           " lead", "",    "cr\r\nlf",  "\xC3\xA9"};
  std::string rec                       = vtool::csv_record(fields);
  EXPECT_EQ(rec.substr(0, 6), "plain,");
  EXPECT_EQ(rec.substr(rec.size() - 2), "\r\n");
  EXPECT_EQ(parse(rec + rec), (Rows{fields, fields}));
}

// A file read in pieces, each by its own reader from where csv_pieces says
// it begins, gives the records, texts and places of one reader, however
// many pieces it is cut into: cuts that fall inside quoted line breaks, in
// a CR LF, just before a quote, at a last record without its line end.
TEST(Csv, PiecesReadAsTheWhole) {
  const std::string cases[] = {
      "a,b\r\n\"x\r\ny\",\"q\"\"\n\"\r\n,\r\n\"\",z\r\nlast,one",
      "t\n\"one\ntwo\nthree\"\n\"\"\"\"\n\n\nplain\n\"\n\",\"\r\"\n",
      "h\rcr\ralone\r\"in\rquotes\"\r\xC3\xA9t\xC3\xA9,x\r",
      "only,a,header\r\n",
  };
  for (const std::string& data : cases) {
    CsvReader whole(data);
    std::vector<CsvField> rec;
    ASSERT_TRUE(whole.next(rec));  // the header, read before the pieces
    const size_t from = whole.pos(), line = whole.line();
    std::vector<CsvField> want;
    while (whole.next(rec)) want.insert(want.end(), rec.begin(), rec.end());
    ASSERT_EQ(whole.error(), "") << data;
    for (size_t count = 1; count <= data.size(); ++count) {
      SCOPED_TRACE(data + " in " + std::to_string(count));
      const std::vector<vtool::CsvPiece> pieces = vtool::csv_pieces(data, from, line, count);
      ASSERT_FALSE(pieces.empty());
      EXPECT_LE(pieces.size(), count);
      EXPECT_EQ(pieces[0].begin, from);
      std::vector<CsvField> got;
      for (size_t k = 0; k < pieces.size(); ++k) {
        const size_t end = k + 1 < pieces.size() ? pieces[k + 1].begin : data.size();
        CsvReader r(data, pieces[k].begin, end, pieces[k].line);
        while (r.next(rec)) got.insert(got.end(), rec.begin(), rec.end());
        EXPECT_EQ(r.error(), "");
        EXPECT_EQ(r.pos(), end);  // each piece ends where the next begins
      }
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].line, want[i].line);
        EXPECT_EQ(got[i].col, want[i].col);
      }
    }
  }
}

}  // namespace
