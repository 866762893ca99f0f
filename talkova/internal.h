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

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dos/cp437.h"
#include "talkova/talkova.h"

struct sb_stemmer;

namespace talkova {

// ---- text.cpp: folding, words and stems ----
// Letters and digits: what words are made of (ASCII, Latin, Greek, Cyrillic).
bool is_word_char(char32_t c);
std::string fold(const std::string& utf8);
void fold_into(const std::string& utf8, std::string& out);  // out replaced
// The folded words of a text (fold applied first).
std::vector<std::string> words_of(const std::string& utf8);
// The same words, each with its spelling in the text.
std::vector<std::pair<std::string, std::string>> spelled_words(const std::string& utf8);
// Whether the text holds the folded words one after another.
bool holds_words(const std::string& utf8, const std::vector<std::string>& words);
// Calls f(word) with each word of text as spelled there (apostrophes inside
// a word dropped), through buf, which keeps its room between words.
template <class F>
void for_each_word(const std::string& text, std::string& buf, F f) {
  buf.clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t at = i;
    char32_t c;
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      c = b;
      ++i;
    } else if (!utf8_next(text, i, c)) {
      ++i;
      c = ' ';
    }
    if (is_word_char(c)) {
      buf.append(text, at, i - at);
    } else if ((c == '\'' || c == 0x2019) && !buf.empty()) {
      // Inside a word an apostrophe is dropped ("o'connor"); a final "'s" is
      // a possessive and goes ("bogart's"), except after digits ("80's").
      if (i < text.size() && (text[i] == 's' || text[i] == 'S') &&
          (i + 1 == text.size() || !is_word_char(static_cast<unsigned char>(text[i + 1])))) {
        if (std::all_of(buf.begin(), buf.end(), [](char d) { return d >= '0' && d <= '9'; }))
          buf += 's';
        ++i;
      }
    } else if (!buf.empty()) {
      f(static_cast<const std::string&>(buf));
      buf.clear();
    }
  }
  if (!buf.empty()) f(static_cast<const std::string&>(buf));
}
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
  Stemmer(const Stemmer&)            = delete;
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
// The characters a word holds, one bit each (letters, digits, the rest in a
// few shared bits). One edit changes at most two bits, so two words whose
// masks differ in more than 2 * k bits are more than k edits apart.
uint64_t letter_mask(const std::string& w);

using Postings = std::vector<uint32_t>;

// The postings of one field, by word number (compressed rows): the videos
// holding word w are ids[start[w]] .. ids[start[w + 1] - 1], ascending;
// words past the end of start have none.
struct WordIndex {
  std::vector<uint32_t> start;
  std::vector<uint32_t> ids;
  std::vector<uint32_t> words;  // the word numbers that have videos here
};

// A run of video numbers in a WordIndex; empty (false) when the word has none.
struct Posts {
  const uint32_t* b = nullptr;
  const uint32_t* e = nullptr;
  size_t size() const { return size_t(e - b); }
  const uint32_t* begin() const { return b; }
  const uint32_t* end() const { return e; }
  explicit operator bool() const { return b != e; }
};

// One distinct value of a single-valued field.
struct Value {
  std::string shown;               // as the first video spelled it, trimmed
  std::string key;                 // folded (ratings: rating_key)
  std::vector<std::string> words;  // folded words of the value
  Postings ids;
};

// The category concepts as this catalogue holds them.
struct ConceptForms {
  struct Asked {
    std::string joined, glued, stems;  // a phrase that asks for it: as is, without spaces, stemmed
  };
  std::vector<std::string> category_stems;    // per category: its stemmed words joined by spaces
  std::vector<std::vector<Asked>> asked;      // per concept
  std::vector<std::vector<uint32_t>> values;  // per concept: the categories it stands for here
};

struct Catalogue::Impl {
  std::string name;
  std::vector<Video> videos;

  std::vector<int16_t> year;                                  // per video: year_num
  std::vector<uint8_t> stars;                                 // per video: critique_stars
  std::vector<uint32_t> category_of, rating_of, location_of;  // per video: value number
  std::vector<Value> categories, ratings, locations;

  // Every folded word (and every stem) once, by number.
  std::unordered_map<std::string, uint32_t> vocab;
  std::vector<const std::string*> word_text;  // the keys of vocab, by number
  std::vector<std::string> word_shown;        // a spelling seen, "" when only a stem
  std::vector<uint32_t> stem_of;              // the number of a word's stem
  std::vector<uint64_t> word_mask;            // letter_mask of each word
  WordIndex star_words;                       // folded words of the star field
  WordIndex title_words;                      // folded words of titles
  WordIndex title_stems;                      // their stems (filler words left out)
  WordIndex text_stems;      // stems of comment lines and notes (filler words left out)
  WordIndex location_words;  // folded words of locations
  WordIndex
      text_words;  // words of comment lines and notes: only their list (words), for typing mistakes
  int max_stars = 0, min_stars = 0;  // over videos with a critique
  ConceptForms concepts;
  Stemmer stemmer;

  void build();  // index.cpp: everything above from videos (sorted by title)
  Posts find(const WordIndex& ix, const std::string& w) const;
  // Calls f(word, number of videos) for each word the index holds.
  template <class F>
  void each(const WordIndex& ix, F f) const {
    for (uint32_t w : ix.words)
      f(w, *word_text[w], size_t(w + 1 < ix.start.size() ? ix.start[w + 1] - ix.start[w] : 0));
  }
  // A spelling to show for a folded word of star, title, location or text.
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
// Stemmed words joined by spaces ("love stories" -> "love stori").
std::string stem_phrase(Stemmer& st, const std::vector<std::string>& words);
// The concepts and categories of a catalogue whose categories are made.
ConceptForms prepare_concepts(const std::vector<Value>& categories, Stemmer& st);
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
  Order order     = Order::Title;
  int limit       = 0;  // 0: every match
  Kind kind       = Kind::List;
  TableBy by      = TableBy::None;
  bool where_is   = false;            // answers a field of what matched ("where is", "who is in")
  Field asked     = Field::Location;  // that field: Location, Person (the stars) or Year
  bool follow_up  = false;            // narrows the previous answer
  bool start_over = false;
  bool all_videos = false;  // asked for every video ("how many videos do I have")
  std::vector<std::pair<std::string, std::string>> assumed;  // typed, read as
  std::vector<std::string> unknown;
  std::vector<std::string> suggestions;
  std::string problem;  // why it was not understood, when not by unknown words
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
