// import_map.cpp - the import options, the column map and the fitting of
// mapped values to their fields.
#include "import_map.h"

#include <algorithm>
#include <cstdint>

#include "dos/cp437.h"
#include "fields.h"
#include "tool.h"

namespace vtool {

namespace {

constexpr size_t kIgnoredNamed = 20;  // ignored columns named before a count

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// One entry of the map: a header name and where its column goes.
struct MapEntry {
  std::string header;
  int field;
  ValueRule rule;
  bool from_preset;
};

// The entries of a --map text ("Name=title,Year=year"), or false with a
// message naming the entry at fault.
bool parse_map(const std::string& text, std::vector<MapEntry>& entries, std::string& why) {
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma     = text.find(',', at);
    std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    at               = comma == std::string::npos ? text.size() + 1 : comma + 1;
    if (trim(item).empty()) continue;
    size_t eq         = item.rfind('=');
    std::string col   = eq == std::string::npos ? "" : trim(item.substr(0, eq));
    std::string field = eq == std::string::npos ? "" : trim(item.substr(eq + 1));
    if (col.empty() || field.empty()) {
      why = "--map: \"" + shown(item) + "\" is not COLUMN=field";
      return false;
    }
    int f = field_index(field);
    if (f < 0) {
      why = "--map: \"" + shown(field) +
            "\" is not a field (fields: title, star, rating, category, year, location, "
            "critique, qwik_note, notes)";
      return false;
    }
    entries.push_back({col, f, ValueRule::kText, false});
  }
  if (entries.empty()) {
    why = "--map: no COLUMN=field given";
    return false;
  }
  return true;
}

// The option's value from "--name=value" or the next argument.
bool option_value(const std::vector<std::string>& args, size_t& i, const std::string& name,
                  std::string& value, std::string& why) {
  const std::string& a = args[i];
  if (a.size() > name.size() && a[name.size()] == '=') {
    value = a.substr(name.size() + 1);
    return true;
  }
  if (i + 1 >= args.size()) {
    why = name + " needs a value";
    return false;
  }
  value = args[++i];
  return true;
}

bool is_option(const std::string& a, const std::string& name) {
  return a == name ||
         (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=');
}

}  // namespace

bool parse_import_args(const std::vector<std::string>& args, ImportOptions& opts,
                       std::vector<std::string>& operands, std::string& why) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    if (is_option(a, "--map")) {
      if (!option_value(args, i, "--map", v, why)) return false;
      std::vector<MapEntry> check;
      if (!parse_map(v, check, why)) return false;
      opts.map += (opts.map.empty() ? "" : ",") + v;
    } else if (is_option(a, "--from")) {
      if (!option_value(args, i, "--from", v, why)) return false;
      if (!find_preset(v)) {
        why = "--from: unknown export \"" + shown(v) + "\" (known: imdb, letterboxd)";
        return false;
      }
      opts.from = v;
    } else if (is_option(a, "--delimiter")) {
      if (!option_value(args, i, "--delimiter", v, why)) return false;
      if (v == "tab" || v == "\\t" || v == "\t")
        opts.delimiter = '\t';
      else if (v == "semicolon")
        opts.delimiter = ';';
      else if (v == "comma")
        opts.delimiter = ',';
      else if (v.size() == 1 && v[0] != '"' && v[0] != '\r' && v[0] != '\n' &&
               static_cast<unsigned char>(v[0]) < 0x80)
        opts.delimiter = v[0];
      else {
        why = "--delimiter: \"" + shown(v) + "\" is not one character (or tab, semicolon, comma)";
        return false;
      }
    } else if (is_option(a, "--encoding")) {
      if (!option_value(args, i, "--encoding", v, why)) return false;
      if (same_name(v, "utf-8") || same_name(v, "utf8"))
        opts.latin1 = false;
      else if (same_name(v, "latin1") || same_name(v, "latin-1") || same_name(v, "iso-8859-1") ||
               same_name(v, "iso8859-1"))
        opts.latin1 = true;
      else {
        why = "--encoding: \"" + shown(v) + "\" is not utf-8 or latin1";
        return false;
      }
    } else if (is_option(a, "--duplicates")) {
      if (!option_value(args, i, "--duplicates", v, why)) return false;
      if (v == "keep")
        opts.keep_duplicates = true;
      else if (v == "skip")
        opts.keep_duplicates = false;
      else {
        why = "--duplicates: \"" + shown(v) + "\" is not skip or keep";
        return false;
      }
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      why = "unknown option \"" + shown(a) + "\"";
      return false;
    } else {
      operands.push_back(a);
    }
  }
  return true;
}

void map_columns(const ImportOptions& opts, const std::vector<CsvField>& header,
                 std::vector<MappedColumn>& columns, const ProblemFn& problem, const NoteFn& note) {
  std::vector<MapEntry> entries;
  const Preset* preset = opts.from.empty() ? nullptr : find_preset(opts.from);
  if (preset)
    for (const PresetColumn& c : preset->columns)
      entries.push_back({c.header, field_index(c.field), c.rule, true});
  if (!opts.map.empty()) {
    std::vector<MapEntry> own;
    std::string why;
    parse_map(opts.map, own, why);
    // A column named in --map replaces the preset's use of it.
    for (const MapEntry& m : own) {
      std::erase_if(entries, [&](const MapEntry& e) { return same_name(e.header, m.header); });
      entries.push_back(m);
    }
  }
  columns.assign(header.size(), MappedColumn{});
  std::vector<bool> used(entries.size(), false);
  std::vector<size_t> field_from(kFields, SIZE_MAX);
  std::string ignored;
  size_t ignored_count = 0;  // the list names the first few, then counts
  for (size_t i = 0; i < header.size(); ++i) {
    const std::string name = trim(header[i].text);
    size_t e               = 0;
    while (e < entries.size() && (used[e] || !same_name(entries[e].header, name))) ++e;
    if (e == entries.size()) {
      if (++ignored_count <= kIgnoredNamed)
        ignored += (ignored.empty() ? "\"" : ", \"") + shown(header[i].text) + "\"";
      continue;
    }
    used[e] = true;
    int f   = entries[e].field;
    if (field_from[size_t(f)] != SIZE_MAX) {
      problem(header[i].line, header[i].col,
              "columns \"" + shown(header[field_from[size_t(f)]].text) + "\" and \"" +
                  shown(header[i].text) + "\" both go to " + kFieldNames[f]);
      continue;
    }
    field_from[size_t(f)] = i;
    columns[i]            = {f, entries[e].rule};
  }
  size_t line = header.empty() ? 1 : header[0].line;
  for (size_t e = 0; e < entries.size(); ++e)
    if (!used[e] && !entries[e].from_preset)
      problem(line, 1,
              "the mapped column \"" + shown(entries[e].header) + "\" is not in the header");
  if (preset) {
    bool found = false;
    for (size_t e = 0; e < entries.size(); ++e)
      found = found || (used[e] && same_name(entries[e].header, preset->required));
    if (!found)
      problem(line, 1,
              std::string("no column \"") + preset->required + "\": this is not an " +
                  preset->title + " (see 'velmora-tool import --help')");
  }
  if (ignored_count > kIgnoredNamed)
    ignored += " and " + std::to_string(ignored_count - kIgnoredNamed) + " more";
  if (!ignored.empty()) note("columns not mapped, ignored: " + ignored);
}

bool cut_at_word(int f, std::string& utf8, size_t width) {
  // Counted as the field will be stored.
  if (f == kNotes) utf8 = notes_from_outside(utf8);
  while (!utf8.empty() && utf8.back() == ' ') utf8.pop_back();
  size_t chars = 0, end = utf8.size();
  for (size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (chars == width) {
      end = i;
      break;
    }
    ++chars;
  }
  if (end == utf8.size()) return false;
  size_t cut = end;
  if (utf8[end] != ' ' && utf8[end] != '\n') {
    size_t sp = utf8.find_last_of(f == kNotes ? " \n" : " ", end);
    if (sp != std::string::npos && sp > 0) cut = sp;
  }
  utf8.resize(cut);
  while (!utf8.empty() && (utf8.back() == ' ' || utf8.back() == '\n')) utf8.pop_back();
  return true;
}

namespace {

std::string apply_rule(ValueRule rule, const std::string& text);

}  // namespace

std::string fit_mapped_value(const MappedColumn& col, const std::string& text, const NoteFn& warn) {
  const std::string name = kFieldNames[col.field];
  std::string v          = apply_rule(col.rule, text), out;
  std::vector<char32_t> told;
  for (size_t i = 0; i < v.size();) {
    size_t at = i;
    char32_t c;
    if (!utf8_next(v, i, c)) {
      out += v.substr(at);  // malformed: left for the field check to report
      break;
    }
    if (c < 0x80 || cp437_from_unicode(c) >= 0) {
      out.append(v, at, i - at);
      continue;
    }
    // The plain form of typographic punctuation, else a question mark.
    const char* s = cp437_stand_in(c);
    if (!s) s = "?";
    out += s;
    if (std::find(told.begin(), told.end(), c) == told.end()) {
      told.push_back(c);
      warn(name + ": \"" + shown(v.substr(at, i - at)) +
           "\" has no code page 437 form; stored as \"" + s + "\"");
    }
  }
  size_t width = size_t(kFieldWidth[col.field]);
  if (cut_at_word(col.field, out, width))
    warn(name + " cut to " + std::to_string(width) + " characters");
  return out;
}

std::string latin1_to_utf8(const std::string& in) {
  std::string out;
  out.reserve(in.size() + in.size() / 8);
  for (char ch : in) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      out += char(0xC0 | (b >> 6));
      out += char(0x80 | (b & 0x3F));
    }
  }
  return out;
}

namespace {

// A rating as a number, or false when the text is not one.
bool number(const std::string& text, double& v) {
  std::string t = trim(text);
  if (t.empty()) return false;
  for (char& c : t)
    if (c == ',') c = '.';  // a decimal comma
  size_t used = 0;
  try {
    v = std::stod(t, &used);
  } catch (...) {
    return false;
  }
  return used == t.size();
}

// Stars out of five: half stars round up, and any rating is at least one.
std::string stars(double of5) {
  int n = int(of5 + 0.5);
  if (n < 1) n = 1;
  if (n > 5) n = 5;
  return std::string(size_t(n), '*');
}

std::string apply_rule(ValueRule rule, const std::string& text) {
  double v;
  switch (rule) {
    case ValueRule::kText: return text;
    case ValueRule::kFirstGenre: return trim(text.substr(0, text.find(',')));
    case ValueRule::kStarsOf10:
      if (!number(text, v) || v < 0 || v > 10) return trim(text);
      return stars(v / 2);
    case ValueRule::kStarsOf5:
      if (!number(text, v) || v < 0 || v > 5) return trim(text);
      return stars(v);
  }
  return text;
}

}  // namespace

}  // namespace vtool
