// index_btree.cpp - the key index against SQLite's B-tree on the record
// engine's title keys (an id byte, a 60-character title padded with spaces,
// its NUL): insertions, finds, a full cursor walk and deletion of every entry,
// for keys inserted in random and in sorted order. Prints operations per
// second for both and ours over SQLite's, page reads and writes per
// operation (counted in our cache), the height and the fill factor.
//
//   bench_index_btree [n ...]      (default: 100000 1000000, or VELMORA_BENCH_VIDEOS)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "index/index.h"

namespace {

using Clock = std::chrono::steady_clock;

double secs(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Keys {
  std::vector<std::string> k;  // 62 bytes each
};

// Key i is 1 + 60 + 1 = 62 bytes. Five words of at most six letters with their spaces take 34
// characters, so the number appended after them lies well inside the 60 and resize pads without
// cutting it off. That number is what keeps keys distinct, and the finds and the walk count rely
// on it.
Keys make_keys(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  static const char* words[] = {"The",  "Night", "Of",   "Return", "Red",  "River",
                                "Last", "Star",  "Blue", "House",  "Dark", "Summer",
                                "Lost", "City",  "King", "Ghost",  "Love", "War"};
  Keys ks;
  ks.k.reserve(n);
  for (size_t i = 0; i < n; i++) {
    std::string t;
    int w = 2 + int(rng() % 4);
    for (int j = 0; j < w; j++) t += std::string(j ? " " : "") + words[rng() % 18];
    t += " " + std::to_string(i);  // titles are distinct
    t.resize(60, ' ');
    std::string key(1, '\x01');
    key += t;
    // The NUL is part of the string's length, so passing data() with 62 hands it over as a key
    // byte.
    key += '\0';
    ks.k.push_back(key);
  }
  return ks;
}

// Lets SQLite order keys with the index's own comparison, so both trees sort the same bytes alike
// and pay for the same compare function. The narrowing to uint16_t holds because the benchmark's
// keys are 62 bytes.
int collate(void*, int an, const void* a, int bn, const void* b) {
  return btkeycmp(static_cast<const uint8_t*>(a), uint16_t(an), static_cast<const uint8_t*>(b),
                  uint16_t(bn));
}

struct Phase {
  const char* name;
  double ours = 0, sqlite = 0;   // seconds; sqlite: 512-byte pages, a cache of 5 of them
  double sqlite_def = 0;         // SQLite's default page size and cache
  double ours_def   = 0;         // ours with SQLite's default page size and cache memory
  double reads = 0, writes = 0;  // our page transfers per operation
};

// The position in ph is the phase number used throughout: 0 insert, 1 find, 2 walk, 3 delete. fill
// and fill_all are taken after the insertions, fill_half once half the entries are gone.
struct Result {
  Phase ph[4]     = {{"insert"}, {"find"}, {"walk"}, {"delete"}};
  uint16_t height = 0;
  double fill = 0, fill_all = 0, fill_half = 0;
};

// An ordinary function rather than an assert, so the operations passed as its argument run in
// every build, with NDEBUG too. The timed loops depend on that.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark check failed: %s (bterrno %d)\n", what, bterrno);
    std::exit(1);
  }
}

// Also stops the run if btcheck reports a problem, so the figures come from a tree that passed. A
// tree with no leaves or no capacity gives 0 instead of a division by zero, and height may be null
// when the caller does not want it.
void fills(BtHandle* h, double* leaf, double* all, uint16_t* height) {
  BtStats st;
  std::vector<std::string> probs;
  check(btcheck(h, &probs, &st) == 0, "tree sound");
  *leaf = st.leaves ? double(st.leafbytes) / (double(st.leaves) * btpagesize()) : 0;
  *all  = st.capacity ? double(st.nodebytes) / double(st.capacity) : 0;
  if (height) *height = st.height;
}

void run_sqlite(const Keys& ks, const std::vector<size_t>& order,
                const std::vector<size_t>& delorder, Result& res, bool small) {
  const size_t n = order.size();
  // ---- SQLite, same keys, same order ----
  std::filesystem::remove("bench.sqlite");
  sqlite3* db;
  check(sqlite3_open("bench.sqlite", &db) == SQLITE_OK, "sqlite open");
  // The collation must be registered before the CREATE TABLE below, which names it. It belongs to
  // this connection and is not stored in the file.
  sqlite3_create_collation(db, "VELMORA", SQLITE_UTF8, nullptr, collate);
  // same memory as ours: 512-byte pages and a cache of 5 pages (2.5 KiB);
  // else SQLite's default page size and cache
  if (small)
    sqlite3_exec(db, "PRAGMA page_size=512; PRAGMA cache_size=5;", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;", nullptr, nullptr, nullptr);
  check(
      sqlite3_exec(
          db, "CREATE TABLE t(k TEXT COLLATE VELMORA, a INTEGER, PRIMARY KEY(k, a)) WITHOUT ROWID",
          nullptr, nullptr, nullptr) == SQLITE_OK,
      "sqlite create");
  sqlite3_stmt *ins, *sel, *walk, *del;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db, "SELECT a FROM t WHERE k = ?", -1, &sel, nullptr);
  sqlite3_prepare_v2(db, "SELECT a FROM t ORDER BY k, a", -1, &walk, nullptr);
  sqlite3_prepare_v2(db, "DELETE FROM t WHERE k = ? AND a = ?", -1, &del, nullptr);
  // BEGIN and COMMIT lie inside the clock, so the cost of ending the transaction is charged to its
  // phase. The value of small picks the field, which lets two calls fill the same Result without
  // overwriting each other.
  auto time_sql = [&](Phase& p, auto fn) {
    auto t0 = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    fn();
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    (small ? p.sqlite : p.sqlite_def) = secs(t0, Clock::now());
  };
  time_sql(res.ph[0], [&] {
    for (size_t i : order) {
      // SQLITE_STATIC makes SQLite use the caller's bytes without copying them. That holds because
      // ks outlives the statements and is not changed. The explicit length carries the final NUL
      // into the key.
      sqlite3_bind_text(ins, 1, ks.k[i].data(), 62, SQLITE_STATIC);
      sqlite3_bind_int(ins, 2, int(i));
      check(sqlite3_step(ins) == SQLITE_DONE, "sqlite insert");
      sqlite3_reset(ins);
    }
  });
  time_sql(res.ph[1], [&] {
    // Finds follow the shuffled deletion order, so even keys inserted in sorted order are looked
    // up at random. Comparing the column with i proves that the right row came back, not just some
    // row.
    for (size_t i : delorder) {
      sqlite3_bind_text(sel, 1, ks.k[i].data(), 62, SQLITE_STATIC);
      check(sqlite3_step(sel) == SQLITE_ROW && sqlite3_column_int(sel, 0) == int(i), "sqlite find");
      // The statement stopped at its first row and is still active; it must be reset before the
      // next key can be bound.
      sqlite3_reset(sel);
    }
  });
  time_sql(res.ph[2], [&] {
    size_t c = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) c++;
    sqlite3_reset(walk);
    check(c == n, "sqlite walk");
  });
  time_sql(res.ph[3], [&] {
    for (size_t i : delorder) {
      sqlite3_bind_text(del, 1, ks.k[i].data(), 62, SQLITE_STATIC);
      sqlite3_bind_int(del, 2, int(i));
      check(sqlite3_step(del) == SQLITE_DONE, "sqlite delete");
      sqlite3_reset(del);
    }
  });
  // Statements are finalized first because sqlite3_close refuses to close a connection that still
  // has some.
  for (sqlite3_stmt* s : {ins, sel, walk, del}) sqlite3_finalize(s);
  sqlite3_close(db);
  std::filesystem::remove("bench.sqlite");
}

// Our key index on the same work, with nbufs buffers of pagesize bytes:
// times into each phase's ours (def false) or ours_def (def true); the page
// transfers and the fill for the program's own cache only.
void run_ours(const Keys& ks, const std::vector<size_t>& order, const std::vector<size_t>& delorder,
              Result& res, uint16_t nbufs, uint16_t pagesize, bool def) {
  const size_t n = order.size();
  check(btinit(nbufs, pagesize) == 1, "btinit");
  BtHandle* h = btcreate("BENCH.IDX", nullptr, int16_t(pagesize));
  check(h != nullptr, "btcreate");
  // Takes the difference of the global page counters around fn and divides it by n, so in the walk
  // an operation is one entry visited. When def is true it returns before storing transfers, which
  // leaves those of the small-cache run in place.
  auto measure = [&](Phase& p, auto fn) {
    PgStats s0 = pgstats;
    auto t0    = Clock::now();
    fn();
    (def ? p.ours_def : p.ours) = secs(t0, Clock::now());
    if (def) return;
    p.reads  = double(pgstats.reads - s0.reads) / double(n);
    p.writes = double(pgstats.writes - s0.writes) / double(n);
  };
  measure(res.ph[0], [&] {
    for (size_t i : order) check(btinsert(h, ks.k[i].data(), 62, RecAddr(i), 1) == 1, "insert");
    // The flush is inside the measured phase, so pages still waiting in the cache are counted in
    // both the time and the writes of the insertions.
    btflush(h);
  });
  // Runs between two measured phases, so the pages btcheck reads are charged to neither.
  if (!def) fills(h, &res.fill, &res.fill_all, &res.height);
  measure(res.ph[1], [&] {
    RecAddr a;
    for (size_t i : delorder)
      check(btfind(h, ks.k[i].data(), 62, &a) == BT_EXACT && a == RecAddr(i), "find");
  });
  measure(res.ph[2], [&] {
    RecAddr a;
    size_t c = 0;
    // Starts from an empty key and goes on while the result is 1, 2 or 3; any other value ends the
    // walk. Had it begun past the first entry or stopped early, c would fall short of n and the
    // check below would end the run.
    for (int16_t r = btfind(h, "", 0, &a); r == 2 || r == 3 || r == 1; r = btnext(h, &a)) c++;
    check(c == n, "walk");
  });
  {
    // deletion, with the fill after a random half measured outside the clock
    PgStats s0 = pgstats;
    auto t0    = Clock::now();
    // The first half is n / 2 rounded down: for n = 5 this loop deletes 2 entries and the later
    // one the remaining 3.
    for (size_t j = 0; j < n / 2; j++)
      check(btdelete(h, ks.k[delorder[j]].data(), 62, RecAddr(delorder[j])) == 1, "delete");
    double t   = secs(t0, Clock::now());
    PgStats s1 = pgstats;
    double all;
    // Lies between the snapshots s1 and s2 and between the two clock spans, so neither its time
    // nor its page reads reach the deletion figures.
    if (!def) fills(h, &res.fill_half, &all, nullptr);
    PgStats s2 = pgstats;
    t0         = Clock::now();
    for (size_t j = n / 2; j < n; j++)
      check(btdelete(h, ks.k[delorder[j]].data(), 62, RecAddr(delorder[j])) == 1, "delete");
    btflush(h);
    (def ? res.ph[3].ours_def : res.ph[3].ours) = t + secs(t0, Clock::now());
    if (!def) {
      // Adds the transfers of the two halves and leaves out those between s1 and s2. With reads of
      // 100, 500, 620 and finally 1000 the sum is 400 + 380 = 780.
      res.ph[3].reads  = double(s1.reads - s0.reads + pgstats.reads - s2.reads) / double(n);
      res.ph[3].writes = double(s1.writes - s0.writes + pgstats.writes - s2.writes) / double(n);
    }
  }
  btclose(h);
  // Ends what btinit began, so the next call can start with another buffer count and page size.
  btexit();
  std::filesystem::remove("BENCH.IDX");
}

// SQLite's defaults in this build: its page size, and its cache in pages
// (a negative cache_size is KiB), so ours can be given the same memory.
void sqlite_defaults(uint16_t* pagesize, uint16_t* nbufs) {
  sqlite3* db;
  check(sqlite3_open(":memory:", &db) == SQLITE_OK, "sqlite open");
  long page = 4096, cache = -2000;
  sqlite3_stmt* st;
  if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK) {
    if (sqlite3_step(st) == SQLITE_ROW) page = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  if (sqlite3_prepare_v2(db, "PRAGMA cache_size", -1, &st, nullptr) == SQLITE_OK) {
    if (sqlite3_step(st) == SQLITE_ROW) cache = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  // A cache of -2000 with pages of 4096 bytes gives 2000 * 1024 / 4096 = 500 pages. The clamps
  // below keep both results within uint16_t, and the page size also within the int16_t that
  // btcreate is given.
  long pages = cache < 0 ? -cache * 1024 / page : cache;
  *pagesize  = uint16_t(std::clamp(page, 512L, 16384L));
  *nbufs     = uint16_t(std::clamp(pages, 5L, 60000L));
}

// All four runs write to one Result, each to its own fields. The first also supplies the height,
// the fill factors and the page transfers.
Result run(const Keys& ks, const std::vector<size_t>& order, const std::vector<size_t>& delorder) {
  Result res;
  uint16_t defpage = 4096, defbufs = 500;
  sqlite_defaults(&defpage, &defbufs);
  run_ours(ks, order, delorder, res, 5, 512, false);
  run_ours(ks, order, delorder, res, defbufs, defpage, true);
  run_sqlite(ks, order, delorder, res, true);
  run_sqlite(ks, order, delorder, res, false);
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; i++) sizes.push_back(size_t(std::strtoul(argv[i], nullptr, 10)));
  if (const char* e = getenv("VELMORA_BENCH_VIDEOS"); sizes.empty() && e)
    for (char* p = const_cast<char*>(e); *p;) {
      // strtoul moves p past the number it read, and blanks and commas are skipped after it, so
      // "1000, 5000" gives two sizes. The break below ends the loop at any other character, where
      // strtoul would make no progress.
      unsigned long v = std::strtoul(p, &p, 10);
      if (v > 0) sizes.push_back(size_t(v));
      while (*p == ' ' || *p == ',') ++p;
      if (*p && (*p < '0' || *p > '9')) break;
    }
  if (sizes.empty()) sizes = {100000, 1000000};
  auto old    = std::filesystem::current_path();
  char tmpl[] = "/tmp/velmora-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::filesystem::current_path(tmpl);
  std::printf(
      "key index (5 buffers of 512 bytes, 512-byte pages) vs SQLite %s (WITHOUT ROWID, "
      "synchronous off, no journal, one transaction a phase): SQL = 512-byte pages and a cache "
      "of 5 pages as ours, SQLdef = its default page size and cache; oursdef = ours with "
      "SQLite's default page size and cache memory, def/def its time over SQLdef's; 62-byte "
      "title keys\n",
      sqlite3_libversion());
  std::printf(
      "fill factor: bytes used in leaves over their pages; anchors: 69%% split only (Yao), "
      "81%% shift into a neighbour and split two into three (Kuspert)\n\n");
  // Indexed by size, insertion order and phase. It has room for the first two sizes only, hence
  // the si < 2 test where it is filled.
  double per_op[2][2][4] = {};
  for (size_t si = 0; si < sizes.size(); si++) {
    size_t n = sizes[si];
    Keys ks  = make_keys(n, 42 + n);
    std::vector<size_t> sorted(n);
    // The orders are lists of positions in ks.k, not of keys. A position also serves as the record
    // address stored with its key, which is how a find is verified.
    std::iota(sorted.begin(), sorted.end(), 0);
    // Sorts with the index's own comparison, so the sorted run inserts in strictly ascending key
    // order as the tree sees it.
    std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
      return btkeycmp(reinterpret_cast<const uint8_t*>(ks.k[a].data()), 62,
                      reinterpret_cast<const uint8_t*>(ks.k[b].data()), 62) < 0;
    });
    std::vector<size_t> random = sorted;
    std::mt19937_64 rng(7 + n);
    std::shuffle(random.begin(), random.end(), rng);
    // Shuffled with the same generator after it has already produced the insertion order, so
    // deletion does not simply replay insertion. Both insertion orders share this one list.
    std::vector<size_t> delorder = sorted;
    std::shuffle(delorder.begin(), delorder.end(), rng);
    for (int o = 0; o < 2; o++) {
      Result r = run(ks, o == 0 ? random : sorted, delorder);
      std::printf(
          "n = %zu, inserted in %s order: height %u, fill %.1f%% (all nodes %.1f%%), "
          "after deleting a random half %.1f%%\n",
          n, o == 0 ? "random" : "sorted", r.height, 100 * r.fill, 100 * r.fill_all,
          100 * r.fill_half);
      std::printf("  %-7s %12s %12s %12s %9s %9s %10s %10s %12s %9s\n", "", "ours op/s", "SQL op/s",
                  "SQLdef op/s", "time/SQL", "/SQLdef", "reads/op", "writes/op", "oursdef op/s",
                  "def/def");
      for (int p = 0; p < 4; p++) {
        const Phase& ph = r.ph[p];
        double a = double(n) / ph.ours, b = double(n) / ph.sqlite, c = double(n) / ph.sqlite_def;
        std::printf("  %-7s %12.0f %12.0f %12.0f %9.2f %9.2f %10.2f %10.2f %12.0f %9.2f\n", ph.name,
                    a, b, c, ph.ours / ph.sqlite, ph.ours / ph.sqlite_def, ph.reads, ph.writes,
                    double(n) / ph.ours_def, ph.ours_def / ph.sqlite_def);
        if (si < 2) per_op[si][o][p] = ph.ours / double(n);
      }
      std::printf("\n");
    }
  }
  if (sizes.size() >= 2) {
    // The cost of one operation is expected to grow with log n: from 100000 to 1000000 that is 6 /
    // 5, or x1.20.
    double expect = std::log(double(sizes[1])) / std::log(double(sizes[0]));
    std::printf(
        "growth of our cost per operation from n = %zu to n = %zu (n log n predicts x%.2f per "
        "op):\n",
        sizes[0], sizes[1], expect);
    for (int o = 0; o < 2; o++) {
      std::printf("  %s:", o == 0 ? "random" : "sorted");
      for (int p = 0; p < 4; p++)
        std::printf(" %s x%.2f", Result().ph[p].name, per_op[1][o][p] / per_op[0][o][p]);
      std::printf("\n");
    }
  }
  // Leaves the temporary directory before it is removed.
  std::filesystem::current_path(old);
  std::filesystem::remove_all(tmpl);
  return 0;
}
