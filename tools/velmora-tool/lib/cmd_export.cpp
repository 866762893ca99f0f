// cmd_export.cpp - a datafile's videos, in title order, as CSV, JSON or one
// HTML page.
#include <fstream>

#include "fields.h"
#include "tool.h"
#include "videos.h"

namespace vtool {

// Walks the videos in title order and hands each, as UTF-8 texts, to a CSV, JSON or HTML writer.
// An empty csvfile means out. Once the datafile is open, each return closes it first; the result
// is 1 when opening or writing fails, else what walk_videos returned.
int cmd_export(const std::string& datafile, const std::string& csvfile, std::ostream& out,
               std::ostream& err, ExportFormat format) {
  IndexHandle* title = nullptr;
  Database* db       = open_videos(datafile, &title, err);
  if (!db) return 1;
  if (!output_allowed(db, datafile, csvfile, err)) {
    iclose_db(db);
    return 1;
  }
  std::ofstream file;
  std::ostream* to = &out;
  if (!csvfile.empty()) {
    // Opening empties an existing file, so output_allowed must have agreed before this.
    if (!is_directory(csvfile)) file.open(csvfile, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
      err << shown_name(csvfile)
          << (is_directory(csvfile) ? ": cannot be written: it is a directory\n"
                                    : ": cannot be written\n");
      iclose_db(db);
      return 1;
    }
    to = &file;
  }
  std::unique_ptr<VideoWriter> w = format == ExportFormat::kJson   ? json_writer()
                                   : format == ExportFormat::kHtml ? html_writer(datafile)
                                                                   : csv_writer();
  w->begin(*to);
  std::vector<std::string> row(kFields);
  int rc = walk_videos(db, title, datafile, err, [&](char* const* fields) {
    // The row is reused, so a null field has to be set to empty or it would keep the previous
    // video's text.
    for (int f = 0; f < kFields; ++f) row[size_t(f)] = fields[f] ? field_to_utf8(f, fields[f]) : "";
    w->video(*to, row);
  });
  w->end(*to);
  // Without the flush, a write that fails late, as on a full disk, could go unseen by the test
  // below.
  to->flush();
  if (!*to) {
    err << (csvfile.empty() ? "standard output" : shown_name(csvfile)) << ": write error\n";
    rc = 1;
  }
  iclose_db(db);
  return rc;
}

}  // namespace vtool
