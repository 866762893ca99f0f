// cmd_duplicates.cpp - rows of an import that name a video already there.
#include <functional>
#include <string_view>
#include <vector>

#include "fields.h"
#include "tool.h"
#include "videos.h"

#include "dos/dos.h"
#include "workers.h"

namespace vtool {

namespace {

constexpr size_t kMaxTold       = 100;    // skipped rows named before a summary
constexpr size_t kKeysPerThread = 12500;  // keys worth a thread hashing and finding them

// A video's key: its title (trimmed; equal with ASCII case ignored, as the
// index "title" orders titles) and its year (trimmed).
struct Key {
  std::string_view title, year;
  bool operator==(const Key& o) const {
    return year == o.year && title.size() == o.title.size() && dos_iequal(title, o.title);
  }
  uint64_t hash() const {  // FNV-1a over the upper-cased title, a NUL and the year
    uint64_t h = 14695981039346656037ull;
    auto in    = [&h](char c) { h = (h ^ uint8_t(c)) * 1099511628211ull; };
    for (char c : title) in(dos_upper(c));
    in('\0');
    for (char c : year) in(c);
    return h;
  }
};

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
                       const std::string& csvfile, const std::string& datafile, std::ostream& err,
                       unsigned threads) {
  // The datafile's videos' keys in one buffer, so that a large datafile
  // makes no string a video; the rows' keys are their own stored texts.
  std::string keys;
  std::vector<size_t> at;
  std::ostream null(nullptr);  // a damaged record is export's and check's to report
  walk_videos(db, title, datafile, null, [&](char* const* f) {
    if (!f[VF_TITLE]) return;
    at.push_back(keys.size());
    keys += video_key(f[VF_TITLE], f[VF_YEAR]);
  });
  const size_t old = at.size(), total = rows.size(), all = old + total;
  at.push_back(keys.size());
  // Key k: the datafile's video k, then row k - old.
  auto key = [&](size_t k) -> Key {
    if (k >= old) return Key{rows.field(k - old, VF_TITLE), rows.field(k - old, VF_YEAR)};
    const std::string_view v = std::string_view(keys).substr(at[k], at[k + 1] - at[k]);
    const size_t nul         = v.find('\0');
    return Key{v.substr(0, nul), v.substr(nul + 1)};
  };
  if (threads == 0) threads = worker_count(all, kKeysPerThread);
  std::vector<uint64_t> hash(all);
  run_parts(threads, [&](size_t t) {
    for (size_t k = all * t / threads; k < all * (t + 1) / threads; ++k) hash[k] = key(k).hash();
  });
  // first[k]: the key first seen equal to key k (k itself when it is new).
  // Each thread keeps the keys of its share of hash values in a table of
  // its own (open-addressed, key numbers + 1, at most half full), so equal
  // keys meet in one table, each looked up in file order.
  std::vector<size_t> first(all);
  run_parts(threads, [&](size_t t) {
    auto mine    = [&](uint64_t h) { return (h >> 40) % threads == t; };
    size_t count = 0;
    for (size_t k = 0; k < all; ++k) count += mine(hash[k]);
    size_t cap = 16;
    while (cap < 2 * count) cap *= 2;
    std::vector<size_t> slot(cap, 0);
    for (size_t k = 0; k < all; ++k) {
      if (!mine(hash[k])) continue;
      const Key v = key(k);
      for (size_t s = hash[k] & (cap - 1);; s = (s + 1) & (cap - 1)) {
        if (slot[s] == 0) {
          slot[s]  = k + 1;
          first[k] = k;
          break;
        }
        const size_t o = slot[s] - 1;
        if (hash[o] == hash[k] && key(o) == v) {
          first[k] = o;
          break;
        }
      }
    }
  });
  std::vector<bool> keep(total, true);
  size_t skipped = 0;
  for (size_t i = 0; i < total; ++i) {
    const std::string_view t = rows.field(i, VF_TITLE);
    const size_t was         = first[old + i];
    if (t.empty() || was == old + i) continue;  // untitled videos are never the same
    keep[i] = false;
    if (++skipped <= kMaxTold) {
      std::string year = field_to_utf8(VF_YEAR, std::string(rows.field(i, VF_YEAR)));
      err << shown_name(csvfile) << ":" << rows.line(i) << ": skipped \""
          << shown(field_to_utf8(VF_TITLE, std::string(t))) << "\""
          << (year.empty() ? "" : " (" + year + ")")
          << (was < old ? ": already in " + shown_name(datafile)
                        : ": the same as line " + std::to_string(rows.line(was - old)))
          << "\n";
    }
  }
  if (skipped > kMaxTold)
    err << shown_name(csvfile) << ": " << skipped - kMaxTold << " more duplicates skipped\n";
  if (skipped) rows.retain(keep);
  return skipped;
}

}  // namespace vtool
