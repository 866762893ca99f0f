// cmd_stats.cpp - a quick look at a collection: how many videos per
// category, decade, rating and location, as tables with text bars.
#include <algorithm>
#include <map>

#include "fields.h"
#include "tool.h"
#include "videos.h"

#include "dos/dos.h"

namespace vtool {

namespace {

constexpr size_t kBarWidth  = 40;  // the longest bar
constexpr size_t kNameWidth = 30;  // names are cut to this many characters

struct Group {
  std::string shown;  // the first spelling met
  long count = 0;
};

// Characters (not bytes) of a UTF-8 text.
size_t chars(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string cut(const std::string& s, size_t width) {
  if (chars(s) <= width) return s;
  size_t n = 0, i = 0;
  for (; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == width - 1) break;
  return s.substr(0, i) + "~";
}

std::string fold(const std::string& s) {
  std::string k = s;
  for (char& c : k) c = dos_lower(c);
  return k;
}

std::string decade(const std::string& year) {
  if (year.size() != 4 || year.find_first_not_of("0123456789") != std::string::npos)
    return year.empty() ? "" : "(other)";
  return year.substr(0, 3) + "0s";
}

void table(std::ostream& out, const char* heading, std::map<std::string, Group>& groups, long total,
           bool by_name) {
  std::vector<Group> rows;
  for (auto& [key, g] : groups) rows.push_back(g);
  if (!by_name)
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Group& a, const Group& b) { return a.count > b.count; });
  size_t width = chars(heading);
  long most    = 0;
  for (Group& g : rows) {
    if (g.shown.empty()) g.shown = "(none)";
    g.shown = cut(g.shown, kNameWidth);
    width   = std::max(width, chars(g.shown));
    most    = std::max(most, g.count);
  }
  out << "\n" << heading << std::string(width - chars(heading), ' ') << "  videos   share\n";
  for (const Group& g : rows) {
    std::string n = std::to_string(g.count);
    size_t bar    = most ? size_t((g.count * long(kBarWidth) + most - 1) / most) : 0;
    int pct       = total ? int((g.count * 1000 / total + 5) / 10) : 0;
    std::string p = std::to_string(pct) + "%";
    out << g.shown << std::string(width - chars(g.shown), ' ') << "  "
        << std::string(n.size() < 6 ? 6 - n.size() : 0, ' ') << n
        << std::string(p.size() < 8 ? 8 - p.size() : 0, ' ') << p << "  " << std::string(bar, '#')
        << "\n";
  }
}

}  // namespace

int cmd_stats(const std::string& datafile, std::ostream& out, std::ostream& err) {
  IndexHandle* title = nullptr;
  Database* db       = open_videos(datafile, &title, err);
  if (!db) return 1;
  std::map<std::string, Group> category, decades, rating, location;
  long total = 0;
  auto add = [](std::map<std::string, Group>& m, const std::string& key, const std::string& shown) {
    Group& g = m[key];
    if (!g.count) g.shown = shown;
    ++g.count;
  };
  int rc = walk_videos(db, title, datafile, err, [&](char* const* f) {
    auto text = [&](int i) { return f[i] ? field_to_utf8(i, f[i]) : std::string(); };
    ++total;
    std::string c = text(VF_CATEGORY), r = text(VF_RATING), l = text(VF_LOCATION),
                d = decade(text(VF_YEAR));
    add(category, fold(c), c);
    // Decades in order, then years that are not four digits, then no year.
    add(decades, d.empty() ? "~~" : d == "(other)" ? "~" : d, d.empty() ? "(no year)" : d);
    add(rating, r, r);
    add(location, fold(l), l);
  });
  iclose_db(db);
  out << shown_name(datafile) << ": " << total << (total == 1 ? " video\n" : " videos\n");
  if (total) {
    table(out, "category", category, total, false);
    table(out, "decade", decades, total, true);
    table(out, "rating", rating, total, false);
    table(out, "location", location, total, false);
  }
  out.flush();
  return rc;
}

}  // namespace vtool
