// Counting a datafile's records by its index and by NAME.DB, which tells an
// index that hides videos from one that is sound.
#include "engine_fixture.h"

namespace {

using CountTest = EngineTest;

TEST_F(CountTest, KeysAndRecordsAgreeUntilALeafIsSkipped) {
  Database* db = icreate_db("videos", 128, kTwo);  // small pages: many leaves
  ASSERT_NE(db, nullptr);
  const char* keys[] = {"title", nullptr};
  ASSERT_EQ(iaddindex(db, "title", keys), 1);
  IndexHandle* t = ihandle(db, "title");
  for (int i = 0; i < 200; ++i) {
    std::string title = "Film " + std::to_string(1000 + i);
    ASSERT_EQ(iaddrec(db, nullptr, Rec({title, "s"}).list()), 1);
  }
  ASSERT_EQ(ifirst(db, t), 1);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(idelrec(db, t), 1);  // free blocks too
  int32_t k = -1, r = -1;
  ASSERT_EQ(icount_db(db, t, &k, &r), 1);
  EXPECT_EQ(k, 180);
  EXPECT_EQ(r, 180);
  EXPECT_EQ(t->state, I_BEFORE);
  EXPECT_EQ(icount_db(db, ihandle(db, I_PHYSICAL_NAME), &k, &r), -1);
  EXPECT_EQ(ierrno, IE_PHYSICAL);
  ASSERT_EQ(iclose_db(db), 1);

  // The first leaf's next-leaf link changed to the leaf after its neighbour:
  // a page of the file, and a leaf, so no page check can see it.
  std::vector<uint8_t> idx = bytes("VIDEOS.IDX");
  size_t page              = get_le16(idx.data());
  uint32_t first           = get_le32(idx.data() + 10);
  uint32_t second          = get_le32(idx.data() + first * page + 8);
  uint32_t third           = get_le32(idx.data() + second * page + 8);
  ASSERT_NE(third, 0u);
  put_le32(idx.data() + first * page + 8, third);
  put_bytes("VIDEOS.IDX", idx);

  db = iopen_db("videos");
  ASSERT_NE(db, nullptr);
  t = ihandle(db, "title");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(icount_db(db, t, &k, &r), 1);
  EXPECT_EQ(r, 180);
  EXPECT_LT(k, 180);
}

}  // namespace
