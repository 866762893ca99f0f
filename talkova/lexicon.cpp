// lexicon.cpp - the fixed English vocabulary: filler words, number words and
// the category concepts with the words people use for them.
#include <algorithm>
#include <unordered_set>

#include "talkova/internal.h"

namespace talkova {

bool is_filler(const std::string& w) {
  static const std::unordered_set<std::string> words = {
      "a",          "an",         "the",      "me",         "my",         "i",         "we",
      "our",        "us",         "you",      "your",       "do",         "does",      "did",
      "have",       "has",        "had",      "got",        "own",        "show",      "list",
      "find",       "search",     "give",     "get",        "tell",       "display",   "see",
      "look",       "looking",    "want",     "wanna",      "like",       "would",     "could",
      "can",        "please",     "any",      "some",       "all",        "every",     "each",
      "everything", "what",       "which",    "whats",      "who",        "are",       "is",
      "was",        "were",       "be",       "been",       "there",      "theres",    "that",
      "those",      "these",      "this",     "them",       "they",       "it",        "its",
      "of",         "to",         "for",      "about",      "video",      "videos",    "movie",
      "movies",     "film",       "films",    "tape",       "tapes",      "title",     "titles",
      "picture",    "pictures",   "flick",    "flicks",     "dvd",        "dvds",      "one",
      "ones",       "thing",      "things",   "stuff",      "collection", "catalogue", "catalog",
      "library",    "in",         "on",       "at",         "from",       "made",      "released",
      "produced",   "filmed",     "shot",     "out",        "come",       "came",      "came",
      "kind",       "sort",       "type",     "types",      "kinds",      "sorts",     "so",
      "too",        "then",       "now",      "well",       "ok",         "okay",      "hi",
      "hello",      "thanks",     "thank",    "know",       "need",       "maybe",     "perhaps",
      "here",       "again",      "also",     "just",       "really",     "very",      "up",
      "into",       "right",      "lot",      "lots",       "am",         "im",        "ive",
      "id",         "available",  "stored",   "kept",       "keep",       "mine",      "currently",
      "presently",  "still",      "yet",      "having",     "year",       "years",     "genre",
      "category",   "categories", "genres",   "whose",      "where",      "when",      "how",
      "many",       "much",       "anything", "something",  "let",        "lets",      "location",
      "located",    "rate",       "gave",     "scored",     "will",       "may",       "might",
      "shall",      "should",     "must",     "watch",      "watching",   "view",      "viewing",
      "tonight",    "fancy",      "feel",     "mood",       "recommend",  "suggest",   "pick",
      "choose",     "enjoy",      "sorted",   "sort",       "ordered",    "order",     "arranged",
      "listed",     "whatever",   "ever",     "everything", "own",        "owned",     "bought",
      "recorded"};
  return words.count(w) > 0;
}

// Expects a folded word and tries the spelled names first, then a few larger round numbers, then
// digits. Compounds such as "twenty one" are not put together here, since one word is read at a
// time.
int number_word(const std::string& w) {
  static const char* const names[] = {
      "zero",     "one",     "two",     "three",     "four",     "five",     "six",
      "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen",
      "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
  // The position in names is the value, so the table must stay in counting order without gaps; the
  // bound 20 is the index of its last entry.
  for (int i = 0; i <= 20; ++i)
    if (w == names[i]) return i;
  if (w == "dozen") return 12;
  if (w == "thirty") return 30;
  if (w == "forty") return 40;
  if (w == "fifty") return 50;
  if (w == "hundred") return 100;
  // The empty test is needed because all_of is true for an empty string and stoi would throw on
  // it. Six digits give at most 999999, which fits an int, so "1955" yields 1955 while "1234567"
  // falls through to -1.
  if (!w.empty() && w.size() <= 6 &&
      std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::stoi(w);
  return -1;
}

// The list is built on the first call and shared by reference afterwards. Its order matters:
// prepare_concepts fills asked and values in step with it, so one index means the same concept in
// all three. A word may be a stored name without being an asked phrase, as "kids" is for family.
const std::vector<Concept>& concepts() {
  static const std::vector<Concept> list = {
      {"comedy",
       {"comedy", "comedies", "humor", "humour", "comic"},
       {"comedy", "comedies", "funny", "humor", "humour", "humorous", "comic", "comical",
        "hilarious", "laugh", "laughs", "lighthearted", "light hearted"}},
      {"horror",
       {"horror", "scary", "terror"},
       {"horror", "horrors", "scary", "scariest", "frightening", "spooky", "creepy", "terrifying",
        "fright", "scare", "scares", "monster", "monsters", "slasher", "slashers"}},
      {"science fiction",
       {"science fiction", "sci fi", "scifi", "sf", "sci fi fantasy"},
       {"science fiction", "sci fi", "scifi", "sf", "futuristic"}},
      {"western",
       {"western", "westerns", "cowboy"},
       {"western", "westerns", "cowboy", "cowboys", "wild west", "spaghetti western",
        "spaghetti westerns"}},
      {"animation",
       {"animation", "animated", "cartoon", "cartoons", "anime"},
       {"animation", "animated", "cartoon", "cartoons", "anime", "animations"}},
      {"romance",
       {"romance", "romantic", "love story", "love", "romantic comedy"},
       {"romance", "romances", "romantic", "love story", "love stories", "romcom", "romcoms",
        "romantic comedy", "romantic comedies", "chick flick", "chick flicks"}},
      {"mystery",
       {"mystery", "mysteries", "whodunit", "detective"},
       {"mystery", "mysteries", "whodunit", "whodunits", "whodunnit", "whodunnits", "detective",
        "detectives", "mysterious", "murder mystery", "murder mysteries"}},
      {"thriller",
       {"thriller", "thrillers", "suspense"},
       {"thriller", "thrillers", "suspense", "suspenseful", "thrilling"}},
      {"action", {"action"}, {"action", "action packed"}},
      {"adventure", {"adventure", "adventures"}, {"adventure", "adventures", "adventurous"}},
      {"drama", {"drama", "dramas"}, {"drama", "dramas", "dramatic"}},
      {"musical",
       {"musical", "musicals", "music"},
       {"musical", "musicals", "music", "singing", "song and dance"}},
      {"family", {"family", "children", "childrens", "kids"}, {"family", "families"}},
      {"documentary",
       {"documentary", "documentaries", "docs"},
       {"documentary", "documentaries", "docs", "nonfiction", "non fiction"}},
      {"war", {"war"}, {"war", "wars"}},
      {"crime", {"crime", "gangster", "gangsters"}, {"crime", "crimes", "gangster", "gangsters"}},
      {"fantasy", {"fantasy", "fantasies"}, {"fantasy", "fantasies", "fairy tale", "fairy tales"}},
      {"sports", {"sports", "sport"}, {"sports", "sport", "sporting"}},
  };
  return list;
}

// The space goes in only once s holds something, so there is none at the front, and an empty word
// list gives an empty string.
std::string stem_phrase(Stemmer& st, const std::vector<std::string>& words) {
  std::string s;
  for (auto& x : words) s += (s.empty() ? "" : " ") + st.stem(x);
  return s;
}

// Joining without spaces lets spellings that differ only in word breaks meet: "sci fi" and "scifi"
// both become "scifi".
static std::string glue(const std::vector<std::string>& words) {
  std::string g;
  for (auto& x : words) g += x;
  return g;
}

// The numbers put into values are positions in categories, so the result holds only for that table
// and must be made again when the table is rebuilt, as Catalogue::Impl::build does.
ConceptForms prepare_concepts(const std::vector<Value>& categories, Stemmer& st) {
  ConceptForms f;
  for (auto& v : categories) f.category_stems.push_back(stem_phrase(st, v.words));
  for (const Concept& c : concepts()) {
    std::vector<ConceptForms::Asked> asked;
    for (auto& a : c.asked) {
      auto words = words_of(a);
      asked.push_back({a, glue(words), stem_phrase(st, words)});
    }
    // A category may be named by an asked phrase or by a stored name, so both are compared.
    // Working on a copy keeps the stored names out of f.asked, where they would count as phrases
    // that ask for the concept.
    std::vector<ConceptForms::Asked> names = asked;
    for (auto& sname : c.stored) {
      auto words = words_of(sname);
      names.push_back({sname, glue(words), stem_phrase(st, words)});
    }
    std::vector<uint32_t> values;
    for (uint32_t v = 0; v < categories.size(); ++v) {
      std::string glued_v = glue(categories[v].words);
      // The whole name has to match, by stems or by glued form. "Comedies" meets "comedy" because
      // both stem to "comedi", and "Sci-Fi" meets "scifi" by its glued form, but "Action Comedy"
      // matches neither action nor comedy. A category without words, as a blank field gives,
      // belongs to no concept.
      for (auto& nm : names)
        if (!f.category_stems[v].empty() &&
            (nm.stems == f.category_stems[v] || nm.glued == glued_v)) {
          values.push_back(v);
          // Stopping at the first matching name enters a category once per concept, and the outer
          // loop keeps the numbers ascending.
          break;
        }
    }
    // Both are pushed even when no category matched; an empty values entry keeps the later
    // concepts at their right index.
    f.asked.push_back(std::move(asked));
    f.values.push_back(std::move(values));
  }
  return f;
}

// Only the listed names take a plural of their own; any other gets " videos" after it, so "Horror"
// becomes "Horror videos".
std::string category_plural(const std::string& shown) {
  static const std::unordered_set<std::string> countable = {
      "western",     "comedy",  "drama",   "mystery",   "thriller",  "musical",
      "documentary", "cartoon", "romance", "whodunit",  "adventure", "fantasy",
      "satire",      "spoof",   "epic",    "biography", "biopic"};
  // The tests use the folded form, while the result is built from shown to keep its capitals:
  // "Western" gives "Westerns".
  std::string f = fold(shown);
  if (!countable.count(f)) return shown + " videos";
  // A final y after a, e or o would just take an s; otherwise it turns into "ies", as in "Mystery"
  // to "Mysteries". The size test comes first because the letter before the y is read.
  if (f.size() > 1 && f.back() == 'y' && f[f.size() - 2] != 'a' && f[f.size() - 2] != 'e' &&
      f[f.size() - 2] != 'o')
    return shown.substr(0, shown.size() - 1) + "ies";
  if (f.back() == 's') return shown;
  return shown + "s";
}

}  // namespace talkova
