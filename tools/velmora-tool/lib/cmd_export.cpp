// cmd_export.cpp - a datafile's videos, in title order, as CSV.
#include <sys/stat.h>

#include <fstream>

#include "csv.h"
#include "dos/dos.h"
#include "engine/engine.h"
#include "fields.h"
#include "tool.h"

namespace vtool {

int cmd_export(const std::string& datafile, const std::string& csvfile, std::ostream& out,
               std::ostream& err) {
  const std::string dfile = shown_name(datafile);  // as messages show it
  start_engine();
  std::string name = datafile_name(datafile);
  Database* db = iopen_db(name.c_str());
  if (!db) {
    err << dfile << ": cannot be opened: " << engine_error(ierrno) << "\n";
    return 1;
  }
  IndexHandle* title = ihandle(db, "title");
  if (!title || inumfields(db) != kFields) {
    err << dfile << (title ? ": is not a video datafile (it does not have the nine video fields)\n"
                              : ": has no usable index \"title\" (repair its index first)\n");
    iclose_db(db);
    return 1;
  }
  std::ofstream file;
  std::ostream* to = &out;
  if (!csvfile.empty()) {
    if (!is_directory(csvfile)) file.open(csvfile, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
      err << shown_name(csvfile)
          << (is_directory(csvfile) ? ": cannot be written: it is a directory\n" : ": cannot be written\n");
      iclose_db(db);
      return 1;
    }
    to = &file;
  }
  // A walk can never visit more records than the data file has room for,
  // so a damaged index that loops is caught rather than followed for ever.
  long limit = 1 << 20;
  std::string host;
  struct stat st;
  if (dos_hostpath(db->datapath, host) && stat(host.c_str(), &st) == 0) limit = long(st.st_size / 3) + 1;

  *to << csv_record(std::vector<std::string>(kFieldNames, kFieldNames + kFields));
  int rc = 0;
  long count = 0;
  std::vector<char> buf;
  char* fields[kFields + 1];
  int16_t r = ifirst(db, title);
  for (; r == I_DONE; r = inext(db, title)) {
    if (++count > limit) {
      err << dfile << ": the index \"title\" leads round in a circle; stopped\n";
      rc = 1;
      break;
    }
    int16_t len = 0;
    if (igetreclen(db, title, &len) != I_DONE || len <= 0) {
      err << dfile << ": video " << count << " cannot be read: " << engine_error(ierrno) << "\n";
      rc = 1;
      continue;
    }
    buf.assign(size_t(len) + 1, 0);
    if (igetrec(db, title, fields, buf.data(), uint16_t(buf.size())) != I_DONE) {
      err << dfile << ": video " << count << " cannot be read: " << engine_error(ierrno) << "\n";
      rc = 1;
      continue;
    }
    std::vector<std::string> row;
    bool whole = true;
    for (int f = 0; f < kFields; ++f) {
      whole = whole && fields[f];
      row.push_back(fields[f] ? field_to_utf8(f, fields[f]) : "");
    }
    if (!whole) {
      err << dfile << ": video " << count << " is damaged (some of its fields are missing)\n";
      rc = 1;
    }
    *to << csv_record(row);
  }
  if (r == I_FAIL) {
    err << dfile << ": reading stopped after " << count << " videos: " << engine_error(ierrno) << "\n";
    rc = 1;
  }
  to->flush();
  if (!*to) {
    err << (csvfile.empty() ? "standard output" : shown_name(csvfile)) << ": write error\n";
    rc = 1;
  }
  iclose_db(db);
  return rc;
}

}  // namespace vtool
