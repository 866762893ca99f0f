// parse.cpp - reading a question into a Query.
//
// The question is cut into tokens (folded words, quoted phrases, runs of
// stars, separators) and read left to right. At each token the readers below
// are tried in a fixed order, each taking the tokens it understands:
// starting over and follow-up markers, counts and tables, order and limits,
// years, ratings, critiques, categories, locations, title phrases, and last
// the catalogue's own words (people, words of titles and notes), with
// typing mistakes matched by edit distance. Filler words are passed over; a
// word nobody takes is unknown, and a question with an unknown word is not
// answered.
//
// Conditions of one field joined by "or" (or by "and" where a video holds a
// single value, as in "westerns and comedies") form one group; groups all
// hold. A negation ("not", "except", "without") applies to the next
// condition and to those joined to it.
#include <algorithm>
#include <unordered_set>

#include "dos/cp437.h"
#include "dos/dos.h"
#include "talkova/internal.h"

namespace talkova {

namespace {

constexpr size_t kMaxTokens     = 120;
constexpr size_t kMaxPhrase     = 12;
constexpr size_t kMaxConditions = 24;

struct Tok {
  std::string w;     // folded word, or the folded text of a quoted phrase
  std::string orig;  // as typed
  bool quoted = false;
  bool dash   = false;  // joined to the previous token by a dash
  bool sep    = false;  // , ; :
  int stars   = 0;      // a run of '*'
};

bool is_quote(char32_t c) {
  return c == '"' || c == 0x201C || c == 0x201D || c == 0x201E || c == 0xAB || c == 0xBB;
}
bool is_dash(char32_t c) {
  return c == '-' || c == 0x2010 || c == 0x2011 || c == 0x2012 || c == 0x2013 || c == 0x2014;
}
bool digits(const std::string& w);

// Returns false when the question has more tokens than a question has.
bool tokenise(const std::string& q, std::vector<Tok>& out) {
  size_t i  = 0;
  bool dash = false;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    Tok t;
    t.orig = word;
    t.w    = fold(word);
    t.dash = dash;
    dash   = false;
    out.push_back(std::move(t));
    word.clear();
  };
  while (i < q.size()) {
    if (out.size() > kMaxTokens) return false;
    size_t at = i;
    char32_t c;
    if (!utf8_next(q, i, c)) {
      ++i;
      c = ' ';
    }
    if (is_word_char(c)) {
      word.append(q, at, i - at);
      continue;
    }
    if ((c == '\'' || c == 0x2019) && !word.empty()) {
      // as the catalogue's words: "o'connor" one word, "bogart's" -> "bogart", "80's" -> "80s"
      if (i < q.size() && (q[i] == 's' || q[i] == 'S') &&
          (i + 1 == q.size() || !is_word_char(static_cast<unsigned char>(q[i + 1])))) {
        if (digits(word)) word += 's';
        ++i;
      }
      continue;
    }
    flush();
    if (is_quote(c)) {
      size_t start = i, end = q.size();
      size_t j = i;
      while (j < q.size()) {
        size_t k = j;
        char32_t d;
        if (!utf8_next(q, j, d)) {
          ++j;
          continue;
        }
        if (is_quote(d)) {
          end = k;
          break;
        }
      }
      Tok t;
      t.quoted = true;
      t.orig   = q.substr(start, end - start);
      for (auto& w : words_of(t.orig)) t.w += (t.w.empty() ? "" : " ") + w;
      i = j;
      if (!t.w.empty()) out.push_back(std::move(t));
      dash = false;
    } else if (c == '*') {
      Tok t;
      while (at < q.size() && q[at] == '*') ++at, ++t.stars;
      i      = at;
      t.orig = std::string(size_t(t.stars), '*');
      t.w    = t.orig;
      out.push_back(std::move(t));
      dash = false;
    } else if (is_dash(c)) {
      dash = true;
    } else if (c == ',' || c == ';' || c == ':') {
      Tok t;
      t.sep = true;
      t.w = t.orig = std::string(1, char(c));
      out.push_back(std::move(t));
      dash = false;
    } else if (c == '&' || c == '+' || c == '/') {
      Tok t;
      t.w    = c == '&' ? "and" : c == '+' ? "plus" : "or";
      t.orig = std::string(1, char(c));
      out.push_back(std::move(t));
      dash = false;
    } else if (c != ' ' && c != '\t') {
      dash = false;
    }
  }
  flush();
  return out.size() <= kMaxTokens;
}

bool digits(const std::string& w) {
  return !w.empty() && w.size() <= 9 &&
         std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string quoted(const std::string& s) { return "\xE2\x80\x9C" + s + "\xE2\x80\x9D"; }
std::string range_text(int lo, int hi) {
  return std::to_string(lo) + "\xE2\x80\x93" + std::to_string(hi);  // en dash
}

// Words that belong to the question's own vocabulary: they never count as
// the content of a title phrase.
bool is_keyword(const std::string& w) {
  static const std::unordered_set<std::string> words = {
      "best",   "worst", "newest",   "oldest", "latest",  "earliest", "top",   "rated",  "rating",
      "stars",  "star",  "starring", "with",   "without", "not",      "no",    "except", "before",
      "after",  "since", "between",  "and",    "or",      "first",    "last",  "only",   "how",
      "many",   "per",   "by",       "where",  "count",   "number",   "older", "newer",  "than",
      "recent", "shelf", "lent",     "good",   "great"};
  return words.count(w) > 0;
}

class Parser {
 public:
  Parser(const Catalogue::Impl& cat, Stemmer& st, Today today)
      : cat_(cat), st_(st), today_(today) {}

  Query run(const std::string& question) {
    if (!tokenise(question, t_)) {
      q_.problem = "That question is too long for me; ask it in fewer words.";
      return q_;
    }
    prepare_categories();
    n_ = t_.size();
    while (i_ < n_) step();
    finish();
    return q_;
  }

 private:
  const Catalogue::Impl& cat_;
  Stemmer& st_;
  Today today_;
  std::vector<Tok> t_;
  size_t n_ = 0, i_ = 0;
  Query q_;
  bool neg_        = false;  // the next condition is negated
  char conn_       = 0;      // 'a' and, 'o' or: joins the next condition to the last group
  bool person_ctx_ = false;  // "with", "starring": free words are people
  int last_group_  = -1;
  bool content_    = false;  // the question asked for videos at all

  // ---- helpers over tokens ----
  const std::string& w(size_t k) const {
    static const std::string none;
    return k < n_ && !t_[k].quoted && !t_[k].sep && !t_[k].stars ? t_[k].w : none;
  }
  bool is(size_t k, const char* word) const { return w(k) == word; }
  bool is_any(size_t k, std::initializer_list<const char*> words) const {
    for (const char* x : words)
      if (w(k) == x) return true;
    return false;
  }
  std::string stem_phrase(const std::vector<std::string>& words) {
    std::string s;
    for (auto& x : words) s += (s.empty() ? "" : " ") + st_.stem(x);
    return s;
  }
  // The stems of the catalogue's categories and the concepts' forms, made
  // once when the catalogue was loaded.
  const std::vector<std::string>& cat_stems_ = cat_.concepts.category_stems;
  const std::vector<std::vector<ConceptForms::Asked>>& concept_asked_ = cat_.concepts.asked;
  const std::vector<std::vector<uint32_t>>& concept_values_           = cat_.concepts.values;
  void prepare_categories() {}

  // ---- adding conditions ----
  static bool single_valued(Field f) {
    return f == Field::Category || f == Field::Year || f == Field::Rating || f == Field::Location ||
           f == Field::Critique;
  }
  void add(Cond c) {
    content_ = true;
    // The same condition again ("a heist or a heist") adds nothing.
    for (auto& g : q_.groups)
      for (auto& d : g.any)
        if (d.field == c.field && d.words == c.words && d.values == c.values && d.lo == c.lo &&
            d.hi == c.hi && g.neg == neg_) {
          neg_  = false;
          conn_ = 0;
          return;
        }
    bool joined = false;
    if (conn_ && last_group_ >= 0) {
      Group& g = q_.groups[size_t(last_group_)];
      if (g.any[0].field == c.field && (!neg_ || g.neg)) {
        if (conn_ == 'o' || single_valued(c.field)) {
          g.any.push_back(std::move(c));
          joined = true;
        } else {
          Group ng;
          ng.neg = g.neg;
          ng.any.push_back(std::move(c));
          q_.groups.push_back(std::move(ng));
          last_group_ = int(q_.groups.size()) - 1;
          joined      = true;
        }
      }
    }
    if (!joined) {
      Group g;
      g.neg = neg_;
      g.any.push_back(std::move(c));
      q_.groups.push_back(std::move(g));
      last_group_ = int(q_.groups.size()) - 1;
    }
    if (q_.groups[size_t(last_group_)].any[0].field != Field::Person) person_ctx_ = false;
    neg_  = false;
    conn_ = 0;
  }
  void assume(const std::string& typed, const std::string& taken) {
    for (auto& a : q_.assumed)
      if (a.first == typed) return;
    q_.assumed.emplace_back(typed, taken);
  }

  // ---- one step ----
  void step() {
    const Tok& tk = t_[i_];
    if (tk.sep) {
      if (last_group_ >= 0 && !conn_) conn_ = 'a';
      ++i_;
      return;
    }
    if (tk.quoted) {
      Cond c;
      c.field = Field::Phrase;
      c.words = words_of(tk.orig);
      c.shown = quoted(tk.orig);
      add(std::move(c));
      ++i_;
      return;
    }
    if (title_phrase(true) || frames() || order() || years() || ratings() || critique() ||
        categories() || locations() || lent() || people_words() || title_phrase() || limit_number())
      return;
    const std::string& x = tk.w;
    if (is_any(i_, {"part", "episode", "volume", "vol", "chapter"}) && number_at(i_ + 1) > 0) {
      i_ += 2;  // "the godfather part 2" when no title holds it: the title's words are enough
      return;
    }
    if (is_filler(x) || x == "s") {
      if (x == "videos" || x == "movies" || x == "films" || x == "all" || x == "everything" ||
          x == "collection" || x == "list" || x == "show" || x == "tapes" || x == "have")
        content_ = true;
      ++i_;
      return;
    }
    free_word();
  }

  // Start over, follow-ups, counts, tables, where-is, connectors, negation.
  bool frames() {
    size_t i  = i_;
    auto take = [&](size_t k) {
      i_ = i + k;
      return true;
    };
    if ((is(i, "start") || is(i, "begin")) && is_any(i + 1, {"over", "again", "afresh", "anew"})) {
      q_.start_over = true;
      return take(2);
    }
    if (is(i, "new") && is_any(i + 1, {"question", "search", "query"})) {
      q_.start_over = true;
      return take(2);
    }
    if (is(i, "forget") && is_any(i + 1, {"that", "it", "this", "everything", "those"})) {
      q_.start_over = true;
      return take(2);
    }
    if (is(i, "from") && is(i + 1, "scratch")) {
      q_.start_over = true;
      return take(2);
    }
    if (is_any(i, {"reset", "restart", "clear"}) && (i == 0 || i + 1 >= n_)) {
      q_.start_over = true;
      return take(1);
    }
    // follow-up markers
    if (is_any(i, {"of", "among", "from", "out"}) &&
        is_any(i + 1, {"those", "these", "them", "that"})) {
      q_.follow_up = true;
      return take(2);
    }
    if (is(i, "out") && is(i + 1, "of") && is_any(i + 2, {"those", "these", "them"})) {
      q_.follow_up = true;
      return take(3);
    }
    if (is_any(i, {"only", "just", "narrow", "filter"}) &&
        (first_word(i) || (i > 0 && is_any(i - 1, {"and", "but", "now", "then", "so"})))) {
      q_.follow_up = true;
      return take(1);
    }
    if (is_any(i, {"only", "just"})) return take(1);  // "with only 2 stars"
    if (is(i, "which") && is_any(i + 1, {"of"}) && is_any(i + 2, {"those", "these", "them"})) {
      q_.follow_up = true;
      return take(3);
    }
    if (first_word(i) && is_any(i, {"and", "but", "also", "now", "then", "plus"})) {
      q_.follow_up = true;
      return take(1);
    }
    // counts
    if (is(i, "how") && is_any(i + 1, {"many", "much"})) {
      if (q_.kind != Kind::Table) q_.kind = Kind::Count;
      return take(2);
    }
    if (is_any(i, {"count", "total", "tally"})) {
      if (q_.kind != Kind::Table) q_.kind = Kind::Count;
      return take(is(i + 1, "of") ? 2 : 1);
    }
    if (is(i, "number") && is(i + 1, "of")) {
      if (q_.kind != Kind::Table) q_.kind = Kind::Count;
      return take(2);
    }
    // tables
    {
      size_t k = i;
      bool per = false, by = false;
      if (is_any(k, {"per", "each", "every"}))
        per = true, ++k;
      else if (is(k, "for") && is_any(k + 1, {"each", "every"}))
        per = true, k += 2;
      else if (is_any(k, {"grouped", "broken", "split", "break"}) &&
               is_any(k + 1, {"by", "down"})) {
        per = true;
        k += 2;
        if (is(k, "by")) ++k;
      } else if (is(k, "breakdown") && is_any(k + 1, {"by", "of", "per"}))
        per = true, k += 2;
      else if (is(k, "by"))
        by = true, ++k;
      if (per || by) {
        size_t len;
        TableBy t     = table_noun(k, len);
        bool orderish = t == TableBy::Year || t == TableBy::Rating || t == TableBy::Critique;
        if (t != TableBy::None && (per || q_.kind != Kind::List || !orderish)) {
          q_.kind  = Kind::Table;
          q_.by    = t;
          content_ = true;
          return take(k - i + len);
        }
      }
      // "what categories do I have", "which shelves": the table of them
      if (is_any(i, {"what", "which", "list"}) || first_word(i)) {
        size_t at = is_any(i, {"what", "which", "list"}) ? i + 1 : i;
        if (is(at, "of") || is(at, "all")) ++at;
        if (is(at, "the") || is(at, "my")) ++at;
        const std::string& noun = w(at);
        size_t len;
        TableBy t   = table_noun(at, len);
        bool plural = !noun.empty() && (noun.back() == 's' || noun == "shelves");
        if (t != TableBy::None && t != TableBy::Year && plural && len == 1 && !is(at + 1, "of")) {
          q_.kind  = Kind::Table;
          q_.by    = t;
          content_ = true;
          return take(at - i + 1);
        }
      }
    }
    // where is
    if (is_any(i, {"where", "wheres"})) {
      q_.where_is = true;
      content_    = true;
      return take(1);
    }
    if (is_any(i, {"which", "what"}) && is_any(i + 1, {"shelf", "location", "place"})) {
      q_.where_is = true;
      content_    = true;
      return take(2);
    }
    // who is in, who stars in, when was it made, what year
    if ((is(i, "who") &&
         is_any(i + 1, {"is", "was", "are", "were", "in", "stars", "starred", "starring", "plays",
                        "played", "acts", "acted", "appears", "appeared"})) ||
        is(i, "whos")) {
      q_.where_is = true;
      q_.asked    = Field::Person;
      content_    = true;
      return take(is(i, "whos") ? 1 : 2);
    }
    if (is_any(i, {"cast", "actors", "stars"}) && is_any(i + 1, {"of", "in"}) && !q_.where_is) {
      q_.where_is = true;
      q_.asked    = Field::Person;
      content_    = true;
      return take(2);
    }
    if ((is(i, "when") && is_any(i + 1, {"was", "is", "were", "did", "came"})) ||
        (is_any(i, {"what", "which"}) && is(i + 1, "year") && !is_any(i + 2, {"s"})) ||
        (is(i, "how") && is(i + 1, "old"))) {
      q_.where_is = true;
      q_.asked    = Field::Year;
      content_    = true;
      return take(2);
    }
    // connectors and negation
    if (is_any(i, {"and", "or", "nor", "plus"}) ||
        (is(i, "as") && is(i + 1, "well") && is(i + 2, "as"))) {
      if (is(i, "but") && is(i + 1, "not")) return false;
      conn_ = is_any(i, {"or", "nor"}) ? 'o' : 'a';
      if (is(i, "nor") && last_group_ >= 0 && q_.groups[size_t(last_group_)].neg) conn_ = 'o';
      return take(is(i, "as") ? 3 : 1);
    }
    if (is(i, "either")) return take(1);
    if (is(i, "neither")) {
      neg_ = true;
      return take(1);
    }
    if (is(i, "but") && is_any(i + 1, {"not", "no"})) {
      neg_  = true;
      conn_ = 0;
      return take(2);
    }
    if (is(i, "but") && i > 0 &&
        is_any(i - 1,
               {"anything", "everything", "all", "videos", "movies", "films", "something"})) {
      neg_  = true;  // "anything but westerns"
      conn_ = 0;
      return take(1);
    }
    if (is(i, "but")) return take(1);
    if (is_any(i, {"not", "no", "except", "excluding", "exclude", "isnt", "arent", "non", "minus",
                   "dont"})) {
      neg_  = true;
      conn_ = 0;
      return take(is(i, "except") && is(i + 1, "for") ? 2 : 1);
    }
    if ((is(i, "other") && is(i + 1, "than")) || (is(i, "apart") && is(i + 1, "from")) ||
        (is(i, "aside") && is(i + 1, "from"))) {
      neg_  = true;
      conn_ = 0;
      return take(2);
    }
    if (is_any(i, {"with", "starring", "featuring", "feat", "actor", "actress", "acted",
                   "appearing", "stars", "star", "having"})) {
      if ((is(i, "stars") || is(i, "star")) && !cat_.find(cat_.star_words, w(i + 1))) return false;
      person_ctx_ = true;
      return take(1);
    }
    if (is(i, "without")) {
      neg_        = true;
      person_ctx_ = true;
      return take(1);
    }
    if (is(i, "played") && is(i + 1, "by")) {
      person_ctx_ = true;
      return take(2);
    }
    return false;
  }
  bool first_word(size_t i) const {
    for (size_t k = 0; k < i; ++k)
      if (!t_[k].sep) return false;
    return true;
  }
  TableBy table_noun(size_t k) const {
    size_t len;
    return table_noun(k, len);
  }
  // The table a noun at k asks for ("per decade", "per star rating"); len
  // is how many words it took.
  TableBy table_noun(size_t k, size_t& len) const {
    len = 1;
    if (is_any(k, {"star", "stars", "critique"}) && is_any(k + 1, {"rating", "ratings"})) {
      len = 2;
      return TableBy::Critique;
    }
    if (is_any(k, {"category", "categories", "genre", "genres", "type", "types", "kind", "kinds"}))
      return TableBy::Category;
    if (is_any(k, {"decade", "decades"})) return TableBy::Decade;
    if (is_any(k, {"year", "years"})) return TableBy::Year;
    if (is_any(k, {"location", "locations", "shelf", "shelves", "place", "places"}))
      return TableBy::Location;
    if (is_any(k, {"rating", "ratings"})) return TableBy::Rating;
    if (is_any(k, {"critique", "critiques", "stars"})) return TableBy::Critique;
    return TableBy::None;
  }

  // ---- order and limits ----
  int number_at(size_t k) const {
    if (k >= n_ || t_[k].quoted || t_[k].sep || t_[k].stars) return -1;
    return number_word(t_[k].w);
  }
  // A superlative at k: its order, and how many words it took.
  size_t superlative(size_t k, Order& o) const {
    if (is_any(k, {"newest", "latest", "youngest"})) return o = Order::Newest, 1;
    if (is(k, "most") && is_any(k + 1, {"recent", "recently"})) return o = Order::Newest, 2;
    if (is_any(k, {"oldest", "earliest"})) return o = Order::Oldest, 1;
    if (is_any(k, {"best", "top", "highest", "greatest", "finest"}) &&
        is_any(k + 1, {"rated", "ranked", "reviewed"}))
      return o = Order::Best, 2;
    if (is_any(k, {"best", "greatest", "finest"})) return o = Order::Best, 1;
    if (is_any(k, {"worst", "lowest"}) && is_any(k + 1, {"rated", "ranked"}))
      return o = Order::Worst, 2;
    if (is(k, "worst")) return o = Order::Worst, 1;
    return 0;
  }
  bool plural_follows(size_t k) const {
    const std::string& x = w(k);
    if (x.empty()) return false;
    if (is_any(k, {"ones", "films", "movies", "videos", "tapes", "pictures"})) return true;
    return x.size() > 3 && x.back() == 's' && !is_any(k, {"is", "was", "has", "this", "its"});
  }
  bool order() {
    size_t i = i_;
    // "newest first", "oldest to newest", "in order of year", ...
    if (is_any(i, {"alphabetical", "alphabetically"}) ||
        (is(i, "by") && is_any(i + 1, {"title", "name"})) ||
        (is(i, "a") && is(i + 1, "to") && is(i + 2, "z"))) {
      q_.order = Order::Title;
      content_ = true;
      i_ += is(i, "a") ? 3 : is(i, "by") ? 2 : 1;
      return true;
    }
    if (is_any(i, {"chronological", "chronologically"}) ||
        (is(i, "by") && is_any(i + 1, {"year", "date", "age"}))) {
      q_.order = Order::Oldest;
      content_ = true;
      i_ += is(i, "by") ? 2 : 1;
      return true;
    }
    if (is(i, "by") &&
        is_any(i + 1, {"critique", "stars", "rating", "ratings", "quality", "score"})) {
      q_.order = Order::Best;
      content_ = true;
      i_ += 2;
      return true;
    }
    if (is(i, "in") && is(i + 1, "order") && is(i + 2, "of") &&
        is_any(i + 3, {"year", "date", "age"})) {
      q_.order = Order::Oldest;
      i_ += 4;
      return true;
    }
    // "top 5", "first 10"
    if (is_any(i, {"top", "first"}) && number_at(i + 1) > 0 && number_at(i + 1) < 1800) {
      q_.limit = number_at(i + 1);
      if (is(i, "top") && q_.order == Order::Title) q_.order = Order::Best;
      content_ = true;
      i_ += 2;
      return true;
    }
    // "old movies", "recent films": an order, not a filter
    auto titled = [&] {
      return !w(i + 1).empty() && title_has({w(i), w(i + 1)});
    };  // "New York Stories"
    if (is_any(i, {"old", "older", "oldie", "oldies", "vintage"}) &&
        !is_any(i + 1, {"than", "question"}) && !titled()) {
      q_.order = Order::Oldest;
      content_ = true;
      i_ += 1;
      return true;
    }
    if (is_any(i, {"recent", "new", "newer", "modern"}) &&
        !is_any(i + 1, {"than", "question", "search", "query"}) && !titled()) {
      q_.order = Order::Newest;
      content_ = true;
      i_ += 1;
      return true;
    }
    // "the three oldest", "5 newest", "the newest", "the best rated westerns"
    size_t k = i;
    bool the = false;
    if (is(k, "the")) the = true, ++k;
    int count = -1;
    if (number_at(k) > 0 && number_at(k) < 1800) count = number_at(k++);
    Order o;
    size_t len = superlative(k, o);
    if (!len) return false;
    bool counted = count > 0 || (number_at(k + len) > 0 && number_at(k + len) < 1800 &&
                                 !is_any(k + len + 1, {"stars", "star", "years", "year"}));
    if (o == Order::Best && !counted && !the && !is(k + len, "first") && !is(k + len, "to")) {
      return false;  // "best rated westerns": a critique filter, not an order
    }
    if (o == Order::Worst && !counted && !the && !is(k + len, "first")) return false;
    k += len;
    if (count < 0 && number_at(k) > 0 && number_at(k) < 1800 &&
        !is_any(k + 1, {"stars", "star", "years", "year"}))
      count = number_at(k++);  // "the newest 5", "most recent five films"
    if (is(k, "first") || is(k, "last")) {
      if (is(k, "last"))
        o = o == Order::Newest ? Order::Oldest : o == Order::Oldest ? Order::Newest : o;
      ++k;
    } else if (is(k, "to") &&
               is_any(k + 1, {"oldest", "newest", "earliest", "latest", "worst", "best"})) {
      k += 2;
    } else if (count > 0) {
      q_.limit = count;
    } else if (the && !plural_follows(k)) {
      q_.limit = 1;
    } else if (!the && is_any(k, {"movie", "film", "video", "one", "tape", "picture"})) {
      q_.limit = 1;  // "newest movie"
    }
    if (count > 0 && !q_.limit) q_.limit = count;
    q_.order = o;
    content_ = true;
    i_       = k;
    return true;
  }
  // "show 5 westerns": a bare small number is a limit.
  bool limit_number() {
    int v = number_at(i_);
    if (v <= 0 || v >= 1800 || !digits(w(i_))) return false;
    if (is_any(i_ + 1, {"stars", "star", "years", "year"})) return false;
    q_.limit = v;
    ++i_;
    return true;
  }

  // ---- years ----
  // A year or a decade at k: its range and the words it took; shown says
  // how to name it after "made".
  size_t year_at(size_t k, int& lo, int& hi, bool& decade) const {
    size_t start = k;
    decade       = false;
    if (is(k, "the")) ++k;
    int part = 0;  // 1 early, 2 mid, 3 late
    if (is(k, "early"))
      part = 1, ++k;
    else if (is_any(k, {"mid", "middle"}))
      part = 2, ++k;
    else if (is(k, "late"))
      part = 3, ++k;
    if (is(k, "nineteen")) ++k;
    const std::string& x = w(k);
    if (x.empty()) return 0;
    int d = -1;
    if (x.size() == 5 && x[4] == 's' && digits(x.substr(0, 4))) {
      d = std::stoi(x.substr(0, 4));
      if (d % 10) return 0;
    } else if (x.size() == 3 && x[2] == 's' && digits(x.substr(0, 2))) {
      int two = std::stoi(x.substr(0, 2));
      if (two % 10) return 0;
      d = two <= 10 ? 2000 + two : 1900 + two;
    } else {
      static const char* const names[] = {"twenties", "thirties",  "forties",  "fifties",
                                          "sixties",  "seventies", "eighties", "nineties"};
      for (int j = 0; j < 8; ++j)
        if (x == names[j]) d = 1920 + 10 * j;
      if (x == "noughties" || x == "aughts" || x == "2000s") d = 2000;
    }
    if (d >= 0) {
      decade = true;
      lo = d, hi = d + 9;
      if (part == 1) hi = d + 3;
      if (part == 2) lo = d + 3, hi = d + 6;
      if (part == 3) lo = d + 6;
      return k + 1 - start;
    }
    if (part) return 0;
    if (digits(x) && x.size() == 4) {
      int y = std::stoi(x);
      if (y < 1800 || y > 2199) return 0;
      lo = hi = y;
      return k + 1 - start;
    }
    return 0;
  }
  static std::string years_shown(int lo, int hi, bool decade) {
    if (lo == hi) return "in " + std::to_string(lo);
    return range_text(lo, hi);
  }
  void add_years(int lo, int hi, std::string shown) {
    Cond c;
    c.field = Field::Year;
    c.lo    = lo;
    c.hi    = hi;
    c.shown = "made " + shown;
    add(std::move(c));
  }
  bool years() {
    size_t i = i_;
    int lo, hi, lo2, hi2;
    bool dec, dec2;
    size_t len;
    // between A and B, from A to B, A-B, A to B
    {
      size_t k     = i;
      bool between = is(k, "between"), from = is(k, "from");
      if (between || from) ++k;
      if ((len = year_at(k, lo, hi, dec))) {
        size_t m    = k + len;
        bool joined = false;
        if (between ? is_any(m, {"and", "to"})
                    : is_any(m, {"to", "till", "until", "through", "thru"}))
          joined = true, ++m;
        else if (m < n_ && t_[m].dash)
          joined = true;
        size_t len2;
        if (joined && (len2 = year_at(m, lo2, hi2, dec2))) {
          int a = std::min(lo, lo2), b = std::max(hi, hi2);
          add_years(a, b, range_text(a, b));
          i_ = m + len2;
          return true;
        }
      }
    }
    // before / after / since / until A
    {
      size_t k = i;
      int mode = 0;  // 1 before, 2 until, 3 after, 4 since
      if (is_any(k, {"before", "pre", "prior"}))
        mode = 1, k += is(k + 1, "to") ? 2 : 1;
      else if ((is(k, "earlier") || is(k, "older")) && is(k + 1, "than"))
        mode = 1, k += 2;
      else if (is_any(k, {"until", "till", "through", "thru"}) ||
               (is(k, "up") && is_any(k + 1, {"to", "until"})))
        mode = 2, k += is(k, "up") ? 2 : 1;
      else if (is_any(k, {"after", "post"}))
        mode = 3, ++k;
      else if ((is(k, "later") || is(k, "newer") || is(k, "younger")) && is(k + 1, "than"))
        mode = 3, k += 2;
      else if (is(k, "more") && is(k + 1, "recent") && is(k + 2, "than"))
        mode = 3, k += 3;
      else if (is_any(k, {"since"}) || (is(k, "starting") && is_any(k + 1, {"in", "from"})))
        mode = 4, k += is(k, "starting") ? 2 : 1;
      if (mode && (len = year_at(k, lo, hi, dec))) {
        std::string what = dec ? "the " + std::to_string(lo) + "s" : std::to_string(lo);
        if (dec && (hi - lo) != 9) what = range_text(lo, hi);
        if (mode == 1) add_years(0, lo - 1, "before " + what);
        if (mode == 2) add_years(0, hi, std::to_string(hi) + " or earlier");
        if (mode == 3) add_years(hi + 1, 9999, "after " + what);
        if (mode == 4) add_years(lo, 9999, std::to_string(lo) + " or later");
        i_ = k + len;
        return true;
      }
    }
    // relative: older than 30 years, more than 30 years old, in the last 10 years
    {
      size_t k = i;
      int mode = 0;  // 1 older than N years, 2 at least N years old, 3 newer than N years
      if ((is(k, "older") && is(k + 1, "than")) ||
          (is_any(k, {"more", "over"}) && is(k + 1, "than")))
        mode = 1, k += 2;
      else if (is(k, "over"))
        mode = 1, k += 1;
      else if (is(k, "at") && is(k + 1, "least"))
        mode = 2, k += 2;
      else if ((is_any(k, {"newer", "younger", "less", "fewer", "under"}) && is(k + 1, "than")))
        mode = 3, k += 2;
      else if (is_any(k, {"under", "within"}))
        mode = 3, k += 1;
      else if (is_any(k, {"last", "past"}))
        mode = 4, k += 1;
      else if (is(k, "the") && is_any(k + 1, {"last", "past"}))
        mode = 4, k += 2;
      int nyears = number_at(k);
      if (mode && nyears > 0 && nyears < 200 && is_any(k + 1, {"years", "year"})) {
        k += 2;
        bool old = is(k, "old");
        if (old) ++k;
        if (is(k, "ago")) ++k;
        int now = today_.year;
        if (mode == 4) {
          add_years(now - nyears + 1, 9999,
                    "in the last " + std::to_string(nyears) + " years (" +
                        std::to_string(now - nyears + 1) + " or later)");
        } else if (mode == 3 || (mode == 1 && !old && is(i, "less"))) {
          add_years(now - nyears + 1, 9999,
                    "less than " + std::to_string(nyears) + " years ago (" +
                        std::to_string(now - nyears + 1) + " or later)");
        } else if (mode == 1) {
          add_years(0, now - nyears - 1,
                    "more than " + std::to_string(nyears) + " years ago (" +
                        std::to_string(now - nyears - 1) + " or earlier)");
        } else {
          add_years(0, now - nyears,
                    "at least " + std::to_string(nyears) + " years ago (" +
                        std::to_string(now - nyears) + " or earlier)");
        }
        i_ = k;
        return true;
      }
    }
    // "from 77", "in 77": a year of this century when it is not yet past, else of the last
    if (is_any(i, {"from", "in", "of"}) && digits(w(i + 1)) && w(i + 1).size() == 2 &&
        !is_any(i + 2, {"stars", "star", "years", "year", "videos", "movies", "films"})) {
      int two = std::stoi(w(i + 1));
      int y   = two <= today_.year % 100 ? today_.year / 100 * 100 + two
                                         : (today_.year / 100 - 1) * 100 + two;
      add_years(y, y, "in " + std::to_string(y));
      i_ = i + 2;
      return true;
    }
    if (is(i, "this") && is(i + 1, "year")) {
      add_years(today_.year, today_.year, "this year (" + std::to_string(today_.year) + ")");
      i_ += 2;
      return true;
    }
    if (is(i, "last") && is(i + 1, "year")) {
      add_years(today_.year - 1, today_.year - 1,
                "last year (" + std::to_string(today_.year - 1) + ")");
      i_ += 2;
      return true;
    }
    // A or later, A and earlier, in A, A
    {
      size_t k = i;
      if (is_any(k, {"in", "from", "of", "during"})) ++k;
      if ((len = year_at(k, lo, hi, dec))) {
        size_t m = k + len;
        if (is_any(m, {"or", "and"}) && is_any(m + 1, {"later", "after", "newer", "since", "up"})) {
          add_years(lo, 9999, std::to_string(lo) + " or later");
          m += 2;
        } else if (is_any(m, {"onwards", "onward"})) {
          add_years(lo, 9999, std::to_string(lo) + " or later");
          m += 1;
        } else if (is_any(m, {"or", "and"}) && is_any(m + 1, {"earlier", "before", "older"})) {
          add_years(0, hi, std::to_string(hi) + " or earlier");
          m += 2;
        } else {
          add_years(lo, hi, years_shown(lo, hi, dec));
        }
        i_ = m;
        return true;
      }
    }
    return false;
  }

  // ---- ratings ----
  // A rating at k ("pg", "pg 13", "pg13", "r"); strict: single letters only
  // as typed in capitals or after "rated".
  size_t rating_at(size_t k, std::string& key, bool strict) const {
    const std::string& x = w(k);
    if (x.empty()) return 0;
    if ((x == "pg" || x == "nc") && digits(w(k + 1)) && (w(k + 1) == "13" || w(k + 1) == "17")) {
      key = rating_key(x + w(k + 1));
      return 2;
    }
    static const std::unordered_set<std::string> known = {"g",  "pg",   "pg13", "r",   "nc17", "x",
                                                          "nr", "tvma", "tvpg", "tvg", "tv14"};
    std::string k2                                     = rating_key(x);
    bool in_cat                                        = false;
    for (auto& v : cat_.ratings)
      if (!v.key.empty() && v.key == k2) in_cat = true;
    if (!known.count(x) && !in_cat) return 0;
    if (x.size() == 1 && strict) {
      const std::string& o = t_[k].orig;
      if (!(o.size() == 1 && o[0] >= 'A' && o[0] <= 'Z')) return 0;
    }
    if (!known.count(x) && strict && (is_filler(x) || cat_.find(cat_.title_words, x))) return 0;
    key = k2;
    return 1;
  }
  void add_ratings(const std::vector<std::string>& keys, std::string shown) {
    Cond c;
    c.field = Field::Rating;
    for (uint32_t v = 0; v < cat_.ratings.size(); ++v)
      for (auto& k : keys)
        if (cat_.ratings[v].key == k) c.values.push_back(v);
    c.shown = std::move(shown);
    add(std::move(c));
  }
  bool ratings() {
    size_t i = i_, k = i;
    std::string key;
    size_t len;
    bool rated = false;
    if (is_any(k, {"rated", "rating"})) rated = true, ++k;
    if (is(k, "of") && rated) ++k;
    if ((len = rating_at(k, key, !rated))) {
      std::string shown = key == "PG13" ? "PG-13" : key == "NC17" ? "NC-17" : key;
      for (auto& v : cat_.ratings)
        if (v.key == key && !v.shown.empty()) shown = v.shown;
      k += len;
      if (is(k, "rated")) ++k;  // "R rated"
      add_ratings({key}, "rated " + shown);
      i_ = k;
      return true;
    }
    if (rated && neg_) {  // "not rated": no rating, or the unrated mark
      add_ratings({"", "NR", "UNRATED"}, "rated");
      q_.groups.back().neg              = false;
      q_.groups.back().any.back().shown = "without a rating";
      i_                                = k;
      return true;
    }
    if (is(i, "unrated")) {
      add_ratings({"", "NR", "UNRATED"}, "without a rating");
      i_ = i + 1;
      return true;
    }
    // for children
    k             = i;
    bool suitable = false;
    if (is_any(k, {"suitable", "appropriate", "ok", "okay", "safe", "good", "fine"}) &&
        is(k + 1, "for"))
      suitable = true, k += 2;
    else if (is(k, "for"))
      suitable = true, ++k;
    if (is_any(k, {"the", "my", "our", "young", "small", "little", "whole"})) ++k;
    if (is_any(k, {"young", "small", "little"})) ++k;
    bool kids = is_any(
        k, {"kids", "children", "child", "kid", "family", "families", "youngsters", "everyone"});
    bool friendly = is_any(k + 1, {"friendly", "safe"});
    if (kids && (suitable || friendly || !category_named(w(k)))) {
      add_ratings({"G", "PG", "U", "TVG", "TVY"}, "suitable for children (rated G or PG)");
      i_ = k + 1 + (friendly ? 1 : 0);
      return true;
    }
    if ((suitable && is_any(k, {"adults", "adult", "grownups", "grown"})) ||
        is_any(i, {"adult", "adults"})) {
      if (is(k, "grown") && is(k + 1, "ups")) ++k;
      add_ratings({"R", "NC17", "X", "TVMA"}, "for adults (rated R, NC-17 or X)");
      i_ = (suitable ? k : i) + 1;
      return true;
    }
    return false;
  }
  bool category_named(const std::string& x) {
    std::string s = st_.stem(x);
    for (auto& c : cat_stems_)
      if (c == s) return true;
    return false;
  }

  // ---- critique ----
  void add_stars(int lo, int hi, std::string shown) {
    Cond c;
    c.field = Field::Critique;
    c.lo    = lo;
    c.hi    = hi;
    c.shown = std::move(shown);
    add(std::move(c));
  }
  static std::string stars_text(int n) { return std::to_string(n) + (n == 1 ? " star" : " stars"); }
  bool critique() {
    size_t i = i_, k = i;
    int cmp = 0;  // 1 at least, -1 at most, 2 more than, -2 fewer than
    if (is(k, "at") && is(k + 1, "least"))
      cmp = 1, k += 2;
    else if (is(k, "at") && is(k + 1, "most"))
      cmp = -1, k += 2;
    else if (is_any(k, {"more", "over", "above", "better"}) &&
             (is(k + 1, "than") || number_at(k + 1) > 0))
      cmp = 2, k += is(k + 1, "than") ? 2 : 1;
    else if (is_any(k, {"less", "fewer", "under", "below", "worse"}) &&
             (is(k + 1, "than") || number_at(k + 1) > 0))
      cmp = -2, k += is(k + 1, "than") ? 2 : 1;
    if (is_any(k, {"rated", "critique", "a", "with"})) ++k;
    int n    = -1;
    size_t m = k;
    if (m < n_ && t_[m].stars) {
      n = t_[m].stars;
      ++m;
      if (is_any(m, {"stars", "star"})) ++m;
    } else if (number_at(m) > 0 && number_at(m) <= 9 &&
               (is_any(m + 1, {"star", "stars", "plus"}) ||
                (is(m + 1, "star") && t_[m + 1].dash))) {
      n = number_at(m);
      m += 1;
      if (is(m, "plus")) {
        cmp = cmp ? cmp : 1;
        ++m;
      }
      if (!is_any(m, {"star", "stars"})) return false;
      ++m;
    } else if (number_at(m) > 0 && number_at(m) <= 9 && is_any(m + 1, {"or", "and"}) &&
               is_any(m + 3, {"star", "stars"})) {
      // "4 or more stars", "3 or fewer stars"
      n = number_at(m);
      if (is_any(m + 2, {"more", "better", "higher", "above", "over", "up"}))
        cmp = 1;
      else if (is_any(m + 2, {"less", "fewer", "lower", "worse", "below", "under"}))
        cmp = -1;
      else
        return false;
      m += 4;
    } else if (is(i, "critique") && number_at(i + 1) > 0 && number_at(i + 1) <= 9) {
      n = number_at(i + 1);
      m = i + 2;
    }
    if (n > 0) {
      if (is_any(m, {"or", "and"}) &&
          is_any(m + 1, {"better", "more", "higher", "above", "up", "over"}))
        cmp = 1, m += 2;
      else if (is_any(m, {"or", "and"}) &&
               is_any(m + 1, {"less", "fewer", "lower", "worse", "below", "under"}))
        cmp = -1, m += 2;
      else if (is_any(m, {"plus"}))
        cmp = 1, ++m;
      else if (is(m, "rating") || is(m, "critique") || is(m, "rated"))
        ++m;
      if (cmp == 1)
        add_stars(n, 9, "with " + stars_text(n) + " or more");
      else if (cmp == -1)
        add_stars(1, n, "with " + stars_text(n) + " or fewer");
      else if (cmp == 2)
        add_stars(n + 1, 9, "with more than " + stars_text(n));
      else if (cmp == -2)
        add_stars(1, n - 1, "with fewer than " + stars_text(n));
      else
        add_stars(n, n, "with " + stars_text(n));
      i_ = m;
      return true;
    }
    k = i;
    if (is_any(k, {"the", "with"})) ++k;
    if (is(k, "the")) ++k;
    bool best = false, worst = false;
    size_t len = 0;
    if (is_any(k, {"best", "top", "highest", "greatest"}) &&
        is_any(k + 1, {"rated", "ranked", "reviewed", "critique", "critiques", "rating"}))
      best = true, len = 2;
    else if (is_any(k, {"best", "greatest", "finest", "great", "excellent", "brilliant",
                        "masterpiece", "masterpieces", "classic", "classics"}))
      best = true, len = 1;
    else if (is_any(k, {"worst", "lowest"}) &&
             is_any(k + 1, {"rated", "ranked", "reviewed", "critique", "rating"}))
      worst = true, len = 2;
    else if (is_any(k, {"worst", "terrible", "awful"}))
      worst = true, len = 1;
    else if (is(k, "good") && !is(k + 1, "for")) {
      int lo = std::min(4, std::max(cat_.max_stars, 1));
      add_stars(lo, 9, "with " + stars_text(lo) + " or more");
      i_ = k + 1;
      return true;
    } else if (is(k, "bad") && !is(k + 1, "for")) {
      add_stars(1, 2, "with 2 stars or fewer");
      i_ = k + 1;
      return true;
    }
    if (best || worst) {
      if (is_filler(w(k)) && k == i) return false;
      int s = best ? cat_.max_stars : cat_.min_stars;
      if (s == 0)
        add_stars(1, 0, best ? "with the best critique" : "with the worst critique");
      else
        add_stars(s, s,
                  std::string(best ? "with the best critique (" : "with the worst critique (") +
                      stars_text(s) + ")");
      i_ = k + len;
      return true;
    }
    return false;
  }

  // ---- categories ----
  // The categories a phrase of tokens k..k+len-1 asks for; false when it
  // asks for none. missing names the concept when the catalogue lacks it.
  bool category_phrase(size_t k, size_t len, std::vector<uint32_t>& values, std::string& missing) {
    std::vector<std::string> words;
    for (size_t j = k; j < k + len; ++j) {
      if (w(j).empty()) return false;
      words.push_back(w(j));
    }
    std::string stems = stem_phrase(words);
    std::string joined;
    for (auto& x : words) joined += (joined.empty() ? "" : " ") + x;
    std::string glued;
    for (auto& x : words) glued += x;
    for (uint32_t v = 0; v < cat_.categories.size(); ++v)
      if (!cat_stems_[v].empty() && (cat_stems_[v] == stems || cat_.categories[v].key == joined))
        values.push_back(v);
    if (!values.empty()) return true;
    const auto& list = concepts();
    for (size_t k = 0; k < list.size(); ++k) {
      bool asked = false;
      for (auto& a : concept_asked_[k])
        if (a.joined == joined || a.glued == glued || a.stems == stems) asked = true;
      if (!asked) continue;
      values = concept_values_[k];
      if (values.empty()) missing = list[k].name;
      return true;
    }
    return false;
  }
  void add_category(std::vector<uint32_t> values, std::string missing) {
    Cond c;
    c.field  = Field::Category;
    c.values = std::move(values);
    c.shown  = missing.empty() ? cat_.categories[c.values[0]].shown : missing;
    for (size_t j = 1; j < c.values.size(); ++j)
      c.shown += " or " + cat_.categories[c.values[j]].shown;
    if (!missing.empty()) c.words = {missing};  // asked for, but not a category here
    add(std::move(c));
  }
  bool categories() {
    for (size_t len = std::min<size_t>(4, n_ - i_); len >= 1; --len) {
      std::vector<uint32_t> values;
      std::string missing;
      if (category_phrase(i_, len, values, missing)) {
        size_t end = i_ + len;
        // "sci-fi films" and "scary movies" need nothing more; "stories" after
        // "love" was part of the phrase.
        add_category(std::move(values), missing);
        i_ = end;
        return true;
      }
    }
    return false;
  }

  // ---- locations ----
  bool locations() {
    // The longest run of tokens that is a whole location ("shelf b").
    size_t best_len = 0;
    std::vector<uint32_t> best;
    for (uint32_t v = 0; v < cat_.locations.size(); ++v) {
      const auto& words = cat_.locations[v].words;
      if (words.empty() || words.size() > n_ - i_ || words.size() < best_len) continue;
      bool same = true;
      for (size_t j = 0; j < words.size() && same; ++j) same = w(i_ + j) == words[j];
      if (!same) continue;
      if (words.size() == 1 && (is_filler(words[0]) || words[0].size() < 3)) continue;
      if (words.size() > best_len) best.clear();
      best_len = words.size();
      best.push_back(v);
    }
    if (!best_len) return shelf_letter();
    add_location(best, cat_.locations[best[0]].shown);
    if (best_len == 2 && cat_.locations[best[0]].words[1].size() <= 2)
      shelf_lead_ = cat_.locations[best[0]].words[0];
    i_ += best_len;
    return true;
  }
  // "Shelf G" where the catalogue has Shelf A to F, and "shelf B or C": a
  // location word and a short mark, as other locations are written.
  bool shelf_letter() {
    std::string lead = w(i_), mark = w(i_ + 1);
    size_t len = 2;
    if (conn_ && last_group_ >= 0 &&
        q_.groups[size_t(last_group_)].any.back().field == Field::Location && !lead.empty() &&
        lead.size() <= 2 && !shelf_lead_.empty()) {
      mark = lead;
      lead = shelf_lead_;
      len  = 1;
    }
    if (lead.empty() || mark.empty() || mark.size() > 2 || lead.size() < 3) return false;
    // "shelves A and B"
    if (!cat_.find(cat_.location_words, lead)) {
      if (lead.size() > 4 && lead.compare(lead.size() - 3, 3, "ves") == 0)
        lead = lead.substr(0, lead.size() - 3) + "f";
      else if (lead.back() == 's')
        lead.pop_back();
    }
    bool pattern = false;
    std::vector<uint32_t> values;
    for (uint32_t v = 0; v < cat_.locations.size(); ++v) {
      const auto& words = cat_.locations[v].words;
      if (words.size() != 2 || words[0] != lead || words[1].size() > 2) continue;
      pattern = true;
      if (words[1] == mark) values.push_back(v);
    }
    if (!pattern) return false;
    std::string name = cat_.show(lead) + " " + (len == 2 ? t_[i_ + 1].orig : t_[i_].orig);
    if (mark.size() == 1) name.back() = dos_upper(name.back());
    add_location(values, name);
    shelf_lead_ = lead;
    i_ += len;
    return true;
  }
  std::string shelf_lead_;
  void add_location(std::vector<uint32_t> values, const std::string& name) {
    Cond c;
    c.field       = Field::Location;
    c.values      = std::move(values);
    std::string f = fold(name);
    if (f.rfind("shelf", 0) == 0 || f.rfind("top", 0) == 0 || f.rfind("bottom", 0) == 0)
      c.shown = "on " + name;
    else if (f.rfind("lent", 0) == 0 || f.rfind("loaned", 0) == 0 || f.rfind("borrowed", 0) == 0 ||
             f.rfind("with ", 0) == 0)
      c.shown = f.substr(0, 1) + name.substr(1);
    else
      c.shown = "at " + name;
    add(std::move(c));
  }
  // Locations holding every one of words.
  std::vector<uint32_t> locations_with(const std::vector<std::string>& words) const {
    std::vector<uint32_t> out;
    for (uint32_t v = 0; v < cat_.locations.size(); ++v) {
      bool all = true;
      for (auto& x : words)
        all = all && std::find(cat_.locations[v].words.begin(), cat_.locations[v].words.end(), x) !=
                         cat_.locations[v].words.end();
      if (all && !words.empty()) out.push_back(v);
    }
    return out;
  }
  bool lent() {
    size_t i = i_;
    if (!is_any(i, {"lent", "loaned", "lend", "borrowed", "loan", "borrow", "given"})) return false;
    size_t k = i + 1;
    while (is_any(k, {"out", "to", "by", "away"})) ++k;
    std::vector<std::string> loan = {};
    for (const char* x : {"lent", "loaned", "loan", "borrowed"})
      if (cat_.find(cat_.location_words, x)) loan.push_back(x);
    const std::string& who = w(k);
    if (!who.empty() && !is_filler(who) && !is_keyword(who)) {
      std::string name = who;
      if (!cat_.find(cat_.location_words, who)) {
        std::string fixed = nearest(who, {&cat_.location_words});
        if (fixed.empty()) {
          q_.unknown.push_back(t_[k].orig);
          suggest(who);
          i_       = k + 1;
          content_ = true;
          return true;
        }
        assume(t_[k].orig, cat_.show(fixed));
        name = fixed;
      }
      Cond c;
      c.field  = Field::Location;
      c.values = locations_with({name});
      c.shown  = "lent to " + cat_.show(name);
      add(std::move(c));
      i_ = k + 1;
      return true;
    }
    Cond c;
    c.field = Field::Location;
    for (auto& x : loan)
      for (uint32_t v : locations_with({x})) c.values.push_back(v);
    std::sort(c.values.begin(), c.values.end());
    c.values.erase(std::unique(c.values.begin(), c.values.end()), c.values.end());
    c.shown = "lent out";
    add(std::move(c));
    i_ = k;
    return true;
  }

  // ---- titles ----
  // Whether some video's field (std::string Video::*) holds words as
  // consecutive words; the videos of the rarest word are looked at, at most
  // a few thousand of them.
  bool some_field_has(const WordIndex& ix, std::string Video::*field,
                      const std::vector<std::string>& words) const {
    return first_holding(ix, field, words) != UINT32_MAX;
  }
  // The first video whose field holds words one after another, or
  // UINT32_MAX. Candidates are the rarest word's videos that also hold every
  // other word (binary search in their postings); only those are read.
  uint32_t first_holding(const WordIndex& ix, std::string Video::*field,
                         const std::vector<std::string>& words) const {
    std::vector<Posts> posts;
    Posts rarest;
    for (auto& x : words) {
      Posts p = cat_.find(ix, x);
      if (!p) return UINT32_MAX;
      posts.push_back(p);
      if (!rarest || p.size() < rarest.size()) rarest = p;
    }
    for (uint32_t id : rarest) {
      bool all = true;
      for (const Posts& p : posts)
        if (p.b != rarest.b && !std::binary_search(p.begin(), p.end(), id)) {
          all = false;
          break;
        }
      if (!all) continue;
      if (budget_ == 0) return UINT32_MAX;
      --budget_;
      if (holds_words(cat_.videos[id].*field, words)) return id;
    }
    return UINT32_MAX;
  }
  // The words as a title holding them spells them ("It's a Wonderful Life").
  std::string title_spelling(const std::vector<std::string>& words) const {
    uint32_t id = first_holding(cat_.title_words, &Video::title, words);
    std::string shown;
    if (id != UINT32_MAX) {
      auto sw = spelled_words(cat_.videos[id].title);
      for (size_t k = 0; k + words.size() <= sw.size(); ++k) {
        bool same = true;
        for (size_t j = 0; j < words.size() && same; ++j) same = sw[k + j].first == words[j];
        if (!same) continue;
        // The title's own text from the first word to the last: each word is
        // looked for after the end of the one before it.
        const std::string& t = cat_.videos[id].title;
        size_t from = std::string::npos, to = 0;
        for (size_t j = 0; j < k + words.size() && to != std::string::npos; ++j) {
          size_t at = t.find(sw[j].second, to);
          if (j == k) from = at;
          to = at == std::string::npos ? at : at + sw[j].second.size();
        }
        if (from != std::string::npos && to != std::string::npos && to > from)
          return t.substr(from, to - from);
        break;
      }
    }
    for (auto& x : words) shown += (shown.empty() ? "" : " ") + cat_.show(x);
    return shown;
  }
  // Fields one question may look into while it is read: a question of many
  // common words ends in bounded time, its later phrases read as words.
  mutable size_t budget_ = 20000;
  bool title_has(const std::vector<std::string>& words) const {
    return some_field_has(cat_.title_words, &Video::title, words);
  }
  // early: tried before the question's own vocabulary, for titles of three
  // words or more that hold two real words ("The Good the Bad and the Ugly").
  bool title_phrase(bool early = false) {
    // The longest run of words from here that some title holds; a run is
    // only looked for when the run one word shorter was found.
    size_t max = std::min(kMaxPhrase, n_ - i_);
    std::vector<std::string> words, found;
    bool content = false;
    for (size_t j = i_; j < i_ + max; ++j) {
      if (w(j).empty()) break;
      words.push_back(w(j));
      if (!is_filler(w(j)) && !is_keyword(w(j))) content = true;
      if (words.size() < 2) continue;
      if (!title_has(words)) break;
      if (content) found = words;
    }
    if (found.empty()) return false;
    size_t content_words = 0;
    for (auto& x : found) content_words += !is_filler(x) && !is_keyword(x);
    if (early && (found.size() < 3 || content_words < 2)) return false;
    Cond c;
    c.field = Field::Title;
    c.words = found;
    c.shown = title_spelling(found);
    add(std::move(c));
    i_ += found.size();
    return true;
  }

  // ---- people ----
  // A run of star words from i_ (a name), typing mistakes corrected in the
  // context of "with" or after a first known name.
  bool people_words() {
    std::vector<std::string> words;
    size_t k = i_;
    while (k < n_ && !w(k).empty() && words.size() < 6) {
      const std::string& x = w(k);
      bool known           = bool(cat_.find(cat_.star_words, x));
      if (known && (!is_filler(x) || person_ctx_) && !is_keyword(x)) {
        if (words.empty() && !person_ctx_ && !prefers_person(x)) break;
        words.push_back(x);
        ++k;
        continue;
      }
      if (is_filler(x) || is_keyword(x) || x.size() < 5) break;
      if (!person_ctx_ && words.empty()) break;
      if (cat_.find(cat_.title_words, x) || cat_.find(cat_.text_stems, st_.stem(x))) break;
      std::string fixed = nearest(x, {&cat_.star_words});
      if (fixed.empty()) break;
      assume(t_[k].orig, cat_.show(fixed));
      words.push_back(fixed);
      ++k;
    }
    if (words.empty()) return false;
    add_people(words);
    i_ = k;
    return true;
  }
  // A star word outside "with": a person unless it is more a title word.
  bool prefers_person(const std::string& x) const {
    Posts s = cat_.find(cat_.star_words, x);
    Posts t = cat_.find(cat_.title_words, x);
    if (q_.where_is) return !t;
    return s && (!t || s.size() >= t.size());
  }
  bool adjacent_somewhere(const std::vector<std::string>& words) const {
    return some_field_has(cat_.star_words, &Video::star, words);
  }
  void add_people(const std::vector<std::string>& words) {
    // One name when its words stand together in some star field, else one
    // person per word ("Bogart Bergman").
    std::vector<std::vector<std::string>> names;
    if (words.size() == 1 || adjacent_somewhere(words))
      names.push_back(words);
    else
      for (auto& x : words) names.push_back({x});
    for (auto& name : names) {
      Cond c;
      c.field = Field::Person;
      c.words = name;
      for (auto& x : name) c.shown += (c.shown.empty() ? "" : " ") + cat_.show(x);
      bool ctx = person_ctx_;
      add(std::move(c));
      person_ctx_ = ctx || true;
      if (names.size() > 1) conn_ = 'a';
    }
    conn_ = 0;
  }

  // ---- words of titles, comment lines and notes; typing mistakes ----
  std::string nearest(const std::string& x, std::initializer_list<const WordIndex*> where) const {
    int allow = typo_allowance(x.size());
    if (!allow) return "";
    std::string best;
    int best_d          = allow + 1;
    size_t best_n       = 0;
    const uint64_t mask = letter_mask(x);
    for (const WordIndex* ix : where)
      cat_.each(*ix, [&](uint32_t w, const std::string& word, size_t count) {
        size_t diff = word.size() > x.size() ? word.size() - x.size() : x.size() - word.size();
        if (word.size() < 4 || diff > size_t(allow) ||
            __builtin_popcountll(cat_.word_mask[w] ^ mask) > 2 * allow)
          return;
        int d = edit_distance(x, word, best_d);
        if (d < best_d || (d == best_d && d <= allow && count > best_n)) {
          best   = word;
          best_d = d;
          best_n = count;
        }
      });
    return best_d <= allow ? best : "";
  }
  // The category a mistyped word stands for, by its stem or its plural.
  bool category_typo(const std::string& x, std::string& taken) {
    int allow = typo_allowance(x.size());
    if (!allow) return false;
    std::string s = st_.stem(x);
    int best_d    = allow + 1;
    std::string best;
    for (size_t v = 0; v < cat_.categories.size(); ++v) {
      const Value& c = cat_.categories[v];
      if (c.words.size() != 1) continue;
      std::string plural = fold(category_plural(c.shown));
      for (const std::string* form :
           std::initializer_list<const std::string*>{&c.key, &cat_stems_[v], &plural}) {
        int d = std::min(edit_distance(x, *form, best_d), edit_distance(s, *form, best_d));
        if (d < best_d && form->size() >= 4) {
          best_d = d;
          best   = c.key;
        }
      }
    }
    for (const Concept& k : concepts())
      for (auto& a : k.asked) {
        if (a.find(' ') != std::string::npos || a.size() < 5) continue;
        int d = edit_distance(x, a, best_d);
        if (d < best_d) {
          std::vector<uint32_t> values;
          std::string missing;
          // only concepts the catalogue holds
          Tok save = t_[i_];
          t_[i_].w = a;
          bool has = category_phrase(i_, 1, values, missing) && !values.empty();
          t_[i_]   = save;
          if (has) {
            best_d = d;
            best   = a;
          }
        }
      }
    if (best_d > allow) return false;
    taken = best;
    return true;
  }
  void free_word() {
    Tok& tk             = t_[i_];
    const std::string x = tk.w;
    std::string s       = st_.stem(x);
    bool in_title       = bool(cat_.find(cat_.title_stems, s));
    bool in_text        = bool(cat_.find(cat_.text_stems, s));
    if (in_title || in_text) {
      Cond c;
      c.field = (q_.where_is && in_title) || !in_text ? Field::Title : Field::Words;
      c.words = {x};
      c.shown = cat_.show(x);
      add(std::move(c));
      ++i_;
      return;
    }
    if (cat_.find(cat_.location_words, x) && x.size() >= 3) {
      Cond c;
      c.field  = Field::Location;
      c.values = locations_with({x});
      add_location(c.values, cat_.show(x));
      ++i_;
      return;
    }
    // A typing mistake: the closest catalogue word, categories first.
    std::string taken;
    if (category_typo(x, taken)) {
      assume(tk.orig, taken);
      tk.w = taken;
      return;  // read again as the category
    }
    std::string fixed =
        nearest(x, {&cat_.star_words, &cat_.title_words, &cat_.location_words, &cat_.text_words});
    if (!fixed.empty()) {
      assume(tk.orig, cat_.show(fixed));
      if (cat_.find(cat_.star_words, fixed) && (person_ctx_ || prefers_person(fixed))) {
        std::vector<std::string> words = {fixed};
        ++i_;
        // the rest of the name
        while (i_ < n_ && cat_.find(cat_.star_words, w(i_)) && !is_filler(w(i_)) &&
               !is_keyword(w(i_)))
          words.push_back(w(i_++));
        add_people(words);
        return;
      }
      tk.w = fixed;
      return;  // read again as the word it was taken for
    }
    q_.unknown.push_back(tk.orig);
    suggest(x);
    content_ = true;
    ++i_;
  }
  void suggest(const std::string& x) {
    if (x.size() < 3) return;
    int limit = x.size() < 5 ? 1 : x.size() < 8 ? 2 : 3;
    std::vector<std::pair<int, std::string>> found;
    const uint64_t mask = letter_mask(x);
    for (size_t w = 0; w < cat_.word_text.size(); ++w) {
      const std::string& word = *cat_.word_text[w];
      size_t diff = word.size() > x.size() ? word.size() - x.size() : x.size() - word.size();
      if (diff > size_t(limit) || __builtin_popcountll(cat_.word_mask[w] ^ mask) > 2 * limit)
        continue;
      if (cat_.word_shown[w].empty() || word.size() < 3 || is_filler(word)) continue;
      int d = edit_distance(x, word, limit);
      if (d <= limit) found.emplace_back(d, cat_.word_shown[w]);
    }
    for (auto& v : cat_.categories) {
      if (v.key.empty()) continue;
      int d = edit_distance(x, v.key, limit);
      if (d <= limit) found.emplace_back(d, v.shown);
    }
    std::sort(found.begin(), found.end());
    for (auto& f : found) {
      if (q_.suggestions.size() >= 5) break;
      if (std::find(q_.suggestions.begin(), q_.suggestions.end(), f.second) == q_.suggestions.end())
        q_.suggestions.push_back(f.second);
    }
  }

  void finish() {
    if (!q_.unknown.empty()) return;
    size_t conds = 0;
    for (auto& g : q_.groups) conds += g.any.size();
    if (conds > kMaxConditions) {
      q_.problem = "That question asks too many things at once; ask it in fewer parts.";
      return;
    }
    if (q_.groups.empty() && (content_ || q_.kind != Kind::List)) q_.all_videos = true;
    if (q_.groups.empty() && !q_.all_videos && !q_.start_over && !q_.follow_up &&
        q_.order == Order::Title && !q_.where_is)
      q_.problem = "I could not find a question about your videos in that.";
    if (q_.where_is && q_.groups.empty())
      q_.problem =
          "Which video? Name a title, for example \"where is Casablanca\" or \"who is in "
          "Casablanca\".";
  }
};

}  // namespace

Query parse_question(const Catalogue::Impl& cat, Stemmer& stemmer, const std::string& q,
                     Today today) {
  Parser p(cat, stemmer, today);
  return p.run(q);
}

}  // namespace talkova
