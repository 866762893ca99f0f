// bench_talkova: TALKOVA over 100,000 generated videos against the same
// filters run as SQL on SQLite, measured in the same run.
//
//   build/bench_talkova [VIDEOS]      (default 100000; VELMORA_BENCH_VIDEOS too)
//
// The videos are generated deterministically and imported into a datafile
// with velmora-tool; SQLite gets the same rows in memory: a table of the nine
// fields (year and critique also as numbers), an index on title, and FTS5
// (porter stemming) over title, comment line and notes. Figures:
//   load   Catalogue::load of the datafile (median of 3), against SQLite
//          filling its table, index and FTS5 from the same rows;
//   each of twenty questions: Session::ask (reading the question included)
//          against preparing and stepping the SQL of the same filter,
//          collecting the matching rowids in the answer's order (median of
//          many runs each); the ratio is TALKOVA's time over SQLite's;
//   memory the peak resident size of a child process that only loads the
//          datafile and asks the questions.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "talkova/talkova.h"
#include "tool.h"

namespace {

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

// Holds the fields as text, in the column order of the CSV. The vector of rows is also the memory
// SQLite binds from, so it must stay unchanged while the tables are filled.
struct Row {
  std::string title, star, rating, category, year, location, critique, qwik, notes;
};

uint32_t rnd_state = 20261224;
// Drops the low 8 bits, the least random ones of such a generator, and returns the next 24, so 0
// to 16777215. The state is shared by every caller: adding or removing one draw changes all the
// data that follows it.
uint32_t rnd() {
  rnd_state = rnd_state * 1103515245u + 12345u;
  return (rnd_state >> 8) & 0xFFFFFF;
}
// N is deduced from the array, so the lists can grow without a count to maintain. Repeating an
// entry raises its chance: the comment-line list has "" three times among its eleven entries.
template <size_t N>
const char* pick(const char* const (&a)[N]) {
  return a[rnd() % N];
}

// Mixes random fields with rows planted at fixed intervals, so the questions about particular
// people find matches however the draws fall.
std::vector<Row> generate(long n) {
  static const char* const first[] = {
      "John",   "Mary",   "James",   "Ingrid", "Humphrey", "Grace",     "Cary", "Audrey",
      "Tom",    "Meg",    "Clint",   "Sophia", "Robert",   "Julia",     "Paul", "Diane",
      "Henry",  "Ava",    "Gregory", "Lauren", "Jack",     "Marilyn",   "Gene", "Judy",
      "Peter",  "Olivia", "Michael", "Susan",  "Harrison", "Sigourney", "Al",   "Faye",
      "Dustin", "Jane",   "Kevin",   "Emma"};
  static const char* const last_a[]      = {"Ash", "Bell", "Brook", "Card",  "Dal",   "Fair",
                                            "Gar", "Hart", "Kings", "Lang",  "Mar",   "North",
                                            "Pem", "Rad",  "Stan",  "Thorn", "Wells", "Win"};
  static const char* const last_b[]      = {"ford",  "ton",   "ley",  "wick", "more",  "field",
                                            "son",   "well",  "dale", "by",   "worth", "man",
                                            "ridge", "hurst", "cott", "wood"};
  static const char* const title_words[] = {
      "Night",   "Return",   "Silent",   "River",   "Empire",   "Last",   "Golden",  "Shadow",
      "Storm",   "Winter",   "Dream",    "Blue",    "Secret",   "City",   "Falcon",  "Sleep",
      "Window",  "Train",    "Island",   "Summer",  "Stranger", "Garden", "Thunder", "Road",
      "Heart",   "Kingdom",  "Mountain", "Harbour", "Desert",   "Moon",   "Station", "Letter",
      "Journey", "Wild",     "Broken",   "Crimson", "Lonely",   "Iron",   "Glass",   "Forgotten",
      "Hidden",  "Midnight", "Sunset",   "Valley",  "Castle",   "Bridge", "Ghost",   "Song",
      "Angel",   "Thief"};
  static const char* const cats[] = {
      "drama",  "comedy",          "western",     "mystery", "thriller",
      "horror", "science fiction", "romance",     "musical", "animation",
      "action", "adventure",       "documentary", "war",     "crime"};
  static const char* const ratings[]    = {"G", "PG", "PG13", "R", "NR"};
  static const char* const note_words[] = {
      "a",          "the",       "of",        "and",      "in",      "with",      "heist",
      "heists",     "chase",     "detective", "murder",   "love",    "town",      "family",
      "war",        "ship",      "train",     "robbery",  "casino",  "spy",       "revenge",
      "escape",     "prison",    "journey",   "island",   "secret",  "letter",    "wedding",
      "storm",      "fire",      "gold",      "treasure", "ghost",   "haunted",   "house",
      "ranch",      "sheriff",   "outlaw",    "singer",   "dancer",  "band",      "school",
      "teacher",    "doctor",    "nurse",     "hospital", "lawyer",  "trial",     "judge",
      "jury",       "newspaper", "reporter",  "election", "senator", "king",      "queen",
      "prince",     "castle",    "dragon",    "wizard",   "robot",   "space",     "planet",
      "alien",      "invasion",  "monster",   "zombie",   "vampire", "werewolf",  "restored",
      "widescreen", "colour",    "tape",      "worn",     "copy",    "recorded",  "television",
      "christmas",  "holiday",   "summer",    "winter",   "classic", "favourite", "remake",
      "sequel"};
  static const char* const qwik[]    = {"",
                                        "",
                                        "",
                                        "Play it again",
                                        "Two tapes",
                                        "Hitchcock",
                                        "Colour restored",
                                        "Director's cut wanted",
                                        "Recorded from TV",
                                        "Widescreen",
                                        "Boxed set"};
  static const char* const lenders[] = {"Ann", "Bob", "Carol", "Dave", "Eve"};
  std::vector<Row> rows;
  rows.reserve(size_t(n));
  for (long i = 0; i < n; ++i) {
    Row r;
    int tw  = 1 + int(rnd() % 3);
    r.title = rnd() % 4 == 0 ? "The " : "";
    for (int w = 0; w < tw; ++w) r.title += std::string(w ? " " : "") + pick(title_words);
    // Replaces the title only after its draws are made, so planting it does not shift the random
    // sequence. With 100000 rows it happens 20 times, as "Casablanca 0", "Casablanca 5000" and so
    // on.
    if (i % 5000 == 0) r.title = "Casablanca";
    // The row number makes titles distinct, so ordering by title leaves no ties.
    r.title += " " + std::to_string(i);
    // One to three names, within the field's 60 characters.
    std::vector<std::string> names;
    int ns = 1 + int(rnd() % 3);
    for (int k = 0; k < ns; ++k)
      names.push_back(std::string(pick(first)) + " " + pick(last_a) + pick(last_b));
    // Planting by row number gives fixed counts: in 100000 rows 250 are divisible by 400 and 143
    // by 700. Rows divisible by both, each 2800th, get both names, unless there is only one name;
    // then this one is overwritten by the next line.
    if (i % 400 == 0) names[0] = "Humphrey Bogart";
    if (i % 700 == 0) names.back() = "Ingrid Bergman";
    for (auto& nm : names) {
      // The 2 allows for the separator and is counted for the first name too. Two names of 20
      // characters make 42; a third of 20 would give 64 and is left out, while "Ingrid Bergman"
      // gives 58 and still fits, so a planted name is not lost.
      if (r.star.size() + nm.size() + 2 > 60) break;
      r.star += (r.star.empty() ? "" : ", ") + nm;
    }
    r.rating   = pick(ratings);
    r.category = pick(cats);
    // Years run from 1930 to 2024.
    r.year     = std::to_string(1930 + rnd() % 95);
    // One draw decides the kind of place: values 0 to 2, about 3 in 100, are lent out and the rest
    // stand on shelves A to T.
    uint32_t l = rnd() % 100;
    r.location = l < 3 ? std::string("Lent to ") + pick(lenders)
                       : std::string("Shelf ") + char('A' + rnd() % 20);
    // The number of asterisks is the rating itself; fill_sqlite takes the length of this string as
    // the stars column.
    r.critique = std::string(1 + rnd() % 5, '*');
    r.qwik     = pick(qwik);
    // Between 0 and 29 words. At 0 the notes stay empty, without even the full stop.
    int nw     = int(rnd() % 30);
    for (int w = 0; w < nw; ++w) r.notes += std::string(w ? " " : "") + pick(note_words);
    if (nw) r.notes += ".";
    rows.push_back(std::move(r));
  }
  return rows;
}

// Always quotes the field and doubles each quote inside it, so commas and quotes in the text
// survive: say "hi" becomes "say ""hi""".
std::string csv_field(const std::string& s) {
  std::string o = "\"";
  for (char c : s) o += c == '"' ? std::string("\"\"") : std::string(1, c);
  return o + "\"";
}

void write_csv(const std::vector<Row>& rows, const char* path) {
  std::ofstream f(path, std::ios::binary);
  f << "title,star,rating,category,year,location,critique,qwik_note,notes\r\n";
  // Rating, year and critique go out bare because the generator gives them no comma, quote or line
  // break. Other values there would need csv_field as well. The stream closes on return, so the
  // import finds a complete file.
  for (auto& r : rows)
    f << csv_field(r.title) << ',' << csv_field(r.star) << ',' << r.rating << ','
      << csv_field(r.category) << ',' << r.year << ',' << csv_field(r.location) << ',' << r.critique
      << ',' << csv_field(r.qwik) << ',' << csv_field(r.notes) << "\r\n";
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Returns the middle of the sorted times, so one slow run does not move the result: element 1 of
// 3, element 10 of 21. runs must be at least 1. Whatever the last call of f leaves in captured
// variables is still there for the caller.
template <class F>
double median_time(F f, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    t.push_back(seconds(Clock::now() - t0));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Any failure ends the program, so callers need no result to test.
void exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    fprintf(stderr, "sqlite: %s\n  in %s\n", msg ? msg : "?", sql);
    exit(1);
  }
}

// Returns an open in-memory database that the caller must close. The row ids are the positions in
// rows counted from 1, and they link the two tables.
sqlite3* fill_sqlite(const std::vector<Row>& rows) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  exec(db,
       "CREATE TABLE videos(id INTEGER PRIMARY KEY, title TEXT, star TEXT, rating TEXT, category "
       "TEXT,"
       " year TEXT, location TEXT, critique TEXT, qwik_note TEXT, notes TEXT, year_num INT, stars "
       "INT)");
  // Uses the same collation as the queries' ORDER BY, so SQLite can take the title order from this
  // index instead of sorting.
  exec(db, "CREATE INDEX videos_title ON videos(title COLLATE NOCASE)");
  // With content='videos' the FTS5 table keeps only its index and refers to videos for the text.
  // It does not follow changes there by itself, which is why each row below is inserted into both
  // tables under the same id.
  exec(db,
       "CREATE VIRTUAL TABLE words USING fts5(title, qwik_note, notes, content='videos', "
       "content_rowid='id',"
       " tokenize='porter unicode61')");
  // One transaction for all rows; without it each INSERT would be a transaction of its own.
  exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO videos VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  sqlite3_stmt* ft = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO words(rowid, title, qwik_note, notes) VALUES(?,?,?,?)", -1,
                     &ft, nullptr);
  long id = 0;
  for (auto& r : rows) {
    ++id;
    // Lists the fields in column order so that one loop can bind them: index 0 goes to parameter 2
    // and index 8, the notes, to parameter 10. Parameter 1 is the id, and 11 and 12 are the
    // numeric columns.
    const std::string* f[9] = {&r.title,    &r.star,     &r.rating, &r.category, &r.year,
                               &r.location, &r.critique, &r.qwik,   &r.notes};
    sqlite3_bind_int64(st, 1, id);
    for (int i = 0; i < 9; ++i)
      sqlite3_bind_text(st, i + 2, f[i]->c_str(), int(f[i]->size()), SQLITE_STATIC);
    sqlite3_bind_int(st, 11, atoi(r.year.c_str()));
    sqlite3_bind_int(st, 12, int(r.critique.size()));
    sqlite3_step(st);
    // A statement that has run must be reset before it takes new values. The SQLITE_STATIC
    // pointers aim into rows, which does not change during the loop.
    sqlite3_reset(st);
    sqlite3_bind_int64(ft, 1, id);
    sqlite3_bind_text(ft, 2, r.title.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(ft, 3, r.qwik.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(ft, 4, r.notes.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(ft);
    sqlite3_reset(ft);
  }
  sqlite3_finalize(st);
  sqlite3_finalize(ft);
  exec(db, "COMMIT");
  return db;
}

// Runs sql and returns how many rows it gave (a count's or table's value
// summed when the query counts).
long run_sql(sqlite3* db, const std::string& sql, bool counting) {
  // The statement is prepared anew on each call, so a timed run includes SQLite's parsing and
  // planning, as Session::ask includes reading the question.
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    fprintf(stderr, "sqlite: %s\n  in %s\n", sqlite3_errmsg(db), sql.c_str());
    exit(1);
  }
  long n = 0;
  // Storing the ids makes SQLite hand over every matching row in order, as an answer with rows
  // does, instead of merely counting steps.
  std::vector<int64_t> ids;
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (counting)
      n += sqlite3_column_int64(st, sqlite3_column_count(st) - 1);
    else
      ids.push_back(sqlite3_column_int64(st, 0));
  }
  // For the decade query, rows such as (1930, 300) and (1940, 400) add up to 700 in n; a plain
  // count is the same sum over a single row.
  sqlite3_finalize(st);
  return counting ? n : long(ids.size());
}

struct Question {
  const char* question;
  std::string sql;  // the same filter; counting: the last column is a count
  bool counting;
};

}  // namespace

// The twenty questions, in the order of their SQL in main.
const char* const kQuestions[] = {
    "with Bogart",
    "starring Ingrid Bergman",
    "with Bogart and Bergman",
    "westerns",
    "funny films from the 80s",
    "before 1960",
    "older than 30 years",
    "rated PG-13 westerns",
    "suitable for kids",
    "five-star westerns",
    "heists",
    "a casino heist",
    "\"play it again\"",
    "haunted house mysteries",
    "how many westerns",
    "how many videos do I have",
    "how many per decade",
    "Bogrt",
    "comdies on Shelf B",
    "westerns with Bogart newest first",
};

// The child of the memory measure: VIDEOS in the current directory, loaded
// and asked every question.
int load_and_ask() {
  // Runs in a separate process, which popen starts in the parent's current directory; the relative
  // name VIDEOS depends on that.
  talkova::Catalogue cat;
  std::string why;
  if (cat.load("VIDEOS", &why) != 0) return 1;
  talkova::Session s(cat);
  // The answers are dropped; asking serves only to drive memory use up before the peak is read.
  for (const char* q : kQuestions) s.ask(q);
  std::ifstream status("/proc/self/status");
  std::string line;
  // The number follows the six characters of "VmHWM:"; atol skips the blanks before it and stops
  // at the unit after it. This must come after the questions, since the mark covers the process up
  // to the moment of reading.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) printf("%ld\n", atol(line.c_str() + 6));
  return 0;
}

int main(int argc, char** argv) {
  // Tested before anything else, so the child neither generates videos nor makes a temporary
  // directory of its own.
  if (argc > 1 && std::string(argv[1]) == "--load-and-ask") return load_and_ask();
  long n = 100000;
  if (const char* e = getenv("VELMORA_BENCH_VIDEOS")) n = atol(e);
  if (argc > 1) n = atol(argv[1]);
  if (n <= 0) n = 100000;
  char tmpl[] = "/tmp/velmora-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path dir = tmpl, old = fs::current_path();
  fs::current_path(dir);

  std::vector<Row> rows = generate(n);
  write_csv(rows, "videos.csv");
  {
    std::ostringstream out, err;
    if (vtool::cmd_import("VIDEOS", "videos.csv", out, err) != 0) {
      fprintf(stderr, "import failed: %s\n", err.str().c_str());
      return 1;
    }
  }
  if (getenv("TALKOVA_BENCH_KEEP")) printf("datafile in %s\n", tmpl);
  talkova::Today today     = talkova::today();
  // A video is older than 30 years from a difference of 31 on: in 2025 the query takes years up to
  // 1994.
  std::string old30        = std::to_string(today.year - 31);
  const char* kTitleOrder  = " ORDER BY title COLLATE NOCASE";
  // Each SQL states the meaning expected of its question, not its spelling: "Bogrt" is paired with
  // a search for bogart and "comdies" with the comedy category. Entries pick their question by
  // index, so inserting one into kQuestions means renumbering those after it.
  std::vector<Question> qs = {
      {kQuestions[0], std::string("SELECT id FROM videos WHERE star LIKE '%bogart%'") + kTitleOrder,
       false},
      {kQuestions[1],
       std::string("SELECT id FROM videos WHERE star LIKE '%ingrid bergman%'") + kTitleOrder,
       false},
      {kQuestions[2],
       std::string("SELECT id FROM videos WHERE star LIKE '%bogart%' AND star LIKE '%bergman%'") +
           kTitleOrder,
       false},
      {kQuestions[3], std::string("SELECT id FROM videos WHERE category = 'western'") + kTitleOrder,
       false},
      {kQuestions[4],
       std::string(
           "SELECT id FROM videos WHERE category = 'comedy' AND year_num BETWEEN 1980 AND 1989") +
           kTitleOrder,
       false},
      {kQuestions[5],
       std::string("SELECT id FROM videos WHERE year_num > 0 AND year_num < 1960") + kTitleOrder,
       false},
      {kQuestions[6],
       "SELECT id FROM videos WHERE year_num > 0 AND year_num <= " + old30 + kTitleOrder, false},
      {kQuestions[7],
       std::string("SELECT id FROM videos WHERE rating = 'PG13' AND category = 'western'") +
           kTitleOrder,
       false},
      {kQuestions[8],
       std::string("SELECT id FROM videos WHERE rating IN ('G', 'PG')") + kTitleOrder, false},
      {kQuestions[9],
       std::string("SELECT id FROM videos WHERE category = 'western' AND stars = 5") + kTitleOrder,
       false},
      {kQuestions[10],
       std::string("SELECT v.id FROM videos v JOIN words ON words.rowid = v.id WHERE words MATCH "
                   "'heists'") +
           " ORDER BY v.title COLLATE NOCASE",
       false},
      {kQuestions[11],
       std::string("SELECT v.id FROM videos v JOIN words ON words.rowid = v.id WHERE words MATCH "
                   "'casino AND heist'") +
           " ORDER BY v.title COLLATE NOCASE",
       false},
      {kQuestions[12],
       std::string("SELECT v.id FROM videos v JOIN words ON words.rowid = v.id WHERE words MATCH "
                   "'\"play it again\"'") +
           " ORDER BY v.title COLLATE NOCASE",
       false},
      {kQuestions[13],
       std::string("SELECT v.id FROM videos v JOIN words ON words.rowid = v.id WHERE words MATCH "
                   "'haunted AND house' AND v.category = 'mystery'") +
           " ORDER BY v.title COLLATE NOCASE",
       false},
      {kQuestions[14], "SELECT count(*) FROM videos WHERE category = 'western'", true},
      {kQuestions[15], "SELECT count(*) FROM videos", true},
      {kQuestions[16], "SELECT year_num / 10 * 10, count(*) FROM videos GROUP BY 1 ORDER BY 1",
       true},
      {kQuestions[17],
       std::string("SELECT id FROM videos WHERE star LIKE '%bogart%'") + kTitleOrder, false},
      {kQuestions[18],
       std::string("SELECT id FROM videos WHERE category = 'comedy' AND location = 'Shelf B'") +
           kTitleOrder,
       false},
      {kQuestions[19],
       "SELECT id FROM videos WHERE category = 'western' AND star LIKE '%bogart%' ORDER BY "
       "year_num DESC, title COLLATE NOCASE",
       false},
  };

  // Peak memory of TALKOVA alone: this program started again (so nothing
  // of the generator is in its memory) loads the datafile, asks the
  // questions and reports its high-water mark (VmHWM, which belongs to the
  // new program's memory alone).
  long peak_kib = -1;
  {
    fflush(stdout);
    // The link is resolved here, in this process; inside the shell that popen starts,
    // /proc/self/exe would name the shell's own program. The result is an absolute path, so it
    // works although the current directory has changed.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    if (FILE* p = popen(("'" + self + "' --load-and-ask").c_str(), "r")) {
      // The value returns to -1 if no number could be read, and below also if the child exits with
      // an error, so a partial run is not taken for a measurement.
      if (fscanf(p, "%ld", &peak_kib) != 1) peak_kib = -1;
      if (pclose(p) != 0) peak_kib = -1;
    }
  }

  talkova::Catalogue cat;
  std::string why;
  // The same catalogue is loaded three times, and the last load is the one the questions below run
  // on.
  double load = median_time(
      [&] {
        if (cat.load("VIDEOS", &why) != 0) {
          fprintf(stderr, "load failed: %s\n", why.c_str());
          exit(1);
        }
      },
      3);
  sqlite3* db    = nullptr;
  double sq_load = median_time(
      [&] {
        // Closes the database of the previous repeat, so only one exists at a time. The third
        // stays open for the queries.
        if (db) sqlite3_close(db);
        db = fill_sqlite(rows);
      },
      3);

  printf("TALKOVA over %ld videos, against SQLite %s (in memory, FTS5) in the same run\n", n,
         sqlite3_libversion());
  printf("  load: %.3f s (SQLite filling table, index and FTS5: %.3f s, ratio %.2f)\n", load,
         sq_load, load / sq_load);
  printf("  peak memory of load and questions: %.1f MiB\n\n", peak_kib / 1024.0);
  printf("  %-36s %9s %9s %7s %8s %8s\n", "question", "talkova", "sqlite", "ratio", "matches",
         "sql");
  std::vector<double> ratios;
  double worst   = 0;
  int mismatches = 0;
  for (auto& q : qs) {
    // Declared outside the timed function so that the last run's answer is left for the comparison
    // of counts.
    talkova::Answer a;
    double ours = median_time(
        [&] {
          // A new session for each run, so no session state passes from one run or question to the
          // next. The catalogue is shared.
          talkova::Session s(cat);
          a = s.ask(q.question);
        },
        21);
    long peer_n = 0;
    double peer = median_time([&] { peer_n = run_sql(db, q.sql, q.counting); }, 21);
    // A count answer carries its number in value and other answers their matches in rows. A table
    // has neither, so its second column is summed below, the same way run_sql adds up the decade
    // query.
    long ours_n = a.kind == talkova::Kind::Count ? long(a.value) : long(a.rows.size());
    if (a.kind == talkova::Kind::Table) {
      ours_n = 0;
      for (auto& r : a.table) ours_n += r.second;
    }
    // Compares the number of matches, not which videos they are. An answer that was not understood
    // counts as a mismatch even if the numbers agree.
    bool same = ours_n == peer_n && a.ok();
    if (!same) ++mismatches;
    double ratio = ours / peer;
    ratios.push_back(ratio);
    // The largest of the median times, so a single slow run does not count as the slowest answer.
    worst = std::max(worst, ours);
    printf("  %-36s %7.3f ms %7.3f ms %7.2f %8ld %8ld%s\n", q.question, ours * 1e3, peer * 1e3,
           ratio, ours_n, peer_n, same ? "" : "  MISMATCH");
    if (!a.ok()) printf("      not understood: %s\n", a.answer.c_str());
  }
  std::vector<double> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  // With an even number of questions the median is the mean of the two middle ratios: for twenty,
  // elements 9 and 10.
  double median = sorted.size() % 2
                      ? sorted[sorted.size() / 2]
                      : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
  printf("\n  median ratio talkova/sqlite over %zu questions: %.3f (goal <= 1)\n", qs.size(),
         median);
  printf(
      "  slowest answer: %.3f ms (goal < 10 ms); load %.3f s (goal < 1 s); peak %.1f MiB (goal < "
      "100 MiB)\n",
      worst * 1e3, load, peak_kib / 1024.0);
  if (mismatches)
    printf("  %d question(s) matched a different number of videos than their SQL\n", mismatches);
  sqlite3_close(db);
  // Goes back first so that the temporary directory is no longer the current one when it is
  // removed. Setting TALKOVA_BENCH_KEEP leaves the files at the path printed earlier.
  fs::current_path(old);
  if (!getenv("TALKOVA_BENCH_KEEP")) fs::remove_all(dir);
  return 0;
}
