// import_map.h - importing a CSV that is not in Velmora's own columns.
//
// A plain import takes a header of the nine field names. With a column map
// (--map "Name=title,Year=year") or a preset for another catalogue's export
// (--from imdb, --from letterboxd), each header column is looked up in the
// map instead: a mapped column goes to one field through a rule (the text as
// it is, the first of a list of genres, a rating turned into stars), and
// every other column is ignored with a note. Values from such a file were
// never typed for Velmora's fields, so one too long for its field is cut at
// a word and a character code page 437 has no byte for is replaced, each
// with a warning line; with Velmora's own columns both stay errors.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "csv.h"

namespace vtool {

// What `velmora-tool import` was asked to do besides DATAFILE and FILE.csv.
struct ImportOptions {
  std::string map;               // --map COLUMN=field,...
  std::string from;              // --from PRESET
  char delimiter       = ',';    // --delimiter
  bool latin1          = false;  // --encoding latin1 (else UTF-8)
  bool keep_duplicates = false;  // --duplicates keep (else skip)
  unsigned threads     = 0;      // threads reading the rows (0: as the file's size is worth)
  bool mapped() const { return !map.empty() || !from.empty(); }
};

// Reads the import options out of args (everything after "import"); the two
// operands are left in `operands`. False with a message on a usage error.
bool parse_import_args(const std::vector<std::string>& args, ImportOptions& opts,
                       std::vector<std::string>& operands, std::string& why);

// How one column's text becomes a field's text.
enum class ValueRule {
  kText,        // as it is
  kFirstGenre,  // "Drama, Romance" -> "Drama"
  kStarsOf10,   // "7" on a 1-10 scale -> "****"
  kStarsOf5,    // "3.5" on a 0.5-5 scale -> "****"
};

struct MappedColumn {
  int field      = -1;  // -1: ignored
  ValueRule rule = ValueRule::kText;
};

// One column of a preset: its header name and where it goes.
struct PresetColumn {
  const char* header;
  const char* field;
  ValueRule rule;
  const char* what;  // for the help table
};
struct Preset {
  const char* name;
  const char* title;                  // "IMDb list or ratings export"
  const char* required;               // the column every such export has
  std::vector<PresetColumn> columns;  // the columns taken; every other is ignored
};
// The presets known to --from, and one by name (case ignored), or NULL.
const std::vector<Preset>& presets();
const Preset* find_preset(const std::string& name);

// Looks up each header column in the map of opts. Problems (a map naming a
// column the header lacks, two columns for one field) go to problem(line,
// col, message); the columns ignored go to note(message) in one line.
using ProblemFn = std::function<void(size_t line, size_t col, const std::string& msg)>;
using NoteFn    = std::function<void(const std::string& msg)>;
void map_columns(const ImportOptions& opts, const std::vector<CsvField>& header,
                 std::vector<MappedColumn>& columns, const ProblemFn& problem, const NoteFn& note);

// The text of a mapped value made ready for field f: the rule applied, the
// text cut at a word to the field's width and characters without a CP437
// byte replaced, each change told to warn(message) ("title cut to 60
// characters").
std::string fit_mapped_value(const MappedColumn& col, const std::string& text, const NoteFn& warn);

// Cuts utf8 to at most width characters (as field f counts them), at the
// last space that keeps a word whole, else within the word. False when it
// already fitted.
bool cut_at_word(int f, std::string& utf8, size_t width);

// ISO 8859-1 bytes as UTF-8.
std::string latin1_to_utf8(const std::string& in);

}  // namespace vtool
