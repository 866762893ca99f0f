// datafile_test.cpp - a catalogue loaded from a datafile on disk, and the
// one-question command with its exit statuses.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "talkova/talkova.h"
#include "tests/dos/tempdir.h"

namespace {

// Builds real datafiles with the engine's own calls and checks what Catalogue::load and
// ask_command make of them. Tests call make first: it pads each value to its field width, adds the
// records and closes the database, so what is read afterwards comes from disk. A test then loads a
// Catalogue itself or goes through run, which hands back the exit status and both streams as text.
// The refusal tests spoil or lock VIDEOS.DB between those two steps.
std::string pad(const std::string& s, int width) {
  return s.size() >= size_t(width) ? s : s + std::string(size_t(width) - s.size(), ' ');
}

class TalkovaDatafile : public DosDir {
 protected:
  void TearDown() override {
    // An ASSERT that returns early from make leaves the database open, so everything is closed
    // before the base class tears down.
    icloseall();
    DosDir::TearDown();
  }
  // VIDEOS.DB/.IDX as the entry form stores videos: padded fields, CP437.
  void make(const std::vector<std::vector<std::string>>& videos) {
    Database* db = icreate_db("VIDEOS", 0, video_field_names);
    ASSERT_NE(db, nullptr);
    const char* key[] = {"title", nullptr};
    ASSERT_EQ(iaddindex(db, "title", key), 1);
    for (auto& v : videos) {
      std::vector<std::string> f;
      // A row may stop early: Casablanca gives seven values, so its last two fields are stored as
      // blanks.
      for (size_t i = 0; i < 9; ++i)
        f.push_back(pad(i < v.size() ? v[i] : "", video_field_width[i]));
      // Pointers are taken only once f is full, because growing f moves its strings and can leave
      // earlier pointers dangling.
      std::vector<const char*> p;
      for (auto& s : f) p.push_back(s.c_str());
      p.push_back(nullptr);
      ASSERT_EQ(iaddrec(db, nullptr, p.data()), 1);
    }
    ASSERT_EQ(iclose_db(db), 1);
  }
  // Runs ask_command; out and err come back as text.
  int run(const char* datafile, const std::string& q, bool json, std::string& out,
          std::string& err) {
    FILE* o    = std::tmpfile();
    FILE* e    = std::tmpfile();
    int rc     = talkova::ask_command(datafile, q, json, o, e);
    // Closes the stream after reading it, so o and e are finished with once slurped. The int c
    // keeps a 0xFF byte apart from EOF.
    auto slurp = [](FILE* f) {
      std::string s;
      std::rewind(f);
      int c;
      while ((c = std::fgetc(f)) != EOF) s += char(c);
      std::fclose(f);
      return s;
    };
    out = slurp(o);
    err = slurp(e);
    return rc;
  }
};

TEST_F(TalkovaDatafile, LoadsTrimmedUtf8VideosInTitleOrder) {
  make({{"the Sting", "Paul Newman, Robert Redford", "PG", "comedy", "1973", "Shelf D", "****"},
        {"Am\x82lie", "Audrey Tautou", "R", "romance", "2001", "Shelf A", "*****", "Paris",
         "A shy waitress\x8A"
         "decides to change\xA0 lives."},
        {"Casablanca", "Humphrey Bogart", "PG", "drama", "1942", "Shelf A", "*****"}});
  talkova::Catalogue cat;
  std::string why;
  ASSERT_EQ(cat.load("VIDEOS", &why), 0) << why;
  ASSERT_EQ(cat.size(), 3u);
  EXPECT_EQ(cat.video(0).title, "Am\u00E9lie");
  // In notes, byte 8A comes back as a space and A0 before a space adds nothing, whereas 82 in the
  // title becomes a letter.
  EXPECT_EQ(cat.video(0).notes, "A shy waitress decides to change lives.");
  EXPECT_EQ(cat.video(0).year_num, 2001);
  EXPECT_EQ(cat.video(1).title, "Casablanca");
  EXPECT_EQ(cat.video(2).title, "the Sting");  // case ignored in title order
  EXPECT_EQ(cat.video(2).star, "Paul Newman, Robert Redford");
  EXPECT_GT(cat.video(2).addr, 0u);
  talkova::Session s(cat);
  EXPECT_EQ(s.ask("amelie").rows.size(), 1u);  // accents folded
  EXPECT_EQ(s.ask("waitresses").rows.size(), 1u);
  // Loading leaves nothing open: the datafile can be opened for writing.
  Database* db = iopen_db("VIDEOS");
  EXPECT_NE(db, nullptr);
  if (db) iclose_db(db);
}

TEST_F(TalkovaDatafile, AskCommandExitStatuses) {
  make({{"Casablanca", "Humphrey Bogart", "PG", "drama", "1942", "Shelf A", "*****"},
        {"The Big Sleep", "Humphrey Bogart, Lauren Bacall", "NR", "mystery", "1946", "Shelf B",
         "****"}});
  std::string out, err;
  EXPECT_EQ(run("VIDEOS", "where is casablanca", false, out, err), 0);
  EXPECT_EQ(out, "Where \u201CCasablanca\u201D is: Shelf A\nCasablanca (1942): Shelf A\n");
  EXPECT_EQ(err, "");
  std::string host = (dir_ / "VIDEOS").string();  // a host path works as well
  EXPECT_EQ(run(host.c_str(), "how many with Bogart", true, out, err), 0);
  EXPECT_NE(out.find("\"kind\":\"count\",\"count\":2,"), std::string::npos) << out;
  // Status 1 is a question with a word the catalogue lacks; the word is quoted on the output
  // stream.
  EXPECT_EQ(run("VIDEOS", "films about zebras", false, out, err), 1);
  EXPECT_NE(out.find("\u201Czebras\u201D"), std::string::npos) << out;
  EXPECT_EQ(run("NOSUCH", "westerns", false, out, err), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "talkova: NOSUCH: the data file cannot be opened\n");
}

TEST_F(TalkovaDatafile, DamagedDatafileIsRefusedWithTheReason) {
  make({{"Casablanca", "Humphrey Bogart", "PG", "drama", "1942", "Shelf A", "*****"}});
  // A record's length word pointing past the end of the file.
  std::string db = get("VIDEOS.DB");
  // The first two bytes are a length, low byte first, and the first record starts that far past
  // byte 4: 2C 01 would give 4 + 300 = 304. The uint8_t casts keep bytes above 7F from turning
  // negative.
  size_t first   = 4 + size_t(uint8_t(db[0]) | uint8_t(db[1]) << 8);
  db[first]      = char(0xFF);
  db[first + 1]  = char(0x7F);
  put("VIDEOS.DB", db);
  talkova::Catalogue cat;
  std::string why;
  EXPECT_EQ(cat.load("VIDEOS", &why), -1);
  EXPECT_EQ(cat.size(), 0u);
  EXPECT_FALSE(why.empty());
  std::string out, err;
  EXPECT_EQ(run("VIDEOS", "westerns", false, out, err), 2);
  EXPECT_EQ(err, "talkova: VIDEOS: " + why + "\n");
}

TEST_F(TalkovaDatafile, DatafileInUseByAWriterIsRefused) {
  make({{"Casablanca", "Humphrey Bogart", "PG", "drama", "1942", "Shelf A", "*****"}});
  // Another program writing: an exclusive lock on VIDEOS.DB.
  int fd = ::open((dir_ / "VIDEOS.DB").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  std::string out, err;
  EXPECT_EQ(run("VIDEOS", "westerns", false, out, err), 2);
  EXPECT_EQ(err, "talkova: VIDEOS: the datafile is in use by another program\n");
  // Another reader is no obstacle.
  ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(run("VIDEOS", "dramas", false, out, err), 0);
  ::close(fd);
}

}  // namespace
