// cmd_duplicates.cpp - rows of an import that name a video already there.
#include <functional>
#include <string_view>
#include <vector>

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

size_t skip_duplicates(Database* db, IndexHandle* title, StoredRows& rows,
                       const std::string& csvfile, const std::string& datafile, std::ostream& err) {
  // Every key in one buffer: the datafile's videos' first, then each row's,
  // so that a large import makes no string a video.
  std::string keys;
  std::vector<size_t> at;
  std::ostream null(nullptr);  // a damaged record is export's and check's to report
  walk_videos(db, title, datafile, null, [&](char* const* f) {
    if (!f[VF_TITLE]) return;
    at.push_back(keys.size());
    keys += video_key(f[VF_TITLE], f[VF_YEAR]);
  });
  const size_t old = at.size(), total = rows.size();
  for (size_t i = 0; i < total; ++i) {
    at.push_back(keys.size());
    for (char c : rows.field(i, VF_TITLE)) keys += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    keys += '\0';
    keys.append(rows.field(i, VF_YEAR));
  }
  at.push_back(keys.size());
  auto key = [&](size_t k) { return std::string_view(keys).substr(at[k], at[k + 1] - at[k]); };
  // Where each key was first seen, in an open-addressed table of key
  // numbers + 1 (0: empty), at most half full.
  size_t cap = 16;
  while (cap < 2 * (old + total)) cap *= 2;
  std::vector<size_t> slot(cap, 0);
  const std::hash<std::string_view> hash;
  // The key first seen equal to key k, or k itself when it is new.
  auto first_of = [&](size_t k) {
    const std::string_view v = key(k);
    for (size_t s = hash(v) & (cap - 1);; s = (s + 1) & (cap - 1)) {
      if (slot[s] == 0) {
        slot[s] = k + 1;
        return k;
      }
      if (key(slot[s] - 1) == v) return slot[s] - 1;
    }
  };
  for (size_t k = 0; k < old; ++k) first_of(k);
  std::vector<bool> keep(total, true);
  size_t skipped = 0;
  for (size_t i = 0; i < total; ++i) {
    const std::string_view t = rows.field(i, VF_TITLE);
    const size_t first       = first_of(old + i);
    if (t.empty() || first == old + i) continue;  // untitled videos are never the same
    keep[i] = false;
    if (++skipped <= kMaxTold) {
      std::string year = field_to_utf8(VF_YEAR, std::string(rows.field(i, VF_YEAR)));
      err << shown_name(csvfile) << ":" << rows.line(i) << ": skipped \""
          << shown(field_to_utf8(VF_TITLE, std::string(t))) << "\""
          << (year.empty() ? "" : " (" + year + ")")
          << (first < old ? ": already in " + shown_name(datafile)
                          : ": the same as line " + std::to_string(rows.line(first - old)))
          << "\n";
    }
  }
  if (skipped > kMaxTold)
    err << shown_name(csvfile) << ": " << skipped - kMaxTold << " more duplicates skipped\n";
  if (skipped) rows.retain(keep);
  return skipped;
}

}  // namespace vtool
