// fixture.h - a small catalogue for the question tests: enough videos to
// tell each kind of question apart, with notes, loans and a video without a
// year.
#pragma once

#include <vector>

#include "talkova/talkova.h"

namespace talkova_test {

// Turns a fixed table of string literals into Video objects, one per row and in table order, which
// is not title order. Only the nine text fields are filled: the year stays text, and year_num and
// addr keep whatever a new Video holds. Each call builds its own vector, so a test may change its
// videos or move them into a catalogue without touching another test's.
inline std::vector<talkova::Video> fixture_videos() {
  struct Row {
    // The rows below are filled by position, so this order is their column order, and a new member
    // in the middle needs a value at the same place in each row. Blank columns are written as ""
    // because a pointer left out at the end would be null, and a std::string cannot be assigned
    // from null.
    const char *title, *star, *rating, *category, *year, *location, *critique, *qwik, *notes;
  };
  // Rows overlap on purpose of counting: Bogart and Tom Hanks are each in three, 1946, 1959, 1994
  // and 1995 each occur twice, and "Big" is both a whole title and a word in another. Editing a
  // row shifts such totals.
  static const Row rows[] = {
      {"Casablanca", "Humphrey Bogart, Ingrid Bergman, Paul Henreid", "PG", "drama", "1942",
       "Shelf A", "*****", "Play it again", "Rick's cafe in wartime Morocco."},
      {"The Maltese Falcon", "Humphrey Bogart, Mary Astor, Peter Lorre", "NR", "mystery", "1941",
       "Shelf A", "****", "", "A detective hunts a jewelled statuette."},
      {"Notorious", "Cary Grant, Ingrid Bergman", "NR", "thriller", "1946", "Shelf B", "*****",
       "Hitchcock", ""},
      {"The Big Sleep", "Humphrey Bogart, Lauren Bacall", "NR", "mystery", "1946", "Lent to Ann",
       "****", "", "Nobody knows who killed the chauffeur."},
      {"Rio Bravo", "John Wayne, Dean Martin", "NR", "western", "1959", "Shelf C", "****", "", ""},
      {"The Searchers", "John Wayne, Natalie Wood", "NR", "western", "1956", "Shelf C", "*****", "",
       ""},
      {"The Good the Bad and the Ugly", "Clint Eastwood, Eli Wallach", "R", "western", "1966",
       "Shelf C", "****", "", ""},
      {"Unforgiven", "Clint Eastwood, Gene Hackman", "R", "western", "1992", "Shelf C", "*****", "",
       ""},
      {"Some Like It Hot", "Marilyn Monroe, Tony Curtis, Jack Lemmon", "NR", "comedy", "1959",
       "Shelf B", "*****", "", ""},
      {"Big", "Tom Hanks", "PG", "comedy", "1988", "Shelf D", "***", "", ""},
      {"Forrest Gump", "Tom Hanks, Robin Wright", "PG13", "drama", "1994", "Shelf D", "****", "",
       ""},
      {"Toy Story", "Tom Hanks, Tim Allen", "G", "animation", "1995", "Shelf E", "*****", "Pixar",
       ""},
      {"The Lion King", "Matthew Broderick", "G", "animation", "1994", "Lent to Ann", "****", "",
       ""},
      {"Alien", "Sigourney Weaver", "R", "science fiction", "1979", "Shelf E", "*****", "",
       "In space no one can hear you scream."},
      {"Halloween", "Jamie Lee Curtis", "R", "horror", "1978", "Shelf E", "***", "", ""},
      {"Heat", "Al Pacino, Robert De Niro", "R", "crime", "1995", "Shelf F", "****", "",
       "Two heists and a long chase through Los Angeles."},
      {"Ocean's Eleven", "George Clooney, Brad Pitt", "PG13", "crime", "2001", "Lent to Bob", "***",
       "", "A casino heist in Las Vegas."},
      {"When Harry Met Sally", "Billy Crystal, Meg Ryan", "R", "romance", "1989", "Shelf D", "****",
       "", ""},
      {"Gravity", "Sandra Bullock, George Clooney", "PG13", "science fiction", "2013", "Shelf F",
       "***", "", ""},
      {"Airplane!", "Robert Hays, Julie Hagerty", "PG", "comedy", "1980", "Shelf B", "**",
       "Surely you can't be serious", ""},
      {"Home Movies", "", "", "", "", "Box 1", "", "Summer holidays", ""},
  };
  std::vector<talkova::Video> v;
  for (const Row& r : rows) {
    // A new Video for each row, so nothing carries over from the one before.
    talkova::Video x;
    x.title     = r.title;
    x.star      = r.star;
    x.rating    = r.rating;
    x.category  = r.category;
    x.year      = r.year;
    x.location  = r.location;
    x.critique  = r.critique;
    x.qwik_note = r.qwik;
    x.notes     = r.notes;
    v.push_back(x);
  }
  return v;
}

}  // namespace talkova_test
