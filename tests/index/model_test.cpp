// model_test.cpp - random operations on an index checked against an ordered
// set with the same entry order: results, error codes, RecAddrs and every
// handle's cursor and mark, with the checker after each batch and the file
// closed and reopened part way.
//
// VELMORA_INDEX_OPS sets the number of operations (spread over the page
// sizes), VELMORA_INDEX_SEED the seed; a failure prints the seed.
#include <climits>
#include <cstdlib>
#include <random>
#include <set>

#include "fixture.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long DEFAULT_OPS = 120000;
#else
constexpr long DEFAULT_OPS = 240000;
#endif

struct Ent {
  std::string key;
  int32_t addr;
};
int cmp_ent(const Ent& a, const Ent& b) {
  int c = btkeycmp(reinterpret_cast<const uint8_t*>(a.key.data()), uint16_t(a.key.size()),
                   reinterpret_cast<const uint8_t*>(b.key.data()), uint16_t(b.key.size()));
  if (c) return c;
  return a.addr < b.addr ? -1 : a.addr > b.addr ? 1 : 0;
}
struct Less {
  bool operator()(const Ent& a, const Ent& b) const { return cmp_ent(a, b) < 0; }
};
bool key_eq(const std::string& a, const std::string& b) {
  return btkeycmp(reinterpret_cast<const uint8_t*>(a.data()), uint16_t(a.size()),
                  reinterpret_cast<const uint8_t*>(b.data()), uint16_t(b.size())) == 0;
}

struct Pos {
  int16_t state;  // 1 on e; -2, -3; -1 a mark never set
  Ent e;
};

std::string show(const std::string& k) {
  std::string s;
  for (unsigned char c : k) {
    char b[5];
    if (c >= 0x20 && c < 0x7F) {
      b[0] = char(c);
      b[1] = 0;
    } else
      std::snprintf(b, sizeof b, "\\x%02X", c);
    s += b;
  }
  return "\"" + s + "\"";
}

class Runner {
 public:
  Runner(uint64_t seed, uint16_t P, const std::string& name, int target)
      : rng_(seed), P_(P), name_(name), target_(target) {}

  std::mt19937_64 rng_;
  uint16_t P_;
  std::string name_;
  int target_;
  std::set<Ent, Less> m_;
  static constexpr int NH = 3;
  BtHandle* h_[NH]        = {};
  Pos cur_[NH], mark_[NH];
  bool growing_      = true;
  bool right_edge_   = false;  // most insertions go above every entry, many deletions take the last
  uint32_t next_top_ = 0xF00000;
  long op_           = 0;
  std::string last_;  // the operation being checked, for messages

  int limit() const { return P_ - 28; }
  uint64_t rnd(uint64_t n) { return rng_() % n; }

  void open_all(bool create) {
    for (int i = 0; i < NH; i++) {
      h_[i] = (create && i == 0) ? btcreate(name_.c_str(), nullptr, P_)
                                 : btopen(name_.c_str(), nullptr);
      ASSERT_NE(h_[i], nullptr) << "bterrno " << bterrno;
      cur_[i]  = {BT_BOF, {}};
      mark_[i] = {BT_NOMARK, {}};
    }
  }
  void close_all() {
    for (int i = NH - 1; i >= 0; i--) ASSERT_EQ(btclose(h_[i]), 1) << "bterrno " << bterrno;
  }

  std::string random_key() {
    int kind = int(rnd(100));
    std::string k;
    if (kind < 3) return k;
    if (kind < 15) {
      int len = int(rnd(limit() + 1));
      for (int i = 0; i < len; i++) k += "aAbB"[rnd(4)];
      return k;
    }
    if (kind < 35) {
      k += char(rnd(2) ? 0xFE : 0xFF);
      int len = 1 + int(rnd(4));
      for (int i = 0; i < len; i++) k += char("\x41\x61\x00\xFF"[rnd(4)]);
    } else {
      int len = 1 + int(rnd(3));
      for (int i = 0; i < len; i++) k += "aAbBz"[rnd(5)];
    }
    if (int(k.size()) > limit()) k.resize(limit());
    return k;
  }
  // A case variant of a key (same under the comparison unless binary).
  std::string variant(std::string k) {
    if (!k.empty() && (unsigned char)k[0] >= 0xFE) return k;
    for (char& c : k)
      if (rnd(2) && std::isalpha((unsigned char)c)) c = char(c ^ 0x20);
    return k;
  }
  // An existing entry near a random point, or a fresh one.
  Ent pick(bool existing) {
    if (existing && !m_.empty()) {
      auto it = m_.lower_bound({random_key(), int32_t(rnd(40))});
      if (it == m_.end()) it = std::prev(m_.end());
      return {variant(it->key), it->addr};
    }
    return {random_key(), int32_t(rnd(40))};
  }

  // ---- model side ----
  void follow_delete(const Ent& x) {
    auto it = m_.find(x);
    auto nx = std::next(it);
    for (int i = 0; i < NH; i++)
      for (Pos* p : {&cur_[i], &mark_[i]})
        if (p->state == 1 && cmp_ent(p->e, x) == 0) {
          if (nx == m_.end())
            *p = {BT_EOF, {}};
          else
            p->e = *nx;
        }
    m_.erase(it);
  }
  bool has_key(const std::string& k) {
    auto it = m_.lower_bound({k, INT32_MIN});
    return it != m_.end() && key_eq(it->key, k);
  }

  // ---- checks ----
  void expect_cursor(int i) {
    RecAddr a = -99;
    int16_t r = btrecaddr(h_[i], &a);
    if (cur_[i].state != 1) {
      ASSERT_EQ(r, cur_[i].state) << last_ << " handle " << i;
      return;
    }
    ASSERT_EQ(r, 1) << last_ << " handle " << i << " bterrno " << bterrno;
    ASSERT_EQ(a, cur_[i].e.addr) << last_ << " handle " << i << " expected on "
                                 << show(cur_[i].e.key);
    uint16_t kl = 0;
    ASSERT_EQ(btkeylen(h_[i], &kl), 1);
    std::string buf(kl + 1, '\x55');
    ASSERT_EQ(btkey(h_[i], buf.data(), uint16_t(buf.size())), 1);
    ASSERT_EQ(buf[kl], 0) << "key not terminated";
    ASSERT_TRUE(key_eq(buf.substr(0, kl), cur_[i].e.key))
        << last_ << " handle " << i << " on " << show(buf.substr(0, kl)) << " expected "
        << show(cur_[i].e.key);
  }
  void expect_all_cursors() {
    for (int i = 0; i < NH; i++) {
      expect_cursor(i);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // The result of a positioning operation against the model position.
  void expect_pos(int i, int16_t r, RecAddr a, int16_t want_r) {
    ASSERT_EQ(r, want_r) << last_ << " bterrno " << bterrno;
    if (cur_[i].state == 1) {
      ASSERT_EQ(a, cur_[i].e.addr) << last_;
    }
  }

  void batch_check() {
    BtStats st;
    std::vector<std::string> probs;
    int32_t n = btcheck(h_[0], &probs, &st);
    std::string all;
    for (auto& l : probs) all += l + "\n";
    ASSERT_EQ(n, 0) << "after op " << op_ << " (" << last_ << ")\n" << all;
    ASSERT_EQ(st.entries, m_.size());
    // a full walk each way on the last handle
    int w = NH - 1;
    RecAddr a;
    int16_t r = btfind(h_[w], "", 0, &a);
    auto it   = m_.begin();
    while (it != m_.end()) {
      ASSERT_TRUE(r == 2 || r == 3 || r == 1)
          << "walk stopped early: " << r << " bterrno " << bterrno;
      ASSERT_EQ(a, it->addr) << "walk at " << show(it->key);
      ++it;
      r = btnext(h_[w], &a);
    }
    ASSERT_EQ(r, BT_EOF);
    size_t back = 0;
    for (r = btprev(h_[w], &a); r == 1; r = btprev(h_[w], &a)) back++;
    ASSERT_EQ(r, BT_BOF);
    ASSERT_EQ(back, m_.size());
    cur_[w] = {BT_BOF, {}};
  }

  // ---- one random operation ----
  void step() {
    op_++;
    if (m_.size() > size_t(target_)) growing_ = false;
    if (m_.empty() || m_.size() < size_t(target_ / 8)) growing_ = true;
    int i       = int(rnd(NH));
    BtHandle* h = h_[i];
    int roll    = int(rnd(120));
    int ins = growing_ ? 38 : 14, del = growing_ ? 14 : 38;
    RecAddr a = -99;
    if (roll < ins) {
      Ent e = pick(rnd(3) == 0);
      if (right_edge_ && rnd(4) != 0) {
        // above every other key: 0xFF 0xFF and a counter; now and then the
        // largest key again (refused without equal keys allowed, else a
        // higher RecAddr of the same key)
        if (rnd(8) == 0 && !m_.empty()) {
          e = *std::prev(m_.end());
          e.addr += 1 + int32_t(rnd(3));
        } else {
          uint32_t t = next_top_++;
          e = {std::string("\xFF\xFF") + char(t >> 16) + char(t >> 8) + char(t), int32_t(rnd(40))};
        }
      }
      if (rnd(200) == 0) e.key.assign(size_t(limit() + 1 + rnd(3)), 'x');
      int16_t dup = int16_t(rnd(4) != 0);
      last_ =
          "insert " + show(e.key) + " " + std::to_string(e.addr) + " dup " + std::to_string(dup);
      bterrno       = 99;
      const bool at = rnd(3) == 0;  // also put this handle's cursor on it
      if (at) last_ += " (at)";
      int16_t r = at ? btinsertat(h, e.key.data(), uint16_t(e.key.size()), e.addr, dup)
                     : btinsert(h, e.key.data(), uint16_t(e.key.size()), e.addr, dup);
      if (int(e.key.size()) > limit()) {
        ASSERT_EQ(r, -1);
        ASSERT_EQ(bterrno, 99) << "a refused long key sets no code";
      } else if (m_.count(e)) {
        ASSERT_EQ(r, -1) << last_;
        ASSERT_EQ(bterrno, BT_EDUPENTRY) << last_;
      } else if (!dup && has_key(e.key)) {
        ASSERT_EQ(r, -1) << last_;
        ASSERT_EQ(bterrno, BT_EDUPKEY) << last_;
      } else {
        ASSERT_EQ(r, 1) << last_ << " bterrno " << bterrno;
        m_.insert(e);
        if (at) cur_[i] = {1, e};
      }
      expect_all_cursors();
    } else if (roll < ins + del) {
      Ent e = pick(rnd(5) != 0);
      if (right_edge_ && !m_.empty() && rnd(2)) e = *std::prev(m_.end());
      last_     = "delete " + show(e.key) + " " + std::to_string(e.addr);
      int16_t r = btdelete(h, e.key.data(), uint16_t(e.key.size()), e.addr);
      if (m_.empty()) {
        ASSERT_EQ(r, -1);
        ASSERT_EQ(bterrno, BT_EEMPTY);
      } else if (!m_.count(e)) {
        ASSERT_EQ(r, -1) << last_;
        ASSERT_EQ(bterrno, BT_ENOTFOUND) << last_;
      } else {
        ASSERT_EQ(r, 1) << last_ << " bterrno " << bterrno;
        follow_delete(*m_.find(e));
      }
      expect_all_cursors();
    } else if (roll < ins + del + 8) {
      Ent o       = pick(rnd(5) != 0);
      Ent n       = rnd(3) ? Ent{o.key, int32_t(rnd(40))} : pick(rnd(2) == 0);
      int16_t dup = int16_t(rnd(4) != 0);
      last_ = "rekey " + show(o.key) + " " + std::to_string(o.addr) + " -> " + show(n.key) + " " +
              std::to_string(n.addr) + " dup " + std::to_string(dup);
      int16_t r = btrekey(h, o.key.data(), uint16_t(o.key.size()), o.addr, n.key.data(),
                          uint16_t(n.key.size()), n.addr, dup);
      if (cmp_ent(o, n) == 0) {
        ASSERT_EQ(r, 1);
      } else if (m_.empty()) {
        ASSERT_EQ(r, -1);
        ASSERT_EQ(bterrno, BT_EEMPTY);
      } else if (m_.count(n)) {
        ASSERT_EQ(r, -1) << last_;
        ASSERT_EQ(bterrno, BT_EDUPENTRY) << last_;
      } else if (!dup && has_key(n.key)) {
        ASSERT_EQ(r, -1) << last_;
        ASSERT_EQ(bterrno, BT_EDUPKEY) << last_;
      } else if (!m_.count(o)) {
        ASSERT_EQ(r, -1) << last_;
        ASSERT_EQ(bterrno, BT_ENOTFOUND) << last_;
      } else {
        ASSERT_EQ(r, 1) << last_ << " bterrno " << bterrno;
        follow_delete(*m_.find(o));
        m_.insert(n);
      }
      expect_all_cursors();
    } else if (roll < ins + del + 18) {
      Ent e     = pick(rnd(2) == 0);
      last_     = "find " + show(e.key);
      int16_t r = btfind(h, e.key.data(), uint16_t(e.key.size()), &a);
      auto it   = m_.lower_bound({e.key, 0});
      if (it == m_.end()) {
        cur_[i] = {BT_EOF, {}};
        expect_pos(i, r, a, BT_EOF);
      } else {
        cur_[i] = {1, *it};
        expect_pos(i, r, a, key_eq(it->key, e.key) ? BT_EXACT : BT_GREATER);
      }
    } else if (roll < ins + del + 23) {
      Ent e     = pick(rnd(2) == 0);
      last_     = "findrec " + show(e.key) + " " + std::to_string(e.addr);
      a         = e.addr;
      int16_t r = btfindrec(h, e.key.data(), uint16_t(e.key.size()), &a);
      auto it   = m_.lower_bound(e);
      if (it == m_.end()) {
        cur_[i] = {BT_EOF, {}};
        expect_pos(i, r, a, BT_EOF);
      } else {
        cur_[i]    = {1, *it};
        bool exact = key_eq(it->key, e.key) && it->addr == e.addr;
        expect_pos(i, r, a, exact ? BT_EXACT : BT_GREATER);
      }
    } else if (roll < ins + del + 38) {
      last_     = "next";
      int16_t r = btnext(h, &a);
      Pos& c    = cur_[i];
      if (c.state == BT_BOF) {
        c = m_.empty() ? Pos{BT_EOF, {}} : Pos{1, *m_.begin()};
      } else if (c.state == 1) {
        auto it = m_.upper_bound(c.e);
        c       = it == m_.end() ? Pos{BT_EOF, {}} : Pos{1, *it};
      }
      expect_pos(i, r, a, c.state);
    } else if (roll < ins + del + 50) {
      last_     = "prev";
      int16_t r = btprev(h, &a);
      Pos& c    = cur_[i];
      if (c.state == BT_EOF) {
        c = m_.empty() ? Pos{BT_BOF, {}} : Pos{1, *std::prev(m_.end())};
      } else if (c.state == 1) {
        auto it = m_.lower_bound(c.e);
        c       = it == m_.begin() ? Pos{BT_BOF, {}} : Pos{1, *std::prev(it)};
      }
      expect_pos(i, r, a, c.state);
    } else if (roll < ins + del + 52) {
      last_     = "last";
      int16_t r = btlast(h, &a);
      cur_[i]   = m_.empty() ? Pos{BT_BOF, {}} : Pos{1, *std::prev(m_.end())};
      expect_pos(i, r, a, cur_[i].state);
    } else if (roll < ins + del + 55) {
      last_ = "mark";
      ASSERT_EQ(btmark(h), 1);
      mark_[i] = cur_[i];
    } else if (roll < ins + del + 58) {
      last_     = "gomark";
      int16_t r = btgomark(h, &a);
      if (mark_[i].state == BT_NOMARK) {
        ASSERT_EQ(r, -1);
        ASSERT_EQ(bterrno, BT_ENOMARK);
      } else {
        cur_[i] = mark_[i];
        expect_pos(i, r, a, cur_[i].state);
      }
    } else {
      last_ = "look";
      expect_cursor(i);
    }
  }

  // Entries already in the tree (inserted one by one), then a bulk build of
  // n more given in random order, sorted with a memory budget small enough
  // to spill into runs; every handle starts over before the first entry.
  void bulk_fill(int before, int n, size_t budget) {
    for (int k = 0; k < before; k++) {
      Ent e = pick(false);
      if (m_.count(e)) continue;
      ASSERT_EQ(btinsert(h_[0], e.key.data(), uint16_t(e.key.size()), e.addr, 1), 1)
          << "bterrno " << bterrno;
      m_.insert(e);
    }
    BtBulk* b = btbulkstart(h_[1], budget);
    ASSERT_NE(b, nullptr);
    for (int k = 0; k < n; k++) {
      Ent e{random_key(), int32_t(rnd(100000))};
      if (m_.count(e)) continue;
      ASSERT_EQ(btbulkadd(b, e.key.data(), uint16_t(e.key.size()), e.addr), 1);
      m_.insert(e);
    }
    ASSERT_EQ(btbulkend(b), 1) << "bterrno " << bterrno;
    for (int i = 0; i < NH; i++) {
      cur_[i]  = {BT_BOF, {}};
      mark_[i] = {BT_NOMARK, {}};
    }
    last_ = "bulk build";
    batch_check();
  }

  void run(long ops, long reopen_at, int batch, int bulk = 0) {
    open_all(true);
    if (::testing::Test::HasFatalFailure()) return;
    if (bulk) {
      bulk_fill(bulk / 10, bulk, 4096);
      if (::testing::Test::HasFatalFailure()) return;
      growing_ = false;
    }
    for (long k = 0; k < ops; k++) {
      step();
      if (::testing::Test::HasFatalFailure()) return;
      if ((k + 1) % batch == 0) {
        batch_check();
        if (::testing::Test::HasFatalFailure()) return;
      }
      if (k == reopen_at) {
        batch_check();
        close_all();
        if (::testing::Test::HasFatalFailure()) return;
        open_all(false);
        if (::testing::Test::HasFatalFailure()) return;
        batch_check();
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    batch_check();
    close_all();
  }
};

long env_long(const char* name, long def) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 0) : def;
}

// The seed of a run: VELMORA_INDEX_SEED, or a fresh one (printed when the
// run fails, to reproduce it).
uint64_t run_seed() {
  return uint64_t(env_long("VELMORA_INDEX_SEED", long(std::random_device{}() & 0x7fffffff)));
}

// The number of entries a run keeps the index near, for page size P.
int target_for(uint16_t P) { return P == 33 ? 300 : P == 64 ? 800 : 2500; }

class ModelTest : public IndexDir, public ::testing::WithParamInterface<int> {};

TEST_P(ModelTest, AgreesWithAnOrderedSet) {
  const uint16_t P = uint16_t(GetParam());
  long total       = env_long("VELMORA_INDEX_OPS", DEFAULT_OPS);
  long ops         = total / 3;
  uint64_t seed    = run_seed();
  // the engine's cache; VELMORA_INDEX_BUFS tries others (4 is the least)
  ASSERT_EQ(btinit(uint16_t(env_long("VELMORA_INDEX_BUFS", 5)), 512), 1);
  int target = target_for(P);
  Runner r(seed * 1000 + P, P, "MODEL.IDX", target);
  long batch = env_long("VELMORA_INDEX_BATCH", P == 512 ? 2000 : 500);
  r.run(ops, ops / 2, int(batch));
  if (HasFailure())
    std::printf(
        "model test failed: page size %u at op %ld; reproduce with VELMORA_INDEX_SEED=%llu "
        "VELMORA_INDEX_OPS=%ld\n",
        P, r.op_, (unsigned long long)seed, total);
}

// A tree built in bulk (over entries inserted before) is an ordinary tree:
// the checker passes, and random insertions and deletions on it agree with
// the model as on a tree grown by insertion.
TEST_P(ModelTest, BulkBuiltTreeAgreesThroughLaterChanges) {
  const uint16_t P = uint16_t(GetParam());
  long ops         = env_long("VELMORA_INDEX_OPS", DEFAULT_OPS) / 12;
  uint64_t seed    = run_seed();
  ASSERT_EQ(btinit(5, 512), 1);
  int target = target_for(P);
  Runner r(seed * 1000 + P + 1, P, "BULK.IDX", target);
  r.run(ops, ops / 2, P == 512 ? 2000 : 500, target * 2);
  if (HasFailure())
    std::printf(
        "bulk model test failed: page size %u at op %ld; reproduce with VELMORA_INDEX_SEED=%llu\n",
        P, r.op_, (unsigned long long)seed);
}

// Entries above every entry reach the last leaf along the rightmost path
// without a descent while that path is known: long ascending runs, with
// deletions at the top (merging and freeing the last leaves) and the usual
// random changes and moves in between, agree with the model like any others.
TEST_P(ModelTest, InsertionsAtTheTopAgreeWithAnOrderedSet) {
  const uint16_t P = uint16_t(GetParam());
  long ops         = env_long("VELMORA_INDEX_OPS", DEFAULT_OPS) / 6;
  uint64_t seed    = run_seed();
  ASSERT_EQ(btinit(uint16_t(env_long("VELMORA_INDEX_BUFS", 5)), 512), 1);
  int target = target_for(P);
  Runner r(seed * 1000 + P + 2, P, "TOP.IDX", target);
  r.right_edge_ = true;
  r.run(ops, ops / 2, P == 512 ? 2000 : 500);
  if (HasFailure())
    std::printf(
        "top model test failed: page size %u at op %ld; reproduce with VELMORA_INDEX_SEED=%llu\n",
        P, r.op_, (unsigned long long)seed);
}

// Where the host cannot map NAME.IDX, every page comes and goes by a
// system call, and the tree is the same.
TEST_P(ModelTest, AgreesWithAnOrderedSetThroughCallsAlone) {
  const uint16_t P = uint16_t(GetParam());
  long ops         = env_long("VELMORA_INDEX_OPS", DEFAULT_OPS) / 6;
  uint64_t seed    = run_seed();
  ASSERT_EQ(btinit(5, 512), 1);
  dos_fault_no_maps(true);
  const long mapped = dos_map_stats().reads + dos_map_stats().writes;
  int target        = target_for(P);
  Runner r(seed * 1000 + P + 3, P, "CALLS.IDX", target);
  r.run(ops, ops / 2, P == 512 ? 2000 : 500);
  dos_fault_no_maps(false);
  EXPECT_EQ(dos_map_stats().reads + dos_map_stats().writes, mapped);
  if (HasFailure())
    std::printf(
        "calls-only model test failed: page size %u at op %ld; reproduce with "
        "VELMORA_INDEX_SEED=%llu\n",
        P, r.op_, (unsigned long long)seed);
}

INSTANTIATE_TEST_SUITE_P(PageSizes, ModelTest, ::testing::Values(33, 64, 512));

}  // namespace
