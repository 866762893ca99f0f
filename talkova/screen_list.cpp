// screen_list.cpp - an answer as the lines of the results window: the
// videos as rows of columns, a table as rows with a bar, a question not
// understood as what was not known and what might have been meant.
#include <cstdio>

#include "talkova/screen.h"

namespace talkova {

namespace {

// The columns of a video row, after a one-cell margin: widths and the gaps
// after them. Location takes what is left of the width.
constexpr size_t kTitleW = 30, kYearW = 4, kRatingW = 6, kCritiqueW = 8;

// Each cell is cut or padded to its fixed width, so long values never push later columns, and
// headings built here line up with the rows.
std::string columns(const std::string& title, const std::string& year, const std::string& rating,
                    const std::string& critique, const std::string& location, size_t width) {
  // Margin, columns and gaps take 1+30+1+4+2+6+2+8+2 = 56 cells, so at width 78 the location gets
  // 22. At 56 or less it is left out and the final fit cuts the row.
  std::string s = " " + fit(title, kTitleW) + " " + fit(year, kYearW) + "  " +
                  fit(rating, kRatingW) + "  " + fit(critique, kCritiqueW) + "  ";
  if (s.size() < width) s += location;
  return fit(s, width);
}

// The blanks at both ends set the text off from the window border: 1 gives " 1 video ", 0 gives "
// 0 videos ".
std::string count_text(long long n, const char* one, const char* many) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " %lld %s ", n, n == 1 ? one : many);
  return buf;
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const auto& w : words) s += (s.empty() ? "" : ", ") + w;
  return s;
}

// Stores only catalogue indexes, leaving the text empty; line_text builds a row when it is drawn.
void add_videos(ScreenAnswer& out, const std::vector<uint32_t>& rows, const Catalogue& cat,
                size_t width) {
  out.header = columns("Title", "Year", "Rating", "Critique", "Location", width);
  // Indexes past the end of the catalogue are dropped, so there may be fewer lines than rows.
  for (uint32_t r : rows)
    if (r < cat.size()) out.lines.push_back({"", int(r)});
}

}  // namespace

std::string video_row(const Video& v, size_t width) {
  // Converted before fitting, because fit counts bytes: a two-byte UTF-8 letter would otherwise
  // take two cells or be cut in half.
  return columns(to_screen(v.title), to_screen(v.year), to_screen(v.rating), to_screen(v.critique),
                 to_screen(v.location), width);
}

std::string line_text(const ScreenLine& line, const Catalogue& cat, size_t width) {
  if (line.video >= 0 && size_t(line.video) < cat.size())
    return video_row(cat.video(size_t(line.video)), width);
  return fit(line.text, width);
}

// The title order is the catalogue's own index order; nothing is sorted here.
Answer whole_catalogue(const Catalogue& cat) {
  Answer a;
  a.kind       = Kind::List;
  a.understood = cat.size() ? "Every video, in title order" : "The datafile holds no videos yet";
  for (size_t i = 0; i < cat.size(); ++i) a.rows.push_back(uint32_t(i));
  a.value = int64_t(cat.size());
  return a;
}

ScreenAnswer screen_answer(const Answer& a, const Catalogue& cat, size_t width) {
  ScreenAnswer out;
  switch (a.kind) {
    case Kind::List:
      add_videos(out, a.rows, cat, width);
      // Counted after add_videos, so the title matches the lines really listed.
      out.title = count_text((long long)out.lines.size(), "video", "videos");
      break;
    case Kind::Count:
      out.title = count_text((long long)a.value, "video", "videos");
      add_videos(out, a.rows, cat, width);
      break;
    case Kind::Table: {
      out.title          = count_text((long long)a.table.size(), "row", "rows");
      const size_t key_w = 28, num_w = 7;
      // At width 78 the bar gets 78-28-7-5 = 38 cells. The test keeps the unsigned subtraction
      // from wrapping on a narrow window.
      size_t bar_w      = width > key_w + num_w + 5 ? width - key_w - num_w - 5 : 0;
      // One blank plus the six letters of "Videos" fill the seven-cell number column, so the
      // heading ends where the right-aligned counts end.
      out.header        = fit(" " + fit("", key_w) + fit("", num_w - 6) + "Videos", width);
      long long largest = 0;
      // The largest count must be known before any row is made, since each bar is scaled against
      // it: 5 out of 10 fills 19 of 38 cells.
      for (const auto& row : a.table) largest = row.second > largest ? row.second : largest;
      for (const auto& row : a.table) {
        char num[32];
        std::snprintf(num, sizeof num, "%*lld", int(num_w), (long long)row.second);
        std::string key = row.first.empty() ? "(none)" : to_screen(row.first);
        out.lines.push_back(
            {fit(" " + fit(key, key_w) + num + "  " + bar(row.second, largest, bar_w), width), -1});
      }
      break;
    }
    case Kind::Unknown: {
      out.title = " Not understood ";
      auto line = [&](const std::string& s) { out.lines.push_back({fit(s, width), -1}); };
      if (!a.unknown_words.empty()) {
        // Wrapped two cells short, which leaves room for the leading blank and one at the right
        // edge.
        for (const auto& l :
             wrap(to_screen("Words not understood: " + joined(a.unknown_words)), width - 2))
          line(" " + l);
      }
      if (!a.suggestions.empty()) {
        for (const auto& l :
             wrap(to_screen("Words of your catalogue that come close: " + joined(a.suggestions)),
                  width - 2))
          line(" " + l);
      }
      line("");
      line(" Ask about stars, categories, years, ratings, critiques, locations,");
      line(" words of titles, comments and notes. Press F1 for examples.");
      break;
    }
  }
  return out;
}

}  // namespace talkova
