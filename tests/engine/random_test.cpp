// A random run of adds, changes and deletions through the "title" index,
// checked against a model after every batch: the records, their order, the
// tree and the free-space invariant (icheck_db). After every single change
// the cursors of both named indexes ("title" and "byid") are checked too: a
// cursor whose entry was re-keyed or deleted stands on the record that
// followed it in its index (or after the last), every other one stays put.
//   VELMORA_ENGINE_OPS  operations (default 3000)
//   VELMORA_ENGINE_SEED seed (default 1; printed on failure)
#include <algorithm>
#include <map>
#include <random>

#include "engine_fixture.h"

namespace {

long env_or(const char* name, long dflt) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : dflt;
}

std::string fold(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

const char* const kFields[] = {"title", "id", "notes", nullptr};

// Page sizes: the engine's own, and one small enough for a deep tree.
class RandomTest : public EngineTest, public ::testing::WithParamInterface<int> {};

TEST_P(RandomTest, AgreesWithAModel) {
  const long ops      = env_or("VELMORA_ENGINE_OPS", 3000);
  const unsigned seed = unsigned(env_or("VELMORA_ENGINE_SEED", 1));
  SCOPED_TRACE("VELMORA_ENGINE_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  auto pick           = [&](int n) { return int(rng() % unsigned(n)); };
  const char* words[] = {"alien", "Alien",         "zorro", "Casablanca", "brazil",  "BRAZIL",
                         "up",    "The Third Man", "m",     "Metropolis", "Vertigo", "vertigo "};
  auto title          = [&] {
    std::string t = words[pick(12)];
    if (pick(4) == 0) t += std::string(size_t(pick(50)), ' ');  // padded as the form does
    return t;
  };
  auto notes = [&](int len) { return std::string(size_t(len), char('a' + pick(26))); };

  Database* db = icreate_db("videos", int16_t(GetParam()), kFields);
  ASSERT_NE(db, nullptr);
  const char* keys[] = {"title", nullptr};
  ASSERT_EQ(iaddindex(db, "title", keys), 1);
  const char* idkeys[] = {"id", nullptr};
  ASSERT_EQ(iaddindex(db, "byid", idkeys), 1);
  IndexHandle* t  = ihandle(db, "title");
  IndexHandle* n  = ihandle(db, "byid");
  IndexHandle* ph = ihandle(db, I_PHYSICAL_NAME);

  // Where a cursor should be: state 1 on record id, or -2 / -3.
  struct Where {
    int16_t state;
    int id;
  };
  Where want_t{I_AFTER, -1}, want_n{I_AFTER, -1};  // iaddindex: first record, here none
  auto where = [&](IndexHandle* ih) -> Where {
    int16_t len = 0;
    int16_t r   = igetreclen(db, ih, &len);
    if (r != 1) return {r, -1};
    auto rec = read_rec(db, ih);
    return {int16_t(rec.empty() ? -1 : 1), rec.empty() ? -1 : std::stoi(rec[1])};
  };
  auto expect_at = [&](IndexHandle* ih, Where w, const char* what) {
    Where got = where(ih);
    EXPECT_EQ(got.state, w.state) << what;
    if (w.state == 1) {
      EXPECT_EQ(got.id, w.id) << what;
    }
    EXPECT_EQ(ih->state, w.state) << what;
  };
  // The record after the one under ih (state 1) in ih's order; ih is put
  // back where it was.
  auto follower = [&](IndexHandle* ih) -> Where {
    Where f{inext(db, ih), -1};
    if (f.state == 1) f.id = std::stoi(read_rec(db, ih)[1]);
    EXPECT_EQ(iprev(db, ih), 1);
    return f;
  };

  std::map<int, std::vector<std::string>> model;  // id -> fields
  int next_id = 0;
  auto check  = [&] {
    std::map<int, std::vector<std::string>> seen;
    std::string prev;
    for (int16_t r = ifirst(db, t); r == 1; r = inext(db, t)) {
      auto rec = read_rec(db, t);
      ASSERT_EQ(rec.size(), 3u);
      ASSERT_LE(fold(prev), fold(rec[0])) << "title order";
      prev                    = rec[0];
      seen[std::stoi(rec[1])] = rec;
    }
    ASSERT_EQ(seen, model);
    std::string prevkey;
    size_t count = 0;
    for (int16_t r = ifirst(db, n); r == 1; r = inext(db, n), ++count) {
      auto rec = read_rec(db, n);
      ASSERT_EQ(rec.size(), 3u);
      ASSERT_LE(prevkey, rec[1]) << "id order";
      prevkey = rec[1];
    }
    ASSERT_EQ(count, model.size());
    want_t = want_n = {I_AFTER, -1};
    EXPECT_EQ(checked(db), 0);
  };
  // Puts the title cursor on the k-th record and gives its id.
  auto go = [&](int k) {
    int16_t r = ifirst(db, t);
    while (k-- > 0 && r == 1) r = inext(db, t);
    EXPECT_EQ(r, 1);
    return std::stoi(read_rec(db, t)[1]);
  };
  // Puts the byid cursor somewhere at random (on record id sometimes) and
  // says where, with the record after it.
  auto place_n = [&](int id, Where* f) {
    int how = pick(5);
    if (how == 1 && id < 0) how = 2;
    if (how == 0 || (how == 2 && model.empty())) {
      // left where the last operation put it
    } else if (how == 1 || how == 2) {
      int k     = pick(int(model.size()));
      int16_t r = ifirst(db, n);
      while (r == 1 && (how == 1 ? std::stoi(read_rec(db, n)[1]) != id : k-- > 0)) r = inext(db, n);
      EXPECT_EQ(r, 1);
      want_n = {1, std::stoi(read_rec(db, n)[1])};
    } else if (how == 3) {
      EXPECT_EQ(ilast(db, n), model.empty() ? I_BEFORE : 1);
      want_n = {inext(db, n), -1};
    } else {
      EXPECT_EQ(ifirst(db, n), model.empty() ? I_AFTER : 1);
      want_n = {iprev(db, n), -1};
    }
    *f = want_n.state == 1 ? follower(n) : Where{0, -1};
  };

  for (long i = 0; i < ops; ++i) {
    int op = pick(100);
    if (model.empty() || op < 40) {
      std::vector<std::string> f = {title(), std::to_string(next_id), notes(pick(400))};
      Rec r(f);
      Where fn;
      place_n(-1, &fn);
      bool through = pick(2);
      ASSERT_EQ(iaddrec(db, through ? t : nullptr, r.list()), 1);
      if (through) want_t = {1, next_id};
      model[next_id++] = f;
    } else if (op < 75) {
      int id   = go(pick(int(model.size())));
      Where ft = follower(t), fn;
      place_n(id, &fn);
      RecAddr before = 0;
      ASSERT_EQ(btrecaddr(t->tree, &before), 1);
      std::vector<std::string> f = model[id];
      int old                    = int(f[2].size());
      int len      = std::max(0, old + (pick(3) - 1) * pick(60));  // shorter, equal or longer
      bool rekeyed = false;
      if (pick(3) == 0) {
        std::string nt = title();
        rekeyed        = fold(nt) != fold(f[0]);
        f[0]           = nt;
      }
      f[2] = notes(len);
      Rec r(f);
      ASSERT_EQ(imodrec(db, t, r.list()), 1);
      bool moved = ph->recaddr != before;
      want_t     = rekeyed || moved ? ft : Where{1, id};
      if (want_n.state == 1 && want_n.id == id && moved) want_n = fn;
      model[id] = f;
    } else {
      int id   = go(pick(int(model.size())));
      Where ft = follower(t), fn;
      place_n(id, &fn);
      ASSERT_EQ(idelrec(db, t), 1);
      want_t = ft;
      if (want_n.state == 1 && want_n.id == id) want_n = fn;
      model.erase(id);
    }
    expect_at(t, want_t, "title cursor after the change");
    expect_at(n, want_n, "byid cursor after the change");
    if (HasFailure()) return;
    if (i % 150 == 149) {
      ASSERT_EQ(iflush_db(db), 1);
      check();
      if (HasFatalFailure()) return;
    }
    if (i == ops / 2) {  // close and reopen part way
      ASSERT_EQ(iclose_db(db), 1);
      db = iopen_db("videos");
      ASSERT_NE(db, nullptr);
      ASSERT_EQ(ierrno, IE_NONE);
      t  = ihandle(db, "title");
      n  = ihandle(db, "byid");
      ph = ihandle(db, I_PHYSICAL_NAME);
      check();
    }
  }
  check();
}

INSTANTIATE_TEST_SUITE_P(PageSizes, RandomTest, ::testing::Values(512, 128));

}  // namespace
