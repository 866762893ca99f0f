// The salvage scan of index repair reads NAME.DB once, forward, through a
// window that lets go of what lies behind the offset it is trying: whatever
// the runs it is given, its plan is the one it makes from the whole file
// read at once.
#include <algorithm>
#include <functional>
#include <random>

#include "engine/internal.h"
#include "engine_fixture.h"

namespace {

using File = std::vector<uint8_t>;

// A file's bytes in runs of run() bytes; with `seed`, every read gives a
// random piece of 1 to 97 bytes of what was asked for. fail_at: the first
// read at or past that offset fails. With at_once, runs are also read at
// their own offsets, as a datafile's handle reads them.
class Runs : public eng::SalvageSource {
 public:
  Runs(const File& f, size_t run, unsigned seed = 0, size_t fail_at = SIZE_MAX,
       bool at_once = false)
      : f_(f), run_(run), rng_(seed), pieces_(seed != 0), fail_at_(fail_at), at_once_(at_once) {}
  int64_t read(uint8_t* out, size_t n) override {
    if (at_ >= fail_at_) return -1;
    size_t k = std::min(n, f_.size() - at_);
    if (pieces_) k = std::min<size_t>(k, 1 + rng_() % 97);
    std::memcpy(out, f_.data() + at_, k);
    at_ += k;
    return int64_t(k);
  }
  size_t run() const override { return run_; }
  bool start_reads(DosPiece* p, size_t count) override {
    if (!at_once_) return false;
    for (size_t i = 0; i < count; ++i) {
      size_t off = size_t(p[i].off);
      if (off + p[i].n > fail_at_ || off > f_.size()) {
        p[i].got = -1;
        continue;
      }
      p[i].got = int32_t(std::min<size_t>(p[i].n, f_.size() - off));
      std::memcpy(p[i].buf, f_.data() + off, size_t(p[i].got));
      at_ += size_t(p[i].got);
    }
    return true;
  }
  size_t at_ = 0;  // bytes read

 private:
  const File& f_;
  size_t run_;
  std::mt19937 rng_;
  bool pieces_;
  size_t fail_at_;
  bool at_once_;
};

// The records the scan hands on, as it hands them on.
struct Records : eng::SalvageSink {
  std::vector<std::pair<RecAddr, std::string>> got;
  void record(RecAddr a, const uint8_t* f, size_t n) override {
    got.emplace_back(a, std::string(reinterpret_cast<const char*>(f), n));
  }
};

bool same_plan(const eng::SalvagePlan& a, const eng::SalvagePlan& b) {
  if (a.blocks.size() != b.blocks.size() || a.skipped != b.skipped || a.records != b.records ||
      a.mended != b.mended || a.kept_aside != b.kept_aside || a.pad != b.pad)
    return false;
  for (size_t i = 0; i < a.blocks.size(); ++i) {
    const eng::SalvageBlock &x = a.blocks[i], &y = b.blocks[i];
    if (x.addr != y.addr || x.len != y.len || x.kind != y.kind || x.write != y.write) return false;
  }
  return true;
}

TEST_F(EngineTest, SalvagePlanDoesNotDependOnTheReadRuns) {
  // Records of 10 to 3000 bytes, so that blocks lie across the ends of 4 KiB
  // runs, and free blocks between them.
  const char* const fields[] = {"title", "notes", nullptr};
  Database* db               = icreate_db("videos", 0, fields);
  ASSERT_NE(db, nullptr);
  const char* keys[] = {"title", nullptr};
  ASSERT_EQ(iaddindex(db, "title", keys), 1);
  IndexHandle* t = ihandle(db, "title");
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    Rec r(
        {"video " + std::to_string(i), std::string(size_t(10 + rng() % 2990), char('a' + i % 26))});
    ASSERT_EQ(iaddrec(db, t, r.list()), 1);
  }
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(ifirst(db, t), 1);
    for (int k = int(rng() % 200); k > 0; --k) ASSERT_EQ(inext(db, t), 1);
    ASSERT_EQ(idelrec(db, t), 1);
  }
  eng::OldIndex hints;
  eng::iold_index(db, "VIDEOS.IDX", &hints);
  ASSERT_TRUE(hints.read);
  const int64_t first = db->firstrec;
  ASSERT_EQ(iclose_db(db), 1);
  const File clean = bytes("VIDEOS.DB");
  ASSERT_GT(clean.size(), size_t(100000));

  auto word        = [](File& f, size_t off, uint16_t w) { put_le16(f.data() + off, w); };
  const size_t mid = clean.size() / 2;
  // The first record from an offset on.
  auto record_from = [&](size_t at) {
    size_t off = size_t(first);
    for (int16_t w; (w = word_at(clean, off)), off < at || w < 0;)
      off += 2 + size_t(w < 0 ? -w : w);
    return off;
  };
  const size_t r0 = record_from(0), rmid = record_from(mid);
  // The record across the end of the 12th run of 4096 bytes.
  const size_t across = [&] {
    size_t r = record_from(4096 * 12);
    for (size_t off = size_t(first); off < 4096 * 12;) {
      int16_t w = word_at(clean, off);
      if (off + 2 + size_t(w < 0 ? -w : w) > 4096 * 12) return w > 0 ? off : r;
      off += 2 + size_t(w < 0 ? -w : w);
    }
    return r;
  }();
  const std::pair<const char*, std::function<void(File&)>> cases[] = {
      {"undamaged", [](File&) {}},
      {"length word too large", [&](File& f) { word(f, r0, 0x7FFF); }},
      {"length word zero", [&](File& f) { word(f, rmid, 0); }},
      {"10,000 zero bytes",
       [&](File& f) { std::fill(f.begin() + long(mid), f.begin() + long(mid) + 10000, 0); }},
      {"a field missing its NUL",
       [&](File& f) { *std::find(f.begin() + long(rmid) + 2, f.end(), 0) = 'X'; }},
      {"6,000 random bytes",
       [&](File& f) {
         std::mt19937 g(3);
         for (size_t i = mid; i < mid + 6000; ++i) f[i] = uint8_t(g() % 5 ? g() : 0);
       }},
      {"a record across a run's end, its length word too large",
       [&](File& f) { word(f, across, 0x7FFF); }},
      {"zeros across a run's end",
       [&](File& f) { std::fill(f.begin() + 4096 * 9 - 20, f.begin() + 4096 * 9 + 20, 0); }},
      {"random bytes across a run's end",
       [&](File& f) {
         std::mt19937 g(5);
         for (size_t i = 3001 * 20 - 50; i < 3001 * 20 + 50; ++i) f[i] = uint8_t(g());
       }},
      {"a torn append",
       [&](File& f) { f.insert(f.end(), clean.begin() + first, clean.begin() + first + 700); }},
  };
  for (const auto& [what, damage] : cases) {
    SCOPED_TRACE(what);
    File f = clean;
    damage(f);
    const int64_t n = int64_t(f.size());
    for (const eng::OldIndex& given : {hints, eng::OldIndex{}}) {
      eng::GivenHints old(given);
      eng::SalvagePlan whole;
      Runs all(f, f.size());
      Records wholerecs;
      ASSERT_TRUE(eng::isalvage_scan(all, n, first, 2, old, &whole, &wholerecs));
      EXPECT_EQ(all.at_, f.size()) << "every byte is read, for the backup";
      if (std::string(what) == "undamaged") {
        EXPECT_EQ(whole.records, 260);
        EXPECT_TRUE(whole.skipped.empty());
      } else {
        EXPECT_TRUE(whole.mended > 0 || !whole.skipped.empty());
      }
      for (unsigned seed : {0u, 1u, 2u}) {
        for (size_t run : {size_t(4096), size_t(1000), size_t(3001)}) {
          for (bool at_once : {false, true}) {
            SCOPED_TRACE("runs of " + std::to_string(run) + (seed ? " in pieces" : "") +
                         (at_once ? " read at once" : ""));
            eng::SalvagePlan plan;
            Runs src(f, run, seed, SIZE_MAX, at_once);
            Records recs;
            ASSERT_TRUE(eng::isalvage_scan(src, n, first, 2, old, &plan, &recs));
            EXPECT_EQ(src.at_, f.size());
            EXPECT_TRUE(same_plan(plan, whole));
            EXPECT_TRUE(recs.got == wholerecs.got) << "the same records, in the same order";
          }
        }
      }
    }
  }
  for (bool at_once : {false, true}) {
    SCOPED_TRACE(at_once ? "read at once" : "read in order");
    // A read that fails part way: no plan.
    eng::SalvagePlan plan;
    Runs failing(clean, 4096, 0, clean.size() / 3, at_once);
    eng::GivenHints given(hints);
    EXPECT_FALSE(eng::isalvage_scan(failing, int64_t(clean.size()), first, 2, given, &plan));
    // A file shorter than it was said to be.
    Runs shorter(clean, 4096, 0, SIZE_MAX, at_once);
    EXPECT_FALSE(eng::isalvage_scan(shorter, int64_t(clean.size()) + 10, first, 2, given, &plan));
  }
}

// Repair makes the keys of the indexes the datafile had while it reads the
// records; the iaddindex calls after it use them only while nothing has been
// written since, and read the records otherwise.
TEST_F(EngineTest, KeysMadeByRepairServeOnlyUnchangedRecords) {
  const char* const fields[] = {"title", "star", "year", nullptr};
  Database* db               = icreate_db("videos", 0, fields);
  ASSERT_NE(db, nullptr);
  auto add_indexes = [](Database* d, bool year) {
    const char* t_keys[] = {"title", nullptr};  // iaddindex points them at db's own names
    const char* s_keys[] = {"star", "title", nullptr};
    const char* y_keys[] = {"year", nullptr};
    return iaddindex(d, "title", t_keys) == 1 && iaddindex(d, "by star", s_keys) == 1 &&
           (!year || iaddindex(d, "by year", y_keys) == 1);
  };
  ASSERT_TRUE(add_indexes(db, false));
  std::vector<std::string> want;
  for (int i = 0; i < 60; ++i) {
    std::string t = "Video " + std::to_string((i * 7) % 60 + 100);
    Rec r({t, "Star " + std::to_string(i % 5), std::to_string(1950 + i)});
    ASSERT_EQ(iaddrec(db, ihandle(db, "title"), r.list()), 1);
    want.push_back(t);
  }
  ASSERT_EQ(iclose_db(db), 1);
  std::sort(want.begin(), want.end());

  // How each case changes the datafile between the repair and the new
  // indexes: nothing; a record added; a title changed in place by another
  // handle on the file (same length, so only the count of writes can tell).
  const std::pair<const char*, std::function<void(Database*)>> cases[] = {
      {"nothing written", [](Database*) {}},
      {"a record added",
       [&](Database* d) {
         Rec r({"Added", "Star 9", "2001"});
         ASSERT_EQ(iaddrec(d, nullptr, r.list()), 1);
       }},
      {"a title changed in place",
       [&](Database*) {
         std::vector<uint8_t> f = bytes("VIDEOS.DB");
         auto at   = std::search(f.begin(), f.end(), want[0].begin(), want[0].end()) - f.begin();
         int16_t h = dos_open("VIDEOS.DB", DOS_RDWR);
         ASSERT_GE(h, 0);
         ASSERT_EQ(dos_seek(h, int32_t(at), DOS_SEEK_SET), int32_t(at));
         ASSERT_EQ(dos_write(h, "Z", 1), 1);
         dos_close(h);
       }},
  };
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    db = iopen_db("videos");
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(irecreate_idx(db, 0, 1), 1);
    change(db);
    ASSERT_TRUE(add_indexes(db, true)) << ierrno;  // none are made for "by year"

    EXPECT_EQ(checked(db), 0) << "every index holds the records' keys";
    std::vector<std::string> got = titles(db, ihandle(db, "title"));
    if (std::string(what) == "a record added") want.push_back("Added");
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(titles(db, ihandle(db, "by star")).size(), got.size());
    EXPECT_EQ(titles(db, ihandle(db, "by year")).size(), got.size());
    ASSERT_EQ(iclose_db(db), 1);
  }
}

}  // namespace
