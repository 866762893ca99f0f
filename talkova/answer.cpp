// answer.cpp - running a Query over the catalogue: the matching videos as a
// bit set, their order and limit, counts and tables, the restatement and the
// text a person reads.
#include <algorithm>

#include "dos/dos.h"
#include "talkova/internal.h"

namespace talkova {

namespace {

using Bits = std::vector<uint64_t>;

// Evaluates a query with one bit per video, the bit number being the index into cat.videos. cond()
// makes the set for one condition, and query() joins the conditions of a group with "or" and the
// groups with "and". answer_query() runs this, narrows the set to base if given, turns the bits
// into ids, sorts and cuts them, then words the result according to the query's kind. describe()
// words the query itself, without looking at the result, and its text goes into
// Answer::understood. Ids leave the bit set in ascending order, which the later stable sorts keep
// among equal keys.
struct Eval {
  const Catalogue::Impl& cat;
  Stemmer& st;
  size_t n;

  // Rounds up to whole 64-bit words: 130 videos take 3.
  Bits none() const { return Bits((n + 63) / 64, 0); }
  Bits all() const {
    Bits b((n + 63) / 64, ~uint64_t(0));
    // Bits past the last video must stay 0, because the scans turn every set bit into an id. With
    // n = 70 the last word keeps its low 6 bits, (1 << 6) - 1 = 63. A multiple of 64 is left out,
    // as the formula would then clear a full word.
    if (n % 64) b.back() = (uint64_t(1) << (n % 64)) - 1;
    if (n == 0) b.clear();
    return b;
  }
  // Id 70 is word 70 >> 6 = 1, bit 70 & 63 = 6. The id must be below n, as there is no range
  // check.
  static void set(Bits& b, uint32_t id) { b[id >> 6] |= uint64_t(1) << (id & 63); }
  static bool get(const Bits& b, uint32_t id) { return (b[id >> 6] >> (id & 63)) & 1; }
  static void add(Bits& b, const Postings* p) {
    for (uint32_t id : *p) set(b, id);
  }
  static void add(Bits& b, Posts p) {
    for (uint32_t id : p) set(b, id);
  }
  // Both sets must cover the same number of videos, since only the length of a is looked at; the
  // same holds for or_with().
  static void and_with(Bits& a, const Bits& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] &= b[i];
  }
  static void or_with(Bits& a, const Bits& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] |= b[i];
  }
  // A plain complement would also set the unused bits of the last word, so it is masked with
  // all().
  void invert(Bits& a) const {
    Bits m = all();
    for (size_t i = 0; i < a.size(); ++i) a[i] = ~a[i] & m[i];
  }

  // Videos whose text field holds words consecutively, among candidates.
  template <class Fields>
  Bits verify(const Bits& cand, const std::vector<std::string>& words, Fields fields) const {
    Bits out = none();
    // Visits set bits only: __builtin_ctzll gives the lowest one and x &= x - 1 clears it, so
    // binary 10100 yields 2, then 4. The loop ends at x == 0, for which the builtin is undefined.
    for (size_t i = 0; i < cand.size(); ++i)
      for (uint64_t x = cand[i]; x; x &= x - 1) {
        uint32_t id = uint32_t(i * 64 + size_t(__builtin_ctzll(x)));
        // One matching field is enough. The words must stand together within a single field, not
        // run over from one into the next.
        for (const std::string* text : fields(cat.videos[id]))
          if (holds_words(*text, words)) {
            set(out, id);
            break;
          }
      }
    return out;
  }
  // The intersection of each word's videos, one index lookup per word.
  template <class Look>
  Bits every_word(const std::vector<std::string>& words, Look look) const {
    // Starting from all videos means that an empty word list rules nothing out.
    Bits b = all();
    for (auto& w : words) {
      Bits one = none();
      look(w, one);
      and_with(b, one);
    }
    return b;
  }

  Bits cond(const Cond& c) const {
    Bits b = none();
    switch (c.field) {
      // The index only tells that each word occurs somewhere in the star field, so two people
      // could supply one half of a name each. Names of several words are therefore checked in the
      // text.
      case Field::Person: {
        b = every_word(c.words,
                       [&](const std::string& w, Bits& o) { add(o, cat.find(cat.star_words, w)); });
        if (c.words.size() > 1)
          b = verify(b, c.words,
                     [](const Video& v) { return std::vector<const std::string*>{&v.star}; });
        break;
      }
      // A single word is looked up by its stem and so finds other forms of it. Several words are
      // looked up unstemmed and must then follow one another in the title.
      case Field::Title: {
        if (c.words.size() == 1) {
          add(b, cat.find(cat.title_stems, st.stem(c.words[0])));
        } else {
          b = every_word(c.words, [&](const std::string& w, Bits& o) {
            add(o, cat.find(cat.title_words, w));
          });
          b = verify(b, c.words,
                     [](const Video& v) { return std::vector<const std::string*>{&v.title}; });
        }
        break;
      }
      // Any one of the words is enough, in the title or in the other text.
      case Field::Words:
        for (auto& w : c.words) {
          std::string s = st.stem(w);
          add(b, cat.find(cat.title_stems, s));
          add(b, cat.find(cat.text_stems, s));
        }
        break;
      case Field::Phrase: {
        // Filler words are not in the stem indexes: the others find the
        // candidates, the words in a row are checked in the text.
        std::vector<std::string> indexed;
        for (auto& w : c.words)
          if (!is_filler(w)) indexed.push_back(w);
        // A phrase made up of filler words alone leaves indexed empty, so every video becomes a
        // candidate and has its text checked.
        b = every_word(indexed, [&](const std::string& w, Bits& o) {
          std::string s = st.stem(w);
          add(o, cat.find(cat.title_stems, s));
          add(o, cat.find(cat.text_stems, s));
        });
        b = verify(b, c.words, [](const Video& v) {
          return std::vector<const std::string*>{&v.title, &v.qwik_note, &v.notes};
        });
        break;
      }
      // Values are indexes into cat.categories. With no values the set stays empty and the
      // condition matches nothing, which answer_query() explains in a note.
      case Field::Category:
        for (uint32_t v : c.values) add(b, &cat.categories[v].ids);
        break;
      case Field::Rating:
        for (uint32_t v : c.values) add(b, &cat.ratings[v].ids);
        break;
      case Field::Location:
        for (uint32_t v : c.values) add(b, &cat.locations[v].ids);
        break;
      case Field::Year:
        for (uint32_t id = 0; id < n; ++id) {
          // Year 0 means none is known, and such a video matches no range, not even one starting
          // at 0. Both ends are inclusive.
          int y = cat.year[id];
          if (y && y >= c.lo && y <= c.hi) set(b, id);
        }
        break;
      case Field::Critique:
        for (uint32_t id = 0; id < n; ++id) {
          // Same rule as for years: 0 stars means no critique and is outside every range.
          int s = cat.stars[id];
          if (s && s >= c.lo && s <= c.hi) set(b, id);
        }
        break;
    }
    return b;
  }

  Bits query(const Query& q) const {
    // A query without groups keeps all videos.
    Bits b = all();
    for (const Group& g : q.groups) {
      Bits gb = none();
      for (const Cond& c : g.any) or_with(gb, cond(c));
      // Inverting after the "or" makes a negated group mean "none of these".
      if (g.neg) invert(gb);
      and_with(b, gb);
    }
    return b;
  }
};

std::string videos_text(size_t n) {
  if (n == 0) return "no videos";
  return std::to_string(n) + (n == 1 ? " video" : " videos");
}

std::string lower_first(std::string s) {
  // Leaves a word that starts with two capitals alone: "Westerns" becomes "westerns", but "TV
  // shows" stays.
  if (s.size() > 1 && s[0] >= 'A' && s[0] <= 'Z' && !(s[1] >= 'A' && s[1] <= 'Z'))
    s[0] = dos_lower(s[0]);
  return s;
}

std::string quote(const std::string& s) { return "\xE2\x80\x9C" + s + "\xE2\x80\x9D"; }

std::string cond_text(const Cond& c) {
  switch (c.field) {
    case Field::Title: return "with " + quote(c.shown) + " in the title";
    case Field::Words: return "mentioning " + quote(c.shown);
    // A phrase is inserted as it stands, without the quotes that single words get here.
    case Field::Phrase: return "mentioning " + c.shown;
    default: return c.shown;
  }
}

std::string category_name(const Catalogue::Impl& cat, const Cond& c, bool plural) {
  std::vector<std::string> names;
  // A category the catalogue lacks has no values, so the word that was asked for stands in for its
  // name.
  if (c.values.empty()) names.push_back(c.words.empty() ? c.shown : c.words[0]);
  for (uint32_t v : c.values) names.push_back(cat.categories[v].shown);
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += i + 1 == names.size() ? " or " : ", ";
    std::string p  = category_plural(names[i]);
    // A plural ending in " videos" (7 characters) is not countable. In a negated group, where
    // plural is false, such a category keeps its bare name, while one with a plural like
    // "westerns" still uses it.
    bool countable = p.size() < 7 || p.compare(p.size() - 7, 7, " videos") != 0;
    s += plural || countable ? lower_first(p) : names[i];
  }
  return s;
}

// The number of display columns of a UTF-8 text (one per character).
size_t columns(const std::string& s) {
  size_t n = 0;
  // Skips UTF-8 continuation bytes, whose top bits are 10, so a two-byte "é" counts once.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Draws the bar in eighths of a column. Count 5 of max 8 at width 30 gives 5 * 30 * 8 / 8 = 150
// eighths: 18 full blocks and a partial block of 6 eighths. The bar fits the width as long as
// count does not exceed max.
std::string bar(int64_t count, int64_t max, int width) {
  static const char* const eighths[8] = {"",
                                         "\xE2\x96\x8F",
                                         "\xE2\x96\x8E",
                                         "\xE2\x96\x8D",
                                         "\xE2\x96\x8C",
                                         "\xE2\x96\x8B",
                                         "\xE2\x96\x8A",
                                         "\xE2\x96\x89"};
  if (count <= 0 || max <= 0) return "";
  int64_t e = count * width * 8 / max;
  // Keeps small counts visible: 1 of 1000 at width 30 is 240 / 1000 = 0, raised to one eighth.
  if (e == 0) e = 1;
  std::string s;
  for (int64_t i = 0; i < e / 8; ++i) s += "\xE2\x96\x88";
  s += eighths[e % 8];
  return s;
}

}  // namespace

// Starts with the head noun, adds one part per remaining group in query order, and ends with the
// limit or the order. Each group must hold at least one condition, as any[0] is read unchecked.
// answer_query() compares the result with the exact text "All videos", so that wording has to
// match in both places.
std::string describe(const Catalogue::Impl& cat, const Query& q) {
  // The head noun: the first category asked for, else "videos".
  int head = -1;
  for (size_t g = 0; g < q.groups.size(); ++g)
    if (!q.groups[g].neg && q.groups[g].any[0].field == Field::Category) {
      head = int(g);
      break;
    }
  std::string s;
  if (head >= 0) {
    const Group& g = q.groups[size_t(head)];
    // "Horror or science fiction videos", not "horror videos or science fiction videos"
    const std::string tail = " videos";
    std::vector<std::string> each;
    bool all_tail = true;
    for (const Cond& c : g.any) {
      each.push_back(category_name(cat, c, true));
      // One name without the tail turns the shortening off for the whole list: "westerns or horror
      // videos" has to keep both names in full.
      all_tail = all_tail && each.back().size() > tail.size() &&
                 each.back().compare(each.back().size() - tail.size(), tail.size(), tail) == 0;
    }
    std::string names;
    for (size_t i = 0; i < each.size(); ++i) {
      std::string x = each[i];
      if (all_tail && i + 1 < each.size()) x.resize(x.size() - tail.size());
      names += (i == 0 ? "" : i + 1 == each.size() ? " or " : ", ") + x;
    }
    s = capitalised(names);
  } else {
    s = q.groups.empty() ? "All videos" : "Videos";
  }
  for (size_t gi = 0; gi < q.groups.size(); ++gi) {
    // This group already stands at the front of the sentence.
    if (int(gi) == head) continue;
    const Group& g = q.groups[gi];
    Field f        = g.any[0].field;
    std::string part;
    if (f == Field::Category) {
      std::string names;
      for (size_t i = 0; i < g.any.size(); ++i) {
        // A negated group excludes each of its categories, hence "except westerns and musicals",
        // while a positive one accepts any of them.
        if (i) names += g.neg ? " and " : " or ";
        names += category_name(cat, g.any[i], !g.neg);
      }
      part = (g.neg ? "except " : "that are ") + names;
    } else if (f == Field::Person) {
      // "with Bogart and Bergman": people groups in a row share one "with".
      bool continues = gi > 0 && int(gi - 1) != head &&
                       q.groups[gi - 1].any[0].field == Field::Person &&
                       q.groups[gi - 1].neg == g.neg;
      std::string names;
      for (size_t i = 0; i < g.any.size(); ++i) names += (i ? " or " : "") + g.any[i].shown;
      if (continues) {
        // Joins the text already written and skips the code after the chain, which would put a
        // second lead in front.
        s += " and " + names;
        continue;
      }
      part = (g.neg ? "without " : "with ") + names;
    } else if ((f == Field::Words || f == Field::Title) && g.any.size() == 1 && gi > 0 &&
               int(gi - 1) != head && q.groups[gi - 1].any.size() == 1 &&
               q.groups[gi - 1].any[0].field == f && q.groups[gi - 1].neg == g.neg) {
      // "mentioning “casino” and “heist”": words in a row share their lead
      std::string t = quote(g.any[0].shown);
      // For titles the new word belongs before the closing " in the title" (13 characters): with
      // “casino” in the title becomes with “casino” and “heist” in the title. The size test makes
      // sure that the text found is the very end of the sentence.
      size_t at     = f == Field::Title ? s.rfind(" in the title") : std::string::npos;
      if (at != std::string::npos && at + 13 == s.size())
        s.insert(at, " and " + t);
      else
        s += " and " + t;
      continue;
    } else {
      std::string any;
      for (size_t i = 0; i < g.any.size(); ++i) {
        std::string t = cond_text(g.any[i]);
        // "made 1970–1979 or 1980–1989": a shared first word is said once
        if (i) {
          std::string first = cond_text(g.any[0]);
          // The comparison takes in the space, so only a whole first word counts as shared. Titles
          // are left out and repeat their full wording.
          size_t sp         = first.find(' ');
          if (sp != std::string::npos && t.compare(0, sp + 1, first, 0, sp + 1) == 0 &&
              f != Field::Title)
            t = t.substr(sp + 1);
          any += " or ";
        }
        any += t;
      }
      part = g.neg ? "not " + any : any;
    }
    s += " " + part;
  }
  // Both orders and limits are worded in this branch, which always returns, so the order endings
  // further down apply to unlimited queries only.
  if (q.limit) {
    // "The 3 oldest westerns made ...", "The newest of videos with Hanks"
    std::string n   = q.limit == 1 ? "" : " " + std::to_string(q.limit);
    const char* sup = "first";
    switch (q.order) {
      case Order::Title: sup = q.limit == 1 ? "first" : "first"; break;
      case Order::Newest: sup = "newest"; break;
      case Order::Oldest: sup = "oldest"; break;
      case Order::Best: sup = "best rated"; break;
      case Order::Worst: sup = "worst rated"; break;
    }
    std::string rest = s == "All videos" ? std::string("videos") : lower_first(s);
    // A limit of 1 reads "The oldest of westerns", whereas 3 reads "The 3 oldest westerns", or
    // "The first 3 westerns in title order".
    if (q.limit == 1)
      return std::string("The ") + sup + " of " + (s == "All videos" ? "all videos" : rest);
    if (q.order == Order::Title) return "The first" + n + " " + rest + " in title order";
    return "The" + n + " " + sup + " " + rest;
  }
  switch (q.order) {
    case Order::Title: break;
    case Order::Newest: s += ", newest first"; break;
    case Order::Oldest: s += ", oldest first"; break;
    case Order::Best: s += ", best rated first"; break;
    case Order::Worst: s += ", worst rated first"; break;
  }
  return s;
}

// A base list restricts the result to those videos, while null means no restriction. Only
// membership counts: the order of the list is lost in the bit set and q.order is applied anew.
Answer answer_query(const Catalogue& catalogue, Stemmer& st, const Query& q,
                    const std::string& question, const std::vector<uint32_t>* base) {
  const Catalogue::Impl& cat = *catalogue.impl();
  Answer a;
  a.question = question;
  Eval ev{cat, st, cat.videos.size()};
  Bits b = ev.query(q);
  if (base) {
    Bits keep = ev.none();
    for (uint32_t id : *base)
      if (id < ev.n) Eval::set(keep, id);
    Eval::and_with(b, keep);
  }
  // Produces ids in ascending order, which Order::Title uses as it is.
  for (size_t i = 0; i < b.size(); ++i)
    for (uint64_t x = b[i]; x; x &= x - 1)
      a.rows.push_back(uint32_t(i * 64 + size_t(__builtin_ctzll(x))));
  // Order: videos without a year (or critique) go last, title order within ties.
  auto by = [&](auto key) {
    std::stable_sort(a.rows.begin(), a.rows.end(),
                     [&](uint32_t x, uint32_t y) { return key(x) < key(y); });
  };
  switch (q.order) {
    case Order::Title: break;
    // Negated years put the latest first: -1999 sorts before -1960, and a missing year gets 1,
    // after all of them.
    case Order::Newest:
      by([&](uint32_t id) { return cat.year[id] ? -int(cat.year[id]) : 1; });
      break;
    // Here a missing year needs a key larger than real years instead.
    case Order::Oldest:
      by([&](uint32_t id) { return cat.year[id] ? int(cat.year[id]) : 100000; });
      break;
    // Five stars give -5, before -3 for three; videos without a critique get 1 and come last.
    case Order::Best:
      by([&](uint32_t id) { return cat.stars[id] ? -int(cat.stars[id]) : 1; });
      break;
    case Order::Worst:
      by([&](uint32_t id) { return cat.stars[id] ? int(cat.stars[id]) : 100; });
      break;
  }
  // Cutting after the sort is what makes "3 oldest" keep the right ones. Counts and tables below
  // also see only the rows left here.
  if (q.limit > 0 && a.rows.size() > size_t(q.limit)) a.rows.resize(size_t(q.limit));

  std::string what = describe(cat, q);
  std::string note;
  // If several categories are missing, the note names the last one.
  for (const Group& g : q.groups)
    for (const Cond& c : g.any)
      if (c.field == Field::Category && c.values.empty())
        note = " (this datafile has no " + (c.words.empty() ? c.shown : c.words[0]) + " category)";
  std::string assumed;
  for (auto& [typed, taken] : q.assumed)
    assumed += (assumed.empty() ? " (" : ", ") + quote(typed) + " read as " + quote(taken);
  if (!assumed.empty()) assumed += ")";

  a.kind         = q.kind;
  const size_t n = a.rows.size();
  // The rows stay in the answer although only their number is shown, so a session can still narrow
  // them in a follow-up.
  if (q.kind == Kind::Count) {
    a.value      = int64_t(n);
    a.understood = "Number of " + lower_first(what == "All videos" ? std::string("videos") : what) +
                   ": " + std::to_string(n) + note + assumed;
    a.answer = capitalised(videos_text(n)) + ".";
    return a;
  }
  if (q.kind == Kind::Table) {
    std::vector<std::pair<std::string, int64_t>> rows;
    // Counts by a small number per video (a value's number, a year, a
    // decade, stars), then one named row per number that has videos.
    auto count_by = [&](size_t buckets, auto bucket_of, auto name_of) {
      // bucket_of must return a number below buckets, because counts is indexed without a check.
      std::vector<int64_t> counts(buckets, 0);
      for (uint32_t id : a.rows) ++counts[bucket_of(id)];
      std::vector<std::pair<std::string, int64_t>> out;
      for (size_t k = 0; k < buckets; ++k)
        if (counts[k]) out.emplace_back(name_of(k), counts[k]);
      return out;
    };
    // The returned function keeps a reference to the values, so it must not outlive the catalogue.
    // The names given for empty values start with "(", which both sorts below use to recognise
    // such rows.
    auto value_name = [](const std::vector<Value>& values, const char* none) {
      return [&values, none](size_t k) {
        return values[k].shown.empty() ? std::string(none) : values[k].shown;
      };
    };
    const char* per = "";
    bool by_count   = true;
    switch (q.by) {
      case TableBy::Category:
        per  = " per category";
        rows = count_by(
            cat.categories.size(), [&](uint32_t id) { return cat.category_of[id]; },
            value_name(cat.categories, "(no category)"));
        break;
      case TableBy::Location:
        per  = " per location";
        rows = count_by(
            cat.locations.size(), [&](uint32_t id) { return cat.location_of[id]; },
            value_name(cat.locations, "(no location)"));
        break;
      case TableBy::Rating:
        per  = " per rating";
        rows = count_by(
            cat.ratings.size(), [&](uint32_t id) { return cat.rating_of[id]; },
            value_name(cat.ratings, "(no rating)"));
        break;
      case TableBy::Decade:
        per      = " per decade";
        by_count = false;
        // 1994 / 10 = 199 is shown as "1990s". A missing year is 0 and falls into bucket 0, and
        // 1000 buckets reach up to the year 9999.
        rows     = count_by(
                1000, [&](uint32_t id) { return size_t(cat.year[id] / 10); },
                [](size_t k) { return k ? std::to_string(k * 10) + "s" : std::string("(no year)"); });
        break;
      case TableBy::Year:
        per      = " per year";
        by_count = false;
        rows     = count_by(
                10000, [&](uint32_t id) { return size_t(cat.year[id]); },
                [](size_t k) { return k ? std::to_string(k) : std::string("(no year)"); });
        break;
      case TableBy::Critique:
      // A table without a stated grouping is shown by critique as well.
      case TableBy::None:
        per      = " per critique";
        by_count = false;
        rows     = count_by(
                10, [&](uint32_t id) { return size_t(cat.stars[id]); },
                [](size_t k) { return k ? std::string(k, '*') : std::string("(no critique)"); });
        break;
    }
    if (by_count) {
      std::stable_sort(rows.begin(), rows.end(), [](auto& x, auto& y) {
        bool nx = x.first[0] == '(', ny = y.first[0] == '(';
        // When just one of the two is a row without a value, x goes first exactly if y is that
        // row. Otherwise larger counts lead, and equal counts go by folded name.
        if (nx != ny) return ny;
        if (x.second != y.second) return x.second > y.second;
        return fold(x.first) < fold(y.first);
      });
    } else {
      // Keys in their natural order, the rows without a value last.
      std::sort(rows.begin(), rows.end(), [&](auto& x, auto& y) {
        bool nx = x.first[0] == '(', ny = y.first[0] == '(';
        if (nx != ny) return ny;
        // The key is a string of stars, so its length is the rating and the best comes first.
        if (q.by == TableBy::Critique) return x.first.size() > y.first.size();
        // Text order equals number order as long as the years have the same number of digits.
        return x.first < y.first;
      });
    }
    a.table      = rows;
    a.understood = (what == "All videos" ? std::string("Videos") : what) + per + ": " +
                   videos_text(n) + note + assumed;
    int64_t max  = 0;
    size_t width = 0;
    // The largest count and the widest name must be known before the first line can be scaled and
    // padded.
    for (auto& r : rows) {
      max   = std::max(max, r.second);
      width = std::max(width, columns(r.first));
    }
    for (auto& r : rows) {
      // Pads by display columns, not bytes, so accented names line up too: at width 8, "Drama"
      // gets 8 - 5 + 1 = 4 spaces. The widest name still gets one.
      a.answer += r.first + std::string(width - columns(r.first) + 1, ' ') +
                  bar(r.second, max, 30) + " " + std::to_string(r.second) + "\n";
    }
    if (rows.empty()) a.answer = "No videos to count.\n";
    // The answer carries no final newline; whoever prints it adds one.
    if (!a.answer.empty()) a.answer.pop_back();
    return a;
  }
  a.kind = Kind::List;
  // "Where is", "who is in", "when was ... made": the field asked about.
  auto asked = [&](const Video& v) {
    // Anything but a person or a year is answered with the location.
    if (q.asked == Field::Person) return v.star.empty() ? std::string("no stars given") : v.star;
    if (q.asked == Field::Year) return v.year.empty() ? std::string("no year given") : v.year;
    return v.location.empty() ? std::string("no location given") : v.location;
  };
  if (q.where_is) {
    // "Where “Casablanca” is: Shelf A" when one video answers it
    bool one_title =
        q.groups.size() == 1 && q.groups[0].any.size() == 1 && !q.groups[0].neg &&
        (q.groups[0].any[0].field == Field::Title || q.groups[0].any[0].field == Field::Words);
    const std::string name = quote(one_title ? q.groups[0].any[0].shown : std::string());
    // Only a single title or word condition with exactly one match gets its value in the heading.
    // Otherwise the heading gives the number of videos.
    if (one_title && n == 1) {
      std::string value = asked(cat.videos[a.rows[0]]);
      if (q.asked == Field::Person)
        a.understood = "Who is in " + name + ": " + value + assumed;
      else if (q.asked == Field::Year)
        a.understood = "When " + name + " was made: " + value + assumed;
      else
        a.understood = "Where " + name + " is: " + value + assumed;
    } else {
      if (q.asked == Field::Year)
        a.understood =
            "When " + lower_first(what) + " were made: " + videos_text(n) + note + assumed;
      else
        a.understood = (q.asked == Field::Person ? "Who is in " : "Where to find ") +
                       lower_first(what) + ": " + videos_text(n) + note + assumed;
    }
  } else {
    a.understood = what + ": " + videos_text(n) + note + assumed;
  }
  if (n == 0) a.answer = "No videos match.";
  // Shortens the text only: a.rows keeps every match. With 53 matches, 50 are listed and "and 3
  // more" follows.
  constexpr size_t kShown = 50;
  for (size_t i = 0; i < n && i < kShown; ++i) {
    const Video& v   = cat.videos[a.rows[i]];
    std::string line = v.title.empty() ? std::string("(no title)") : v.title;
    // The year is left out when it is the very thing asked about, as it follows after the colon.
    if (v.year_num && !(q.where_is && q.asked == Field::Year))
      line += " (" + std::to_string(v.year_num) + ")";
    if (q.where_is) line += ": " + asked(v);
    a.answer += (i ? "\n" : "") + line;
  }
  if (n > kShown) a.answer += "\n\xE2\x80\xA6 and " + std::to_string(n - kShown) + " more";
  return a;
}

}  // namespace talkova
