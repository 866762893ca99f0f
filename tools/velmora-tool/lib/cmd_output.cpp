// cmd_output.cpp - where an export may write: never over the datafile it
// reads, never to a standard output that was closed.
#include "dos/dos.h"
#include "tool.h"

namespace vtool {

bool stdout_closed = false;

namespace {

// True when host path a and the file of DOS name b are the same file.
bool same_file(const std::string& a, const char* b) {
  std::string host;
  return b && dos_hostpath(b, host) && dos_host_same_file(a, host);
}

}  // namespace

bool output_allowed(Database* db, const std::string& datafile, const std::string& outfile,
                    std::ostream& err) {
  if (outfile.empty()) {
    if (!stdout_closed) return true;
    err << "velmora-tool: standard output is closed; nothing exported (name an output file)\n";
    return false;
  }
  if (dos_host_size(outfile) < 0) return true;  // a new file
  char idx[I_NAMEBUF];
  bool own = same_file(outfile, db->datapath) ||
             (iidxname(db->datapath, idx, I_NAMESIZE) && same_file(outfile, idx));
  if (own)
    err << shown_name(outfile) << ": is a file of " << shown_name(datafile)
        << " itself; nothing exported\n";
  return !own;
}

}  // namespace vtool
