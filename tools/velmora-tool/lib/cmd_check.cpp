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

void report_line(void* ctx, const char* problem) {
  static_cast<std::vector<std::string>*>(ctx)->push_back(problem);
}

bool starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What the problems mean to a user, one line per kind of damage found.
std::vector<std::string> kinds(const std::vector<std::string>& problems, const std::string& db,
                               const std::string& idx, bool idxpart) {
  bool data = false, index = false, space = false;
  for (const std::string& p : problems) {
    if (starts(p, "data file:")) data = true;
    else if (starts(p, "free space:")) space = true;
    else index = true;
  }
  std::vector<std::string> out;
  if (data)
    out.push_back(db + " is damaged: some of its blocks cannot be read as they stand (a length "
                  "word or a field is wrong, or a change was cut short), so videos may be "
                  "missing or hide others.");
  if (!idxpart)
    out.push_back(idx + " cannot be used: the datafile opens in file order only, without its "
                  "index \"title\".");
  else if (index)
    out.push_back(idx + " does not match " + db + ": browsing in title order may miss videos "
                  "or show the wrong ones.");
  if (space)
    out.push_back("The free-space list of " + db + " is wrong: storing a video could write over "
                  "another one.");
  return out;
}

}  // namespace

int cmd_check(const std::string& datafile, std::ostream& out, std::ostream& err) {
  Database* db = open_datafile(datafile, true, err);
  if (!db) return 1;
  std::vector<std::string> problems;
  int16_t openerr = ierrno;
  char idxname[I_NAMEBUF];
  if (!iidxname(db->datapath, idxname, I_NAMESIZE)) snprintf(idxname, sizeof idxname, "NAME.IDX");
  ICheckNotes notes;
  int32_t n = 0;
  if (!db->tree) {
    problems.push_back(std::string(idxname) + ": cannot be used: " + engine_error(openerr));
  } else {
    n = icheck_db(db, report_line, &problems, &notes);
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
  if (notes.aside)
    out << plural(notes.aside, "region", "regions") << " of " << notes.asidebytes
        << " bytes in all (the first at offset " << notes.firstaside
        << ") set aside by index repair: they hold no whole video and stay unused until the "
           "datafile is copied (BACKUP)\n";
  for (const std::string& p : problems) out << p << "\n";
  if (problems.empty()) {
    out << "consistent\n";
  } else {
    out << plural(long(problems.size()), "problem", "problems") << " found\n";
    for (const std::string& k :
         kinds(problems, shown_name(db->datapath), shown_name(idxname), db->tree != nullptr))
      out << k << "\n";
    // What to do last. The repair keeps the old files as .DBK and .IDK first.
    out << "to recover the videos, run: velmora-tool repair " << shown_name(datafile) << "\n";
  }
  iclose_db(db);
  return problems.empty() ? 0 : 1;
}

}  // namespace vtool
