// import_rows.h - the rows of a CSV file read and converted for an import.
//
// The rows after the header are read in pieces side by side when the file
// is large: each piece begins at a record and is read and converted on its
// own thread into its own rows and its own list of what it had to tell;
// the pieces are then joined and their messages told in file order, so the
// rows, the messages and their line numbers are those of one reader going
// through the file. Pieces that cannot be trusted (malformed CSV, a piece
// that ends elsewhere than where the next begins) are read again by one
// reader from the start.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "csv.h"
#include "fields.h"
#include "import_map.h"

namespace vtool {

constexpr size_t kMaxReported = 100;  // problem lines shown before a summary

// Problems and warnings of a CSV file, each told on err with its place, the
// first kMaxReported of each in full.
struct Report {
  std::ostream& err;
  const std::string& file;
  size_t problems = 0, warnings = 0;
  void problem(size_t line, size_t col, const std::string& msg) {
    if (++problems <= kMaxReported) err << file << ":" << line << ":" << col << ": " << msg << "\n";
  }
  void warn(size_t line, const std::string& msg) {
    if (++warnings <= kMaxReported) err << file << ":" << line << ": " << msg << "\n";
  }
};

// Every row after the header (csv stands just past it), converted and
// checked, into rows; what is wrong into rep. `column` is the field of each
// column (-1: not stored), `mapped` the map's rules when opts has one.
// Rows are kept only while no problem is found. opts.threads pieces (0:
// as many as the file's size is worth).
void read_rows(CsvReader& csv, const ImportOptions& opts, const std::vector<int>& column,
               const std::vector<MappedColumn>& mapped, Report& rep, StoredRows& rows);

}  // namespace vtool
