// cmd_check.cpp - verifies a datafile pair and reports on it.
//
// The engine's checker vets NAME.DB against NAME.IDX (blocks, field counts,
// free-space entries, index keys) and has the key index check the tree; this
// command prints its figures (videos and free space of NAME.DB; pages,
// height and fill of NAME.IDX) and what its problems mean to a user.
#include <cstdio>

#include "engine/engine.h"
#include "tool.h"

namespace vtool {

namespace {

void report_line(void* ctx, const char* problem) {
  static_cast<std::vector<std::string>*>(ctx)->push_back(problem);
}

// What the problems mean to a user, one line per kind of damage found.
// Without the index part only that is said; a check that could not run
// leaves the index in doubt.
std::vector<std::string> kinds(const ICheckStats& st, bool ran, const std::string& db,
                               const std::string& idx) {
  std::vector<std::string> out;
  if (st.dataproblems)
    out.push_back(db +
                  " is damaged: some of its blocks cannot be read as they stand (a length "
                  "word or a field is wrong, or a change was cut short), so videos may be "
                  "missing or hide others.");
  if (!st.indexpart)
    out.push_back(idx +
                  " cannot be used: the datafile opens in file order only, without its "
                  "index \"title\".");
  else if (!ran || st.treeproblems || st.keyproblems)
    out.push_back(idx + " does not match " + db +
                  ": browsing in title order may miss videos "
                  "or show the wrong ones.");
  if (st.spaceproblems)
    out.push_back("The free-space list of " + db +
                  " is wrong: storing a video could write over "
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
  ICheckStats st;
  int32_t n = icheck_db(db, report_line, &problems, &st);
  if (!st.indexpart)
    problems.push_back(std::string(idxname) + ": cannot be used: " + engine_error(openerr));
  else if (n < 0)
    problems.push_back("the check could not run: " + engine_error(ierrno));
  else if (size_t(n) > problems.size())
    problems.push_back(std::to_string(n) + " problems in all");

  out << shown_name(db->datapath) << ": " << plural(st.records, "video", "videos") << ", "
      << plural(st.freeblocks, "free block", "free blocks") << " (" << st.freebytes << " bytes)"
      << (st.blocksok ? "" : ", blocks damaged") << "\n";
  if (st.treeread) {
    long pages = long(st.leaves) + long(st.internals);
    int fill   = st.capacity ? int((st.nodebytes * 100 + st.capacity / 2) / st.capacity) : 0;
    out << idxname << ": " << plural(pages, "index page", "index pages") << " ("
        << plural(long(st.leaves), "leaf", "leaves") << ", " << st.internals << " internal, "
        << st.freepages << " free), " << st.entries << " entries, tree height " << st.height << ", "
        << fill << "% full\n";
  }
  if (st.aside)
    out << plural(st.aside, "region", "regions") << " of " << st.asidebytes
        << " bytes in all (the first at offset " << st.firstaside
        << ") set aside by index repair: they hold no whole video and stay unused until the "
           "datafile is copied (BACKUP)\n";
  for (const std::string& p : problems) out << p << "\n";
  if (problems.empty()) {
    out << "consistent\n";
  } else {
    out << plural(long(problems.size()), "problem", "problems") << " found\n";
    for (const std::string& k : kinds(st, n >= 0, shown_name(db->datapath), shown_name(idxname)))
      out << k << "\n";
    // What to do last. The repair keeps the old files as .DBK and .IDK first.
    out << "to recover the videos, run: velmora-tool repair " << shown_name(datafile) << "\n";
  }
  iclose_db(db);
  return problems.empty() ? 0 : 1;
}

}  // namespace vtool
