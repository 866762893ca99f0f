// internal.h - what the parts of the TALKOVA library share: folded text and
// stems, the catalogue's indexes, the fixed English vocabulary, the parsed
// question (a Query) and the evaluation of a Query.
//
// Text model. Every text is compared in its folded form: UTF-8, ASCII
// upper case to lower, Latin accented letters to their base letters, and
// words split at anything that is not a letter or a digit (an apostrophe
// inside a word is dropped, so "O'Connor" is the word "oconnor"). Words of
// titles, comment lines and notes are also kept as English stems, so
// "heists" and "heist" meet.
//
// Index model. Videos are numbered 0..n-1 in title order. Each word index
// maps a folded word (or a stem) to the sorted, distinct numbers of the
// videos holding it. Single-valued fields (category, rating, location) are
// kept as a table of their distinct values, each with its videos, and a
// per-video value number; year and critique as per-video numbers. Filters
// are evaluated as bit sets of n bits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "talkova/talkova.h"

struct sb_stemmer;

namespace talkova {

// ---- text.cpp: folding, words and stems ----
// Letters and digits: what words are made of (ASCII, Latin, Greek, Cyrillic).
bool is_word_char(char32_t c);
std::string fold(std::string_view utf8);
// The folded words of a text (fold applied first).
std::vector<std::string> words_of(std::string_view utf8);
// The same words, each with its spelling in the text.
std::vector<std::pair<std::string, std::string>> spelled_words(std::string_view utf8);
// Upper-cases ASCII and drops spaces and '-' ("pg-13" -> "PG13").
std::string rating_key(std::string_view s);
// The number of stars of a critique ("****" -> 4, "4" -> 4), 0 when none.
int critique_stars(std::string_view s);
// The first letter in upper case (ASCII only), the rest unchanged.
std::string capitalised(std::string s);

// Snowball's English stemmer; one per owner (it is not re-entrant).
class Stemmer {
 public:
  Stemmer();
  ~Stemmer();
  Stemmer(const Stemmer&) = delete;
  Stemmer& operator=(const Stemmer&) = delete;
  std::string stem(const std::string& folded_word);

 private:
  sb_stemmer* sb_;
};

// ---- typo.cpp: edit distance ----
// The optimal-string-alignment distance of a and b, or limit + 1 when it is
// larger than limit (the work stops early).
int edit_distance(std::string_view a, std::string_view b, int limit);
// How many mistakes a typed word of this length may carry and still be
// corrected: none for short words.
int typo_allowance(size_t len);

using Postings = std::vector<uint32_t>;
using WordIndex = std::unordered_map<std::string, Postings>;

// One distinct value of a single-valued field.
struct Value {
  std::string shown;               // as the first video spelled it, trimmed
  std::string key;                 // folded (ratings: rating_key)
  std::vector<std::string> words;  // folded words of the value
  Postings ids;
};

struct Catalogue::Impl {
  std::string name;
  std::vector<Video> videos;

  std::vector<int16_t> year;     // per video: year_num
  std::vector<uint8_t> stars;    // per video: critique_stars
  std::vector<uint32_t> category_of, rating_of, location_of;  // per video: value number
  std::vector<Value> categories, ratings, locations;

  WordIndex star_words;      // folded words of the star field
  WordIndex title_words;     // folded words of titles
  WordIndex title_stems;     // their stems
  WordIndex text_stems;      // stems of comment lines and notes
  WordIndex location_words;  // folded words of locations
  // A spelling to show for a folded word of star, title, location or text.
  std::unordered_map<std::string, std::string> shown;
  int max_stars = 0, min_stars = 0;  // over videos with a critique
  Stemmer stemmer;

  void build();  // index.cpp: everything above from videos (sorted by title)
  const Postings* find(const WordIndex& ix, const std::string& w) const;
  std::string show(const std::string& folded) const;
};

// ---- lexicon.cpp: the fixed English vocabulary ----
// Words that carry no meaning of their own in a question ("show", "me", "the").
bool is_filler(const std::string& w);
// "one".."twenty", "dozen" and digits; -1 otherwise.
int number_word(const std::string& w);
// A category concept: the names it may be stored under and the words that
// ask for it.
struct Concept {
  const char* name;                 // shown when the catalogue has no such category
  std::vector<std::string> stored;  // folded names a category may have
  std::vector<std::string> asked;   // folded phrases that ask for it (words joined by spaces)
};
const std::vector<Concept>& concepts();
// The plural a restatement uses for a category ("western" -> "westerns").
std::string category_plural(const std::string& shown);

// ---- the parsed question ----
enum class Field { Person, Category, Year, Rating, Critique, Location, Title, Words, Phrase };

struct Cond {
  Field field;
  std::vector<std::string> words;  // Person, Title, Words, Phrase: folded words
  std::string shown;               // how the restatement names it
  int lo = 0, hi = 0;              // Year, Critique: inclusive range
  std::vector<uint32_t> values;    // Category, Rating, Location: value numbers
};

// Conditions of one kind joined by "or" (or by "and" where a video can hold
// only one value); negated as a whole ("neither ... nor ...").
struct Group {
  std::vector<Cond> any;
  bool neg = false;
  bool all = false;  // the conds must all hold (people and words joined by "and")
};

enum class Order { Title, Newest, Oldest, Best, Worst };
enum class TableBy { None, Category, Decade, Year, Location, Rating, Critique };

struct Query {
  std::vector<Group> groups;  // all must hold
  Order order = Order::Title;
  int limit = 0;              // 0: every match
  Kind kind = Kind::List;
  TableBy by = TableBy::None;
  bool where_is = false;      // answers the location of what matched
  bool follow_up = false;     // narrows the previous answer
  bool start_over = false;
  bool all_videos = false;    // asked for every video ("how many videos do I have")
  std::vector<std::pair<std::string, std::string>> assumed;  // typed, read as
  std::vector<std::string> unknown;
  std::vector<std::string> suggestions;
  std::string problem;        // why it was not understood, when not by unknown words
};

// parse.cpp
Query parse_question(const Catalogue::Impl& cat, Stemmer& stemmer, const std::string& q,
                     Today today);
// answer.cpp: the answer of q over cat; for a follow-up, base holds the
// previous answer's videos, which the answer is taken from.
Answer answer_query(const Catalogue& cat, Stemmer& st, const Query& q, const std::string& question,
                    const std::vector<uint32_t>* base);
// The noun phrase of a query's filter ("Westerns made 1950–1959 with Hanks").
std::string describe(const Catalogue::Impl& cat, const Query& q);

}  // namespace talkova
