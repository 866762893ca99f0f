// The consistency check's figures and its problems counted by what is
// damaged, which velmora-tool's check prints from.
#include <functional>

#include "engine_fixture.h"

namespace {

class CheckTest : public EngineTest {
 protected:
  Database* db_  = nullptr;
  RecAddr gamma_ = 0;  // the last record

  // Two indexes over three records, the middle one deleted: 2 records of 10
  // bytes each and one free block of 10 bytes.
  void SetUp() override {
    EngineTest::SetUp();
    db_ = icreate_db("videos", 0, kTwo);
    ASSERT_NE(db_, nullptr);
    const char* t[] = {"title", nullptr};
    const char* s[] = {"star", nullptr};
    ASSERT_EQ(iaddindex(db_, "title", t), I_DONE);
    ASSERT_EQ(iaddindex(db_, "star", s), I_DONE);
    IndexHandle* ih = ihandle(db_, "title");
    for (auto& r : {Rec({"alpha", "bob"}), Rec({"beta", "carl"}), Rec({"gamma", "dan"})})
      ASSERT_EQ(iaddrec(db_, ih, r.list()), I_DONE);
    ASSERT_EQ(btrecaddr(ih->tree, &gamma_), 1);
    ASSERT_EQ(ifirst(db_, ih), I_DONE);
    ASSERT_EQ(inext(db_, ih), I_DONE);
    ASSERT_EQ(idelrec(db_, ih), I_DONE);
  }
  // Writes bytes into NAME.DB at off (past its end: appended), with the
  // datafile closed, and opens it again.
  void patch(size_t off, const std::vector<uint8_t>& b) {
    ASSERT_EQ(iclose_db(db_), I_DONE);
    std::vector<uint8_t> f = bytes("VIDEOS.DB");
    if (f.size() < off + b.size()) f.resize(off + b.size());
    std::copy(b.begin(), b.end(), f.begin() + long(off));
    put_bytes("VIDEOS.DB", f);
    db_ = iopen_db("videos");
    ASSERT_NE(db_, nullptr);
  }
};

TEST_F(CheckTest, FiguresOfASoundDatafile) {
  ICheckStats st;
  ASSERT_EQ(icheck_db(db_, nullptr, nullptr, &st), 0);
  EXPECT_EQ(st.records, 2);
  EXPECT_EQ(st.recordbytes, 20);
  EXPECT_EQ(st.freeblocks, 1);
  EXPECT_EQ(st.freebytes, 10);
  EXPECT_TRUE(st.blocksok);
  EXPECT_EQ(st.aside, 0);
  EXPECT_TRUE(st.indexpart);
  EXPECT_TRUE(st.treeread);
  // three definitions (the Physical Index's too), two keys in each named
  // index, a free block's two entries
  EXPECT_EQ(st.entries, 9u);
  EXPECT_EQ(st.height, 1);
  EXPECT_EQ(st.leaves, 1u);
  EXPECT_GT(st.capacity, 0u);
  ASSERT_EQ(st.nindexes, 2);
  for (int i = 0; i < st.nindexes; ++i) EXPECT_EQ(st.indexes[i].keys, 2) << st.indexes[i].name;
  EXPECT_EQ(st.problems, 0);
}

// Each kind of damage is counted under its own heading, and the lines
// reported begin with it.
TEST_F(CheckTest, ProblemsCountedByWhatIsDamaged) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    int32_t data, tree, space, keys;
    const char* first;  // how the first line reported begins
  } cases[] = {
      {"a key deleted",
       [&] {
         IndexHandle* ih = ihandle(db_, "title");
         std::string k(1, char(ih->id));
         k += "gamma";
         k += '\0';
         ASSERT_EQ(btdelete(ih->tree, k.data(), uint16_t(k.size()), gamma_), 1);
       },
       0, 0, 0, 1, "index title: "},
      {"a free-space entry deleted",
       [&] {
         RecAddr free   = 0;
         uint8_t key[3] = {0xFF};
         put_be16(key + 1, 10);
         ASSERT_EQ(btfind(db_->tree, key, 3, &free), BT_EXACT);
         ASSERT_EQ(btdelete(db_->tree, key, 3, free), 1);
       },
       0, 0, 1, 0, "free space: "},
      {"a key of no index",
       [&] {
         const uint8_t key[] = {7, 'x', 0};
         ASSERT_EQ(btinsert(db_->tree, key, 3, gamma_, 1), 1);
       },
       0, 1, 0, 0, "index file: "},
      {"a record's last NUL overwritten", [&] { patch(size_t(gamma_) + 2 + 9, {'X'}); }, 1, 0, 0, 2,
       "data file: "},  // and neither index's key names a record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    iclose_db(db_);
    std::filesystem::remove("VIDEOS.DB");
    std::filesystem::remove("VIDEOS.IDX");
    SetUp();
    c.damage();
    std::vector<std::string> lines;
    ICheckStats st;
    int32_t n = icheck_db(
        db_,
        [](void* v, const char* p) { static_cast<std::vector<std::string>*>(v)->push_back(p); },
        &lines, &st);
    EXPECT_EQ(n, c.data + c.tree + c.space + c.keys);
    EXPECT_EQ(st.problems, n);
    EXPECT_EQ(st.dataproblems, c.data);
    EXPECT_EQ(st.treeproblems, c.tree);
    EXPECT_EQ(st.spaceproblems, c.space);
    EXPECT_EQ(st.keyproblems, c.keys);
    ASSERT_EQ(lines.size(), size_t(n));
    EXPECT_EQ(lines[0].rfind(c.first, 0), 0u) << lines[0];
  }
}

// Without its index part a datafile cannot be checked, but NAME.DB's
// figures are still had, and nothing is reported.
TEST_F(CheckTest, WithoutTheIndexPartOnlyTheFiguresOfTheDataFile) {
  ASSERT_EQ(iclose_db(db_), I_DONE);
  std::filesystem::remove("VIDEOS.IDX");
  db_ = iopen_db("videos");
  ASSERT_NE(db_, nullptr);
  ICheckStats st;
  int reports = 0;
  EXPECT_EQ(icheck_db(
                db_, [](void* v, const char*) { ++*static_cast<int*>(v); }, &reports, &st),
            -1);
  EXPECT_EQ(ierrno, IE_NOIDXPART);
  EXPECT_EQ(reports, 0);
  EXPECT_FALSE(st.indexpart);
  EXPECT_FALSE(st.treeread);
  EXPECT_EQ(st.records, 2);
  EXPECT_EQ(st.freeblocks, 1);
  EXPECT_EQ(st.freebytes, 10);
  EXPECT_TRUE(st.blocksok);
  EXPECT_EQ(st.problems, 0);
}

// A length word of -32768 says no block (none is larger than 32767 bytes):
// the walk stops there rather than count it as free space.
TEST_F(CheckTest, LengthWordOfMinus32768IsDamageNotFreeSpace) {
  ASSERT_EQ(bytes("VIDEOS.DB").size(), size_t(gamma_) + 12);
  patch(size_t(gamma_), {0x00, 0x80});
  patch(size_t(gamma_) + 12, std::vector<uint8_t>(32768, 0));  // room enough for such a block
  ICheckStats st;
  EXPECT_GT(icheck_db(db_, nullptr, nullptr, &st), 0);
  EXPECT_FALSE(st.blocksok);
  EXPECT_EQ(st.records, 1);
  EXPECT_EQ(st.freeblocks, 1);
  EXPECT_EQ(st.freebytes, 10);
  EXPECT_GE(st.dataproblems, 1);
}

}  // namespace
