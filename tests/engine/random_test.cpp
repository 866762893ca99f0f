// A random run of adds, changes and deletions through the "title" index,
// checked against a model after every batch: the records, their order, the
// tree and the free-space invariant (icheck_db).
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
  const long ops = env_or("VELMORA_ENGINE_OPS", 3000);
  const unsigned seed = unsigned(env_or("VELMORA_ENGINE_SEED", 1));
  SCOPED_TRACE("VELMORA_ENGINE_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const char* words[] = {"alien", "Alien", "zorro", "Casablanca", "brazil", "BRAZIL", "up",
                         "The Third Man", "m", "Metropolis", "Vertigo", "vertigo "};
  auto title = [&] {
    std::string t = words[pick(12)];
    if (pick(4) == 0) t += std::string(size_t(pick(50)), ' ');  // padded as the form does
    return t;
  };
  auto notes = [&](int len) { return std::string(size_t(len), char('a' + pick(26))); };

  Database* db = icreate_db("videos", int16_t(GetParam()), kFields);
  ASSERT_NE(db, nullptr);
  const char* keys[] = {"title", nullptr};
  ASSERT_EQ(iaddindex(db, "title", keys), 1);
  IndexHandle* t = ihandle(db, "title");

  std::map<int, std::vector<std::string>> model;  // id -> fields
  int next_id = 0;
  auto check = [&] {
    std::map<int, std::vector<std::string>> seen;
    std::string prev;
    for (int16_t r = ifirst(db, t); r == 1; r = inext(db, t)) {
      auto rec = read_rec(db, t);
      ASSERT_EQ(rec.size(), 3u);
      ASSERT_LE(fold(prev), fold(rec[0])) << "title order";
      prev = rec[0];
      seen[std::stoi(rec[1])] = rec;
    }
    ASSERT_EQ(seen, model);
    EXPECT_EQ(checked(db), 0);
  };
  // Puts the title cursor on the k-th record and gives its id.
  auto go = [&](int k) {
    int16_t r = ifirst(db, t);
    while (k-- > 0 && r == 1) r = inext(db, t);
    EXPECT_EQ(r, 1);
    return std::stoi(read_rec(db, t)[1]);
  };

  for (long i = 0; i < ops; ++i) {
    int op = pick(100);
    if (model.empty() || op < 40) {
      std::vector<std::string> f = {title(), std::to_string(next_id), notes(pick(400))};
      Rec r(f);
      ASSERT_EQ(iaddrec(db, pick(2) ? t : nullptr, r.list()), 1);
      model[next_id++] = f;
    } else if (op < 75) {
      int id = go(pick(int(model.size())));
      std::vector<std::string> f = model[id];
      int old = int(f[2].size());
      int len = std::max(0, old + (pick(3) - 1) * pick(60));  // shorter, equal or longer
      if (pick(3) == 0) f[0] = title();
      f[2] = notes(len);
      Rec r(f);
      ASSERT_EQ(imodrec(db, t, r.list()), 1);
      model[id] = f;
    } else {
      int id = go(pick(int(model.size())));
      ASSERT_EQ(idelrec(db, t), 1);
      model.erase(id);
    }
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
      t = ihandle(db, "title");
      check();
    }
  }
  check();
}

INSTANTIATE_TEST_SUITE_P(PageSizes, RandomTest, ::testing::Values(512, 128));

}  // namespace
