// What survives failing writes, a killed process, and a crash at any write.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "engine_fixture.h"

namespace {

using Video  = std::vector<std::string>;  // title, star
using Videos = std::multiset<Video>;

const char* const kKeys[] = {"title", nullptr};

Database* open_titled(const char* name) {
  Database* db = icreate_db(name, 0, kTwo);
  if (!db) return nullptr;
  const char* keys[] = {"title", nullptr};
  if (iaddindex(db, "title", keys) != 1) return nullptr;
  return db;
}

// Every record in file order (empty vector entries for unreadable ones).
Videos walk_file(Database* db) {
  Videos out;
  IndexHandle* ph = ihandle(db, "Physical Index");
  for (int16_t r = ifirst(db, ph); r == 1; r = inext(db, ph)) out.insert(read_rec(db, ph));
  return out;
}

// The records in title order; false when the order is broken.
bool walk_titles(Database* db, Videos* out) {
  IndexHandle* t = ihandle(db, "title");
  if (!t) return false;
  std::vector<Video> seq;
  int16_t r;
  for (r = ifirst(db, t); r == 1; r = inext(db, t)) seq.push_back(read_rec(db, t));
  auto less = [](const Video& a, const Video& b) {
    auto f = [](std::string s) {
      for (char& c : s) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
      return s;
    };
    return f(a.empty() ? "" : a[0]) < f(b.empty() ? "" : b[0]);
  };
  out->insert(seq.begin(), seq.end());
  return r == -3 && std::is_sorted(seq.begin(), seq.end(), less);
}

// Index repair as the application does it.
Videos repair(Database* db) {
  EXPECT_EQ(irecreate_idx(db, 512, 1), 1);
  const char* keys[] = {"title", nullptr};
  iaddindex(db, "title", keys);  // -1 when a damaged block ends the walk
  Videos v;
  walk_titles(db, &v);
  return v;
}

bool contains(const Videos& big, const Videos& small) {
  return std::includes(big.begin(), big.end(), small.begin(), small.end());
}

Video video(int i, size_t extra = 0) {
  static const char* names[] = {"Zorro", "alien", "Brazil", "casablanca", "Up", "metropolis"};
  return {std::string(names[i % 6]) + " " + std::to_string(i),
          std::string(5 + extra, char('a' + i % 26))};
}

// ---- failing and short writes ----

struct FaultOp {
  const char* what;
  // Runs the operation on the open datafile "videos" holding `before`;
  // returns its result and says which videos it would remove and add.
  std::function<int16_t(Database*, Videos* gone, Videos* added)> run;
};

// The sizes of the free blocks of a NAME.DB, in file order.
std::vector<int> free_sizes(const std::vector<uint8_t>& db) {
  std::vector<int> out;
  size_t p = 4 + size_t(get_le16(db.data()));
  while (p + 2 <= db.size()) {
    int16_t len = int16_t(get_le16(db.data() + p));
    if (len == 0) break;
    if (len < 0) out.push_back(-len);
    p += size_t(len < 0 ? -len : len) + 2;
  }
  return out;
}

// A video whose record takes exactly `size` bytes.
Video sized(const std::string& title, int size) {
  return {title, std::string(size_t(size) - title.size() - 2, 's')};
}

// Arms the n-th write to fail (kind 0) or to write one byte short (kind 1),
// with every other fault cleared.
void arm_write_fault(int kind, long n) {
  dos_fault_reset();
  if (kind == 0)
    dos_fault_fail(DOS_OP_WRITE, n);
  else
    dos_fault_short(n, 1);
}

class FaultTest : public EngineTest {
 protected:
  Videos before_;
  // A datafile of a dozen videos in which the 9th and 11th in file order
  // were deleted: free blocks of 39 and 42 bytes with a live record of 46
  // bytes between them.
  void build() {
    Database* db = open_titled("videos");
    ASSERT_NE(db, nullptr);
    before_.clear();
    for (int i = 0; i < 12; ++i) {
      Rec r(video(i, size_t(i * 3)));
      ASSERT_EQ(iaddrec(db, nullptr, r.list()), 1);
      before_.insert(r.f);
    }
    IndexHandle* t = ihandle(db, "title");
    for (int k : {3, 7}) {
      ASSERT_EQ(ifirst(db, t), 1);
      for (int j = 0; j < k; ++j) ASSERT_EQ(inext(db, t), 1);
      before_.erase(before_.find(read_rec(db, t)));
      ASSERT_EQ(idelrec(db, t), 1);
    }
    ASSERT_EQ(iclose_db(db), 1);
    ASSERT_EQ(free_sizes(bytes("VIDEOS.DB")), (std::vector<int>{39, 42}));
  }
};

// The record at position k of the title order, with the cursor on it.
Video at(Database* db, int k) {
  IndexHandle* t = ihandle(db, "title");
  ifirst(db, t);
  while (k-- > 0) inext(db, t);
  return read_rec(db, t);
}

TEST_F(FaultTest, FailingAndShortWritesLoseNothingStored) {
  FaultOp ops[] = {
      {"add",
       [](Database* db, Videos*, Videos* added) {
         Rec r({"New arrival", std::string(30, 'n')});
         added->insert(r.f);
         return iaddrec(db, ihandle(db, "title"), r.list());
       }},
      {"add taking a free block whole",
       [](Database* db, Videos*, Videos* added) {
         Rec r(sized("Whole", 41));  // the largest block is 42: one byte over
         added->insert(r.f);
         return iaddrec(db, ihandle(db, "title"), r.list());
       }},
      {"add splitting a free block",
       [](Database* db, Videos*, Videos* added) {
         Rec r(sized("Split", 20));
         added->insert(r.f);
         return iaddrec(db, nullptr, r.list());
       }},
      {"add, then flush",
       [](Database* db, Videos*, Videos* added) {
         Rec r({"Flushed", std::string(60, 'f')});
         added->insert(r.f);
         int16_t res = iaddrec(db, ihandle(db, "title"), r.list());
         return res == 1 ? iflush_db(db) : res;
       }},
      {"change in place",
       [](Database* db, Videos* gone, Videos* added) {
         Video v = at(db, 2);
         gone->insert(v);
         Rec r({"Changed", "x"});
         added->insert(r.f);
         return imodrec(db, ihandle(db, "title"), r.list());
       }},
      {"change in place, the tail joining the free block after it",
       [](Database* db, Videos* gone, Videos* added) {
         Video v = at(db, 4);  // the record between the two free blocks
         gone->insert(v);
         Rec r({v[0], "s"});
         added->insert(r.f);
         return imodrec(db, ihandle(db, "title"), r.list());
       }},
      {"change moving the record out from between two free blocks",
       [](Database* db, Videos* gone, Videos* added) {
         Video v = at(db, 4);
         gone->insert(v);
         Rec r({v[0], std::string(200, 'L')});
         added->insert(r.f);
         return imodrec(db, ihandle(db, "title"), r.list());
       }},
      {"delete, joining the free block before it",
       [](Database* db, Videos* gone, Videos*) {
         gone->insert(at(db, 5));
         return idelrec(db, ihandle(db, "title"));
       }},
      {"rebuild",
       [](Database* db, Videos*, Videos*) {
         if (irecreate_idx(db, 512, 1) != 1) return int16_t(-1);
         const char* keys[] = {"title", nullptr};
         return iaddindex(db, "title", keys);
       }},
  };
  for (const FaultOp& op : ops) {
    for (int kind = 0; kind < 2; ++kind) {
      bool fired = true;
      for (long n = 1; fired; ++n) {
        SCOPED_TRACE(std::string(op.what) + (kind ? " short" : " failing") + " write " +
                     std::to_string(n));
        build();
        if (HasFatalFailure()) return;
        Database* db = iopen_db("videos");
        ASSERT_NE(db, nullptr);
        Videos gone, added;
        arm_write_fault(kind, n);
        int16_t r = op.run(db, &gone, &added);
        int16_t e = ierrno;
        fired     = dos_op_count(DOS_OP_WRITE) >= n;
        dos_fault_reset();
        if (fired) {
          EXPECT_EQ(r, -1);
          // A rebuild that cannot keep the old files refuses before it
          // changes anything (25).
          EXPECT_TRUE(e == IE_DATAFILE || e == IE_KEYINDEX || e == IE_BACKUP) << "ierrno " << e;
        } else {
          EXPECT_EQ(r, 1);
        }
        // As left, before any repair, NAME.DB and NAME.IDX agree; only a
        // failed write of NAME.IDX itself (9) may need index repair.
        if (!fired || e != IE_KEYINDEX) {
          EXPECT_EQ(checked(db), 0);
        }
        iclose_db(db);
        // Reopened: every video not touched reads back unchanged, and any
        // other record is a version of the one in flight.
        Videos untouched = before_;
        for (const Video& g : gone) untouched.erase(untouched.find(g));
        Videos either = untouched;
        either.insert(gone.begin(), gone.end());
        either.insert(added.begin(), added.end());
        db = iopen_db("videos");
        ASSERT_NE(db, nullptr);
        Videos file = walk_file(db);
        EXPECT_TRUE(contains(file, untouched));
        EXPECT_TRUE(contains(either, file));
        if (fired && (e == IE_DATAFILE || e == IE_BACKUP)) {
          EXPECT_EQ(file, before_);  // a failure in NAME.DB changed nothing
        }
        Videos titled = repair(db);
        EXPECT_EQ(titled, file);
        EXPECT_EQ(checked(db), 0);
        iclose_db(db);
      }
    }
  }
}

// A random run of adds, changes and deletions of random sizes, each with a
// failing or short write armed at one of its first writes. A failure in
// NAME.DB (7) changes nothing: the records are those of the model and the
// datafile passes icheck_db as it stands. A failure in NAME.IDX (9) is
// mended by index repair, which brings back every record the operation did
// not touch.
//   VELMORA_ENGINE_FAULT_OPS  operations (default 1000)
//   VELMORA_ENGINE_SEED       seed (default 1)
TEST_F(EngineTest, RandomFaultsInNameDbChangeNothing) {
  auto env_or = [](const char* name, long dflt) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : dflt;
  };
  const long ops      = env_or("VELMORA_ENGINE_FAULT_OPS", 1000);
  const unsigned seed = unsigned(env_or("VELMORA_ENGINE_SEED", 1));
  SCOPED_TRACE("VELMORA_ENGINE_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  auto pick                   = [&](int n) { return int(rng() % unsigned(n)); };
  const char* const fields3[] = {"title", "id", "notes", nullptr};
  Database* db = icreate_db("videos", 128, fields3);  // small pages: splits write NAME.IDX
  ASSERT_NE(db, nullptr);
  const char* keys[] = {"title", nullptr};
  ASSERT_EQ(iaddindex(db, "title", keys), 1);
  IndexHandle* t = ihandle(db, "title");

  using Model = std::map<int, Video>;  // id -> title, id, notes
  Model model;
  int next_id       = 0;
  auto file_records = [&] {
    Model m;
    IndexHandle* ph = ihandle(db, "Physical Index");
    for (int16_t r = ifirst(db, ph); r == 1; r = inext(db, ph)) {
      Video v = read_rec(db, ph);
      if (v.size() == 3) m[std::stoi(v[1])] = v;
    }
    return m;
  };
  auto make = [&](int id) {
    return Video{"t" + std::to_string(pick(40)), std::to_string(id),
                 std::string(size_t(pick(3) ? pick(60) : pick(300)), char('a' + pick(26)))};
  };
  auto go = [&](int k) {  // the title cursor on the k-th record: its id
    int16_t r = ifirst(db, t);
    while (k-- > 0 && r == 1) r = inext(db, t);
    Video v = read_rec(db, t);
    return v.size() == 3 ? std::stoi(v[1]) : -1;
  };
  for (int i = 0; i < 40; ++i) {
    Rec r(make(next_id));
    ASSERT_EQ(iaddrec(db, nullptr, r.list()), 1);
    model[next_id++] = r.f;
  }
  int failed7 = 0, failed9 = 0;
  for (long i = 0; i < ops; ++i) {
    SCOPED_TRACE("operation " + std::to_string(i));
    int op = model.empty() ? 0 : pick(3);
    int id = op == 0 ? next_id : go(pick(int(model.size())));
    ASSERT_GE(id, 0);
    Model after = model;
    Rec r(make(id));
    if (op == 2)
      after.erase(id);
    else
      after[id] = r.f;
    dos_fault_reset();
    if (pick(2))
      dos_fault_fail(DOS_OP_WRITE, 1 + pick(4));
    else
      dos_fault_short(1 + pick(4), uint16_t(pick(4)));
    int16_t res = op == 0   ? iaddrec(db, pick(2) ? t : nullptr, r.list())
                  : op == 1 ? imodrec(db, t, r.list())
                            : idelrec(db, t);
    int16_t e   = ierrno;
    dos_fault_reset();
    if (op == 0) ++next_id;
    if (res == 1) {
      model = after;
    } else if (e == IE_DATAFILE) {
      ++failed7;
      ASSERT_EQ(checked(db), 0);
      ASSERT_EQ(file_records(), model);
    } else {
      ASSERT_EQ(e, IE_KEYINDEX);
      ++failed9;
      ASSERT_EQ(irecreate_idx(db, 128, 1), 1);
      ASSERT_EQ(iaddindex(db, "title", keys), 1);
      t         = ihandle(db, "title");
      Model got = file_records();
      for (auto& [k, v] : model) {
        if (k == id) continue;
        ASSERT_EQ(got.count(k) ? got[k] : Video{}, v);
      }
      model = got;
      ASSERT_EQ(checked(db), 0);
    }
    if (i % 50 == 49) {
      ASSERT_EQ(checked(db), 0);
      ASSERT_EQ(file_records(), model);
    }
  }
  RecordProperty("failed7", failed7);
  RecordProperty("failed9", failed9);
}

TEST_F(FaultTest, FailingCopyLeavesTheSourceWhole) {
  build();
  for (int kind = 0; kind < 2; ++kind) {
    bool fired = true;
    for (long n = 1; fired; ++n) {
      SCOPED_TRACE(std::string(kind ? "short" : "failing") + " write " + std::to_string(n));
      arm_write_fault(kind, n);
      int16_t r = icopy_db("videos", "backup", "title", 0);
      int16_t e = ierrno;
      fired     = dos_op_count(DOS_OP_WRITE) >= n;
      dos_fault_reset();
      EXPECT_EQ(r, fired ? -1 : 1);
      if (fired) {
        EXPECT_TRUE(e == IE_DATAFILE || e == IE_KEYINDEX) << "ierrno " << e;
      }
      Database* db = iopen_db("videos");
      ASSERT_NE(db, nullptr);
      EXPECT_EQ(ierrno, IE_NONE);
      Videos v;
      EXPECT_TRUE(walk_titles(db, &v));
      EXPECT_EQ(v, before_);
      iclose_db(db);
      if (!fired) {
        db = iopen_db("backup");
        ASSERT_NE(db, nullptr);
        Videos b;
        EXPECT_TRUE(walk_titles(db, &b));
        EXPECT_EQ(b, before_);
        iclose_db(db);
      }
    }
  }
}

// ---- a killed process ----

TEST_F(EngineTest, KilledProcessKeepsEveryFlushedVideo) {
  Database* db = open_titled("videos");
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(iclose_db(db), 1);
  icloseall();
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  const int n = 60;
  pid_t pid   = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipefd[0]);
    Database* cdb  = iopen_db("videos");
    IndexHandle* t = ihandle(cdb, "title");
    char ok        = 1;
    for (int i = 0; i < n && ok; ++i) {
      Rec r(video(i));
      ok = iaddrec(cdb, t, r.list()) == 1 && iflush_db(cdb) == 1;
    }
    if (write(pipefd[1], &ok, 1) != 1) _exit(2);
    for (;;) pause();  // killed here, never closing anything
  }
  close(pipefd[1]);
  char ok = 0;
  ASSERT_EQ(read(pipefd[0], &ok, 1), 1);
  close(pipefd[0]);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(ok, 1);
  db = iopen_db("videos");
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(ierrno, IE_NONE);
  Videos want, got;
  for (int i = 0; i < n; ++i) want.insert(video(i));
  EXPECT_TRUE(walk_titles(db, &got));
  EXPECT_EQ(got, want);
  EXPECT_EQ(checked(db), 0);
}

// ---- a crash at any write ----

struct Step {
  int kind;  // 0 add, 1 change, 2 delete
  int pos;   // title position for changes and deletions
  Video v;   // the video added or the new version
};

// Applies one step to a model kept in title order.
void apply(std::vector<Video>& m, const Step& s) {
  auto less = [](const Video& a, const Video& b) {
    auto f = [](std::string x) {
      for (char& c : x) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
      return x;
    };
    return f(a[0]) < f(b[0]);
  };
  if (s.kind == 0) m.insert(std::upper_bound(m.begin(), m.end(), s.v, less), s.v);
  if (s.kind == 1) {
    m.erase(m.begin() + s.pos);
    m.insert(std::upper_bound(m.begin(), m.end(), s.v, less), s.v);
  }
  if (s.kind == 2) m.erase(m.begin() + s.pos);
}

class CrashTest : public EngineTest {};

TEST_F(CrashTest, EveryFlushedVideoSurvivesACrashAtAnyWrite) {
  // The workload: adds, changes in place and moving, deletions merging free
  // blocks, re-use of free blocks; unique titles keep the model simple.
  std::vector<Step> steps;
  for (int i = 0; i < 10; ++i) steps.push_back({0, 0, video(i, size_t(i % 4) * 7)});
  steps.push_back({1, 3, {"changed short", "x"}});
  steps.push_back({1, 5, {"changed long", std::string(120, 'L')}});
  steps.push_back({2, 2, {}});
  steps.push_back({2, 2, {}});
  steps.push_back({0, 0, video(20, 3)});
  steps.push_back({1, 0, {"same size", "aaaaaaaa"}});
  steps.push_back({2, 4, {}});
  steps.push_back({0, 0, video(21, 60)});
  steps.push_back({2, 0, {}});
  steps.push_back({0, 0, video(22)});
  // Changes that shrink a record in place: a crash between the body and the
  // length word leaves the old length word over the new, shorter fields.
  auto shrink = [&](const std::string& title, size_t star) {
    std::vector<Video> m;
    for (const Step& s : steps) apply(m, s);
    for (size_t k = 0; k < m.size(); ++k)
      if (m[k][0] == title) return steps.push_back({1, int(k), {title, std::string(star, 's')}});
    std::string have;
    for (auto& v : m) have += v[0] + "; ";
    ADD_FAILURE() << title << " is not in the workload: " << have;
  };
  shrink("casablanca 21", 1);                // star 65 -> 1: a tail of 62 bytes
  shrink("Zorro 6", 16);                     // 19 -> 16: a tail of 1 byte
  shrink("casablanca 9", 2);                 // 12 -> 2
  std::vector<std::vector<Video>> state(1);  // state[k]: after k steps
  for (const Step& s : steps) {
    state.push_back(state.back());
    apply(state.back(), s);
  }

  Database* db = open_titled("videos");
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(iclose_db(db), 1);
  const auto base_db = bytes("VIDEOS.DB"), base_idx = bytes("VIDEOS.IDX");

  // Runs the workload; ends[k]: writes made once step k was flushed.
  auto run = [&](std::vector<long>* ends) {
    Database* d = iopen_db("videos");
    if (!d) return;
    IndexHandle* t = ihandle(d, "title");
    for (const Step& s : steps) {
      if (s.kind == 0) {
        Rec r(s.v);
        iaddrec(d, t, r.list());
      } else {
        ifirst(d, t);
        for (int j = 0; j < s.pos; ++j) inext(d, t);
        if (s.kind == 1) {
          Rec r(s.v);
          imodrec(d, t, r.list());
        } else {
          idelrec(d, t);
        }
      }
      iflush_db(d);
      if (ends) ends->push_back(dos_op_count(DOS_OP_WRITE));
    }
    icloseall();
  };
  std::vector<long> ends;
  dos_fault_reset();
  run(&ends);
  {
    Database* d = iopen_db("videos");
    Videos got;
    ASSERT_TRUE(walk_titles(d, &got));
    ASSERT_EQ(got, Videos(state.back().begin(), state.back().end()));
    icloseall();
  }
  const long total = ends.back();
  int repaired = 0, tails = 0;
  for (long n = 1; n <= total; ++n) {
    for (int torn = 0; torn < 2; ++torn) {
      SCOPED_TRACE("crash at write " + std::to_string(n) + (torn ? " torn" : ""));
      put_bytes("VIDEOS.DB", base_db);
      put_bytes("VIDEOS.IDX", base_idx);
      dos_fault_reset();
      dos_fault_crash(n, torn ? uint16_t(n % 2 ? 2 : 257) : uint16_t(65535));
      run(nullptr);
      ASSERT_TRUE(dos_fault_crashed());
      dos_fault_reset();
      // Steps whose flush was complete before the crash point.
      size_t k = 0;
      while (k < ends.size() && ends[k] < n + (torn ? 0 : 1)) ++k;
      const Videos done(state[k].begin(), state[k].end());
      const Videos next =
          k + 1 < state.size() ? Videos(state[k + 1].begin(), state[k + 1].end()) : done;
      Videos common;
      std::set_intersection(done.begin(), done.end(), next.begin(), next.end(),
                            std::inserter(common, common.begin()));
      Videos any = done;
      any.insert(next.begin(), next.end());

      Database* d = iopen_db("videos");
      ASSERT_NE(d, nullptr);
      Videos got;
      std::vector<std::string> problems;
      bool sound = ierrno == IE_NONE &&
                   icheck_db(
                       d,
                       [](void* c, const char* p) {
                         static_cast<std::vector<std::string>*>(c)->push_back(p);
                       },
                       &problems) == 0 &&
                   walk_titles(d, &got);
      // A record leaving more than 2 bytes of its block unused is damage.
      for (const std::string& p : problems)
        tails += p.find("bytes of its block unused") != std::string::npos;
      if (sound) {
        EXPECT_TRUE(got == done || got == next);
      } else {
        ++repaired;
        got = repair(d);
        EXPECT_TRUE(contains(got, common));
        size_t strangers = 0;
        for (const Video& v : got) strangers += any.count(v) == 0;
        EXPECT_LE(strangers, steps[std::min(k, steps.size() - 1)].kind == 1 ? 1u : 0u);
        EXPECT_EQ(checked(d), 0);
      }
      icloseall();
    }
  }
  RecordProperty("repaired", repaired);
  RecordProperty("tails", tails);
  EXPECT_GT(tails, 0) << "no crash left a shrunk record with its old length word";
}

// A datafile "videos" whose copy's NAME.DB takes several long writes:
// records of 300 to 3300 bytes (cut where the writes meet), free blocks
// left by deletions, some used again. *order: its videos in title order;
// "ref" holds them added one by one in that order.
void make_long_source(std::vector<Video>* order) {
  Database* db  = open_titled("videos");
  Database* ref = open_titled("ref");
  ASSERT_NE(db, nullptr);
  ASSERT_NE(ref, nullptr);
  IndexHandle* t = ihandle(db, "title");
  for (int i = 0; i < 1300; ++i) {
    Rec r(video(i, size_t(300 + (i * 797) % 3000)));
    ASSERT_EQ(iaddrec(db, t, r.list()), 1);
    if (i % 10 == 3) {
      ASSERT_EQ(idelrec(db, t), 1);
    }
  }
  for (int16_t r = ifirst(db, t); r == 1; r = inext(db, t)) {
    order->push_back(read_rec(db, t));
    ASSERT_EQ(iaddrec(ref, nullptr, Rec(order->back()).list()), 1);
  }
  ASSERT_EQ(iclose_db(db), 1);
  ASSERT_EQ(iclose_db(ref), 1);
  ASSERT_GT(std::filesystem::file_size("VIDEOS.DB"), uintmax_t(2) << 20);  // three runs at least
}

// A copy whose NAME.DB takes several long writes (records of many sizes cut
// where the writes meet, free blocks in the source), crashed at each of its
// writes, whole or torn: the source is untouched, and the copy opens sound
// or is repaired to the first videos in title order, none missing between
// them. Uncrashed, its NAME.DB is byte for byte the one that adding the
// videos in title order makes.
TEST_F(CrashTest, ACopyCrashedAtAnyWriteRepairsToItsFirstVideos) {
  std::vector<Video> order;  // the title order
  ASSERT_NO_FATAL_FAILURE(make_long_source(&order));
  const Videos all(order.begin(), order.end());
  const auto src_db = bytes("VIDEOS.DB"), src_idx = bytes("VIDEOS.IDX");

  long w0 = dos_op_count(DOS_OP_WRITE);
  ASSERT_EQ(icopy_db("videos", "backup", "title", 0), 1);
  const long total = dos_op_count(DOS_OP_WRITE) - w0;
  EXPECT_EQ(bytes("BACKUP.DB"), bytes("REF.DB"));
  int repaired = 0;
  for (long n = 1; n <= total; ++n) {
    for (uint16_t keep : {uint16_t(2), uint16_t(65535)}) {
      SCOPED_TRACE("crash at write " + std::to_string(n) + " keeping " + std::to_string(keep));
      std::filesystem::remove("BACKUP.DB");
      std::filesystem::remove("BACKUP.IDX");
      dos_fault_reset();
      dos_fault_crash(n, keep);
      icopy_db("videos", "backup", "title", 0);
      ASSERT_TRUE(dos_fault_crashed());
      icloseall();
      dos_fault_reset();
      ASSERT_EQ(bytes("VIDEOS.DB"), src_db);
      ASSERT_EQ(bytes("VIDEOS.IDX"), src_idx);
      if (!std::filesystem::exists("BACKUP.DB") || !std::filesystem::exists("BACKUP.IDX")) continue;
      Database* b = iopen_db("backup");
      if (!b) continue;  // its header never made it: nothing to repair
      Videos got;
      bool sound = ierrno == IE_NONE && icheck_db(b, nullptr, nullptr) == 0 && walk_titles(b, &got);
      if (!sound) {
        ++repaired;
        got = repair(b);
        EXPECT_EQ(checked(b), 0);
      }
      EXPECT_EQ(got, Videos(order.begin(), order.begin() + long(got.size())));
      if (sound && n == total && keep == 65535) {
        EXPECT_EQ(got, all);
      }
      icloseall();
    }
  }
  EXPECT_GT(repaired, 0);
}

// The same long copy with a write failing or coming short, at each of its
// writes: the copy says it failed (with the reason), the source is as it
// was, and nothing of the failed copy is taken for a sound datafile.
TEST_F(FaultTest, ALongCopyFailingAtAnyWriteSaysSo) {
  std::vector<Video> order;
  ASSERT_NO_FATAL_FAILURE(make_long_source(&order));
  const auto src_db = bytes("VIDEOS.DB"), src_idx = bytes("VIDEOS.IDX");
  long w0 = dos_op_count(DOS_OP_WRITE);
  ASSERT_EQ(icopy_db("videos", "backup", "title", 0), 1);
  const long total = dos_op_count(DOS_OP_WRITE) - w0;
  for (int kind = 0; kind < 2; ++kind) {
    for (long n = 1; n <= total; ++n) {
      SCOPED_TRACE(std::string(kind ? "short" : "failing") + " write " + std::to_string(n));
      std::filesystem::remove("BACKUP.DB");
      std::filesystem::remove("BACKUP.IDX");
      arm_write_fault(kind, n);
      int16_t r = icopy_db("videos", "backup", "title", 0);
      int16_t e = ierrno;
      dos_fault_reset();
      EXPECT_EQ(r, -1);
      EXPECT_TRUE(e == IE_DATAFILE || e == IE_KEYINDEX) << "ierrno " << e;
      ASSERT_EQ(bytes("VIDEOS.DB"), src_db);
      ASSERT_EQ(bytes("VIDEOS.IDX"), src_idx);
    }
  }
}

}  // namespace
