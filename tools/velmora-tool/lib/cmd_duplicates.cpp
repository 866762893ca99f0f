// cmd_duplicates.cpp - rows of an import that name a video already there.
#include <unordered_map>

#include "fields.h"
#include "tool.h"
#include "videos.h"

#include "dos/dos.h"

namespace vtool {

namespace {

constexpr size_t kMaxTold = 100;  // skipped rows named before a summary

// Title (trimmed, ASCII upper case) and year (trimmed) of stored texts.
std::string video_key(const char* title, const char* year) {
  std::string t = title ? title : "", y = year ? year : "";
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!y.empty() && y.back() == ' ') y.pop_back();
  for (char& c : t) c = dos_upper(c);
  return t + '\0' + y;
}

}  // namespace

size_t skip_duplicates(Database* db, IndexHandle* title, std::vector<std::string>& rows,
                       std::vector<size_t>& lines, const std::string& csvfile,
                       const std::string& datafile, std::ostream& err) {
  // Where each key was first seen: 0 for the datafile, else the CSV line.
  std::unordered_map<std::string, size_t> seen;
  std::ostream null(nullptr);  // a damaged record is export's and check's to report
  walk_videos(db, title, datafile, null, [&](char* const* f) {
    if (f[VF_TITLE]) seen.emplace(video_key(f[VF_TITLE], f[VF_YEAR]), 0);
  });
  size_t total = rows.size() / kFields, kept = 0, skipped = 0;
  for (size_t i = 0; i < total; ++i) {
    const std::string& t = rows[i * kFields + VF_TITLE];
    const std::string& y = rows[i * kFields + VF_YEAR];
    bool untitled = t.find_first_not_of(' ') == std::string::npos;
    auto [at, fresh] = seen.emplace(video_key(t.c_str(), y.c_str()), lines[i]);
    if (untitled || fresh) {
      if (kept != i) {
        for (int f = 0; f < kFields; ++f) rows[kept * kFields + size_t(f)].swap(rows[i * kFields + size_t(f)]);
        lines[kept] = lines[i];
      }
      ++kept;
      continue;
    }
    if (++skipped <= kMaxTold) {
      std::string year = field_to_utf8(VF_YEAR, y);
      err << shown_name(csvfile) << ":" << lines[i] << ": skipped \"" << shown(field_to_utf8(VF_TITLE, t)) << "\""
          << (year.empty() ? "" : " (" + year + ")")
          << (at->second == 0 ? ": already in " + shown_name(datafile)
                              : ": the same as line " + std::to_string(at->second))
          << "\n";
    }
  }
  if (skipped > kMaxTold) err << shown_name(csvfile) << ": " << skipped - kMaxTold << " more duplicates skipped\n";
  rows.resize(kept * kFields);
  lines.resize(kept);
  return skipped;
}

}  // namespace vtool
