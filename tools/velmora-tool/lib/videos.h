// videos.h - reading every video of a datafile, for export, stats and the
// duplicate check of import.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "fields.h"

namespace vtool {

// Opens DATAFILE (a command-line name) as a video datafile with its index
// "title". NULL after saying why on err.
Database* open_videos(const std::string& datafile, IndexHandle** title, std::ostream& err);

// Calls fn with the nine fields of each video in title order, as stored (a
// field a damaged record lacks is NULL). A walk stops at the number of
// records the data file has room for, so a damaged index that leads round
// in a circle ends. Problems go to err, each naming datafile; the result is
// 0, or 1 when any video could not be read.
int walk_videos(Database* db, IndexHandle* title, const std::string& datafile, std::ostream& err,
                const std::function<void(char* const* fields)>& fn);

// Drops from rows each video whose title and year match a video of db or an
// earlier row, with one line on err for each. Titles match with ASCII case
// ignored, as the index "title" orders them. Returns how many were dropped.
// `threads` find them (0: as many as the number of videos is worth).
size_t skip_duplicates(Database* db, IndexHandle* title, StoredRows& rows,
                       const std::string& csvfile, const std::string& datafile, std::ostream& err,
                       unsigned threads = 0);

}  // namespace vtool

namespace vtool {

// One format of export: begin once, then each video as its nine texts in
// UTF-8 (trailing spaces removed, as field_to_utf8 makes them), then end.
class VideoWriter {
 public:
  virtual ~VideoWriter()                                                       = default;
  virtual void begin(std::ostream& to)                                         = 0;
  virtual void video(std::ostream& to, const std::vector<std::string>& fields) = 0;
  virtual void end(std::ostream& to)                                           = 0;
};
// The CSV and JSON writers; the HTML page is titled after the datafile.
std::unique_ptr<VideoWriter> csv_writer();
std::unique_ptr<VideoWriter> json_writer();
std::unique_ptr<VideoWriter> html_writer(const std::string& datafile);

// A text as a JSON string, quotes included.
std::string json_string(const std::string& utf8);

}  // namespace vtool
