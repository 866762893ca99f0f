// find-first / find-next: DOS wildcards over the regular 8.3 files of a
// directory, upper case and sorted.
#include <vector>

#include "tempdir.h"

namespace {

class Find : public DosDir {
 protected:
  void SetUp() override {
    DosDir::SetUp();
    std::filesystem::create_directories(dir_ / "videos" / "sub.db");
    std::filesystem::create_directories(dir_ / "DATA2");
    for (const char* f : {"videos/films.db", "videos/Kids.DB", "videos/A.DB", "videos/ab.db",
                          "videos/notes.txt", "videos/old.dbf", "videos/x.db.bak", "videos/NOEXT",
                          "videos/.hidden.db", "videos/longername.db", "videos/has space.db",
                          "videos/cr\xC3\xA8me.db", "videos/\xE2\x82\xAC.db"})
      put(f, "12345");
    put("videos/films.db", "1234567");
    put("top.db", "t");
    put("DATA2/inner.db", "i");
  }
  std::vector<std::string> find(const std::string& pattern) {
    std::vector<std::string> names;
    DosFind f;
    for (int16_t r = dos_findfirst(pattern.c_str(), &f); r == 0; r = dos_findnext(&f)) {
      names.push_back(f.name);
      if (names.size() > 100) break;
    }
    return names;
  }
};

using V = std::vector<std::string>;

TEST_F(Find, PatternsTable) {
  std::string v  = dosname("videos");  // C:\TMP\...\videos
  std::string V_ = dosname("VIDEOS");
  struct Case {
    std::string pattern;
    V want;
  };
  const Case cases[] = {
      // What the directory listing searches for each typed directory.
      {v + "\\*.db", {"A.DB", "AB.DB", "CR\x8AME.DB", "FILMS.DB", "KIDS.DB"}},
      {V_ + "\\*.DB", {"A.DB", "AB.DB", "CR\x8AME.DB", "FILMS.DB", "KIDS.DB"}},
      {v + "\\*.DB\\*.db", {}},  // a wildcard is no directory
      {v + "\\sub.db\\*.db", {}},
      {dosname("DATA2"), {}},  // a directory itself is not listed
      {dosname("top.db"), {"TOP.DB"}},
      {v + "\\*.*",
       {"A.DB", "AB.DB", "CR\x8AME.DB", "FILMS.DB", "KIDS.DB", "NOEXT", "NOTES.TXT", "OLD.DBF"}},
      {v + "\\*", {"NOEXT"}},  // no dot: names without an extension
      {v + "\\*.", {"NOEXT"}},
      {v + "\\A?.*", {"A.DB", "AB.DB"}},  // '?' also matches the padding
      {v + "\\??.DB", {"A.DB", "AB.DB"}},
      {v + "\\?.DB", {"A.DB"}},
      {v + "\\*.DB?", {"A.DB", "AB.DB", "CR\x8AME.DB", "FILMS.DB", "KIDS.DB", "OLD.DBF"}},
      {v + "\\F*X.DB", {"FILMS.DB"}},  // after '*' the rest of the part is ignored
      {v + "\\*.D", {}},
      {v + "\\films.db", {"FILMS.DB"}},
      {v + "\\nothere.db", {}},
      {v + "\\", {}},
      {dosname("nodir") + "\\*.*", {}},
      {"Q:\\*.*", {}},       // unmapped drive
      {"*.db", {"TOP.DB"}},  // the current directory
      {"C:*.db", {"TOP.DB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(find(c.pattern), c.want);
  }
}

TEST_F(Find, ReportsSizeAndSnapshotsTheListing) {
  DosFind f;
  ASSERT_EQ(dos_findfirst((dosname("videos") + "\\F*.DB").c_str(), &f), 0);
  EXPECT_STREQ(f.name, "FILMS.DB");
  EXPECT_EQ(f.size, 7);
  EXPECT_EQ(dos_findnext(&f), -1);
  EXPECT_EQ(dos_findnext(&f), -1);
  // A file deleted between two calls is skipped, not reported.
  ASSERT_EQ(dos_findfirst((dosname("videos") + "\\*.DB").c_str(), &f), 0);
  EXPECT_STREQ(f.name, "A.DB");
  std::filesystem::remove(dir_ / "videos/ab.db");
  ASSERT_EQ(dos_findnext(&f), 0);
  EXPECT_STREQ(f.name,
               "CR\x8A"
               "ME.DB");
}

TEST_F(Find, CaseTwinsAreListedOnce) {
  put("twin.db", "lower");
  put("TWIN.DB", "UPPER!");
  DosFind f;
  ASSERT_EQ(dos_findfirst("TWIN.*", &f), 0);
  EXPECT_STREQ(f.name, "TWIN.DB");
  EXPECT_EQ(f.size, 6) << "the spelling a lookup of TWIN.DB opens";
  EXPECT_EQ(dos_findnext(&f), -1);
}

}  // namespace
