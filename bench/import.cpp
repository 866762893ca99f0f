// bench_import: velmora-tool's import of 100,000 videos against SQLite's
// .import of the same CSV, measured in the same run.
//
//   build/bench_import [VIDEOS]      (default 100000; VELMORA_BENCH_VIDEOS too)
//
// The CSV is generated deterministically with every field filled, so both
// sides load the same bytes. The ratio is velmora-tool's time over SQLite's.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tool.h"

namespace {

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

// Builds the whole CSV in memory, so generating it stays outside both timed imports. Each title
// ends with the row number i, which keeps titles distinct however the random words fall.
std::string make_csv(long n) {
  static const char* words[] = {"Night",  "Return", "Silent", "River", "Empire", "Last",   "Golden",
                                "Shadow", "Storm",  "Winter", "Dream", "Blue",   "Secret", "City"};
  static const char* cats[]  = {"Drama", "Comedy", "Science fiction", "Western", "Thriller"};
  static const char* ratings[] = {"G", "PG", "PG13", "R", "NC-17"};
  std::string s = "title,star,rating,category,year,location,critique,qwik_note,notes\r\n";
  uint32_t x    = 12345;
  auto rnd      = [&x] {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 30 of the state, giving 0 to 32767. The low bits of such a generator repeat
    // with short periods, which the small moduli below would expose.
    return (x >> 16) & 0x7FFF;
  };
  char buf[512];
  for (long i = 0; i < n; ++i) {
    // The star list needs its quotes because it holds a comma, and the notes because they hold a
    // line feed, so one record spans two lines of text. The precision of %.*s cuts the five
    // asterisks to between 1 and 5.
    snprintf(buf, sizeof buf,
             "%s %s %s %ld,\"Actor %u, Actress %u\",%s,%s,%u,Shelf %u box %u,%.*s,"
             "Bought in %u,\"Seen %u times.\nLent to a friend once.\"\r\n",
             words[rnd() % 14], words[rnd() % 14], words[rnd() % 14], i, rnd() % 500, rnd() % 500,
             ratings[rnd() % 5], cats[rnd() % 5], 1930 + rnd() % 90, rnd() % 40, rnd() % 20,
             int(1 + rnd() % 5), "*****", 1980 + rnd() % 40, rnd() % 9);
    s += buf;
  }
  return s;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  long n = 100000;
  if (const char* e = getenv("VELMORA_BENCH_VIDEOS")) n = atol(e);
  if (argc > 1) n = atol(argv[1]);
  // atol gives 0 for text that is not a number, so such input falls back to the default here.
  if (n <= 0) n = 100000;

  char tmpl[] = "/tmp/velmora-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path dir = tmpl;
  fs::path old = fs::current_path();
  fs::current_path(dir);
  { std::ofstream("videos.csv", std::ios::binary) << make_csv(n); }
  // The temporary stream above is destroyed at the end of its statement, so the file is flushed
  // and closed before its size is read.
  double mb = double(fs::file_size("videos.csv")) / 1e6;

  std::ostringstream out, err;
  auto t0     = Clock::now();
  int rc      = vtool::cmd_import("videos", "videos.csv", out, err);
  double ours = seconds(Clock::now() - t0);
  if (rc != 0) {
    std::cerr << err.str();
    return 1;
  }

  t0          = Clock::now();
  // This span includes starting a shell and the sqlite3 program, while the import above runs
  // inside this process. videos.sqlite does not exist yet, so .import creates the table from the
  // CSV's header row.
  int st      = system("sqlite3 videos.sqlite '.mode csv' '.import videos.csv videos' 2>&1");
  double peer = seconds(Clock::now() - t0);
  if (st != 0) {
    std::cerr << "sqlite3 .import failed (is the sqlite3 program installed?)\n";
    return 1;
  }

  double db_mb = double(fs::file_size("VIDEOS.DB") + fs::file_size("VIDEOS.IDX")) / 1e6;
  double sq_mb = double(fs::file_size("videos.sqlite")) / 1e6;
  printf("import of %ld videos (%.1f MB of CSV)\n", n, mb);
  printf("  velmora-tool import : %8.3f s  %9.0f videos/s  datafile %.1f MB\n", ours, n / ours,
         db_mb);
  printf("  sqlite3 .import     : %8.3f s  %9.0f videos/s  database %.1f MB\n", peer, n / peer,
         sq_mb);
  printf("  ratio velmora/sqlite: %8.2f\n", ours / peer);
  fs::current_path(old);
  fs::remove_all(dir);
  return 0;
}
