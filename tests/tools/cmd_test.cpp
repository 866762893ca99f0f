// velmora-tool's commands on real datafiles: import, export, check, and
// what each does with bad input and damaged files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <regex>
#include <sstream>

#include "dos/bytes.h"
#include "dos/dos.h"
#include "engine/engine.h"
#include "index/index.h"
#include "tool.h"
#include "tool_fixture.h"

namespace {

// A catalogue with quoting, accents, box characters, notes with line breaks,
// columns out of order and one left out (location).
const char kCatalogue[] =
    "notes,title,star,rating,category,year,critique,qwik_note\r\n"
    "\"In space,\nno one\r\nhears.\",\"Alien, the film\",Sigourney Weaver,r,Science "
    "fiction,1979,*****,"
    "\"Says \"\"run\"\"\"\r\n"
    ",Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
    "e,,pg13,Comedy,2001,**,\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\r\n"
    "Tabs\tand  spaces,Brazil,Jonathan Pryce,R,,1985,****,\r\n"
    "\r\n"
    ",Zulu,,,,,,\n";

TEST_F(Tool, ImportExportRoundTripIsByteIdentical) {
  put("in.csv", kCatalogue);
  ASSERT_EQ(run({"import", "videos", "in.csv"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "stored 4 videos in videos\n");
  ASSERT_EQ(run({"export", "videos"}), 0) << err_.str();
  const std::string first = out_.str();
  EXPECT_EQ(
      first,
      "title,star,rating,category,year,location,critique,qwik_note,notes\r\n"
      "\"Alien, the film\",Sigourney Weaver,R,Science fiction,1979,,*****,\"Says \"\"run\"\"\","
      "\"In space,\nno one\nhears.\"\r\n"
      "Brazil,Jonathan Pryce,R,,1985,,****,,Tabs    and  spaces\r\n"
      "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
      "e,,PG13,Comedy,2001,,**,\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97,\r\n"
      "Zulu,,,,,,,,\r\n");

  ASSERT_EQ(run({"export", "videos", "out.csv"}), 0);
  EXPECT_EQ(get("out.csv"), first);
  fs::create_directory(dir_ / "sub");
  ASSERT_EQ(run({"import", (dir_ / "sub/copy").string(), "out.csv"}), 0) << err_.str();
  ASSERT_EQ(run({"export", "sub/copy"}), 0);
  EXPECT_EQ(out_.str(), first);
  EXPECT_EQ(run({"check", "sub/copy"}), 0) << out_.str();
}

TEST_F(Tool, TitlesEqualButForCaseKeepTheirFileOrder) {
  put("in.csv", "title,star\nb,1\nA,2\nc,0\na,3\nB,4\n");
  ASSERT_EQ(run({"import", "--duplicates", "keep", "videos", "in.csv"}), 0) << err_.str();
  ASSERT_EQ(run({"export", "videos"}), 0);
  EXPECT_EQ(out_.str().substr(out_.str().find('\n') + 1),
            "A,2,,,,,,,\r\na,3,,,,,,,\r\nb,1,,,,,,,\r\nB,4,,,,,,,\r\nc,0,,,,,,,\r\n");
}

// A new datafile's records go down in title order, so a walk in title order
// reads the file front to back: titles alike in their first 24 bytes and
// more, a title that begins another, case, bytes above 0x7F, equal titles.
TEST_F(Tool, ImportedRecordsLieInTitleOrder) {
  put("in.csv",
      "title,star\n"
      "The Long Road Home Again Part 2,1\n"
      "the long road home again part 10,2\n"
      "The Long Road Home Again,3\n"
      "\xC3\x89t\xC3\xA9,4\n"
      "The Long Road Home Again Part 1,5\n"
      "zed,6\n"
      "THE LONG ROAD HOME AGAIN PART 2,7\n"
      "Zed,8\n"
      "a,9\n");
  ASSERT_EQ(run({"import", "--duplicates", "keep", "videos", "in.csv"}), 0) << err_.str();
  Database* db = iopen_db("videos");
  ASSERT_NE(db, nullptr);
  IndexHandle* ih = ihandle(db, I_PHYSICAL_NAME);
  std::string stars;
  std::vector<char> buf(2000);
  char* f[10];
  for (int16_t r = ifirst(db, ih); r == I_DONE; r = inext(db, ih)) {
    ASSERT_EQ(igetrec(db, ih, f, buf.data(), uint16_t(buf.size())), I_DONE);
    stars += f[1][0];
  }
  EXPECT_EQ(stars, "935217684");
  EXPECT_EQ(iclose_db(db), I_DONE);
}

TEST_F(Tool, StoredTextsAreWhatTheFormWouldStore) {
  put("in.csv", "rating,title,year\npg,Short,19\n");
  ASSERT_EQ(run({"import", "videos", "in.csv"}), 0) << err_.str();
  Database* db = iopen_db("videos");
  ASSERT_NE(db, nullptr);
  IndexHandle* ih = ihandle(db, "title");
  ASSERT_EQ(ifirst(db, ih), I_DONE);
  int16_t len = 0;
  ASSERT_EQ(igetreclen(db, ih, &len), I_DONE);
  std::vector<char> buf(size_t(len) + 1);
  char* f[10];
  ASSERT_EQ(igetrec(db, ih, f, buf.data(), uint16_t(buf.size())), I_DONE);
  EXPECT_EQ(std::string(f[0]), "Short" + std::string(55, ' '));
  EXPECT_EQ(std::string(f[1]), std::string(60, ' '));
  EXPECT_EQ(std::string(f[2]), "PG   ");
  EXPECT_EQ(std::string(f[4]), "19  ");
  EXPECT_EQ(std::string(f[8]), std::string(649, ' ')) << "notes never written";
  EXPECT_EQ(iclose_db(db), I_DONE);
}

TEST_F(Tool, BadRowsAreAllReportedAndNothingIsStored) {
  put("bad.csv",
      "title,year,rating\n"
      "Good,1999,PG\n"
      "Bad year,19x5,R\n" +
          std::string(61, 'L') +
          ",2000,R\n"
          "Euro \xE2\x82\xAC,2001,R\n"
          "Short row\n");
  EXPECT_EQ(run({"import", "videos", "bad.csv"}), 1);
  EXPECT_EQ(err_.str(),
            "bad.csv:3:10: year \"19x5\" is not a number\n"
            "bad.csv:4:1: title is 61 characters long; at most 60 fit\n"
            "bad.csv:5:1: title holds \"\xE2\x82\xAC\", which has no code page 437 form\n"
            "bad.csv:6:1: 1 value, but the header names 3 columns\n"
            "bad.csv: 4 problems; nothing stored\n");
  EXPECT_FALSE(fs::exists(dir_ / "VIDEOS.DB")) << "not even made";

  // An existing datafile keeps every byte.
  put("good.csv", "title\nKeep me\n");
  ASSERT_EQ(run({"import", "videos", "good.csv"}), 0);
  std::string db = get("VIDEOS.DB"), idx = get("VIDEOS.IDX");
  struct Case {
    std::string csv;
    std::string err;
  };
  const Case cases[] = {
      {"title,colour\nA,red\n", "x.csv:1:7: unknown column \"colour\""},
      {"title,Title\nA,B\n", "x.csv:1:7: column \"Title\" appears twice"},
      {"title,year\n\"open,1\nB,2\n", "x.csv:2:1: quoted value is never closed"},
      {"title\nsay \"hi\"\n", "x.csv:2:5: quote inside an unquoted value"},
      {"", "x.csv:1:1: the file is empty"},
      // Input never reaches the terminal as it stands: escaped, and cut.
      {"title,col\x1b]0;pwned\x07\nA,B\n", "x.csv:1:7: unknown column \"col\\x1b]0;pwned\\x07\" ("},
      {"title," + std::string(1 << 20, 'h') + "\nA,B\n",
       "x.csv:1:7: unknown column \"" + std::string(57, 'h') + "...\" ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    put("x.csv", c.csv);
    EXPECT_EQ(run({"import", "videos", "x.csv"}), 1);
    EXPECT_EQ(err_.str().substr(0, c.err.size()), c.err) << err_.str();
  }
  EXPECT_EQ(run({"import", "videos", "missing.csv"}), 1);
  EXPECT_EQ(err_.str().substr(0, 25), "missing.csv: cannot read:");
  fs::create_directory(dir_ / "adir");
  EXPECT_EQ(run({"import", "videos", "adir"}), 1);
  EXPECT_EQ(err_.str(), "adir: cannot read: it is a directory\n");
  EXPECT_EQ(run({"export", "videos", "adir"}), 1);
  EXPECT_EQ(err_.str(), "adir: cannot be written: it is a directory\n");
  EXPECT_EQ(get("VIDEOS.DB"), db);
  EXPECT_EQ(get("VIDEOS.IDX"), idx);
}

TEST_F(Tool, DiskErrorPartWayStopsAndLeavesTheDatafileSound) {
  put("one.csv", "title\nFirst\n");
  ASSERT_EQ(run({"import", "videos", "one.csv"}), 0);
  put("many.csv", films(200));
  for (auto arm :
       {+[] { dos_fault_fail(DOS_OP_WRITE, 150); }, +[] { dos_fault_fail(DOS_OP_WRITE, 2); },
        +[] { dos_fault_short(90, 1); }, +[] { dos_fault_fail(DOS_OP_SEEK, 200); }}) {
    arm();
    // The same rows again each time: kept, so every run writes as much.
    EXPECT_EQ(run({"import", "--duplicates=keep", "videos", "many.csv"}), 1);
    dos_fault_reset();
    std::string e = err_.str();
    size_t at     = e.find("stopped after storing ");
    ASSERT_NE(at, std::string::npos) << e;
    long stored = atol(e.c_str() + at + 22);
    EXPECT_LT(stored, 200);
    EXPECT_NE(e.find("its index was rebuilt from the records"), std::string::npos) << e;
    EXPECT_EQ(run({"check", "videos"}), 0) << out_.str();
    ASSERT_EQ(run({"export", "videos"}), 0) << err_.str();
    // Whatever was reported stored is there, plus what earlier runs stored.
    static long before    = 1;
    const std::string csv = out_.str();
    long rows             = long(std::count(csv.begin(), csv.end(), '\n')) - 1;
    EXPECT_EQ(rows, before + stored);
    before = rows;
  }
}

// Into a new datafile the import stores in bulk and builds the index at
// the end: a disk error part way still leaves a sound datafile holding
// exactly the videos reported stored.
TEST_F(Tool, DiskErrorPartWayThroughABulkImport) {
  put("many.csv", films(400));
  long w0 = dos_op_count(DOS_OP_WRITE);
  ASSERT_EQ(run({"import", "probe", "many.csv"}), 0) << err_.str();
  const long writes = dos_op_count(DOS_OP_WRITE) - w0;
  for (int kind = 0; kind < 2; ++kind) {
    for (long n = 1; n <= writes; ++n) {
      SCOPED_TRACE(std::string(kind ? "short" : "failing") + " write " + std::to_string(n));
      std::filesystem::remove("VIDEOS.DB");
      std::filesystem::remove("VIDEOS.IDX");
      if (kind == 0)
        dos_fault_fail(DOS_OP_WRITE, n);
      else
        dos_fault_short(n, 100);
      const int rc = run({"import", "videos", "many.csv"});
      dos_fault_reset();
      std::string e = err_.str();
      size_t at     = e.find("stopped after storing ");
      if (rc == 1 && at == std::string::npos) {  // making the datafile failed
        EXPECT_NE(e.find("cannot be made"), std::string::npos) << e;
        continue;
      }
      // a short write too small to tear goes through; a failure while
      // building the index finds every video stored when the index is rebuilt
      long stored = rc == 0 ? 400 : atol(e.c_str() + at + 22);
      if (rc == 1) EXPECT_NE(at, std::string::npos) << e;
      EXPECT_EQ(run({"check", "videos"}), 0) << out_.str();
      ASSERT_EQ(run({"export", "videos"}), 0) << err_.str();
      const std::string csv = out_.str();
      EXPECT_EQ(long(std::count(csv.begin(), csv.end(), '\n')) - 1, stored);
    }
  }
}

// Damage made through the engine and the key index themselves, or by
// overwriting bytes, must each be found, and neither check nor export may
// crash or hang on it.
class Damage : public Tool {
 protected:
  void SetUp() override {
    Tool::SetUp();
    put("in.csv", films(60));
    ASSERT_EQ(run({"import", "videos", "in.csv"}), 0);
    // Wipe one video so there is a free block.
    Database* db = iopen_db("videos");
    ASSERT_NE(db, nullptr);
    IndexHandle* ih = ihandle(db, "title");
    ASSERT_EQ(ifirst(db, ih), I_DONE);
    ASSERT_EQ(inext(db, ih), I_DONE);
    ASSERT_EQ(idelrec(db, ih), I_DONE);
    ASSERT_EQ(iclose_db(db), I_DONE);
    ASSERT_EQ(run({"check", "videos"}), 0) << out_.str();
    EXPECT_NE(out_.str().find("59 videos, 1 free block"), std::string::npos) << out_.str();
  }
  // The blocks of NAME.DB: (offset of the length word, length).
  std::vector<std::pair<size_t, int16_t>> blocks() {
    std::string b    = get("VIDEOS.DB");
    const uint8_t* p = reinterpret_cast<const uint8_t*>(b.data());
    std::vector<std::pair<size_t, int16_t>> out;
    for (size_t off = 4 + get_le16(p); off + 2 <= b.size();) {
      int16_t len = int16_t(get_le16(p + off));
      out.emplace_back(off, len);
      off += 2 + size_t(len < 0 ? -len : len);
    }
    return out;
  }
  void expect_found() {
    EXPECT_EQ(run({"check", "videos"}), 1);
    EXPECT_NE(out_.str().find("found"), std::string::npos) << out_.str();
    run({"export", "videos"});  // returns, whatever it makes of the damage
  }
};

TEST_F(Damage, FlippedLengthWord) {
  auto b         = blocks();
  std::string db = get("VIDEOS.DB");
  size_t off     = b[5].first;
  ASSERT_GT(b[5].second, 0);
  db[off + 1] = char(db[off + 1] ^ 0x80);  // a live record now claims to be free
  put("VIDEOS.DB", db);
  expect_found();
}

TEST_F(Damage, LostFreeSpaceEntry) {
  int32_t addr = -1, size = 0;
  for (auto [off, len] : blocks())
    if (len < 0) addr = int32_t(off), size = -len;
  ASSERT_GE(addr, 0);
  Database* db = iopen_db("videos");
  ASSERT_NE(db, nullptr);
  uint8_t key[3] = {0xFF};
  put_be16(key + 1, uint16_t(size));
  ASSERT_EQ(btdelete(db->tree, key, 3, addr), 1);
  ASSERT_EQ(iclose_db(db), I_DONE);
  expect_found();
}

TEST_F(Damage, MissingIndexKey) {
  Database* db = iopen_db("videos");
  ASSERT_NE(db, nullptr);
  IndexHandle* ih = ihandle(db, "title");
  ASSERT_EQ(ilast(db, ih), I_DONE);
  int16_t len = 0;
  ASSERT_EQ(igetreclen(db, ih, &len), I_DONE);
  std::vector<char> buf(size_t(len) + 1);
  char* f[10];
  ASSERT_EQ(igetrec(db, ih, f, buf.data(), uint16_t(buf.size())), I_DONE);
  std::string key(1, char(ih->id));
  key += f[0];
  key += '\0';
  RecAddr addr = ih->recaddr;
  if (addr == 0) {
    ASSERT_EQ(btrecaddr(ih->tree, &addr), 1);
  }
  ASSERT_EQ(btdelete(ih->tree, key.data(), uint16_t(key.size()), addr), 1);
  ASSERT_EQ(iclose_db(db), I_DONE);
  expect_found();
}

TEST_F(Damage, DamagedTreePage) {
  std::string idx = get("VIDEOS.IDX");
  uint16_t page   = get_le16(reinterpret_cast<const uint8_t*>(idx.data()));
  ASSERT_GE(idx.size(), size_t(page) * 3);
  for (size_t i = page; i < size_t(page) * 2; ++i) idx[i] = char(0xA5 ^ (i * 7));
  put("VIDEOS.IDX", idx);
  expect_found();
}

// The figures check prints of both files: NAME.DB's from the blocks up to
// the first damaged one, NAME.IDX's from the tree (entries: the two
// definitions, a key per video, the free block's two entries).
TEST_F(Damage, FiguresOfBothFiles) {
  auto b         = blocks();
  long freebytes = 0;
  for (auto [off, len] : b)
    if (len < 0) freebytes += -len;
  ASSERT_EQ(run({"check", "videos"}), 0);
  std::istringstream lines(out_.str());
  std::string db, idx;
  std::getline(lines, db);
  std::getline(lines, idx);
  EXPECT_EQ(db.substr(db.find(": ")),
            ": 59 videos, 1 free block (" + std::to_string(freebytes) + " bytes)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(idx, m,
                               std::regex(".*VIDEOS\\.IDX: (\\d+) index pages \\((\\d+) "
                                          "leaves, (\\d+) internal, 0 free\\), 63 "
                                          "entries, tree height [1-9], (\\d+)% full")))
      << idx;
  EXPECT_EQ(std::stol(m[1]), std::stol(m[2]) + std::stol(m[3]));
  EXPECT_GT(std::stol(m[4]), 0);
  EXPECT_LE(std::stol(m[4]), 100);

  // A zero length word ends the walk: what lies before it is counted.
  const size_t at = 5;
  long live = 0, free = 0, bytes = 0;
  for (size_t i = 0; i < at; ++i)
    if (b[i].second > 0)
      ++live;
    else
      ++free, bytes += -b[i].second;
  std::string file  = get("VIDEOS.DB");
  file[b[at].first] = file[b[at].first + 1] = 0;
  put("VIDEOS.DB", file);
  EXPECT_EQ(run({"check", "videos"}), 1);
  std::string first = out_.str().substr(0, out_.str().find('\n'));
  EXPECT_EQ(first.substr(first.find(": ")),
            ": " + std::to_string(live) + (live == 1 ? " video, " : " videos, ") +
                std::to_string(free) + (free == 1 ? " free block (" : " free blocks (") +
                std::to_string(bytes) + " bytes), blocks damaged");
}

// The program itself: exit statuses, and errors on standard error only.
TEST_F(Tool, TheProgram) {
  const std::string tool = std::string(VELMORA_BINARY_DIR) + "/velmora-tool";
  auto sh                = [&](const std::string& args, std::string* out) {
    FILE* p = popen((tool + " " + args + " 2>err.txt").c_str(), "r");
    out->clear();
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out->append(buf, n);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  put("in.csv", kCatalogue);
  std::string out;
  EXPECT_EQ(sh("import videos in.csv", &out), 0);
  EXPECT_EQ(out, "stored 4 videos in videos\n");
  EXPECT_EQ(sh("export videos", &out), 0);
  EXPECT_EQ(out.substr(0, 6), "title,");
  EXPECT_EQ(get("err.txt"), "");
  EXPECT_EQ(sh("check videos", &out), 0);
  EXPECT_NE(out.find("consistent"), std::string::npos);
  put("bad.csv", "title,year\nX,19x5\n");
  EXPECT_EQ(sh("import videos bad.csv", &out), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(get("err.txt").substr(0, 14), "bad.csv:2:3: y");
  EXPECT_EQ(sh("", &out), 2);
}

TEST_F(Tool, UsageAndHelp) {
  EXPECT_EQ(run({}), 2);
  EXPECT_NE(err_.str().find("usage: velmora-tool"), std::string::npos);
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_NE(out_.str().find("import DATAFILE FILE.csv"), std::string::npos);
  for (const char* cmd : {"import", "export", "check"}) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(run({cmd, "--help"}), 0);
    EXPECT_EQ(out_.str().find(std::string("usage: velmora-tool ") + cmd), 0u);
    EXPECT_EQ(run({cmd}), 2);
  }
  EXPECT_EQ(run({"frobnicate"}), 2);
  EXPECT_NE(err_.str().find("unknown command \"frobnicate\""), std::string::npos);
  EXPECT_EQ(run({"export", "nothere"}), 1);
  EXPECT_EQ(err_.str().find("nothere: cannot be opened"), 0u) << err_.str();
  EXPECT_EQ(run({"check", "nothere"}), 1);
}

}  // namespace
