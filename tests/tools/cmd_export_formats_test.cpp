// Export as JSON and as an HTML page, and the stats tables.
#include "tool_fixture.h"

namespace {

const char kList[] =
    "title,star,rating,category,year,location,critique,qwik_note,notes\n"
    "\"<script>alert(\"\"x\"\")</script>\",A & B,pg,Drama,1942,Shelf "
    "A,*****,'quoted',\"two\nlines\"\n"
    "Cr\xC3\xA8me,,R,drama,1955,shelf a,,\xE2\x95\x94,\n"
    "Zulu,,R,War,1964,,,,\n"
    "No year,,,,,,,,\n";

TEST_F(Tool, ExportJson) {
  put("in.csv", kList);
  ASSERT_EQ(run({"import", "videos", "in.csv"}), 0) << err_.str();
  ASSERT_EQ(run({"export", "--json", "videos"}), 0) << err_.str();
  EXPECT_EQ(
      out_.str(),
      "[\n"
      "  {\"title\": \"<script>alert(\\\"x\\\")</script>\", \"star\": \"A & B\", \"rating\": "
      "\"PG\", "
      "\"category\": \"Drama\", \"year\": \"1942\", \"location\": \"Shelf A\", \"critique\": "
      "\"*****\", \"qwik_note\": \"'quoted'\", \"notes\": \"two\\nlines\"},\n"
      "  {\"title\": \"Cr\xC3\xA8me\", \"star\": \"\", \"rating\": \"R\", \"category\": \"drama\", "
      "\"year\": \"1955\", \"location\": \"shelf a\", \"critique\": \"\", \"qwik_note\": "
      "\"\xE2\x95\x94\", \"notes\": \"\"},\n"
      "  {\"title\": \"No year\", \"star\": \"\", \"rating\": \"\", \"category\": \"\", \"year\": "
      "\"\", \"location\": \"\", \"critique\": \"\", \"qwik_note\": \"\", \"notes\": \"\"},\n"
      "  {\"title\": \"Zulu\", \"star\": \"\", \"rating\": \"R\", \"category\": \"War\", \"year\": "
      "\"1964\", \"location\": \"\", \"critique\": \"\", \"qwik_note\": \"\", \"notes\": \"\"}\n"
      "]\n");
  put("empty.csv", "title\n");
  ASSERT_EQ(run({"import", "empty", "empty.csv"}), 0);
  ASSERT_EQ(run({"export", "empty", "out.json", "--json"}), 0);
  EXPECT_EQ(get("out.json"), "[]\n");
  EXPECT_EQ(run({"export", "--xml", "videos"}), 2);
}

TEST_F(Tool, ExportHtmlEscapesEveryText) {
  put("in.csv", kList);
  ASSERT_EQ(run({"import", "videos", "in.csv"}), 0) << err_.str();
  ASSERT_EQ(run({"export", "videos", "--html", "c.html"}), 0) << err_.str();
  std::string page = get("c.html");
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("A &amp; B"), std::string::npos);
  EXPECT_NE(page.find("&#39;quoted&#39;"), std::string::npos);
  EXPECT_NE(page.find("Cr\xC3\xA8me"), std::string::npos) << "code page 437 turned into UTF-8";
  EXPECT_NE(page.find("<p id=\"count\" aria-live=\"polite\">4 videos</p>"), std::string::npos);
  // Self-contained: nothing fetched from anywhere.
  for (const char* s : {"src=", "href=", "http:", "https:", "@import", "url("})
    EXPECT_EQ(page.find(s), std::string::npos) << s;
}

TEST_F(Tool, Stats) {
  put("in.csv", kList);
  ASSERT_EQ(run({"import", "videos", "in.csv"}), 0) << err_.str();
  ASSERT_EQ(run({"stats", "videos"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "videos: 4 videos\n"
            "\n"
            "category  videos   share\n"
            "Drama          2     50%  ########################################\n"
            "(none)         1     25%  ####################\n"
            "War            1     25%  ####################\n"
            "\n"
            "decade     videos   share\n"
            "1940s           1     25%  ########################################\n"
            "1950s           1     25%  ########################################\n"
            "1960s           1     25%  ########################################\n"
            "(no year)       1     25%  ########################################\n"
            "\n"
            "rating  videos   share\n"
            "R            2     50%  ########################################\n"
            "(none)       1     25%  ####################\n"
            "PG           1     25%  ####################\n"
            "\n"
            "location  videos   share\n"
            "(none)         2     50%  ########################################\n"
            "Shelf A        2     50%  ########################################\n");
  EXPECT_EQ(run({"stats", "nothere"}), 1);
  EXPECT_EQ(run({"stats"}), 2);
}

}  // namespace
