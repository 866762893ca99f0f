// The record engine against SQLite on the application's own work: adding
// videos (flushed after each), walking them in title order, finding each by
// its title, rebuilding the title index and copying the datafile. Each
// system runs in a child process of its own, so its peak memory and its
// bytes written are its own.
//
//   bench_engine_records [N ...]     (default: 10000 100000, or the sizes in
//                                     VELMORA_BENCH_VIDEOS, e.g. "10000 1000000")
//
// SQLite: one table of the nine fields, an index on title with a collation
// ordering as ours (ASCII letters folded, bytes otherwise, shorter first),
// one INSERT per transaction; synchronous OFF with no journal, and
// synchronous NORMAL with its WAL journal.
// Bytes written are what the process handed to write calls (/proc wchar),
// and for us also what went into NAME.IDX through its mapping.
// For our side it also counts, per operation, the index pages read from the
// file and the system calls made on the datafile (every DOS read and write
// is one pread or pwrite, or none when the mapping of NAME.IDX serves it;
// seeks only move a position kept in memory).
// The floor of the title walk: the records read in title order with one
// pread each, their addresses known beforehand.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "engine/engine.h"
#include "index/index.h"  // the key index peer is measured directly

namespace {

using Clock = std::chrono::steady_clock;

uint64_t wchar() {
  std::ifstream f("/proc/self/io");
  std::string k;
  uint64_t v = 0;
  while (f >> k >> v)
    if (k == "wchar:") return v + uint64_t(dos_map_stats().bytes_written);
  return 0;
}

std::string pad(std::string s, int w) {
  s.resize(size_t(w), ' ');
  return s;
}

// Video i, its nine texts padded to their widths; titles in no order.
std::vector<std::string> video(int i) {
  unsigned h = unsigned(i) * 2654435761u;
  char t[64];
  std::snprintf(t, sizeof t, "%c%s %08x", 'A' + int(h % 26),
                (h & 1) ? "lien Nights" : "he Long Road", h);
  return {pad(t, 60),       pad("Some Star", 60), pad("PG", 5),
          pad("Drama", 20), pad("1988", 4),       pad("Shelf 3", 60),
          pad("****", 6),   pad("quick", 60),     pad("", 649)};
}

struct Timer {
  Clock::time_point t0 = Clock::now();
  double secs() const { return std::chrono::duration<double>(Clock::now() - t0).count(); }
};

using Results = std::map<std::string, double>;

void op_line(const char* k, Results& e) {
  const std::string s = k;
  std::printf(
      "  ours per operation: %-6s %6.2f index page reads (%.2f from the mapping) %6.2f system "
      "calls\n",
      k, e[s + "_pages"], e[s + "_mapped"], e[s + "_calls"]);
}

// Index pages read and system calls on the datafile, counted from here
// (a page read or written through the mapping of NAME.IDX is no call).
struct Count {
  uint64_t pages = pgstats.reads;
  long mapped    = dos_map_stats().reads;
  long calls = dos_op_count(DOS_OP_READ) + dos_op_count(DOS_OP_WRITE) + dos_op_count(DOS_OP_OPEN) -
               dos_map_stats().reads - dos_map_stats().writes;
  void put(Results& r, const std::string& k, int n) const {
    Count now;
    r[k + "_pages"]  = double(now.pages - pages) / n;
    r[k + "_mapped"] = double(now.mapped - mapped) / n;
    r[k + "_calls"]  = double(now.calls - calls) / n;
  }
};

// The key of video i in the title index: the index id byte, the title, NUL.
std::string title_key(int16_t id, const std::string& title) {
  std::string k(1, char(id));
  k += title;
  k += '\0';
  return k;
}

void emit(int fd, const Results& r) {
  std::string s;
  for (auto& [k, v] : r) s += k + " " + std::to_string(v) + "\n";
  if (write(fd, s.data(), s.size()) < 0) std::perror("write");
}

// ---- the record engine ----
void run_engine(int n, Results& r) {
  Timer ta;
  uint64_t w0 = wchar();
  Count ca;
  Database* db       = icreate_db("bench", 0, video_field_names);
  const char* keys[] = {"title", nullptr};
  if (!db || iaddindex(db, "title", keys) != 1) std::exit(3);
  IndexHandle* t = ihandle(db, "title");
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> v = video(i);
    const char* f[10];
    for (int j = 0; j < 9; ++j) f[j] = v[size_t(j)].c_str();
    f[9] = nullptr;
    if (iaddrec(db, t, f) != 1 || iflush_db(db) != 1) std::exit(4);
  }
  iclose_db(db);
  r["add"]       = ta.secs();
  r["add_bytes"] = double(wchar() - w0) / n;
  ca.put(r, "add", n);

  Timer tw;
  Count cw;
  db = iopen_db("bench");
  t  = ihandle(db, "title");
  std::vector<char> buf(1024);
  char* fields[10];
  long seen = 0;
  std::vector<RecAddr> addrs;
  addrs.reserve(size_t(n));
  for (int16_t x = ifirst(db, t); x == 1; x = inext(db, t)) {
    int16_t len = 0;
    if (igetreclen(db, t, &len) != 1 || len > 1000) std::exit(5);
    if (igetrec(db, t, fields, buf.data(), uint16_t(len)) != 1) std::exit(5);
    seen += fields[8] != nullptr;
    RecAddr a = 0;
    btrecaddr(t->tree, &a);
    addrs.push_back(a);
  }
  iclose_db(db);
  r["walk"] = tw.secs();
  cw.put(r, "walk", n);
  if (seen != n) std::exit(6);

  // The floor: the same records in the same order, one pread each.
  {
    int fd = open("BENCH.DB", O_RDONLY);
    if (fd < 0) std::exit(5);
    Timer tf;
    long got = 0;
    for (RecAddr a : addrs) got += pread(fd, buf.data(), 960, a) > 2;
    r["walk_floor"] = tf.secs();
    close(fd);
    if (got != n) std::exit(6);
  }

  // Find each video by its title, in an order unrelated to the file's, and
  // read it.
  {
    db = iopen_db("bench");
    t  = ihandle(db, "title");
    std::vector<std::string> keys;
    keys.reserve(size_t(n));
    for (int i = 0; i < n; ++i) keys.push_back(title_key(t->id, video(int((i * 7919LL) % n))[0]));
    Timer tf;
    Count cf;
    for (const std::string& k : keys) {
      RecAddr a;
      if (btfind(t->tree, k.data(), uint16_t(k.size()), &a) != BT_EXACT) std::exit(12);
      t->state    = 1;  // the cursor stands on the found key
      int16_t len = 0;
      if (igetreclen(db, t, &len) != 1 || igetrec(db, t, fields, buf.data(), uint16_t(len)) != 1)
        std::exit(12);
    }
    r["find"] = tf.secs();
    cf.put(r, "find", n);
    iclose_db(db);
  }

  Timer tr;
  db                  = iopen_db("bench");
  const char* again[] = {"title", nullptr};  // iaddindex rewrites its list
  if (irecreate_idx(db, 512, 1) != 1 || iaddindex(db, "title", again) != 1) {
    std::fprintf(stderr, "rebuild: ierrno %d\n", ierrno);
    std::exit(7);
  }
  iclose_db(db);
  r["rebuild"] = tr.secs();

  // What keeping the old files cost that repair: NAME.DB, unchanged, is its
  // own old file, and NAME.IDX is kept by a second name (a copy where the
  // file system has no hard links). And what a damaged NAME.DB adds: its
  // copy NAME.DBK, through the same services index repair uses.
  {
    if (*irepairinfo()->databackup) std::exit(7);  // nothing was mended: nothing to copy
    Timer tk;
    if (dos_link("BENCH.IDX", "BENCHKEEP.TMP") != 0 || dos_delete("BENCHKEEP.TMP") != 0)
      std::exit(7);
    r["keep"] = tk.secs();
    Timer td;
    std::vector<uint8_t> mem(size_t(1 << 20) + DOS_DIRECT_ALIGN);
    uint8_t* run = mem.data() + (DOS_DIRECT_ALIGN - uintptr_t(mem.data()) % DOS_DIRECT_ALIGN);
    int16_t in   = dos_open("BENCH.DB", DOS_RDONLY);
    int16_t out  = dos_create("BENCHKEEP.TMP");
    if (in < 0 || out < 0) std::exit(7);
    for (int64_t got; (got = dos_read_run(in, run, size_t(1) << 20)) > 0;)
      if (dos_write_run(out, run, size_t(got)) != got) std::exit(7);
    if (dos_close(out) != 0) std::exit(7);
    dos_close(in);
    dos_delete("BENCHKEEP.TMP");
    r["keepdb"] = td.secs();
  }

  // The same repair of a NAME.DB whose first record's length word is
  // damaged (made 0): mended, so NAME.DB is copied to NAME.DBK first.
  {
    int16_t fd = dos_open("BENCH.DB", DOS_RDWR);
    uint8_t h[2], zero[2] = {0, 0};
    if (fd < 0 || dos_read(fd, h, 2) != 2) std::exit(7);
    int32_t first = 4 + int32_t(h[0] | (h[1] << 8));
    if (dos_seek(fd, first, DOS_SEEK_SET) != first || dos_write(fd, zero, 2) != 2) std::exit(7);
    dos_close(fd);
    const char* title[] = {"title", nullptr};
    Timer td;
    db = iopen_db("bench");
    if (irecreate_idx(db, 512, 1) != 1 || iaddindex(db, "title", title) != 1) std::exit(7);
    iclose_db(db);
    r["rebuild_damaged"] = td.secs();
    if (irepairinfo()->mended != 1 || !*irepairinfo()->databackup) std::exit(7);
  }

  Timer tc;
  if (icopy_db("bench", "benchcp", "title", 0) != 1) std::exit(8);
  r["copy"] = tc.secs();
  icloseall();
}

// ---- SQLite ----
int fold_cmp(void*, int an, const void* a, int bn, const void* b) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  for (int i = 0; i < an && i < bn; ++i) {
    uint8_t p = (x[i] >= 'a' && x[i] <= 'z') ? uint8_t(x[i] - 32) : x[i];
    uint8_t q = (y[i] >= 'a' && y[i] <= 'z') ? uint8_t(y[i] - 32) : y[i];
    if (p != q) return p < q ? -1 : 1;
  }
  return an < bn ? -1 : an > bn;
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, err);
    std::exit(9);
  }
}

sqlite3* sq_open(const char* file, const char* sync) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file, &db) != SQLITE_OK) std::exit(9);
  sqlite3_create_collation_v2(db, "FOLD", SQLITE_UTF8, nullptr, fold_cmp, nullptr);
  // synchronous OFF goes with no journal; NORMAL with the WAL journal it is
  // meant for
  exec(db, std::strcmp(sync, "OFF") == 0 ? "PRAGMA journal_mode=OFF" : "PRAGMA journal_mode=WAL");
  exec(db, (std::string("PRAGMA synchronous=") + sync).c_str());
  return db;
}

void run_sqlite(int n, const char* sync, Results& r) {
  std::filesystem::remove("bench.sqlite");
  Timer ta;
  uint64_t w0 = wchar();
  sqlite3* db = sq_open("bench.sqlite", sync);
  exec(db,
       "CREATE TABLE videos(title TEXT, star TEXT, rating TEXT, category TEXT, year TEXT,"
       " location TEXT, critique TEXT, qwik_note TEXT, notes TEXT)");
  exec(db, "CREATE INDEX title ON videos(title COLLATE FOLD)");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO videos VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> v = video(i);
    for (int j = 0; j < 9; ++j)
      sqlite3_bind_text(ins, j + 1, v[size_t(j)].c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(ins) != SQLITE_DONE) std::exit(10);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_close(db);
  r["add"]       = ta.secs();
  r["add_bytes"] = double(wchar() - w0) / n;

  Timer tw;
  db                = sq_open("bench.sqlite", sync);
  sqlite3_stmt* sel = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM videos ORDER BY title COLLATE FOLD", -1, &sel, nullptr);
  long seen = 0, bytes = 0;
  while (sqlite3_step(sel) == SQLITE_ROW) {
    for (int j = 0; j < 9; ++j) bytes += sqlite3_column_bytes(sel, j);
    seen += sqlite3_column_text(sel, 8) != nullptr;
  }
  sqlite3_finalize(sel);
  r["walk"] = tw.secs();
  if (seen != n) std::exit(11);

  {
    std::vector<std::string> titles;
    titles.reserve(size_t(n));
    for (int i = 0; i < n; ++i) titles.push_back(video(int((i * 7919LL) % n))[0]);
    sqlite3_stmt* f = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM videos WHERE title = ? COLLATE FOLD", -1, &f, nullptr);
    Timer tf;
    for (const std::string& k : titles) {
      sqlite3_bind_text(f, 1, k.data(), int(k.size()), SQLITE_STATIC);
      if (sqlite3_step(f) != SQLITE_ROW) std::exit(13);
      for (int j = 0; j < 9; ++j) bytes += sqlite3_column_bytes(f, j);
      sqlite3_reset(f);
    }
    r["find"] = tf.secs();
    sqlite3_finalize(f);
  }

  Timer tr;
  exec(db, "DROP INDEX title");
  exec(db, "CREATE INDEX title ON videos(title COLLATE FOLD)");
  r["rebuild"] = tr.secs();

  std::filesystem::remove("benchcp.sqlite");
  Timer tc;
  exec(db, "VACUUM INTO 'benchcp.sqlite'");
  r["copy"] = tc.secs();
  sqlite3_close(db);
}

// Runs fn in a child process; its results and its peak memory (KiB).
Results in_child(void (*fn)(int, const char*, Results&), int n, const char* arg) {
  int p[2];
  std::fflush(stdout);
  if (pipe(p) != 0) std::exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    Results r;
    fn(n, arg, r);
    emit(p[1], r);
    _exit(0);
  }
  close(p[1]);
  std::string out;
  char b[512];
  for (ssize_t k; (k = read(p[0], b, sizeof b)) > 0;) out.append(b, size_t(k));
  close(p[0]);
  int st = 0;
  struct rusage ru {};
  wait4(pid, &st, 0, &ru);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
    std::fprintf(stderr, "child failed (%d)\n", st);
    std::exit(2);
  }
  Results r;
  char key[64];
  double v;
  for (const char* s = out.c_str(); std::sscanf(s, "%63s %lf", key, &v) == 2;) {
    r[key] = v;
    s      = std::strchr(s, '\n');
    if (!s) break;
    ++s;
  }
  r["peak_kib"] = double(ru.ru_maxrss);
  return r;
}

void engine_child(int n, const char*, Results& r) { run_engine(n, r); }
void sqlite_child(int n, const char* sync, Results& r) { run_sqlite(n, sync, r); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (const char* e = getenv("VELMORA_BENCH_VIDEOS"); sizes.empty() && e)
    for (char* p = const_cast<char*>(e); *p;) {
      long v = std::strtol(p, &p, 10);
      if (v > 0) sizes.push_back(int(v));
      while (*p == ' ' || *p == ',') ++p;
      if (*p && (*p < '0' || *p > '9')) break;
    }
  if (sizes.empty()) sizes = {10000, 100000};
  char tmpl[] = "/tmp/velmora_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::filesystem::current_path(tmpl);
  std::printf(
      "record engine vs SQLite (one INSERT per transaction; sync=OFF without journal, "
      "NORMAL with WAL); ratio = ours / SQLite\n");
  std::map<int, double> per_video;
  std::map<std::string, std::map<int, double>> cost;
  for (int n : sizes) {
    for (const char* f : {"bench.DB", "bench.IDX", "benchcp.DB", "benchcp.IDX"})
      std::filesystem::remove(std::string(tmpl) + "/" + f);
    Results e   = in_child(engine_child, n, nullptr);
    Results off = in_child(sqlite_child, n, "OFF");
    Results nor = in_child(sqlite_child, n, "NORMAL");
    std::printf("\n%d videos\n", n);
    std::printf("  %-30s %10s %12s %12s %8s %8s\n", "", "ours s", "sync=OFF s", "NORMAL s", "/OFF",
                "/NORMAL");
    auto row = [&](const char* what, const char* k) {
      std::printf("  %-30s %10.3f %12.3f %12.3f %8.2f %8.2f\n", what, e[k], off[k], nor[k],
                  e[k] / off[k], e[k] / nor[k]);
    };
    row("add, flushed after each", "add");
    row("walk in title order, read all", "walk");
    row("find each by title, read it", "find");
    row("rebuild the title index", "rebuild");
    row("copy (icopy_db / VACUUM INTO)", "copy");
    std::printf("  %-30s %10.3f   (NAME.IDX kept by a second name; NAME.DB, unchanged, its own)\n",
                "  of rebuild: old files kept", e["keep"]);
    std::printf(
        "  %-30s %10.3f %12.3f %12.3f %8.2f %8.2f   (of it NAME.DB copied to NAME.DBK: %.3f s)\n",
        "rebuild, a length word damaged", e["rebuild_damaged"], off["rebuild"], nor["rebuild"],
        e["rebuild_damaged"] / off["rebuild"], e["rebuild_damaged"] / nor["rebuild"], e["keepdb"]);
    std::printf("  %-30s %10.0f %12.0f %12.0f %8.2f %8.2f\n", "bytes written per video added",
                e["add_bytes"], off["add_bytes"], nor["add_bytes"],
                e["add_bytes"] / off["add_bytes"], e["add_bytes"] / nor["add_bytes"]);
    std::printf("  %-30s %10.0f %12.0f %12.0f %8.2f %8.2f\n", "peak memory KiB", e["peak_kib"],
                off["peak_kib"], nor["peak_kib"], e["peak_kib"] / off["peak_kib"],
                e["peak_kib"] / nor["peak_kib"]);
    per_video[n] = e["add"] / n;
    std::printf("  ours per video added: %.2f us\n", 1e6 * e["add"] / n);
    std::printf(
        "  title walk over its floor (one pread per record in title order): %.3f s / %.3f s = "
        "%.2f\n",
        e["walk"], e["walk_floor"], e["walk"] / e["walk_floor"]);
    op_line("add", e);
    op_line("find", e);
    op_line("walk", e);
    for (const char* k : {"add", "walk", "find", "rebuild", "copy"}) cost[k][n] = e[k];
  }
  if (per_video.size() >= 2) {
    auto a = per_video.begin(), b = std::prev(per_video.end());
    double nlogn = (double(b->first) * std::log(double(b->first))) /
                   (double(a->first) * std::log(double(a->first)));
    std::printf(
        "\ngrowth of our cost from %d to %d videos (n log n predicts x%.1f, linear x%.1f):\n",
        a->first, b->first, nlogn, double(b->first) / a->first);
    for (auto& [k, m] : cost) std::printf("  %-8s x%.1f\n", k.c_str(), m[b->first] / m[a->first]);
    // n log n means the cost per video grows as log n: index repair's per
    // video against that (a ratio near 1 or below: no worse than n log n).
    double per  = (cost["rebuild"][b->first] / b->first) / (cost["rebuild"][a->first] / a->first);
    double logs = std::log(double(b->first)) / std::log(double(a->first));
    std::printf("  index repair per video: x%.2f, log n grows x%.2f: %.2f of n log n growth (%s)\n",
                per, logs, per / logs,
                per / logs <= 1.25 ? "stays n log n" : "grows faster than n log n");
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(tmpl);
  return 0;
}
