// presets.cpp - the column layouts of the exports people most often have.
//
// Each preset names the header columns of one export as the site writes it
// and the field each goes to; the export's other columns (identifiers,
// addresses, dates, the site's own averages) are ignored.
#include "fields.h"
#include "import_map.h"

namespace vtool {

const std::vector<Preset>& presets() {
  // An IMDb ratings export: Const, Your Rating, Date Rated, Title, [Original
  // Title,] URL, Title Type, IMDb Rating, Runtime (mins), Year, Genres, Num
  // Votes, Release Date, Directors. A list export has Position, Const,
  // Created, Modified, Description first and Your Rating, Date Rated last.
  // A Letterboxd export (ratings.csv, watched.csv, diary.csv, reviews.csv):
  // Date, Name, Year, Letterboxd URI, then Rating, Rewatch, Review, Tags,
  // Watched Date as the file has them.
  static const std::vector<Preset> all = {
      {"imdb",
       "IMDb list or ratings export",
       "Title",
       {{"Title", "title", ValueRule::kText, "the title"},
        {"Year", "year", ValueRule::kText, "the year"},
        {"Genres", "category", ValueRule::kFirstGenre, "the first genre listed"},
        {"Directors", "qwik_note", ValueRule::kText, "the comment line"},
        {"Your Rating", "critique", ValueRule::kStarsOf10, "1-10 as * to ***** (half up)"}}},
      {"letterboxd",
       "Letterboxd export",
       "Name",
       {{"Name", "title", ValueRule::kText, "the title"},
        {"Year", "year", ValueRule::kText, "the year"},
        {"Rating", "critique", ValueRule::kStarsOf5, "0.5-5 as * to ***** (half up)"},
        {"Review", "notes", ValueRule::kText, "the notes (reviews.csv)"}}},
  };
  return all;
}

const Preset* find_preset(const std::string& name) {
  for (const Preset& p : presets())
    if (same_name(name, p.name)) return &p;
  return nullptr;
}

}  // namespace vtool
