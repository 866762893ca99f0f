// cmd_duplicates.cpp - rows of an import that name a video already there.
#include <string_view>
#include <unordered_map>

#include "fields.h"
#include "tool.h"
#include "videos.h"

namespace vtool {

namespace {

constexpr size_t kMaxTold = 100;  // skipped rows named before a summary

// Title (trimmed, ASCII upper case) and year (trimmed) of stored texts.
std::string video_key(const char* title, const char* year) {
  std::string t = title ? title : "", y = year ? year : "";
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!y.empty() && y.back() == ' ') y.pop_back();
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return t + '\0' + y;
}

}  // namespace

size_t skip_duplicates(Database* db, IndexHandle* title, StoredRows& rows, const std::string& csvfile,
                       const std::string& datafile, std::ostream& err) {
  // The datafile's videos' keys; then each row's, in one buffer so that a
  // large import makes no string a row.
  std::vector<std::string> stored;
  std::ostream null(nullptr);  // a damaged record is export's and check's to report
  walk_videos(db, title, datafile, null, [&](char* const* f) {
    if (f[VF_TITLE]) stored.push_back(video_key(f[VF_TITLE], f[VF_YEAR]));
  });
  const size_t total = rows.size();
  std::string keys;
  std::vector<size_t> at(total + 1);
  for (size_t i = 0; i < total; ++i) {
    at[i] = keys.size();
    for (char c : rows.field(i, VF_TITLE)) keys += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    keys += '\0';
    keys.append(rows.field(i, VF_YEAR));
  }
  at[total] = keys.size();
  // Where each key was first seen: 0 for the datafile, else the CSV line.
  std::unordered_map<std::string_view, size_t> seen;
  seen.reserve(stored.size() + total);
  for (const std::string& k : stored) seen.emplace(k, 0);
  std::vector<bool> keep(total, true);
  size_t skipped = 0;
  for (size_t i = 0; i < total; ++i) {
    const std::string_view t = rows.field(i, VF_TITLE);
    auto [where, fresh] = seen.emplace(std::string_view(keys).substr(at[i], at[i + 1] - at[i]), rows.line(i));
    if (t.empty() || fresh) continue;  // untitled videos are never the same
    keep[i] = false;
    if (++skipped <= kMaxTold) {
      std::string year = field_to_utf8(VF_YEAR, std::string(rows.field(i, VF_YEAR)));
      err << shown_name(csvfile) << ":" << rows.line(i) << ": skipped \""
          << shown(field_to_utf8(VF_TITLE, std::string(t))) << "\""
          << (year.empty() ? "" : " (" + year + ")")
          << (where->second == 0 ? ": already in " + shown_name(datafile)
                                 : ": the same as line " + std::to_string(where->second))
          << "\n";
    }
  }
  if (skipped > kMaxTold) err << shown_name(csvfile) << ": " << skipped - kMaxTold << " more duplicates skipped\n";
  if (skipped) rows.retain(keep);
  return skipped;
}

}  // namespace vtool
