// cmd_import.cpp - CSV rows into a datafile.
//
// The whole file is read and every value converted before the datafile is
// touched, so a file with any problem stores nothing. Storing then goes row
// by row; on a failure the import stops, rebuilds the index part from the
// records (so the datafile is consistent again), closes the datafile and
// says how far it got.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "csv.h"
#include "dos/dos.h"
#include "engine/engine.h"
#include "fields.h"
#include "import_map.h"
#include "stop_signal.h"
#include "tool.h"
#include "videos.h"

namespace vtool {

namespace {

constexpr size_t kMaxReported = 100;  // problem lines shown before a summary
constexpr long kFlushEvery = 1000;    // rows stored between index flushes

bool read_file(const std::string& path, std::string& data, std::string& why) {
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
  // in large reads (a pipe or other stream of unknown length included)
  data.clear();
  char buf[1 << 16];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) data.append(buf, size_t(in.gcount()));
  if (in.bad()) {
    why = "read error";
    return false;
  }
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
  bool same = inumfields(db) == kFields;
  char** names = ifieldnames(db);
  for (int f = 0; same && f < kFields; ++f) same = names && names[f] && !strcmp(names[f], kFieldNames[f]);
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

int cmd_import(const std::string& datafile, const std::string& csvfile, std::ostream& out,
               std::ostream& err, const ImportOptions& opts) {
  // The names as messages show them.
  const std::string file = shown_name(csvfile), dfile = shown_name(datafile);
  std::string data, why;
  if (!read_file(csvfile, data, why)) {
    err << file << ": cannot read: " << why << "\n";
    return 1;
  }
  if (opts.latin1) data = latin1_to_utf8(data);
  CsvReader csv(std::move(data), opts.delimiter);
  std::vector<CsvField> rec;
  size_t problems = 0;
  auto problem = [&](size_t line, size_t col, const std::string& msg) {
    if (++problems <= kMaxReported) err << file << ":" << line << ":" << col << ": " << msg << "\n";
  };

  // The header names the columns.
  std::vector<int> column;
  if (!csv.next(rec)) {
    if (!csv.error().empty()) problem(csv.errline(), csv.errcol(), csv.error());
    else problem(1, 1, "the file is empty; its first row must name the columns");
    err << file << ": nothing stored\n";
    return 1;
  }
  bool seen[kFields] = {};
  std::vector<MappedColumn> mapped;
  size_t warnings = 0;
  auto warn = [&](size_t line, const std::string& msg) {
    if (++warnings <= kMaxReported) err << file << ":" << line << ": " << msg << "\n";
  };
  if (opts.mapped()) {
    map_columns(opts, rec, mapped, problem, [&](const std::string& msg) { warn(rec[0].line, msg); });
    for (const MappedColumn& m : mapped) column.push_back(m.field);
  }
  for (const CsvField& h : opts.mapped() ? std::vector<CsvField>() : rec) {
    int f = field_index(h.text);
    if (f < 0) {
      problem(h.line, h.col, "unknown column \"" + shown(h.text) +
                                 "\" (columns: title, star, rating, category, year, location, "
                                 "critique, qwik_note, notes)");
    } else if (seen[f]) {
      problem(h.line, h.col, "column \"" + shown(h.text) + "\" appears twice");
    } else {
      seen[f] = true;
    }
    column.push_back(f);
  }

  // Every row, converted and checked before anything is stored.
  std::vector<std::string> rows;  // kFields texts per video, back to back
  std::vector<size_t> lines;      // the line of each video
  std::vector<std::string> blank(kFields);
  for (int f = 0; f < kFields; ++f) {
    std::string why2;
    field_from_utf8(f, "", blank[f], why2);
  }
  while (csv.next(rec)) {
    if (rec.size() == 1 && rec[0].text.empty() && column.size() != 1) continue;  // an empty line
    if (rec.size() != column.size()) {
      problem(rec[0].line, rec[0].col,
              std::to_string(rec.size()) + (rec.size() == 1 ? " value" : " values") +
                  ", but the header names " + std::to_string(column.size()) + " columns");
      continue;
    }
    size_t at = rows.size();
    rows.insert(rows.end(), blank.begin(), blank.end());
    lines.push_back(rec[0].line);
    for (size_t i = 0; i < rec.size(); ++i) {
      if (column[i] < 0) continue;
      std::string msg;
      const std::string& text =
          opts.mapped() ? fit_mapped_value(mapped[i], rec[i].text,
                                           [&](const std::string& m) { warn(rec[0].line, m); })
                        : rec[i].text;
      if (!field_from_utf8(column[i], text, rows[at + size_t(column[i])], msg))
        problem(rec[i].line, rec[i].col, msg);
    }
  }
  if (!csv.error().empty()) problem(csv.errline(), csv.errcol(), csv.error());
  if (warnings > kMaxReported)
    err << file << ": " << warnings - kMaxReported << " more warnings not shown\n";
  if (problems) {
    if (problems > kMaxReported)
      err << file << ": " << problems - kMaxReported << " more problems not shown\n";
    err << file << ": " << problems << (problems == 1 ? " problem" : " problems")
        << "; nothing stored\n";
    return 1;
  }

  start_engine();
  std::string name = datafile_name(datafile);
  IndexHandle* title = nullptr;
  Database* db = open_for_import(name, &title, why);
  if (!db) {
    if (!report_in_use(datafile, err)) err << dfile << ": " << why << "\n";
    return 1;
  }
  size_t skipped =
      opts.keep_duplicates ? 0 : skip_duplicates(db, title, rows, lines, csvfile, datafile, err);
  size_t total = rows.size() / kFields, stored = 0;
  const char* fields[kFields + 1];
  fields[kFields] = nullptr;
  int rc = 0;
  // Stored in title order (the index's own order: ASCII case ignored, equal
  // titles in the order of the file), so each key lands beside the last one
  // and the index pages in the cache stay the same few. The title order the
  // program shows is the same as for any other order of storing.
  std::vector<size_t> order(total);
  std::vector<std::string> keys(total);
  for (size_t i = 0; i < total; ++i) {
    order[i] = i;
    keys[i] = rows[i * kFields];
    for (char& c : keys[i])
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  // std::string compares its bytes as unsigned values, as the index does.
  auto key_less = [&](size_t a, size_t b) { return keys[a] < keys[b]; };
  std::stable_sort(order.begin(), order.end(), key_less);
  // Into a datafile holding no video yet, the records go down in long
  // writes and the index is built once at the end (far cheaper than one
  // insertion each); otherwise each video is added and indexed in turn.
  const bool bulk = ibulkstart(db) == I_DONE;
  // An ending signal stops the import between two videos, with the index
  // built or flushed: everything stored so far stays reachable.
  StopOnSignal hold;
  int stop = 0;
  for (; stored < total; ++stored) {
    if ((stop = StopOnSignal::received()) != 0) break;
    for (int f = 0; f < kFields; ++f) fields[f] = rows[order[stored] * kFields + size_t(f)].c_str();
    if ((bulk ? ibulkadd(db, fields) : iaddrec(db, title, fields)) != I_DONE) {
      err << dfile << ": storing video " << stored + 1 << " failed: " << engine_error(ierrno)
          << "\n";
      rc = 1;
      break;
    }
    if (!bulk && (stored + 1) % kFlushEvery == 0 && iflush_db(db) != I_DONE) {
      err << dfile << ": writing the index failed: " << engine_error(ierrno) << "\n";
      rc = 1;
      ++stored;
      break;
    }
  }
  if (bulk && ibulkend(db) != I_DONE && rc == 0) {
    err << dfile << ": building the index failed: " << engine_error(ierrno) << "\n";
    rc = 1;
  } else if (!bulk && stop && rc == 0 && iflush_db(db) != I_DONE) {
    err << dfile << ": writing the index failed: " << engine_error(ierrno) << "\n";
    rc = 1;
  }
  if (rc) {
    std::string why2;
    if (rebuild_indexes(db, why2)) {
      err << dfile << ": its index was rebuilt from the records\n";
      // Stored in bulk, the videos of the last write that failed are not
      // there: count what the datafile holds.
      IndexHandle* t = bulk ? ihandle(db, "title") : nullptr;
      if (t) {
        stored = 0;
        for (int16_t r = ifirst(db, t); r == I_DONE; r = inext(db, t)) ++stored;
      }
    } else {
      err << dfile << ": rebuilding its index failed too (" << why2
          << "); repair the index before using it\n";
    }
  }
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
