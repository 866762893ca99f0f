// cmd_check.cpp - verifies a datafile pair and reports on it.
//
// The engine's checker vets NAME.DB against NAME.IDX (blocks, field counts,
// free-space entries, index keys) and the key index's checker the tree; this
// command adds the figures: videos and free space from a walk of NAME.DB's
// blocks, pages, height and fill from the tree.
#include <cstdio>
#include <fstream>

#include "dos/bytes.h"
#include "dos/dos.h"
#include "engine/engine.h"
#include "index/index.h"
#include "tool.h"

namespace vtool {

namespace {

struct DataFigures {
  long live = 0, free = 0;
  long long freebytes = 0;
  bool walked = false;  // the walk reached the end of the file cleanly
};

// Walks the blocks of NAME.DB. Stops at the first block that does not fit;
// the engine's checker reports what is wrong there.
DataFigures walk_data(const char* datapath) {
  DataFigures d;
  std::string host;
  if (!dos_hostpath(datapath, host)) return d;
  std::ifstream in(host, std::ios::binary);
  in.seekg(0, std::ios::end);
  const long long size = in.tellg();
  uint8_t w[2];
  auto word_at = [&](long long off) {
    in.seekg(off);
    return bool(in.read(reinterpret_cast<char*>(w), 2));
  };
  if (size < 4 || !word_at(0)) return d;
  long long off = 4 + get_le16(w);
  while (off + 2 <= size && word_at(off)) {
    int16_t len = int16_t(get_le16(w));
    long long n = len < 0 ? -int32_t(len) : len;
    if (len == 0 || off + 2 + n > size) return d;
    if (len > 0) {
      ++d.live;
    } else {
      ++d.free;
      d.freebytes += n;
    }
    off += 2 + n;
  }
  d.walked = off == size;
  return d;
}

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void report_line(void* ctx, const char* problem) {
  static_cast<std::vector<std::string>*>(ctx)->push_back(problem);
}

}  // namespace

int cmd_check(const std::string& datafile, std::ostream& out, std::ostream& err) {
  start_engine();
  std::string name = datafile_name(datafile);
  Database* db = iopen_db_ro(name.c_str());
  if (!db) {
    if (!report_in_use(datafile, err))
      err << shown_name(datafile) << ": cannot be opened: " << engine_error(ierrno) << "\n";
    return 1;
  }
  std::vector<std::string> problems;
  int16_t openerr = ierrno;
  char idxname[I_NAMEBUF];
  if (!iidxname(db->datapath, idxname, I_NAMESIZE)) snprintf(idxname, sizeof idxname, "NAME.IDX");
  if (!db->tree) {
    problems.push_back(std::string(idxname) + ": cannot be used: " + engine_error(openerr));
  } else {
    int32_t n = icheck_db(db, report_line, &problems);
    if (n < 0) problems.push_back("the check could not run: " + engine_error(ierrno));
    else if (size_t(n) > problems.size()) problems.push_back(std::to_string(n) + " problems in all");
  }

  DataFigures d = walk_data(db->datapath);
  out << shown_name(db->datapath) << ": " << plural(d.live, "video", "videos") << ", "
      << plural(d.free, "free block", "free blocks") << " (" << d.freebytes << " bytes)"
      << (d.walked ? "" : ", blocks damaged") << "\n";
  if (db->tree) {
    BtStats s;
    if (btcheck(db->tree, nullptr, &s) >= 0) {
      long pages = long(s.leaves) + long(s.internals);
      int fill = s.capacity ? int((s.nodebytes * 100 + s.capacity / 2) / s.capacity) : 0;
      out << idxname << ": " << plural(pages, "index page", "index pages") << " ("
          << plural(long(s.leaves), "leaf", "leaves") << ", " << s.internals << " internal, "
          << s.freepages << " free), " << s.entries << " entries, tree height " << s.height
          << ", " << fill << "% full\n";
    }
  }
  for (const std::string& p : problems) out << p << "\n";
  if (problems.empty()) out << "consistent\n";
  else
    out << plural(long(problems.size()), "problem", "problems") << " found\n"
        << "to recover the videos, run: velmora-tool repair " << shown_name(datafile) << "\n";
  iclose_db(db);
  return problems.empty() ? 0 : 1;
}

}  // namespace vtool
