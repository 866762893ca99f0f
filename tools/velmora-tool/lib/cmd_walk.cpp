// cmd_walk.cpp - opening a video datafile and walking its videos.

#include "dos/dos.h"
#include "fields.h"
#include "tool.h"
#include "videos.h"

namespace vtool {

Database* open_videos(const std::string& datafile, IndexHandle** title, std::ostream& err) {
  start_engine();
  std::string name = datafile_name(datafile);
  // Only read: a read-only datafile works, and a writer at work refuses it.
  Database* db = iopen_db_ro(name.c_str());
  if (!db) {
    if (!report_in_use(datafile, err))
      err << shown_name(datafile) << ": cannot be opened: " << engine_error(ierrno) << "\n";
    return nullptr;
  }
  *title = ihandle(db, "title");
  if (!*title || inumfields(db) != kFields) {
    err << shown_name(datafile)
        << (*title ? ": is not a video datafile (it does not have the nine video fields)\n"
                   : ": has no usable index \"title\" (repair its index first)\n");
    iclose_db(db);
    return nullptr;
  }
  return db;
}

int walk_videos(Database* db, IndexHandle* title, const std::string& datafile, std::ostream& err,
                const std::function<void(char* const* fields)>& fn) {
  // A record takes at least three bytes of the data file.
  long limit = 1 << 20;
  std::string host;
  int64_t size = dos_hostpath(db->datapath, host) ? dos_host_size(host) : -1;
  if (size >= 0) limit = long(size / 3) + 1;

  int rc     = 0;
  long count = 0;
  std::vector<char> buf;
  char* fields[kFields + 1];
  int16_t r = ifirst(db, title);
  for (; r == I_DONE; r = inext(db, title)) {
    if (++count > limit) {
      err << shown_name(datafile) << ": the index \"title\" leads round in a circle; stopped\n";
      rc = 1;
      break;
    }
    int16_t len = 0;
    if (igetreclen(db, title, &len) != I_DONE || len <= 0) {
      err << shown_name(datafile) << ": video " << count
          << " cannot be read: " << engine_error(ierrno) << "\n";
      rc = 1;
      continue;
    }
    buf.assign(size_t(len) + 1, 0);
    if (igetrec(db, title, fields, buf.data(), uint16_t(buf.size())) != I_DONE) {
      err << shown_name(datafile) << ": video " << count
          << " cannot be read: " << engine_error(ierrno) << "\n";
      rc = 1;
      continue;
    }
    bool whole = true;
    for (int f = 0; f < kFields; ++f) whole = whole && fields[f];
    if (!whole) {
      err << shown_name(datafile) << ": video " << count
          << " is damaged (some of its fields are missing)\n";
      rc = 1;
    }
    fn(fields);
  }
  if (r == I_FAIL) {
    err << shown_name(datafile) << ": reading stopped after " << count
        << " videos: " << engine_error(ierrno) << "\n";
    rc = 1;
  }
  return rc;
}

}  // namespace vtool
