// cmd_repair.cpp - index repair from the shell: the program's salvage of
// NAME.DB and a new NAME.IDX with every index the datafile had, then what
// was recovered and what was skipped.
//
// Exit status 0 when every record was recovered, 1 when damage was skipped
// (or the repair could not run).
#include <cstring>

#include "engine/engine.h"
#include "tool.h"

namespace vtool {

namespace {

constexpr int32_t kRegionsShown = 20;  // skipped regions listed one by one

}  // namespace

int cmd_repair(const std::string& datafile, std::ostream& out, std::ostream& err) {
  Database* db = open_datafile(datafile, false, err);
  if (!db) return 1;
  std::string why;
  bool ok                  = rebuild_indexes(db, why);
  const IRepairReport* rep = irepairinfo();
  // A datafile whose index part could not be read gets the program's index
  // "title" when it has that field.
  if (ok && !ihandle(db, "title")) {
    for (char** f = ifieldnames(db); f && *f; ++f) {
      if (std::strcmp(*f, "title") != 0) continue;
      const char* keys[] = {"title", nullptr};
      if (iaddindex(db, "title", keys) != I_DONE || iflush_db(db) != I_DONE) {
        why = engine_error(ierrno);
        ok  = false;
      }
      break;
    }
  }
  if (!ok) {
    if (rep->result != 1 && ierrno == IE_BACKUP)
      err << shown_name(datafile)
          << ": not repaired, nothing was changed: " << engine_error(IE_BACKUP) << "\n";
    else
      err << shown_name(datafile) << ": the repair failed: " << why << "\n";
    iclose_db(db);
    return 1;
  }
  out << shown_name(db->datapath) << ": " << plural(rep->records, "video", "videos") << " restored";
  if (rep->mended) out << ", " << rep->mended << " of them with a damaged length word mended";
  out << "\n";
  for (int32_t i = 0; i < rep->nskipped && i < kRegionsShown; ++i)
    out << "skipped " << plural(rep->skipped[i].bytes, "byte", "bytes") << " at offset "
        << rep->skipped[i].addr << ": no whole video there\n";
  if (rep->nskipped > kRegionsShown)
    out << "skipped " << (rep->nskipped - kRegionsShown) << " more damaged regions\n";
  if (rep->nskipped)
    out << plural(long(rep->skippedbytes), "damaged byte", "damaged bytes")
        << " in all are set aside,"
        << " unused, until the datafile is copied (BACKUP)\n";
  if (rep->kept_aside)
    out << plural(rep->kept_aside, "region", "regions") << " set aside by an earlier repair kept\n";
  // NAME.DB is kept only when the repair wrote into it; otherwise it is
  // its own old file.
  if (*rep->databackup) {
    out << "the old files are kept as " << shown_name(rep->databackup);
    if (*rep->idxbackup) out << " and " << shown_name(rep->idxbackup);
  } else {
    out << shown_name(db->datapath) << " was not changed";
    if (*rep->idxbackup) out << "; the old index is kept as " << shown_name(rep->idxbackup);
  }
  out << "\n";
  int status = rep->nskipped ? 1 : 0;
  if (iclose_db(db) != I_DONE) {
    err << shown_name(datafile) << ": closing failed: " << engine_error(ierrno) << "\n";
    status = 1;
  }
  return status;
}

}  // namespace vtool
