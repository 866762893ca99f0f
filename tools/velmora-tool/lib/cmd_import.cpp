// cmd_import.cpp - CSV rows into a datafile.
//
// The whole file is read and every value converted before the datafile is
// touched, so a file with any problem stores nothing. Storing then goes row
// by row; on a failure the import stops, rebuilds the index part from the
// records (so the datafile is consistent again), closes the datafile and
// says how far it got.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include "csv.h"
#include "dos/dos.h"
#include "engine/engine.h"
#include "fields.h"
#include "import_map.h"
#include "import_rows.h"
#include "padded_ahead.h"
#include "stop_signal.h"
#include "tool.h"
#include "videos.h"
#include "workers.h"

namespace vtool {

namespace {

constexpr long kFlushEvery        = 1000;   // rows stored between index flushes
constexpr size_t kVideosPerThread = 12500;  // videos worth a thread padding them

constexpr size_t kReadPiece = size_t(4) << 20;  // bytes of the CSV file worth a reader

// The bytes of a file, and how many.
struct FileBytes {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
};

// The whole file into data, a file of known size by `readers` streams (0:
// as many as its size is worth).
bool read_file(const std::string& path, FileBytes& data, std::string& why, unsigned readers) {
  // A directory opens as a stream that reads nothing: it would pass for an
  // empty file.
  if (is_directory(path)) {
    why = "it is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = strerror(errno);
    return false;
  }
  std::error_code ec;
  const auto size =
      std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
  if (!ec && size > 0) {
    // A file of known size straight into its room, in parts side by side
    // (each its own stream), which also shares out the room's first
    // touches; a file that turns out shorter or longer than it said is read
    // again the long way.
    const size_t n = size_t(size);
    if (readers == 0) readers = worker_count(n, kReadPiece);
    data.bytes.reset(new (std::nothrow) char[n + 1]);
    if (!data.bytes) {
      why = "not enough memory for it";
      return false;
    }
    data.size = n;
    std::vector<char> good(readers, 0);
    run_parts(readers, [&](size_t k) {
      const size_t a = n * k / readers, b = n * (k + 1) / readers;
      std::ifstream part(path, std::ios::binary);
      part.seekg(std::streamoff(a));
      good[k] = part.read(data.bytes.get() + a, std::streamsize(b - a)) &&
                (k + 1 < readers || part.read(data.bytes.get() + n, 1).gcount() == 0);
    });
    if (std::count(good.begin(), good.end(), 1) == long(readers)) return true;
  }
  // in large reads (a pipe or other stream of unknown length included)
  std::string text;
  char buf[1 << 16];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) text.append(buf, size_t(in.gcount()));
  if (in.bad()) {
    why = "read error";
    return false;
  }
  data.bytes.reset(new char[text.size()]);
  data.size = text.size();
  std::memcpy(data.bytes.get(), text.data(), text.size());
  return true;
}

}  // namespace

// Rebuilds the index part from the records, as the program's index repair
// does: a store that failed half way can leave NAME.DB with a block the
// indexes do not know of, and the rebuild lists every record and free block
// afresh. Every named index is defined again with its own key fields.
bool rebuild_indexes(Database* db, std::string& why) {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> keys;
  for (char** n = iindexnames(db); n && *n; ++n) {
    if (!strcmp(*n, I_PHYSICAL_NAME)) continue;
    names.push_back(*n);
  }
  for (const std::string& n : names) {
    keys.emplace_back();
    IndexHandle* ih = ihandle(db, n.c_str());
    for (char** k = ih ? ikeyfields(db, ih) : nullptr; k && *k; ++k) keys.back().push_back(*k);
  }
  char idx[I_NAMEBUF];
  int16_t page = iidxname(db->datapath, idx, I_NAMESIZE) ? iidxpagesize(idx) : -1;
  if (irecreate_idx(db, page > 0 ? page : 512, 1) != I_DONE) {
    why = engine_error(ierrno);
    return false;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    std::vector<const char*> k;
    for (const std::string& f : keys[i]) k.push_back(f.c_str());
    k.push_back(nullptr);
    if (iaddindex(db, names[i].c_str(), k.data()) != I_DONE) {
      why = engine_error(ierrno);
      return false;
    }
  }
  return iflush_db(db) == I_DONE || (why = engine_error(ierrno), false);
}

// Opens the datafile for adding, making it as the program's MAKE does when it
// does not exist. NULL with a message on failure.
Database* open_for_import(const std::string& name, IndexHandle** title, std::string& why) {
  char path[I_NAMEBUF];
  if (!idbname(name.c_str(), path, I_NAMESIZE)) {
    why = engine_error(IE_BADNAME);
    return nullptr;
  }
  Database* db;
  if (!dos_exists(path)) {
    db = icreate_db(name.c_str(), 0, kFieldNames);
    if (!db) {
      why = "cannot be made: " + engine_error(ierrno);
      return nullptr;
    }
    const char* keys[] = {"title", nullptr};
    if (iaddindex(db, "title", keys) != I_DONE) {
      why = "its index \"title\" cannot be made: " + engine_error(ierrno);
      iclose_db(db);
      return nullptr;
    }
  } else {
    if (ireadonly_db(name.c_str()) == 1) {
      why = "is read-only (no write permission, or a read-only medium); nothing stored";
      return nullptr;
    }
    db = iopen_db(name.c_str());
    if (!db) {
      why = "cannot be opened: " + engine_error(ierrno);
      return nullptr;
    }
  }
  bool same    = inumfields(db) == kFields;
  char** names = ifieldnames(db);
  for (int f = 0; same && f < kFields; ++f)
    same = names && names[f] && !strcmp(names[f], kFieldNames[f]);
  if (!same) {
    why = "is not a video datafile (its fields are not the nine video fields)";
    iclose_db(db);
    return nullptr;
  }
  *title = ihandle(db, "title");
  if (!*title) {
    why = "has no usable index \"title\" (repair its index first)";
    iclose_db(db);
    return nullptr;
  }
  return db;
}

namespace {

// Step 1: the header names the columns. The field of each column (-1: not
// stored) into column; false when the file is empty.
bool read_header(CsvReader& csv, const ImportOptions& opts, Report& rep, std::vector<int>& column,
                 std::vector<MappedColumn>& mapped) {
  std::vector<CsvField> rec;
  if (!csv.next(rec)) {
    if (!csv.error().empty())
      rep.problem(csv.errline(), csv.errcol(), csv.error());
    else
      rep.problem(1, 1, "the file is empty; its first row must name the columns");
    return false;
  }
  bool seen[kFields] = {};
  if (opts.mapped()) {
    map_columns(
        opts, rec, mapped, [&](size_t l, size_t c, const std::string& m) { rep.problem(l, c, m); },
        [&](const std::string& msg) { rep.warn(rec[0].line, msg); });
    for (const MappedColumn& m : mapped) column.push_back(m.field);
    return true;
  }
  for (const CsvField& h : rec) {
    int f = field_index(h.text);
    if (f < 0) {
      rep.problem(h.line, h.col,
                  "unknown column \"" + shown(h.text) +
                      "\" (columns: title, star, rating, category, year, location, "
                      "critique, qwik_note, notes)");
    } else if (seen[f]) {
      rep.problem(h.line, h.col, "column \"" + shown(h.text) + "\" appears twice");
    } else {
      seen[f] = true;
    }
    column.push_back(f);
  }
  return true;
}

// The videos in title order (the index's own order: ASCII case ignored,
// equal titles in the order of the file). Titles hold no byte below a space,
// so comparing them without their padding orders them as padded.
std::vector<size_t> title_order(const StoredRows& rows, size_t threads) {
  const size_t total = rows.size();
  // Each title's first 24 bytes in upper case as three numbers (big-endian,
  // so they order as the bytes do), sorted side by side with the video;
  // the rest of the titles is looked at only when those are equal.
  struct Item {
    uint64_t head[3];
    size_t video;
  };
  auto upper = [](char c) { return uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
  auto less  = [&](const Item& a, const Item& b) {
    for (int k = 0; k < 3; ++k)
      if (a.head[k] != b.head[k]) return a.head[k] < b.head[k];
    const std::string_view x = rows.field(a.video, 0), y = rows.field(b.video, 0);
    for (size_t k = 24; k < x.size() && k < y.size(); ++k)
      if (upper(x[k]) != upper(y[k])) return upper(x[k]) < upper(y[k]);
    return x.size() != y.size() ? x.size() < y.size() : a.video < b.video;
  };
  // Each thread sorts a slice, then slices are merged two by two (the
  // order is total, so any sort gives the same result).
  std::vector<Item> items(total), merged(total);
  std::vector<size_t> cut(threads + 1);
  for (size_t t = 0; t <= threads; ++t) cut[t] = total * t / threads;
  run_parts(threads, [&](size_t t) {
    for (size_t i = cut[t]; i < cut[t + 1]; ++i) {
      const std::string_view title = rows.field(i, 0);
      Item& it                     = items[i];
      it                           = Item{{0, 0, 0}, i};
      for (size_t k = 0; k < title.size() && k < 24; ++k)
        it.head[k / 8] |= uint64_t(upper(title[k])) << (56 - 8 * (k % 8));
    }
    std::sort(items.begin() + long(cut[t]), items.begin() + long(cut[t + 1]), less);
  });
  for (size_t width = 1; width < threads; width *= 2) {
    const size_t pairs = (threads + 2 * width - 1) / (2 * width);
    run_parts(pairs, [&](size_t p) {
      const size_t a = cut[std::min(threads, 2 * p * width)];
      const size_t m = cut[std::min(threads, (2 * p + 1) * width)];
      const size_t e = cut[std::min(threads, (2 * p + 2) * width)];
      std::merge(items.begin() + long(a), items.begin() + long(m), items.begin() + long(m),
                 items.begin() + long(e), merged.begin() + long(a), less);
    });
    items.swap(merged);
  }
  std::vector<size_t> order(total);
  for (size_t i = 0; i < total; ++i) order[i] = items[i].video;
  return order;
}

// Step 4: the videos into the datafile, in title order, so each key lands
// beside the last one and the index pages in the cache stay the same few
// (the title order the program shows is the same for any order of storing).
// Into a datafile holding no video yet the records go down in long writes
// and the index is built once at the end (far cheaper than one insertion
// each); otherwise each video is added and indexed in turn. *bulk says
// which; *stored counts the videos stored; *stop is the ending signal that
// stopped it (0: none). `threads` sort and pad (0: as many as the number
// of videos is worth). 0, or 1 after saying what failed.
int store_videos(Database* db, IndexHandle* title, const StoredRows& rows, const std::string& dfile,
                 std::ostream& err, unsigned threads, bool* bulk, size_t* stored, int* stop) {
  const size_t total = rows.size();
  if (threads == 0) threads = worker_count(total, kVideosPerThread);
  const std::vector<size_t> order = title_order(rows, threads);
  *bulk                           = ibulkstart(db) == I_DONE;
  // An ending signal stops the import between two videos, with the index
  // built or flushed: everything stored so far stays reachable.
  StopOnSignal hold;
  // The records are padded ahead on other threads: this one only stores.
  PaddedAhead ahead(rows, order, threads);
  int rc = 0;
  for (*stored = 0; *stored < total; ++*stored) {
    if ((*stop = StopOnSignal::received()) != 0) break;
    const char* const* fields = ahead.next();
    if ((*bulk ? ibulkadd(db, fields) : iaddrec(db, title, fields)) != I_DONE) {
      err << dfile << ": storing video " << *stored + 1 << " failed: " << engine_error(ierrno)
          << "\n";
      rc = 1;
      break;
    }
    if (!*bulk && (*stored + 1) % kFlushEvery == 0 && iflush_db(db) != I_DONE) {
      err << dfile << ": writing the index failed: " << engine_error(ierrno) << "\n";
      rc = 1;
      ++*stored;
      break;
    }
  }
  if (*bulk && ibulkend(db) != I_DONE && rc == 0) {
    err << dfile << ": building the index failed: " << engine_error(ierrno) << "\n";
    rc = 1;
  } else if (!*bulk && *stop && rc == 0 && iflush_db(db) != I_DONE) {
    err << dfile << ": writing the index failed: " << engine_error(ierrno) << "\n";
    rc = 1;
  }
  return rc;
}

// Step 5: after a failure the index part is rebuilt from the records, so the
// datafile is consistent again. Stored in bulk, the videos of the last write
// that failed are not there: *stored becomes what the datafile holds.
void recover(Database* db, const std::string& dfile, std::ostream& err, bool bulk, size_t* stored) {
  std::string why;
  if (!rebuild_indexes(db, why)) {
    err << dfile << ": rebuilding its index failed too (" << why
        << "); repair the index before using it\n";
    return;
  }
  err << dfile << ": its index was rebuilt from the records\n";
  IndexHandle* t = bulk ? ihandle(db, "title") : nullptr;
  if (t) {
    *stored = 0;
    for (int16_t r = ifirst(db, t); r == I_DONE; r = inext(db, t)) ++*stored;
  }
}

}  // namespace

int cmd_import(const std::string& datafile, const std::string& csvfile, std::ostream& out,
               std::ostream& err, const ImportOptions& opts) {
  // The names as messages show them.
  const std::string file = shown_name(csvfile), dfile = shown_name(datafile);
  std::string why;
  FileBytes data;
  if (!read_file(csvfile, data, why, opts.threads)) {
    err << file << ": cannot read: " << why << "\n";
    return 1;
  }
  if (opts.latin1) {
    const std::string utf8 = latin1_to_utf8(std::string(data.bytes.get(), data.size));
    data.bytes.reset(new char[utf8.size()]);
    data.size = utf8.size();
    std::memcpy(data.bytes.get(), utf8.data(), utf8.size());
  }
  Report rep{err, file};
  std::vector<int> column;
  std::vector<MappedColumn> mapped;
  StoredRows rows;
  {
    // The file's bytes go as soon as its rows hold their own texts.
    CsvReader csv(std::move(data.bytes), data.size, opts.delimiter);
    if (!read_header(csv, opts, rep, column, mapped)) {
      err << file << ": nothing stored\n";
      return 1;
    }
    read_rows(csv, opts, column, mapped, rep, rows);  // step 2
  }
  if (rep.warnings > kMaxReported)
    err << file << ": " << rep.warnings - kMaxReported << " more warnings not shown\n";
  if (rep.problems) {
    if (rep.problems > kMaxReported)
      err << file << ": " << rep.problems - kMaxReported << " more problems not shown\n";
    err << file << ": " << rep.problems << (rep.problems == 1 ? " problem" : " problems")
        << "; nothing stored\n";
    return 1;
  }

  // Step 3: the datafile, and the rows naming a video already there (or an
  // earlier row) dropped.
  start_engine();
  IndexHandle* title = nullptr;
  Database* db       = open_for_import(datafile_name(datafile), &title, why);
  if (!db) {
    if (!report_in_use(datafile, err)) err << dfile << ": " << why << "\n";
    return 1;
  }
  size_t skipped     = opts.keep_duplicates
                           ? 0
                           : skip_duplicates(db, title, rows, csvfile, datafile, err, opts.threads);
  const size_t total = rows.size();
  size_t stored      = 0;
  bool bulk          = false;
  int stop           = 0;
  int rc = store_videos(db, title, rows, dfile, err, opts.threads, &bulk, &stored, &stop);
  if (rc) recover(db, dfile, err, bulk, &stored);
  if (iclose_db(db) != I_DONE && rc == 0) {
    err << dfile << ": closing failed: " << engine_error(ierrno) << "\n";
    rc = 1;
  }
  if (stop && rc == 0) {
    err << dfile << ": stopped by " << StopOnSignal::name(stop) << " after storing " << stored
        << " of " << total << " videos; the datafile is in order\n";
    rc = 1;
  } else if (rc) {
    err << dfile << ": stopped after storing " << stored << " of " << total << " videos\n";
  }
  if (rc == 0)
    out << "stored " << stored << (stored == 1 ? " video" : " videos") << " in " << datafile
        << (skipped ? ", skipped " + std::to_string(skipped) +
                          (skipped == 1 ? " duplicate" : " duplicates")
                    : "")
        << "\n";
  return rc;
}

}  // namespace vtool
