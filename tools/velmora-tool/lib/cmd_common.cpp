// cmd_common.cpp - the command line and what the commands share.
#include <string>

#include "engine/engine.h"
#include "index/index.h"
#include "tool.h"

namespace vtool {

namespace {

const char kUsage[] =
    "usage: velmora-tool COMMAND ...\n"
    "\n"
    "  import DATAFILE FILE.csv     add the videos of a CSV file to a datafile (made when missing)\n"
    "  export DATAFILE [FILE.csv]   write every video in title order as CSV (standard output\n"
    "                               when no file is named)\n"
    "  check DATAFILE               verify NAME.DB and NAME.IDX and report on them\n"
    "\n"
    "DATAFILE is a datafile name as the program takes it (VIDEOS, C:\\DATA\\VIDEOS, data/videos).\n"
    "'velmora-tool COMMAND --help' tells more about a command.\n";

const char kImportHelp[] =
    "usage: velmora-tool import DATAFILE FILE.csv\n"
    "\n"
    "Adds one video per row of FILE.csv to DATAFILE, making the datafile (its nine fields and\n"
    "the index \"title\") when it does not exist. FILE.csv is RFC 4180 CSV in UTF-8 whose first\n"
    "row names the columns: title, star, rating, category, year, location, critique,\n"
    "qwik_note, notes, in any order, any of them. Values are stored as the entry form would\n"
    "store them: padded to their field widths (title, star, location and qwik_note 60,\n"
    "rating 5, category 20, year 4, critique 6, notes 649 characters), rating in upper case,\n"
    "year in digits; line breaks are allowed in notes only. The whole file is checked before\n"
    "anything is stored: on any problem nothing is stored and each problem is reported as\n"
    "FILE.csv:LINE:COLUMN: what is wrong.\n";

const char kExportHelp[] =
    "usage: velmora-tool export DATAFILE [FILE.csv]\n"
    "\n"
    "Writes every video of DATAFILE in title order as RFC 4180 CSV in UTF-8, with a header row\n"
    "of the nine field names, trailing spaces removed. Without FILE.csv the CSV goes to\n"
    "standard output. Importing the result into an empty datafile gives the same videos.\n";

const char kCheckHelp[] =
    "usage: velmora-tool check DATAFILE\n"
    "\n"
    "Verifies NAME.DB and NAME.IDX: the blocks and field counts of the data file, the free\n"
    "blocks against their free-space entries, every index against the records, and the whole\n"
    "B+ tree. Prints a short report; exits with 0 only when everything is consistent, else\n"
    "prints one line per problem and exits with 1.\n";

bool wants_help(const std::vector<std::string>& a) {
  for (const std::string& s : a)
    if (s == "--help" || s == "-h") return true;
  return false;
}

}  // namespace

std::string datafile_name(const std::string& arg) {
  std::string s = arg;
  for (char& c : s)
    if (c == '/') c = '\\';
  if (!arg.empty() && arg[0] == '/') s = "C:" + s;
  return s;
}

std::string engine_error(int code) {
  const char* text = ierror_text(int16_t(code));
  return text ? text : "engine error " + std::to_string(code);
}

void start_engine() {
  // A bulk tool can afford a larger page cache than the program's five
  // buffers; a program already running the engine keeps its own.
  if (btpagesize() == 0) iinit(kCachePages, 512);
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  const std::string& cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    out << kUsage;
    return 0;
  }
  const char* help = cmd == "import" ? kImportHelp
                     : cmd == "export" ? kExportHelp
                     : cmd == "check" ? kCheckHelp
                     : nullptr;
  if (!help) {
    err << "velmora-tool: unknown command \"" << cmd << "\"\n" << kUsage;
    return 2;
  }
  if (wants_help(rest)) {
    out << help;
    return 0;
  }
  if (cmd == "import" && rest.size() == 2) return cmd_import(rest[0], rest[1], out, err);
  if (cmd == "export" && (rest.size() == 1 || rest.size() == 2))
    return cmd_export(rest[0], rest.size() == 2 ? rest[1] : "", out, err);
  if (cmd == "check" && rest.size() == 1) return cmd_check(rest[0], out, err);
  err << help;
  return 2;
}

}  // namespace vtool
