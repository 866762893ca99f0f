// Handles, queries, cursors, record operations, index definitions, index
// rebuild and copy, on a small datafile with the index "title".
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "engine_fixture.h"

namespace {

class RecordsTest : public EngineTest {
 protected:
  Database* db_   = nullptr;
  IndexHandle* t_ = nullptr;

  void SetUp() override {
    EngineTest::SetUp();
    make("videos");
  }
  void make(const char* name) {
    db_ = icreate_db(name, 0, kTwo);
    ASSERT_NE(db_, nullptr);
    const char* keys[] = {"title", nullptr};
    ASSERT_EQ(iaddindex(db_, "title", keys), 1);
    t_ = ihandle(db_, "title");
    ASSERT_NE(t_, nullptr);
  }
  void add(const std::string& title, const std::string& star = "s") {
    Rec r({title, star});
    ASSERT_EQ(iaddrec(db_, nullptr, r.list()), 1);
  }
  // Moves the title cursor onto the first record with that title.
  void go(const std::string& title) {
    for (int16_t r = ifirst(db_, t_); r == 1; r = inext(db_, t_))
      if (read_rec(db_, t_)[0] == title) return;
    FAIL() << "no " << title;
  }
  std::string here() {
    auto r = read_rec(db_, t_);
    return r.empty() ? "<none>" : r[0];
  }
  int32_t problems() { return checked(db_); }
  void reopen() {
    ASSERT_EQ(iclose_db(db_), 1);
    db_ = iopen_db("videos");
    ASSERT_NE(db_, nullptr);
    t_ = ihandle(db_, "title");
  }
};

using VS = std::vector<std::string>;

TEST_F(RecordsTest, ClosedAndForeignHandlesAreRefused) {
  add("one");
  Database* other = icreate_db("other", 0, kTwo);
  ASSERT_NE(other, nullptr);
  IndexHandle* op = ihandle(other, "Physical Index");
  EXPECT_EQ(ifirst(db_, op), -1);
  EXPECT_EQ(ierrno, IE_BADHANDLE);
  EXPECT_EQ(iclose_db(other), 1);

  // Closed handles stay refused however often handles are made again.
  Database* stale       = db_;
  IndexHandle* stale_ih = t_;
  ASSERT_EQ(iclose_db(db_), 1);
  for (int i = 0; i < 50; ++i) {
    db_ = iopen_db("videos");
    ASSERT_NE(db_, nullptr);
    t_ = ihandle(db_, "title");
    ASSERT_NE(db_, stale);
    ASSERT_NE(t_, stale_ih);
    EXPECT_EQ(ifirst(db_, stale_ih), -1);
    EXPECT_EQ(ierrno, IE_BADHANDLE);
    ASSERT_EQ(iclose_db(db_), 1);
  }
  db_ = iopen_db("videos");
  Rec r({"x", "y"});
  EXPECT_EQ(iclose_db(stale), -1);
  EXPECT_EQ(ierrno, IE_NOTOPEN);
  EXPECT_EQ(iaddrec(stale, nullptr, r.list()), -1);
  EXPECT_EQ(ierrno, IE_NOTOPEN);
  EXPECT_EQ(ifieldnames(stale), nullptr);
  EXPECT_EQ(ihandle(stale, "title"), nullptr);
  EXPECT_EQ(ierrno, IE_NOTOPEN);
  EXPECT_EQ(inumfields(nullptr), -1);
  EXPECT_EQ(iflush_db(nullptr), -1);
  EXPECT_EQ(ierrno, IE_NOTOPEN);
  EXPECT_EQ(titles(db_, ihandle(db_, "title")), VS{"one"});  // nothing was touched
}

TEST_F(RecordsTest, Queries) {
  EXPECT_EQ(ihandle(db_, "TITLE"), t_);
  EXPECT_EQ(ihandle(db_, "stars"), nullptr);
  EXPECT_EQ(ierrno, IE_NOINDEX);
  EXPECT_EQ(inumfields(db_), 2);
  EXPECT_STREQ(ifieldnames(db_)[1], "star");
  char** a = iindexnames(db_);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a[0], "title");  // the most recently made first
  EXPECT_STREQ(a[1], "Physical Index");
  EXPECT_EQ(a[2], nullptr);
  Database* other = icreate_db("other", 0, kTwo);
  char** b        = iindexnames(other);
  EXPECT_EQ(a, b);  // one array, overwritten
  EXPECT_STREQ(b[0], "Physical Index");
  EXPECT_EQ(b[1], nullptr);
  char** k = ikeyfields(db_, t_);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k[0], ifieldnames(db_)[0]);
  EXPECT_EQ(k[1], nullptr);
  k = ikeyfields(db_, ihandle(db_, "physical index"));
  EXPECT_STREQ(k[1], "star");
}

TEST_F(RecordsTest, StartingAndStopping) {
  EXPECT_EQ(iinit(5, 512), -1);
  EXPECT_EQ(ierrno, IE_STARTED);
  add("still works");
  EXPECT_EQ(icloseall(), 1);
  EXPECT_EQ(btpagesize(), 0);
  EXPECT_EQ(icloseall(), 1);  // nothing open, nothing started
  db_ = iopen_db("videos");   // starts the engine again
  ASSERT_NE(db_, nullptr);
  EXPECT_EQ(btpagesize(), 512);
  EXPECT_EQ(titles(db_, ihandle(db_, "title")), VS{"still works"});
}

TEST_F(RecordsTest, CursorStateTable) {
  // Empty index.
  EXPECT_EQ(ifirst(db_, t_), -3);
  EXPECT_EQ(ilast(db_, t_), -2);
  EXPECT_EQ(iprev(db_, t_), -2);
  EXPECT_EQ(inext(db_, t_), -3);  // from -2: as ifirst
  add("Zorro");
  add("alien");
  struct Step {
    int16_t (*op)(Database*, IndexHandle*);
    int16_t want;
    const char* title;  // the record under the cursor afterwards, if any
  } steps[] = {
      {ifirst, 1, "alien"}, {inext, 1, "Zorro"}, {inext, -3, nullptr}, {inext, -3, nullptr},
      {iprev, 1, "Zorro"},  {iprev, 1, "alien"}, {iprev, -2, nullptr}, {iprev, -2, nullptr},
      {inext, 1, "alien"},  {ilast, 1, "Zorro"}, {ifirst, 1, "alien"},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(s.op(db_, t_), s.want);
    if (s.title)
      EXPECT_EQ(here(), s.title);
    else
      EXPECT_EQ(t_->state, s.want);
  }
  // Record operations off the ends.
  Rec r({"x", "y"});
  char* f[3];
  char buf[32];
  int16_t len;
  ASSERT_EQ(ilast(db_, t_), 1);
  ASSERT_EQ(inext(db_, t_), -3);
  EXPECT_EQ(igetrec(db_, t_, f, buf, sizeof buf), -3);
  EXPECT_EQ(igetreclen(db_, t_, &len), -3);
  EXPECT_EQ(imodrec(db_, t_, r.list()), -3);
  EXPECT_EQ(idelrec(db_, t_), -1);
  EXPECT_EQ(ierrno, IE_NOREC);
  ASSERT_EQ(ifirst(db_, t_), 1);
  ASSERT_EQ(iprev(db_, t_), -2);
  EXPECT_EQ(igetrec(db_, t_, f, buf, sizeof buf), -2);
  EXPECT_EQ(imodrec(db_, t_, r.list()), -2);
  EXPECT_EQ(idelrec(db_, t_), -1);
  EXPECT_EQ(ierrno, IE_NOREC);
  // Adding through the handle puts it on the new record from any state.
  ASSERT_EQ(iaddrec(db_, t_, Rec({"middle", "m"}).list()), 1);
  EXPECT_EQ(here(), "middle");
  // The mark.
  ASSERT_EQ(isetmark(db_, t_), 1);
  ASSERT_EQ(ifirst(db_, t_), 1);
  ASSERT_EQ(ifindmark(db_, t_), 1);
  EXPECT_EQ(here(), "middle");
}

TEST_F(RecordsTest, PhysicalIndexRefusesBackwardMovesAndMarks) {
  add("a");
  IndexHandle* ph = ihandle(db_, "Physical Index");
  for (auto op : {ilast, iprev, isetmark, ifindmark}) {
    EXPECT_EQ(op(db_, ph), -1);
    EXPECT_EQ(ierrno, IE_PHYSICAL);
  }
  EXPECT_EQ(ifindmark(db_, t_), -1);  // never set
  EXPECT_EQ(ierrno, IE_KEYINDEX);
}

TEST_F(RecordsTest, EqualTitlesAreKeptInFileOrder) {
  add("Same", "first");
  add("other");
  add("same", "second");
  IndexHandle* ph = ihandle(db_, "Physical Index");
  EXPECT_EQ(titles(db_, t_), (VS{"other", "Same", "same"}));
  go("Same");
  EXPECT_EQ(read_rec(db_, t_)[1], "first");
  ASSERT_EQ(inext(db_, t_), 1);
  EXPECT_EQ(read_rec(db_, t_)[1], "second");
  EXPECT_EQ(titles(db_, ph), (VS{"Same", "other", "same"}));
}

TEST_F(RecordsTest, ModifyInPlaceAndMoved) {
  add("apple", "a");
  add("banana", "bbbbbbbbbbbb");
  add("cherry", "c");
  IndexHandle* ph = ihandle(db_, "Physical Index");
  ASSERT_EQ(ifirst(db_, ph), 1);
  ASSERT_EQ(inext(db_, ph), 1);
  RecAddr b   = ph->recaddr;
  size_t size = bytes("VIDEOS.DB").size();

  // Same key, shorter star: in place, the tail freed, no cursor moves.
  go("banana");
  ASSERT_EQ(imodrec(db_, t_, Rec({"banana", "b"}).list()), 1);
  EXPECT_EQ(here(), "banana");
  EXPECT_EQ(ph->recaddr, b);
  std::vector<uint8_t> f = bytes("VIDEOS.DB");
  EXPECT_EQ(f.size(), size);
  EXPECT_EQ(word_at(f, size_t(b)), 9);
  EXPECT_EQ(word_at(f, size_t(b) + 11), -(20 - 9 - 2));
  EXPECT_EQ(problems(), 0);

  // One byte shorter: the block is kept whole.
  go("cherry");
  ASSERT_EQ(imodrec(db_, t_, Rec({"cherr", "c"}).list()), 1);
  EXPECT_EQ(problems(), 0);
  go("cherr");
  EXPECT_EQ(read_rec(db_, t_), (VS{"cherr", "c"}));

  // A new title: the cursor ends on the entry after the old one.
  go("apple");
  ASSERT_EQ(imodrec(db_, t_, Rec({"avocado", "a"}).list()), 1);
  EXPECT_EQ(here(), "banana");

  // Longer than the block: the record moves to the end, its old block
  // becomes free and joins the free blocks on both sides (apple's old block
  // and banana's tail): one block from offset 15.
  go("banana");
  size = bytes("VIDEOS.DB").size();
  ASSERT_EQ(imodrec(db_, t_, Rec({"blueberry", std::string(40, 'x')}).list()), 1);
  f = bytes("VIDEOS.DB");
  EXPECT_GT(f.size(), size);
  EXPECT_EQ(word_at(f, 15), -(8 + 9 + 9 + 4));
  EXPECT_EQ(ph->recaddr, RecAddr(size));
  EXPECT_EQ(titles(db_, t_), (VS{"avocado", "blueberry", "cherr"}));
  go("blueberry");
  EXPECT_EQ(read_rec(db_, t_)[1], std::string(40, 'x'));
  EXPECT_EQ(problems(), 0);
  reopen();
  EXPECT_EQ(titles(db_, t_), (VS{"avocado", "blueberry", "cherr"}));
}

// After a change every named cursor says where it really stands: a cursor
// whose entry was re-keyed ends on the entry that followed it in that index,
// and "after the last" when that entry belongs to no record of the index, so
// a read or a deletion through it never reaches another video.
TEST_F(RecordsTest, ModifyLeavesEveryCursorWhereItsEntryWent) {
  const std::string moved = "a star too long for the old block";
  struct Case {
    const char* name;
    bool two;              // a second index, on "star"
    const char* via;       // the index the change goes through
    const char* on;        // the record its cursor is put on
    const char* other_on;  // the record the other index's cursor is put on
    const char* title;     // the new fields; star "" = the long one that moves it
    const char* star;
    const char* want;  // the record under each cursor afterwards, "-3" after the last
    const char* other_want;
  } cases[] = {
      // Stars: A "b", B "c", C "a": star order C, A, B.
      {"last, in place, same key", false, "title", "C", nullptr, "C", "x", "C", nullptr},
      {"last, moved, same key", false, "title", "C", nullptr, "C", "", "-3", nullptr},
      {"last, in place, new key", false, "title", "C", nullptr, "D", "a", "-3", nullptr},
      {"first, moved", false, "title", "A", nullptr, "A", "", "B", nullptr},
      {"first, in place, sorts last", false, "title", "A", nullptr, "Z", "b", "B", nullptr},
      {"middle, in place, sorts first", false, "title", "B", nullptr, "0", "c", "C", nullptr},
      {"two: last in star, moved", true, "star", "B", "A", "B", "", "-3", "A"},
      {"two: both on it, moved", true, "title", "C", "C", "C", "", "-3", "A"},
      {"two: last in star, in place, sorts first", true, "star", "B", "B", "B", "0", "-3", "B"},
      {"two: first in star, in place", true, "star", "C", "C", "C", "z", "A", "C"},
      {"two: other on an untouched record", true, "title", "B", "A", "B", "", "C", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(iclose_db(db_), 1);
    make("videos");
    add("A", "b");
    add("B", "c");
    add("C", "a");
    if (c.two) {
      const char* keys[] = {"star", nullptr};
      ASSERT_EQ(iaddindex(db_, "star", keys), 1);
    }
    IndexHandle* s     = c.two ? ihandle(db_, "star") : nullptr;
    IndexHandle* via   = std::string(c.via) == "title" ? t_ : s;
    IndexHandle* other = via == t_ ? s : t_;
    auto put           = [&](IndexHandle* ih, const char* title) {
      for (int16_t r = ifirst(db_, ih); r == 1; r = inext(db_, ih))
        if (read_rec(db_, ih)[0] == title) return;
      ADD_FAILURE() << "no " << title;
    };
    put(via, c.on);
    if (other && c.other_on) put(other, c.other_on);
    std::string star = *c.star ? c.star : moved;
    ASSERT_EQ(imodrec(db_, via, Rec({c.title, star}).list()), 1);

    auto where = [&](IndexHandle* ih) -> std::string {
      int16_t len = 0;
      int16_t r   = igetreclen(db_, ih, &len);
      if (r != 1) return std::to_string(r) + "/state " + std::to_string(ih->state);
      auto rec = read_rec(db_, ih);
      return rec.empty() ? "<unreadable>" : rec[0];
    };
    std::string want = std::string(c.want) == "-3" ? "-3/state -3" : c.want;
    EXPECT_EQ(where(via), want);
    if (other && c.other_want) {
      EXPECT_EQ(where(other), c.other_want);
    }

    // A deletion through the cursor takes exactly the record it shows.
    VS left = {"A", "B", "C"};
    std::replace(left.begin(), left.end(), std::string(c.on), std::string(c.title));
    if (std::string(c.want) == "-3") {
      EXPECT_EQ(idelrec(db_, via), -1);
      EXPECT_EQ(ierrno, IE_NOREC);
    } else {
      EXPECT_EQ(idelrec(db_, via), 1);
      left.erase(std::find(left.begin(), left.end(), std::string(c.want)));
    }
    VS got = titles(db_, t_);
    std::sort(got.begin(), got.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(got, left);
    EXPECT_EQ(problems(), 0);
  }
}

TEST_F(RecordsTest, DeleteMovesToTheNextRecord) {
  for (const char* t : {"a", "b", "c"}) add(t);
  go("b");
  ASSERT_EQ(idelrec(db_, t_), 1);
  EXPECT_EQ(here(), "c");
  ASSERT_EQ(idelrec(db_, t_), 1);  // the last in title order
  EXPECT_EQ(t_->state, -3);
  EXPECT_EQ(idelrec(db_, t_), -1);
  EXPECT_EQ(ierrno, IE_NOREC);
  EXPECT_EQ(titles(db_, t_), VS{"a"});
  go("a");
  ASSERT_EQ(idelrec(db_, t_), 1);
  EXPECT_EQ(ifirst(db_, t_), -3);
  EXPECT_EQ(problems(), 0);
}

TEST_F(RecordsTest, ShortBufferAndUntouchedCursors) {
  add("abcdef", "star");
  ASSERT_EQ(ifirst(db_, t_), 1);
  char* f[3];
  char buf[5];
  ASSERT_EQ(igetrec(db_, t_, f, buf, sizeof buf), 1);
  EXPECT_STREQ(f[0], "abcd");
  EXPECT_EQ(f[1], nullptr);
  char big[12];
  ASSERT_EQ(igetrec(db_, t_, f, big, sizeof big), 1);
  EXPECT_STREQ(f[0], "abcdef");
  EXPECT_STREQ(f[1], "star");
  // Adding without a handle moves no cursor.
  add("zzz");
  add("000");
  EXPECT_EQ(here(), "abcdef");
}

// Callers size the buffer from igetreclen. A record whose last field is empty
// fills its block exactly, so that length leaves no room for the NUL igetrec
// adds: the empty last field must still come back, and such a record must
// copy like any other.
TEST_F(RecordsTest, EmptyLastFieldReadWithItsOwnLength) {
  add("alpha", "");
  add("beta", "star");
  ASSERT_EQ(ifirst(db_, t_), 1);
  int16_t len = 0;
  ASSERT_EQ(igetreclen(db_, t_, &len), 1);
  ASSERT_EQ(len, 7);  // "alpha", NUL, NUL
  std::vector<char> buf(static_cast<size_t>(len));
  char* f[3];
  ASSERT_EQ(igetrec(db_, t_, f, buf.data(), uint16_t(len)), 1);
  EXPECT_STREQ(f[0], "alpha");
  ASSERT_NE(f[1], nullptr);
  EXPECT_STREQ(f[1], "");
  EXPECT_EQ(f[2], nullptr);

  ASSERT_EQ(iclose_db(db_), 1);
  ASSERT_EQ(icopy_db("videos", "backup", "title", 0), 1);
  Database* b = iopen_db("backup");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(titles(b, ihandle(b, "title")), (VS{"alpha", "beta"}));
  EXPECT_EQ(icheck_db(b, nullptr, nullptr), 0);
  iclose_db(b);
}

TEST_F(RecordsTest, IndexDefinitions) {
  const char* dup[] = {"title", nullptr};
  EXPECT_EQ(iaddindex(db_, "Title", dup), -1);
  EXPECT_EQ(ierrno, IE_DUPINDEX);
  const char* bad[] = {"rating", nullptr};
  EXPECT_EQ(iaddindex(db_, "rating", bad), -1);
  EXPECT_EQ(ierrno, IE_BADFIELD);
  for (int i = 0; i < 1000; ++i) {
    char t[16];
    std::snprintf(t, sizeof t, "t%04d", (i * 7919) % 1000);
    add(t, std::to_string(1000 - i));
  }
  const char* keys[] = {"STAR", nullptr};
  ASSERT_EQ(iaddindex(db_, "by star", keys), 1);
  EXPECT_EQ(keys[0], ifieldnames(db_)[1]);  // the datafile's spelling
  IndexHandle* s = ihandle(db_, "BY STAR");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->id, 2);
  EXPECT_EQ(s->state, 1);
  EXPECT_EQ(read_rec(db_, s)[1], "1");
  EXPECT_EQ(titles(db_, s).size(), 1000u);
  EXPECT_EQ(problems(), 0);
  reopen();
  ASSERT_NE(ihandle(db_, "by star"), nullptr);
  EXPECT_EQ(titles(db_, ihandle(db_, "by star")).size(), 1000u);
  EXPECT_EQ(titles(db_, t_).front(), "t0000");
}

// An index added beside another, whether built in bulk (no other cursor on
// a record) or key by key (the title cursor stands on one and must stay),
// checks sound and stays sound through later additions and deletions.
TEST_F(RecordsTest, AddedIndexStaysSoundThroughLaterChanges) {
  for (bool cursor_on_record : {false, true}) {
    SCOPED_TRACE(cursor_on_record ? "title cursor on a record" : "no cursor on a record");
    ASSERT_EQ(iclose_db(db_), 1);
    std::filesystem::remove("VIDEOS.DB");
    std::filesystem::remove("VIDEOS.IDX");
    make("videos");
    for (int i = 0; i < 400; ++i)
      add("t" + std::to_string((i * 7919) % 400), std::to_string(i % 13));
    if (cursor_on_record)
      go("t0");
    else
      ASSERT_EQ(ifirst(db_, ihandle(db_, "Physical Index")), 1);
    const char* keys[] = {"star", nullptr};
    ASSERT_EQ(iaddindex(db_, "by star", keys), 1);
    IndexHandle* s = ihandle(db_, "by star");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state, 1);
    EXPECT_EQ(read_rec(db_, s)[1], "0");
    if (cursor_on_record) {
      EXPECT_EQ(here(), "t0");
    }
    EXPECT_EQ(problems(), 0);
    for (int i = 0; i < 150; ++i) add("u" + std::to_string(i), std::to_string(i % 7));
    for (int i = 0; i < 200; i += 3) {
      go("t" + std::to_string(i));
      ASSERT_EQ(idelrec(db_, t_), 1);
    }
    EXPECT_EQ(problems(), 0);
    EXPECT_EQ(titles(db_, s).size(), 400u + 150u - 67u);
    reopen();
    EXPECT_EQ(problems(), 0);
  }
}

TEST_F(RecordsTest, MissingIndexFileOpensInFileOrder) {
  add("b");
  add("a");
  ASSERT_EQ(iclose_db(db_), 1);
  std::filesystem::remove("VIDEOS.IDX");
  db_ = iopen_db("videos");
  ASSERT_NE(db_, nullptr);
  EXPECT_EQ(ierrno, IE_NOIDXPART);
  EXPECT_EQ(ihandle(db_, "title"), nullptr);
  EXPECT_EQ(ierrno, IE_NOIDXPART);
  IndexHandle* ph = ihandle(db_, "Physical Index");
  ASSERT_NE(ph, nullptr);
  ASSERT_EQ(iaddrec(db_, ph, Rec({"c", "s"}).list()), 1);
  EXPECT_EQ(titles(db_, ph), (VS{"b", "a", "c"}));
  ASSERT_EQ(ifirst(db_, ph), 1);
  EXPECT_EQ(imodrec(db_, ph, Rec({"B", "s"}).list()), 1);  // the whole block kept
  EXPECT_EQ(imodrec(db_, ph, Rec({"much longer", "s"}).list()), -1);
  EXPECT_EQ(ierrno, IE_KEYINDEX);
  EXPECT_EQ(idelrec(db_, ph), -1);
  EXPECT_EQ(ierrno, IE_KEYINDEX);
  EXPECT_EQ(titles(db_, ph), (VS{"B", "a", "c"}));

  // Index repair: a new index file, then "title" built from the records.
  EXPECT_EQ(irecreate_idx(db_, 512, 0), 1);  // no NAME.IDX: nothing to overwrite
  const char* keys[] = {"title", nullptr};
  ASSERT_EQ(iaddindex(db_, "title", keys), 1);
  EXPECT_EQ(titles(db_, ihandle(db_, "title")), (VS{"a", "B", "c"}));
  EXPECT_EQ(problems(), 0);
}

TEST_F(RecordsTest, RecreateRefusesToOverwrite) {
  add("a");
  EXPECT_EQ(irecreate_idx(db_, 512, 0), -1);
  EXPECT_EQ(ierrno, IE_IDXEXISTS);
  EXPECT_EQ(iindexnames(db_)[0], nullptr);  // no IndexHandle left
  EXPECT_EQ(ihandle(db_, "Physical Index"), nullptr);
  ASSERT_EQ(irecreate_idx(db_, 512, 1), 1);
  char** n = iindexnames(db_);
  EXPECT_STREQ(n[0], "Physical Index");
  EXPECT_EQ(n[1], nullptr);
  EXPECT_EQ(irecreate_idx(db_, 1024, 1), -1);  // above the cache's page size
  EXPECT_EQ(ierrno, IE_PAGESIZE);
}

TEST_F(RecordsTest, CopyInTitleOrderWithPageSize) {
  for (const char* t : {"m", "c", "x", "a"}) add(t);
  go("x");
  ASSERT_EQ(idelrec(db_, t_), 1);
  ASSERT_EQ(iclose_db(db_), 1);
  EXPECT_EQ(icopy_db("videos", ".\\VIDEOS.DB", "title", 0), -1);
  EXPECT_EQ(ierrno, IE_SAMEFILE);
  ASSERT_EQ(icopy_db("videos", "backup", "title", 0), 1);
  Database* b = iopen_db("backup");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ierrno, IE_NONE);
  EXPECT_EQ(titles(b, ihandle(b, "Physical Index")), (VS{"a", "c", "m"}));
  EXPECT_EQ(titles(b, ihandle(b, "title")), (VS{"a", "c", "m"}));
  EXPECT_EQ(ihandle(b, "title")->id, 1);
  EXPECT_EQ(icheck_db(b, nullptr, nullptr), 0);
  iclose_db(b);
  EXPECT_EQ(iidxpagesize("BACKUP.IDX"), 512);

  // Page size 0 takes the source's, or 512 when its header is unreadable.
  db_ = icreate_db("small", 128, kTwo);
  ASSERT_NE(db_, nullptr);
  add("one");
  iclose_db(db_);
  ASSERT_EQ(icopy_db("small", "small2", nullptr, 0), 1);
  EXPECT_EQ(iidxpagesize("SMALL2.IDX"), 128);
  std::vector<uint8_t> idx = bytes("SMALL.IDX");
  idx[24] ^= 1;  // check word
  put_bytes("SMALL.IDX", idx);
  EXPECT_EQ(iidxpagesize("SMALL.IDX"), -1);
  ASSERT_EQ(icopy_db("small", "small3", "title", 0), 1);  // in file order
  EXPECT_EQ(iidxpagesize("SMALL3.IDX"), 512);
}

// A copy builds its index in bulk: its NAME.DB is byte for byte the one
// adding the same records in the same order makes, every index holds every
// record, and later adds and deletions keep the datafile sound.
TEST_F(RecordsTest, CopyBuildsItsIndexesInBulk) {
  ASSERT_EQ(iclose_db(db_), 1);
  db_ = icreate_db("videos", 64, kTwo);
  ASSERT_NE(db_, nullptr);
  const char* keys[] = {"title", nullptr};
  ASSERT_EQ(iaddindex(db_, "title", keys), 1);
  const char* stars[] = {"star", nullptr};
  ASSERT_EQ(iaddindex(db_, "by star", stars), 1);
  t_ = ihandle(db_, "title");
  for (int i = 0; i < 1500; ++i) {
    std::string t = "t" + std::to_string((i * 7919) % 700);  // equal titles too
    ASSERT_EQ(iaddrec(db_, nullptr, Rec({t, std::to_string(i % 37)}).list()), 1);
  }
  // the reference: the same records added one by one in title order
  Database* ref = icreate_db("ref", 64, kTwo);
  ASSERT_EQ(iaddindex(ref, "title", keys), 1);
  ASSERT_EQ(iaddindex(ref, "by star", stars), 1);
  for (int16_t r = ifirst(db_, t_); r == 1; r = inext(db_, t_))
    ASSERT_EQ(iaddrec(ref, nullptr, Rec(read_rec(db_, t_)).list()), 1);
  ASSERT_EQ(iclose_db(ref), 1);
  ASSERT_EQ(iclose_db(db_), 1);
  ASSERT_EQ(icopy_db("videos", "backup", "title", 0), 1);
  EXPECT_EQ(bytes("BACKUP.DB"), bytes("REF.DB"));
  Database* b = iopen_db("backup");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ierrno, IE_NONE);
  EXPECT_EQ(titles(b, ihandle(b, "title")).size(), 1500u);
  EXPECT_EQ(titles(b, ihandle(b, "by star")).size(), 1500u);
  EXPECT_EQ(icheck_db(b, nullptr, nullptr), 0);
  IndexHandle* bt = ihandle(b, "title");
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(iaddrec(b, nullptr, Rec({"n" + std::to_string(i), "x"}).list()), 1);
    ASSERT_EQ(ifirst(b, bt), 1);
    for (int k = 0; k < i % 5; ++k) ASSERT_EQ(inext(b, bt), 1);
    ASSERT_EQ(idelrec(b, bt), 1);
  }
  EXPECT_EQ(titles(b, bt).size(), 1500u);
  EXPECT_EQ(icheck_db(b, nullptr, nullptr), 0);
  iclose_db(b);
  db_ = iopen_db("videos");
}

// The copy reads its source in batches of records taken in title order:
// thousands of records (several batches), of sizes about the length its
// first read of each record takes, in title order or file order, come out
// byte for byte as adding them in that order makes them.
TEST_F(RecordsTest, CopyReadsRecordsOfEverySizeInBatches) {
  const int sizes[] = {12, 1019, 1020, 1021, 1022, 1023, 1024, 1100, 4000, 300};
  for (int i = 0; i < 7000; ++i) {
    char t[16];
    std::snprintf(t, sizeof t, "t%05d", (i * 7919) % 7000);
    const int size = i % 700 == 9 ? 32000 : sizes[i % std::size(sizes)];
    add(t, std::string(size_t(size) - std::strlen(t) - 2, char('a' + i % 26)));
  }
  for (const char* order : {"title", "Physical Index"}) {
    SCOPED_TRACE(order);
    IndexHandle* ih = ihandle(db_, order);
    std::filesystem::remove("REF.DB");
    std::filesystem::remove("REF.IDX");
    Database* ref = icreate_db("ref", 0, kTwo);
    ASSERT_NE(ref, nullptr);
    const char* keys[] = {"title", nullptr};
    ASSERT_EQ(iaddindex(ref, "title", keys), 1);
    for (int16_t r = ifirst(db_, ih); r == 1; r = inext(db_, ih))
      ASSERT_EQ(iaddrec(ref, nullptr, Rec(read_rec(db_, ih)).list()), 1);
    ASSERT_EQ(iclose_db(ref), 1);
    ASSERT_EQ(iclose_db(db_), 1);
    std::filesystem::remove("BACKUP.DB");
    std::filesystem::remove("BACKUP.IDX");
    ASSERT_EQ(icopy_db("videos", "backup", std::strcmp(order, "title") ? nullptr : "title", 0), 1);
    EXPECT_EQ(bytes("BACKUP.DB"), bytes("REF.DB"));
    Database* b = iopen_db("backup");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(titles(b, ihandle(b, "title")).size(), 7000u);
    EXPECT_EQ(icheck_db(b, nullptr, nullptr), 0);
    iclose_db(b);
    db_ = iopen_db("videos");
    ASSERT_NE(db_, nullptr);
  }
}

// A source whose NAME.DB was damaged under a sound index: the copy fails
// with IE_DATAFILE wherever the damaged record falls among the batches,
// and the source stays as it was.
TEST_F(RecordsTest, CopyOfADamagedRecordFailsCleanly) {
  for (int i = 0; i < 5000; ++i) add("t" + std::to_string(i), std::string(size_t(100 + i % 900), 's'));
  ASSERT_EQ(iclose_db(db_), 1);
  const std::vector<uint8_t> good = bytes("VIDEOS.DB");
  std::vector<size_t> at;  // each record's address, in file order
  for (size_t p = 4 + get_le16(good.data()); p + 2 <= good.size(); p += 2 + get_le16(good.data() + p))
    at.push_back(p);
  ASSERT_EQ(at.size(), 5000u);
  struct Damage {
    const char* what;
    size_t rec;
    uint16_t word;  // the record's new length word
  } cases[] = {
      {"free block", 0, uint16_t(-40)},          {"zero length", 2047, 0},
      {"past the end", 4999, 2000},              {"long past the end", 4999, 30000},
      {"fields missing", 3000, 1},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bad = good;
    put_le16(bad.data() + at[d.rec], d.word);
    if (d.word == 1) bad[at[d.rec] + 2] = 'x';  // one byte, no NUL: no field ends
    put_bytes("VIDEOS.DB", bad);
    std::filesystem::remove("BACKUP.DB");
    std::filesystem::remove("BACKUP.IDX");
    EXPECT_EQ(icopy_db("videos", "backup", "title", 0), -1);
    EXPECT_TRUE(ierrno == IE_DATAFILE || ierrno == IE_BADFIELD) << ierrno;
    EXPECT_EQ(bytes("VIDEOS.DB"), bad);
  }
  put_bytes("VIDEOS.DB", good);
  db_ = iopen_db("videos");
}

TEST_F(RecordsTest, CopyOfADatafileWithADamagedIndex) {
  for (const char* t : {"m", "c", "x", "a"}) add(t);
  ASSERT_EQ(iclose_db(db_), 1);
  std::vector<uint8_t> idx = bytes("VIDEOS.IDX");
  std::fill(idx.begin() + 512, idx.end(), 0xA5);  // every node page
  put_bytes("VIDEOS.IDX", idx);
  ASSERT_EQ(icopy_db("videos", "backup", "title", 0), 1);
  Database* b = iopen_db("backup");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ierrno, IE_NONE);
  EXPECT_STREQ(iindexnames(b)[0], "Physical Index");
  EXPECT_EQ(iindexnames(b)[1], nullptr);
  EXPECT_EQ(titles(b, ihandle(b, "Physical Index")), (VS{"m", "c", "x", "a"}));
  EXPECT_EQ(icheck_db(b, nullptr, nullptr), 0);
}

TEST_F(RecordsTest, KeysThatDoNotFit) {
  // Stored, but without a key: one that passes the key buffer (11), one
  // that the key index refuses (9).
  struct Row {
    size_t len;
    int16_t err;
  } rows[] = {{600, IE_KEYSIZE}, {500, IE_KEYINDEX}};
  for (const Row& r : rows) {
    Rec big({std::string(r.len, 'k'), "s"});
    EXPECT_EQ(iaddrec(db_, t_, big.list()), -1);
    EXPECT_EQ(ierrno, r.err);
  }
  add("fits");
  EXPECT_EQ(titles(db_, t_), VS{"fits"});
  EXPECT_EQ(titles(db_, ihandle(db_, "Physical Index")).size(), 3u);
}

TEST_F(RecordsTest, CreateAndOpenFailuresLeaveNothingBehind) {
  EXPECT_EQ(iopen_db("nothere"), nullptr);
  EXPECT_EQ(ierrno, IE_OPENDATA);
  EXPECT_EQ(icreate_db("big", 1024, kTwo), nullptr);  // page size above the cache's
  EXPECT_EQ(ierrno, IE_PAGESIZE);
  EXPECT_FALSE(std::filesystem::exists("BIG.DB"));
  EXPECT_FALSE(std::filesystem::exists("BIG.IDX"));
  EXPECT_EQ(icreate_db("\\nodir\\x", 0, kTwo), nullptr);
  EXPECT_EQ(ierrno, IE_DATAFILE);
  dos_fault_fail(DOS_OP_WRITE, 2);  // the header's counts
  EXPECT_EQ(icreate_db("hdr", 0, kTwo), nullptr);
  EXPECT_EQ(ierrno, IE_DATAFILE);
  EXPECT_FALSE(std::filesystem::exists("HDR.DB"));
  EXPECT_FALSE(std::filesystem::exists("HDR.IDX"));
}

TEST_F(RecordsTest, CreateReplacesAnExistingDatafile) {
  add("old");
  ASSERT_EQ(iclose_db(db_), 1);
  make("videos");
  EXPECT_EQ(ifirst(db_, t_), -3);
  EXPECT_EQ(bytes("VIDEOS.DB").size(), 15u);
}

}  // namespace
