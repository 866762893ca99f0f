// What index repair keeps of the old files: NAME.IDX always (a second name
// of the old file where hard links work, else a copy), NAME.DB only when the
// repair writes into it; and that a crash or a failure at any write or
// rename of it loses no video and no old file.
#include <sys/stat.h>

#include <algorithm>

#include "engine_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class RepairBackupTest : public EngineTest {
 protected:
  std::vector<std::string> want_;  // the titles, in title order
  Bytes db_, idx_;                 // VIDEOS.DB and VIDEOS.IDX before the repair
  const Bytes old_dbk_{'o', 'l', 'd', ' ', 'D', 'B'}, old_idk_{'o', 'l', 'd', ' ', 'I', 'X'};

  // 40 videos (or as many as asked for, with longer notes: pad bytes and
  // more), a free block among them, a title index; damaged: the fourth
  // record's length word zeroed (the repair mends it). An earlier repair's
  // pair of backups lies beside them.
  void make(bool damaged, int videos = 40, size_t pad = 10) {
    icloseall();
    for (const char* f : {"VIDEOS.DB", "VIDEOS.IDX", "VIDEOS.DBK", "VIDEOS.IDK"})
      std::filesystem::remove(f);
    Database* db = icreate_db("videos", 0, kTwo);
    ASSERT_NE(db, nullptr);
    const char* keys[] = {"title", nullptr};
    ASSERT_EQ(iaddindex(db, "title", keys), 1);
    IndexHandle* t = ihandle(db, "title");
    want_.clear();
    for (int i = 0; i < videos; ++i) {
      std::string title = "Video " + std::to_string(100 + i);
      Rec r({title, std::string(pad + size_t(i % 40 * 7), 's')});
      ASSERT_EQ(iaddrec(db, t, r.list()), 1);
      want_.push_back(title);
    }
    std::sort(want_.begin(), want_.end());
    ASSERT_EQ(ifirst(db, t), 1);
    ASSERT_EQ(inext(db, t), 1);
    ASSERT_EQ(idelrec(db, t), 1);  // the second title
    want_.erase(want_.begin() + 1);
    ASSERT_EQ(iclose_db(db), 1);
    db_ = bytes("VIDEOS.DB");
    if (damaged) {
      size_t off = 4 + get_le16(db_.data());
      for (int i = 0; i < 3; ++i) off += 2 + size_t(std::abs(word_at(db_, off)));
      put_le16(&db_[off], 0);
      put_bytes("VIDEOS.DB", db_);
    }
    idx_ = bytes("VIDEOS.IDX");
    put_bytes("VIDEOS.DBK", old_dbk_);
    put_bytes("VIDEOS.IDK", old_idk_);
  }
  // Index repair as the program does it: irecreate_idx, then the title
  // index again. The result of irecreate_idx (1 when both worked).
  static int16_t repair(Database* db) {
    int16_t r = irecreate_idx(db, 512, 1);
    if (r != 1) return r;
    const char* keys[] = {"title", nullptr};
    return iaddindex(db, "title", keys);
  }
  // Opens, repairs and checks: every video is there, in title order.
  void all_back() {
    Database* db = iopen_db("videos");
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(repair(db), 1) << ierrno;
    EXPECT_EQ(titles(db, ihandle(db, "title")), want_);
    EXPECT_EQ(checked(db), 0);
    ASSERT_EQ(iclose_db(db), 1);
  }
  static bool exists(const char* f) { return std::filesystem::exists(f); }
  static ino_t inode(const char* f) {
    struct stat st {};
    return stat(f, &st) == 0 ? st.st_ino : 0;
  }
};

TEST_F(RepairBackupTest, KeepsNameDbOnlyWhenItChanges) {
  for (bool damaged : {false, true})
    for (bool links : {true, false}) {
      SCOPED_TRACE(std::string(damaged ? "damaged" : "clean") + (links ? "" : ", no hard links"));
      make(damaged);
      ino_t old_idx = inode("VIDEOS.IDX");
      dos_fault_no_links(!links);
      Database* db = iopen_db("videos");
      ASSERT_NE(db, nullptr);
      ASSERT_EQ(repair(db), 1) << ierrno;
      dos_fault_reset();
      const IRepairReport* rep = irepairinfo();
      EXPECT_EQ(rep->mended, damaged ? 1 : 0);
      EXPECT_EQ(titles(db, ihandle(db, "title")), want_);
      EXPECT_EQ(checked(db), 0);
      ASSERT_EQ(iclose_db(db), 1);

      // The old index whole as VIDEOS.IDK: the old file itself where links
      // work, and the new VIDEOS.IDX a file of its own either way.
      EXPECT_EQ(bytes("VIDEOS.IDK"), idx_);
      EXPECT_EQ(inode("VIDEOS.IDK") == old_idx, links);
      EXPECT_NE(inode("VIDEOS.IDX"), inode("VIDEOS.IDK"));
      EXPECT_NE(bytes("VIDEOS.IDX"), idx_);
      EXPECT_TRUE(std::string(rep->idxbackup).ends_with("VIDEOS.IDK")) << rep->idxbackup;
      if (damaged) {
        EXPECT_EQ(bytes("VIDEOS.DBK"), db_);
        EXPECT_NE(bytes("VIDEOS.DB"), db_);
        EXPECT_TRUE(std::string(rep->databackup).ends_with("VIDEOS.DBK")) << rep->databackup;
      } else {
        // VIDEOS.DB is its own old file; the earlier repair's VIDEOS.DBK,
        // which no longer belongs with VIDEOS.IDK, is gone.
        EXPECT_EQ(bytes("VIDEOS.DB"), db_);
        EXPECT_FALSE(exists("VIDEOS.DBK"));
        EXPECT_STREQ(rep->databackup, "");
      }
      EXPECT_FALSE(exists("VIDEOS.DB$"));
      EXPECT_FALSE(exists("VIDEOS.ID$"));
    }
}

// A leftover temporary name of a repair cut short may be a second name of
// the live NAME.IDX: it is removed, never written through.
TEST_F(RepairBackupTest, LeftoverTemporaryNameIsNeverWrittenThrough) {
  make(true);
  ASSERT_EQ(dos_link("VIDEOS.IDX", "VIDEOS.ID$"), 0);
  ASSERT_EQ(dos_link("VIDEOS.DB", "VIDEOS.DB$"), 0);
  dos_fault_no_links(true);  // NAME.IDX is copied: a copy into VIDEOS.ID$ must not reach it
  Database* db = iopen_db("videos");
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(repair(db), 1) << ierrno;
  ASSERT_EQ(iclose_db(db), 1);
  EXPECT_EQ(bytes("VIDEOS.IDK"), idx_);
  EXPECT_EQ(bytes("VIDEOS.DBK"), db_);
  all_back();
}

// A crash just before any write or change of a name during the repair, or
// that write or change failing: the old datafile is whole as VIDEOS.DB or
// VIDEOS.DBK, the old index as VIDEOS.IDX or VIDEOS.IDK, the earlier
// repair's backup is never replaced by part of a new one, and the next
// repair brings back every video.
TEST_F(RepairBackupTest, ACrashOrFailureAtAnyStepLosesNothing) {
  for (bool damaged : {false, true})
    for (bool links : {true, false}) {
      make(damaged);
      if (HasFatalFailure()) return;
      long steps[DOS_OP_COUNT] = {};
      {
        Database* db = iopen_db("videos");
        ASSERT_NE(db, nullptr);
        dos_fault_reset();
        dos_fault_no_links(!links);
        ASSERT_EQ(repair(db), 1);
        for (DosOp op : {DOS_OP_WRITE, DOS_OP_NAME}) steps[op] = dos_op_count(op);
        dos_fault_reset();
        ASSERT_EQ(iclose_db(db), 1);
      }
      for (DosOp op : {DOS_OP_WRITE, DOS_OP_NAME})
        for (long n = 1; n <= steps[op]; ++n)
          for (bool crash : {true, false}) {
            SCOPED_TRACE(std::string(damaged ? "damaged" : "clean") +
                         (links ? "" : ", no hard links") + (crash ? ": crash before " : ": fails: ") +
                         (op == DOS_OP_WRITE ? "write " : "name change ") + std::to_string(n));
            make(damaged);
            if (HasFatalFailure()) return;
            Database* db = iopen_db("videos");
            ASSERT_NE(db, nullptr);
            dos_fault_reset();
            dos_fault_no_links(!links);
            if (crash)
              dos_fault_crash_at(op, n);
            else
              dos_fault_fail(op, n);
            int16_t r = repair(db);
            int16_t e = ierrno;
            icloseall();
            dos_fault_reset();
            if (!crash && r != 1 && e == IE_BACKUP) {
              EXPECT_EQ(bytes("VIDEOS.DB"), db_) << "refused: nothing changed";
              EXPECT_EQ(bytes("VIDEOS.IDX"), idx_);
            }
            EXPECT_TRUE(bytes("VIDEOS.DB") == db_ || bytes("VIDEOS.DBK") == db_);
            EXPECT_TRUE(bytes("VIDEOS.IDX") == idx_ || bytes("VIDEOS.IDK") == idx_);
            if (!exists("VIDEOS.IDK") || bytes("VIDEOS.IDK") != old_idk_) {
              EXPECT_TRUE(!exists("VIDEOS.IDK") || bytes("VIDEOS.IDK") == idx_);
            }
            // The earlier NAME.DBK goes only once the new NAME.IDK is in place.
            if (!exists("VIDEOS.DBK") || bytes("VIDEOS.DBK") != old_dbk_) {
              EXPECT_TRUE(bytes("VIDEOS.DBK") == db_ || bytes("VIDEOS.DB") == db_);
              EXPECT_EQ(bytes("VIDEOS.IDK"), idx_);
            }
            all_back();
          }
    }
}

// NAME.DB is read in runs of 1 MiB, several at once on the handle's
// readers, while the scan works on the runs before: a read failing anywhere
// in it refuses the repair before anything changed.
TEST_F(RepairBackupTest, AFailingReadOfTheScanChangesNothing) {
  make(false, 3500, 900);  // about 3.5 MB
  if (HasFatalFailure()) return;
  Database* db = iopen_db("videos");
  ASSERT_NE(db, nullptr);
  dos_fault_reset();
  int16_t r = irecreate_idx(db, 512, 1);
  long reads = dos_op_count(DOS_OP_READ);
  ASSERT_EQ(r, 1);
  ASSERT_GT(reads, 16 * 3) << "the runs are read in pieces";
  icloseall();
  for (long n = 1; n <= reads; n += 1 + n / 8) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads) + " fails");
    put_bytes("VIDEOS.DB", db_);
    put_bytes("VIDEOS.IDX", idx_);
    put_bytes("VIDEOS.DBK", old_dbk_);
    put_bytes("VIDEOS.IDK", old_idk_);
    db = iopen_db("videos");
    ASSERT_NE(db, nullptr);
    dos_fault_reset();
    dos_fault_fail(DOS_OP_READ, n);
    r = irecreate_idx(db, 512, 1);
    int16_t e = ierrno;
    dos_fault_reset();
    icloseall();
    EXPECT_EQ(bytes("VIDEOS.DB"), db_) << "NAME.DB never changes in this repair";
    if (r != 1) {
      EXPECT_EQ(e, IE_BACKUP);
      EXPECT_EQ(bytes("VIDEOS.IDX"), idx_) << "refused: nothing changed";
      EXPECT_EQ(bytes("VIDEOS.IDK"), old_idk_);
    }
    all_back();
  }
}

}  // namespace
