// Read-only datafiles and the lock that keeps one writer at a time.
#include <sys/stat.h>

#include "engine_fixture.h"

namespace {

class SharingTest : public EngineTest {
 protected:
  void make_videos() {
    Database* db = icreate_db("videos", 0, kTwo);
    ASSERT_NE(db, nullptr);
    const char* keys[] = {"title", nullptr};
    ASSERT_EQ(iaddindex(db, "title", keys), 1);
    for (const char* t : {"b", "a", "c"}) ASSERT_EQ(iaddrec(db, nullptr, Rec({t, "s"}).list()), 1);
    ASSERT_EQ(iclose_db(db), 1);
  }
};

using VS = std::vector<std::string>;

TEST_F(SharingTest, ReadOnlyOpenReadsAndRefusesEveryChange) {
  make_videos();
  EXPECT_EQ(ireadonly_db("videos"), 0);
  ASSERT_EQ(chmod("VIDEOS.IDX", 0444), 0);
  EXPECT_EQ(ireadonly_db("videos"), 1);
  ASSERT_EQ(chmod("VIDEOS.DB", 0444), 0);
  EXPECT_EQ(ireadonly_db("videos"), 1);
  EXPECT_EQ(ireadonly_db("none"), 0);
  auto db_bytes = bytes("VIDEOS.DB"), idx_bytes = bytes("VIDEOS.IDX");

  EXPECT_EQ(iopen_db("videos"), nullptr);  // never for changes, even for root
  EXPECT_EQ(ierrno, IE_READONLY);
  EXPECT_EQ(icreate_db("videos", 0, kTwo), nullptr);
  EXPECT_EQ(ierrno, IE_READONLY);
  Database* db = iopen_db_ro("videos");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(ierrno, IE_NONE);
  EXPECT_EQ(db->readonly, 1);
  IndexHandle* t = ihandle(db, "title");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(titles(db, t), (VS{"a", "b", "c"}));
  EXPECT_EQ(checked(db), 0);

  ASSERT_EQ(ifirst(db, t), 1);
  struct Change {
    const char* name;
    int16_t (*run)(Database*, IndexHandle*, const char* const*);
  } changes[] = {
      {"add", [](Database* d, IndexHandle* i, const char* const* f) { return iaddrec(d, i, f); }},
      {"add, no cursor",
       [](Database* d, IndexHandle*, const char* const* f) { return iaddrec(d, nullptr, f); }},
      {"change",
       [](Database* d, IndexHandle* i, const char* const* f) { return imodrec(d, i, f); }},
      {"delete", [](Database* d, IndexHandle* i, const char* const*) { return idelrec(d, i); }},
      {"index",
       [](Database* d, IndexHandle*, const char* const*) {
         const char* k[] = {"star", nullptr};
         return iaddindex(d, "bystar", k);
       }},
      {"rebuild",
       [](Database* d, IndexHandle*, const char* const*) { return irecreate_idx(d, 0, 1); }},
      {"bulk load", [](Database* d, IndexHandle*, const char* const*) { return ibulkstart(d); }},
  };
  Rec r({"z", "longer star than before"});
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    ierrno = IE_NONE;
    EXPECT_EQ(c.run(db, t, r.list()), -1);
    EXPECT_EQ(ierrno, IE_READONLY);
  }
  EXPECT_EQ(iflush_db(db), 1);
  EXPECT_EQ(titles(db, t), (VS{"a", "b", "c"}));
  EXPECT_EQ(iclose_db(db), 1);
  EXPECT_EQ(bytes("VIDEOS.DB"), db_bytes);
  EXPECT_EQ(bytes("VIDEOS.IDX"), idx_bytes);

  // A copy reads its source through the read-only open.
  ASSERT_EQ(icopy_db("videos", "copy", "title", 0), 1);
  Database* copy = iopen_db("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(titles(copy, ihandle(copy, "title")), (VS{"a", "b", "c"}));
}

// Another program's lock, stood for by a handle of this one on NAME.DB (a
// lock belongs to the open file, so the two exclude each other the same way).
TEST_F(SharingTest, OneWriterOrAnyNumberOfReaders) {
  make_videos();
  auto db_bytes = bytes("VIDEOS.DB");
  struct Case {
    bool held_shared;
    bool rw_opens, ro_opens;
  } cases[] = {
      {true, false, true},    // a reader: more readers, no writer
      {false, false, false},  // a writer: nobody else
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held_shared ? "held by a reader" : "held by a writer");
    int16_t other = dos_open("VIDEOS.DB", DOS_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(dos_lock(other, c.held_shared), 0);

    Database* db = iopen_db("videos");
    EXPECT_EQ(db != nullptr, c.rw_opens);
    if (!db) {
      EXPECT_EQ(ierrno, IE_LOCKED);
    }
    Database* ro = iopen_db_ro("videos");
    EXPECT_EQ(ro != nullptr, c.ro_opens);
    if (ro) {
      EXPECT_EQ(titles(ro, ihandle(ro, "title")), (VS{"a", "b", "c"}));
      EXPECT_EQ(iclose_db(ro), 1);
    } else {
      EXPECT_EQ(ierrno, IE_LOCKED);
    }
    // Making a datafile of that name would replace the one in use.
    EXPECT_EQ(icreate_db("videos", 0, kTwo), nullptr);
    EXPECT_EQ(ierrno, IE_LOCKED);
    EXPECT_EQ(bytes("VIDEOS.DB"), db_bytes);

    ASSERT_EQ(dos_close(other), 0);
  }
  // Once the other program is gone, a writer holds it alone.
  Database* db = iopen_db("videos");
  ASSERT_NE(db, nullptr);
  int16_t other = dos_open("VIDEOS.DB", DOS_RDONLY);
  EXPECT_EQ(dos_lock(other, true), -1);
  dos_close(other);
  ASSERT_EQ(iclose_db(db), 1);
  other = dos_open("VIDEOS.DB", DOS_RDONLY);
  EXPECT_EQ(dos_lock(other, false), 0);
  dos_close(other);
}

}  // namespace
