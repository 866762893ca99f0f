// tool.h - velmora-tool: import, export, check and repair a datafile from the shell.
//
// The commands use the record engine exactly as the program does: the nine
// fields in their order, the index "title", texts as the entry form stores
// them (fields.h). A DATAFILE argument is a datafile name as the program
// takes it (VIDEOS, C:\DATA\VIDEOS); '/' may stand for '\'. CSV files are
// host paths.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "import_map.h"

struct Database;

namespace vtool {

// Runs one command line (args without the program name). Output goes to out,
// errors and problems to err; the result is the exit status: 0 success, 1 a
// failure or problem found, 2 a usage error.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

int cmd_import(const std::string& datafile, const std::string& csvfile, std::ostream& out,
               std::ostream& err, const ImportOptions& opts = {});
// What export writes: CSV, a JSON array of objects, or one HTML page.
enum class ExportFormat { kCsv, kJson, kHtml };
int cmd_export(const std::string& datafile, const std::string& csvfile, std::ostream& out,
               std::ostream& err, ExportFormat format = ExportFormat::kCsv);
int cmd_stats(const std::string& datafile, std::ostream& out, std::ostream& err);
int cmd_check(const std::string& datafile, std::ostream& out, std::ostream& err);
int cmd_repair(const std::string& datafile, std::ostream& out, std::ostream& err);

// Index repair of an open datafile (irecreate_idx), then every named index
// it had defined again with its own key fields and built from the records.
// False with the reason in why.
bool rebuild_indexes(Database* db, std::string& why);

// Starts the record engine with the tool's page cache (kCachePages buffers)
// unless it is already running. Every command calls it first.
constexpr int16_t kCachePages = 64;
void start_engine();

// The datafile name handed to the engine for a DATAFILE argument.
std::string datafile_name(const std::string& arg);
// ierrno as words.
std::string engine_error(int code);
// Set by main when standard output was closed at start (it then writes to
// the null device): an export to standard output is refused.
extern bool stdout_closed;
// Whether an export of db may write to outfile ("" = standard output):
// refused when outfile is NAME.DB or NAME.IDX of db itself (the same device
// and inode, through any name or link), which opening it would empty, or
// when standard output was closed. False after saying why on err.
bool output_allowed(Database* db, const std::string& datafile, const std::string& outfile,
                    std::ostream& err);
// After a failed open: when ierrno says another program holds the datafile,
// writes "DATAFILE is in use by another program" to err and gives true.
bool report_in_use(const std::string& datafile, std::ostream& err);
// "1 video", "2 videos".
std::string plural(long n, const char* one, const char* many);
// start_engine, then iopen_db (or iopen_db_ro when readonly) of the
// DATAFILE argument; NULL after saying why on err.
Database* open_datafile(const std::string& arg, bool readonly, std::ostream& err);

// Input repeated in a message (echo.cpp): control characters, C1 controls
// and bytes that are not UTF-8 escaped as \xHH, and text longer than max
// characters cut to max with "..." at its end. Every message that repeats
// text from a CSV file uses shown(); names from the command line (files,
// datafiles, the command) use shown_name(), escaped but whole.
constexpr size_t kShownMax = 60;

// True when a host path names a directory (a CSV path must not).
bool is_directory(const std::string& path);
std::string shown(const std::string& text, size_t max = kShownMax);
std::string shown_name(const std::string& name);

}  // namespace vtool
