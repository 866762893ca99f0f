// cmd_common.cpp - the command line and what the commands share.

#include <string>

#include "dos/dos.h"
#include "engine/engine.h"
#include "index/index.h"
#include "tool.h"

namespace vtool {

namespace {

// Turns a command line into a call of one command and an exit code, and holds the small helpers
// the commands share for names, engine messages and opening a datafile. Control enters at run,
// which answers requests for help before it looks at operands, then goes through a parser here
// (import, export) or straight to the command. Help that was asked for goes to out with 0, wrong
// usage to err with 2, and otherwise the command's own result is returned. The engine has to be
// started before a datafile is opened; open_datafile sees to that itself.
const char kUsage[] =
    "usage: velmora-tool COMMAND ...\n"
    "\n"
    "  import DATAFILE FILE.csv     add the videos of a CSV file to a datafile (made when "
    "missing);\n"
    "                               --map, --from imdb|letterboxd for other columns\n"
    "  export DATAFILE [FILE]       write every video in title order as CSV, or with --json as\n"
    "                               JSON, or with --html as one page for a phone (standard\n"
    "                               output when no file is named)\n"
    "  stats DATAFILE               count the videos per category, decade, rating and location\n"
    "  check DATAFILE               verify NAME.DB and NAME.IDX and report on them\n"
    "  repair DATAFILE              salvage NAME.DB and rebuild NAME.IDX (index repair)\n"
    "\n"
    "DATAFILE is a datafile name as the program takes it (VIDEOS, C:\\DATA\\VIDEOS, data/videos).\n"
    "'velmora-tool COMMAND --help' tells more about a command.\n";

// The tables that the text on --from promises are not part of this string: run appends them from
// preset_tables when help is asked for, while a usage error in import_command prints this text
// alone.
const char kImportHelp[] =
    "usage: velmora-tool import [OPTIONS] DATAFILE FILE.csv\n"
    "\n"
    "Adds one video per row of FILE.csv to DATAFILE, making the datafile (its nine fields and\n"
    "the index \"title\") when it does not exist. FILE.csv is RFC 4180 CSV in UTF-8 whose first\n"
    "row names the columns: title, star, rating, category, year, location, critique,\n"
    "qwik_note, notes, in any order, any of them. Values are stored as the entry form would\n"
    "store them: padded to their field widths (title, star, location and qwik_note 60,\n"
    "rating 5, category 20, year 4, critique 6, notes 649 characters), rating in upper case,\n"
    "year in digits; line breaks are allowed in notes only. The whole file is checked before\n"
    "anything is stored: on any problem nothing is stored and each problem is reported as\n"
    "FILE.csv:LINE:COLUMN: what is wrong.\n"
    "\n"
    "A row whose title and year match a video already in DATAFILE, or an earlier row, is\n"
    "skipped with a line saying so (titles match with case ignored).\n"
    "\n"
    "Options:\n"
    "  --map \"COLUMN=field,...\"   take the columns of any CSV: each named COLUMN of the header\n"
    "                             goes to the field after '='; columns not named are ignored\n"
    "                             (one line lists them)\n"
    "  --from PRESET              the columns of another catalogue's export (tables below);\n"
    "                             --map may add to or change them\n"
    "  --delimiter SEP            the separator between values: one character, or tab,\n"
    "                             semicolon, comma (the default)\n"
    "  --encoding ENC             utf-8 (the default) or latin1 (ISO 8859-1)\n"
    "  --duplicates keep|skip     keep: store duplicate rows too (skip is the default)\n"
    "\n"
    "With --map or --from, a value too long for its field is cut at a word, with a line\n"
    "FILE.csv:LINE: title cut to 60 characters; a character without a code page 437 form\n"
    "is stored as '?' (dashes and quotes as their plain forms), again with a line. Years\n"
    "must still be numbers.\n";

// The default named here is the starting value of format in export_command, so the two change
// together.
const char kExportHelp[] =
    "usage: velmora-tool export [--csv|--json|--html] DATAFILE [FILE]\n"
    "\n"
    "Writes every video of DATAFILE in title order, trailing spaces removed, texts in UTF-8.\n"
    "Without FILE the export goes to standard output.\n"
    "  --csv    (the default) RFC 4180 CSV with a header row of the nine field names;\n"
    "           importing it into an empty datafile gives the same videos (with\n"
    "           --duplicates keep if two have the same title and year)\n"
    "  --json   a JSON array of objects, one per video, with the nine fields by name\n"
    "  --html   one self-contained page (no network, nothing beside it) to carry on a\n"
    "           phone: a search box filtering as you type over title, stars and notes,\n"
    "           sortable columns, the count shown, every field of a video on a tap\n";

// Stats, check and repair have no parser of their own: run prints their help on err whenever the
// number of operands is not one.
const char kStatsHelp[] =
    "usage: velmora-tool stats DATAFILE\n"
    "\n"
    "Counts the videos of DATAFILE per category, decade, rating and location and prints\n"
    "each count as a table with text bars and shares of the whole. Categories and\n"
    "locations are grouped with case ignored.\n";

const char kCheckHelp[] =
    "usage: velmora-tool check DATAFILE\n"
    "\n"
    "Verifies NAME.DB and NAME.IDX: the blocks and field counts of the data file, the free\n"
    "blocks against their free-space entries, every index against the records, and the whole\n"
    "B+ tree. Prints a short report; exits with 0 only when everything is consistent, else\n"
    "prints one line per problem, what kind of damage it is and what to do, and exits with 1.\n"
    "Regions an earlier repair set aside are reported but are no problem.\n";

const char kRepairHelp[] =
    "usage: velmora-tool repair DATAFILE\n"
    "\n"
    "Index repair, as FILE, Index repair does it in the program. The old files are kept first as\n"
    "NAME.DBK and NAME.IDK (nothing is changed when they cannot be written; NAME.DB is kept only\n"
    "when the repair writes into it, else it stays its own old file). Then every video whose\n"
    "bytes are whole is recovered from NAME.DB, a damaged length word is mended, and bytes that\n"
    "hold no whole video are set aside: left unused, never listed as free space, until the\n"
    "datafile is copied. A new NAME.IDX is built with every index the datafile had. Prints what\n"
    "was recovered and what was skipped; exits with 0 when every video was recovered, 1 when\n"
    "damage was skipped or the repair could not run.\n";

// The column tables of the presets, from the presets themselves.
std::string preset_tables() {
  std::string s;
  for (const Preset& p : presets()) {
    s += "\n--from " + std::string(p.name) + ": " + p.title + " (other columns ignored)\n";
    // The heading is spaced by hand to the widths used below: 18 characters for the column, 11 for
    // the field.
    s += "  column            field      what is stored\n";
    for (const PresetColumn& c : p.columns) {
      std::string h = c.header, f = c.field;
      // Sizes are unsigned, so the width is compared before subtracting; a text as long as its
      // column or longer still gets one space. A header of 5 characters is followed by 13 spaces,
      // one of 20 by a single space.
      s += "  " + h + std::string(h.size() < 18 ? 18 - h.size() : 1, ' ') + f +
           std::string(f.size() < 11 ? 11 - f.size() : 1, ' ') + c.what + "\n";
    }
  }
  return s;
}

int import_command(const std::vector<std::string>& rest, std::ostream& out, std::ostream& err) {
  ImportOptions opts;
  std::vector<std::string> ops;
  std::string why;
  // Wrong usage ends here with 2, before any file is opened. When only the number of operands is
  // wrong, why can be empty, and then the help is printed without a reason.
  if (!parse_import_args(rest, opts, ops, why) || ops.size() != 2) {
    if (!why.empty()) err << "velmora-tool import: " << why << "\n";
    err << kImportHelp;
    return 2;
  }
  return cmd_import(ops[0], ops[1], out, err, opts);
}

// Options and operands may come in any order. Of several format options the last one counts, so
// "--csv --html" writes HTML.
int export_command(const std::vector<std::string>& rest, std::ostream& out, std::ostream& err) {
  ExportFormat format = ExportFormat::kCsv;
  std::vector<std::string> ops;
  for (const std::string& a : rest) {
    if (a == "--csv")
      format = ExportFormat::kCsv;
    else if (a == "--json")
      format = ExportFormat::kJson;
    else if (a == "--html")
      format = ExportFormat::kHtml;
    else if (a.size() > 1 && a[0] == '-') {
      err << "velmora-tool export: unknown option \"" << a << "\"\n" << kExportHelp;
      return 2;
    } else
      ops.push_back(a);
  }
  if (ops.empty() || ops.size() > 2) {
    err << kExportHelp;
    return 2;
  }
  // An empty file name is how cmd_export is told to write to out.
  return cmd_export(ops[0], ops.size() == 2 ? ops[1] : "", out, err, format);
}

// Looks at every argument, not just the first, so "import A B --help" gives help and imports
// nothing.
bool wants_help(const std::vector<std::string>& a) {
  for (const std::string& s : a)
    if (s == "--help" || s == "-h") return true;
  return false;
}

}  // namespace

// Turns a host path into the DOS form the engine is given: data/videos becomes data\videos, and
// /data/videos becomes C:\data\videos.
std::string datafile_name(const std::string& arg) {
  std::string s = arg;
  for (char& c : s)
    if (c == '/') c = '\\';
  // The test reads arg because the slashes in s are backslashes by now; a name typed with a
  // leading backslash therefore gets no drive.
  if (!arg.empty() && arg[0] == '/') s = "C:" + s;
  return s;
}

std::string engine_error(int code) {
  const char* text = ierror_text(int16_t(code));
  // A code without a text still gives a usable message, made from its number.
  return text ? text : "engine error " + std::to_string(code);
}

bool is_directory(const std::string& path) { return dos_host_is_dir(path); }

// Judges by ierrno, so call it straight after the failed engine call, before another one can
// change the code. On false nothing has been printed and the message is left to the caller.
bool report_in_use(const std::string& datafile, std::ostream& err) {
  if (ierrno != IE_LOCKED) return false;
  err << shown_name(datafile) << " is in use by another program\n";
  return true;
}

// Only exactly 1 takes the singular, so 0 gives "0 videos".
std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Returns null once the reason has been printed; otherwise the caller has to close the database
// with iclose_db.
Database* open_datafile(const std::string& arg, bool readonly, std::ostream& err) {
  start_engine();
  std::string name = datafile_name(arg);
  Database* db     = readonly ? iopen_db_ro(name.c_str()) : iopen_db(name.c_str());
  // The messages show the name as it was typed, not the DOS form that was opened.
  if (!db && !report_in_use(arg, err))
    err << shown_name(arg) << ": cannot be opened: " << engine_error(ierrno) << "\n";
  return db;
}

void start_engine() {
  // A bulk tool can afford a larger page cache than the program's five
  // buffers; a program already running the engine keeps its own.
  if (btpagesize() == 0) iinit(kCachePages, 512);
}

// Expects the arguments without the program's name: args[0] is already the command.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  const std::string& cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // Whatever follows is ignored here, so "help import" prints the general usage.
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    out << kUsage;
    return 0;
  }
  // Also the test for a known command, as null means unknown. A new command needs an entry here
  // and a call below; with the entry alone it would just print its help and return 2.
  const char* help = cmd == "import"   ? kImportHelp
                     : cmd == "export" ? kExportHelp
                     : cmd == "check"  ? kCheckHelp
                     : cmd == "stats"  ? kStatsHelp
                     : cmd == "repair" ? kRepairHelp
                                       : nullptr;
  if (!help) {
    err << "velmora-tool: unknown command \"" << shown(cmd) << "\"\n" << kUsage;
    return 2;
  }
  // Comes before the operands are counted, otherwise "stats --help" would take "--help" as the
  // name of a datafile.
  if (wants_help(rest)) {
    out << help;
    if (cmd == "import") out << preset_tables();
    return 0;
  }
  if (cmd == "import") return import_command(rest, out, err);
  if (cmd == "export") return export_command(rest, out, err);
  if (cmd == "stats" && rest.size() == 1) return cmd_stats(rest[0], out, err);
  if (cmd == "check" && rest.size() == 1) return cmd_check(rest[0], out, err);
  if (cmd == "repair" && rest.size() == 1) return cmd_repair(rest[0], out, err);
  // Reached by stats, check and repair when they got no operand or more than one.
  err << help;
  return 2;
}

}  // namespace vtool
