// velmora-tool repair on damaged copies of the demo datafile: every video
// whose bytes are whole comes back, nothing whole is listed as free, the
// datafile checks clean, and what was skipped is said and shows in the
// exit status.
#include <algorithm>
#include <functional>
#include <set>

#include "dos/bytes.h"
#include "engine/engine.h"
#include "tool_fixture.h"

namespace {

using Bytes  = std::string;
using Blocks = std::vector<std::pair<size_t, int16_t>>;  // offset of the length word, length

class RepairTool : public Tool {
 protected:
  // MOVIES as the demo has it: the 38 videos of data/sample.csv.
  void demo() {
    for (const char* f : {"MOVIES.DB", "MOVIES.IDX", "MOVIES.DBK", "MOVIES.IDK"})
      fs::remove(dir_ / f);
    ASSERT_EQ(run({"import", "movies", VELMORA_SOURCE_DIR "/data/sample.csv"}), 0) << err_.str();
  }
  static Blocks blocks(const Bytes& db) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(db.data());
    Blocks out;
    for (size_t off = 4 + get_le16(p); off + 2 <= db.size();) {
      int16_t len = int16_t(get_le16(p + off));
      out.emplace_back(off, len);
      if (len == 0) break;
      off += 2 + size_t(len < 0 ? -len : len);
    }
    return out;
  }
  static void set_word(Bytes& db, size_t off, int16_t w) {
    put_le16(reinterpret_cast<uint8_t*>(&db[off]), uint16_t(w));
  }
  // The titles in title order, trailing spaces removed.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    Database* db = iopen_db("movies");
    if (!db) return {"<does not open>"};
    IndexHandle* ih = ihandle(db, "title");
    for (int16_t r = ih ? ifirst(db, ih) : -1; r == 1; r = inext(db, ih)) {
      int16_t len = 0;
      std::vector<char> buf(2000);
      char* f[10];
      if (igetreclen(db, ih, &len) != 1 || len >= 2000 ||
          igetrec(db, ih, f, buf.data(), uint16_t(buf.size())) != 1 || !f[0]) {
        out.push_back("<unreadable>");
        continue;
      }
      std::string t = f[0];
      while (!t.empty() && t.back() == ' ') t.pop_back();
      out.push_back(t);
    }
    iclose_db(db);
    return out;
  }
  // The title of the record at a block of the undamaged file.
  static std::string title_at(const Bytes& db, size_t off) {
    std::string t = db.c_str() + off + 2;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
};

struct Case {
  const char* what;
  // Damages MOVIES.DB (db) or MOVIES.IDX (idx); returns the offset of the
  // video whose bytes are no longer whole, or 0 when every video is whole.
  std::function<size_t(Bytes& db, Bytes& idx, const Blocks& b)> damage;
  int status;           // velmora-tool repair's exit status
  std::string skipped;  // a line the repair prints ("" when none is expected)
};

TEST_F(RepairTool, DamagedDatafilesGiveBackEveryWholeVideo) {
  demo();
  const Bytes clean = get("MOVIES.DB");
  const Blocks b0   = blocks(clean);
  ASSERT_EQ(b0.size(), 38u);
  const std::vector<std::string> all = titles();
  ASSERT_EQ(all.size(), 38u);
  const std::string end   = std::to_string(clean.size());
  const std::string at10  = std::to_string(b0[10].first);
  const std::string len10 = std::to_string(b0[10].second + 2);

  const Case cases[] = {
      {"length word too large (FF 7F on the first record)",
       [](Bytes& db, Bytes&, const Blocks& b) {
         set_word(db, b[0].first, 0x7FFF);
         return size_t(0);
       },
       0, ""},
      {"length word too small",
       [](Bytes& db, Bytes&, const Blocks& b) {
         set_word(db, b[3].first, 10);
         return size_t(0);
       },
       0, ""},
      {"length word zero",
       [](Bytes& db, Bytes&, const Blocks& b) {
         set_word(db, b[5].first, 0);
         return size_t(0);
       },
       0, ""},
      {"length word made negative over a record, running past the end",
       [](Bytes& db, Bytes&, const Blocks& b) {
         set_word(db, b[37].first, int16_t(b[37].second | 0x8000));
         return size_t(0);
       },
       0, ""},
      {"length word made negative over a record, its own size",
       [](Bytes& db, Bytes&, const Blocks& b) {
         set_word(db, b[7].first, int16_t(-b[7].second));
         return size_t(0);
       },
       0, ""},
      {"sign flipped over a record, NAME.IDX lost too",
       [](Bytes& db, Bytes& idx, const Blocks& b) {
         set_word(db, b[7].first, int16_t(b[7].second | 0x8000));
         idx.clear();
         return size_t(0);
       },
       0, ""},
      {"a torn append",
       [](Bytes& db, Bytes&, const Blocks& b) {
         db += Bytes(2, '\0') + db.substr(b[2].first + 2, 300);
         return size_t(0);
       },
       1, "skipped 302 bytes at offset " + end + ":"},
      {"a record with a field missing its NUL",
       [](Bytes& db, Bytes&, const Blocks& b) {
         db[db.find('\0', b[10].first + 2)] = 'X';
         return b[10].first;
       },
       1, "skipped " + len10 + " bytes at offset " + at10 + ":"},
      {"a page of NAME.IDX pointing at the wrong page",
       [](Bytes&, Bytes& idx, const Blocks&) {
         const uint8_t* h = reinterpret_cast<const uint8_t*>(idx.data());
         uint16_t page    = get_le16(h);
         uint32_t root    = get_le32(h + 2);
         uint8_t* r       = reinterpret_cast<uint8_t*>(&idx[root * page]);
         uint32_t first   = get_le32(r);  // the root's leftmost child
         put_le32(r + 16 + 8, first);     // entry 0's child now names it too
         uint8_t* leaf = reinterpret_cast<uint8_t*>(&idx[first * page]);
         put_le32(leaf + 8, first);  // and the first leaf is its own next
         return size_t(0);
       },
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    demo();
    Bytes db = get("MOVIES.DB"), idx = get("MOVIES.IDX");
    size_t lost = c.damage(db, idx, b0);
    put("MOVIES.DB", db);
    if (idx.empty())
      fs::remove(dir_ / "MOVIES.IDX");
    else
      put("MOVIES.IDX", idx);

    int status = run({"repair", "movies"});
    EXPECT_EQ(status, c.status) << out_.str() << err_.str();
    const std::string said        = out_.str();
    std::vector<std::string> want = all;
    if (lost) want.erase(std::find(want.begin(), want.end(), title_at(clean, lost)));
    EXPECT_NE(said.find(std::to_string(want.size()) + " videos restored"), std::string::npos)
        << said;
    if (!c.skipped.empty()) EXPECT_NE(said.find(c.skipped), std::string::npos) << said;
    if (c.status == 0) EXPECT_EQ(said.find("skipped"), std::string::npos) << said;
    // NAME.DB is kept as it was when the repair wrote into it, else it is
    // its own old file and no NAME.DBK is written.
    if (get("MOVIES.DB") != db) {
      EXPECT_NE(said.find("the old files are kept as "), std::string::npos) << said;
      EXPECT_NE(said.find("MOVIES.DBK"), std::string::npos) << said;
      EXPECT_EQ(get("MOVIES.DBK"), db) << "the damaged file is kept as it was";
    } else {
      EXPECT_NE(said.find("MOVIES.DB was not changed; the old index is kept as "), std::string::npos)
          << said;
      EXPECT_FALSE(fs::exists(dir_ / "MOVIES.DBK"));
    }
    if (!idx.empty()) EXPECT_EQ(get("MOVIES.IDK"), idx);

    EXPECT_EQ(titles(), want);
    EXPECT_EQ(run({"check", "movies"}), 0) << out_.str();
    if (c.status == 1)
      EXPECT_NE(out_.str().find("set aside by index repair"), std::string::npos) << out_.str();
    // A second repair finds nothing new: what was set aside stays so.
    const Bytes once = get("MOVIES.DB");
    EXPECT_EQ(run({"repair", "movies"}), 0) << out_.str();
    if (c.status == 1)
      EXPECT_NE(out_.str().find("set aside by an earlier repair kept"), std::string::npos)
          << out_.str();
    EXPECT_EQ(get("MOVIES.DB"), once);
    EXPECT_EQ(titles(), want);

    // Only length words changed; every byte the repair set aside is still
    // there after another video is stored, which goes to the end of the
    // file since no byte that was not free is listed as free.
    Bytes fixed = get("MOVIES.DB");
    ASSERT_GE(fixed.size(), db.size());
    Database* d = iopen_db("movies");
    ASSERT_NE(d, nullptr);
    std::vector<std::string> nv(9, std::string(20, 'n'));
    std::vector<const char*> nvp;
    for (auto& s : nv) nvp.push_back(s.c_str());
    nvp.push_back(nullptr);
    ASSERT_EQ(iaddrec(d, ihandle(d, "title"), nvp.data()), 1);
    ASSERT_EQ(iclose_db(d), 1);
    Bytes after = get("MOVIES.DB");
    EXPECT_EQ(after.size(), fixed.size() + 2 + 9 * 21);
    EXPECT_EQ(after.substr(0, fixed.size()), fixed);
    std::set<size_t> words;
    for (auto& [off, len] : blocks(fixed)) words.insert(off);
    for (size_t i = 0; i < db.size(); ++i)
      if (db[i] != fixed[i] && !words.count(i) && !words.count(i - 1)) {
        ADD_FAILURE() << "byte " << i << " changed outside a length word";
        break;
      }
  }
}

// The old files are kept before anything changes: a backup that cannot be
// written stops the repair with nothing changed and any older backup whole.
// NAME.IDX is kept as a second name of the file (no write) where the file
// system has hard links, else as a copy (one long write before NAME.DB's).
TEST_F(RepairTool, RepairKeepsTheOldFilesFirst) {
  for (bool links : {true, false}) {
    SCOPED_TRACE(links ? "hard links" : "no hard links");
    demo();
    dos_fault_no_links(!links);
    Bytes db = get("MOVIES.DB");
    set_word(db, blocks(db)[0].first, 0);
    put("MOVIES.DB", db);
    ASSERT_EQ(run({"repair", "movies"}), 0) << out_.str() << err_.str();
    const Bytes first_dbk = get("MOVIES.DBK"), first_idk = get("MOVIES.IDK");
    EXPECT_EQ(first_dbk, db);

    db = get("MOVIES.DB");
    set_word(db, blocks(db)[4].first, 0);
    put("MOVIES.DB", db);
    const Bytes idx = get("MOVIES.IDX");
    for (int n = 1; n <= (links ? 1 : 2); ++n) {
      SCOPED_TRACE("write " + std::to_string(n) + " fails");
      dos_fault_reset();
      dos_fault_no_links(!links);
      dos_fault_fail(DOS_OP_WRITE, n);
      EXPECT_EQ(run({"repair", "movies"}), 1);
      dos_fault_reset();
      EXPECT_NE(err_.str().find("nothing was changed"), std::string::npos) << err_.str();
      EXPECT_EQ(get("MOVIES.DB"), db);
      EXPECT_EQ(get("MOVIES.IDX"), idx);
      EXPECT_EQ(get("MOVIES.DBK"), first_dbk);
      EXPECT_EQ(get("MOVIES.IDK"), first_idk);
      EXPECT_FALSE(fs::exists(dir_ / "MOVIES.DB$"));
      EXPECT_FALSE(fs::exists(dir_ / "MOVIES.ID$"));
    }
    // Once it can write them, the newer backups replace the older ones.
    dos_fault_no_links(!links);
    ASSERT_EQ(run({"repair", "movies"}), 0) << out_.str() << err_.str();
    dos_fault_reset();
    EXPECT_EQ(get("MOVIES.DBK"), db);
    EXPECT_EQ(get("MOVIES.IDK"), idx);
    EXPECT_EQ(titles().size(), 38u);
  }
}

}  // namespace
