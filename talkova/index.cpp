// index.cpp - the in-memory indexes a catalogue answers questions from.
//
// Building interns every folded word once (one hash lookup per word read),
// gathers the postings of each field in vectors indexed by word number, and
// only at the end moves them into the word indexes by their text.
#include <algorithm>
#include <numeric>

#include "dos/cp437.h"
#include "talkova/internal.h"

namespace talkova {

namespace {

// The number of the value with this key, made on first sight.
uint32_t value_of(std::vector<Value>& values, std::unordered_map<std::string, uint32_t>& by_key,
                  const std::string& key, const std::string& shown, uint32_t id) {
  auto [it, fresh] = by_key.emplace(key, uint32_t(values.size()));
  if (fresh) {
    Value v;
    v.shown = shown;
    v.key   = key;
    v.words = words_of(shown);
    values.push_back(std::move(v));
  }
  Postings& p = values[it->second].ids;
  if (p.empty() || p.back() != id) p.push_back(id);
  return it->second;
}

int year_from(const std::string& s) {
  if (s.size() != 4) return 0;
  int y = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    y = y * 10 + (c - '0');
  }
  return y;
}

// The words of one field of every video, gathered in video order: each
// video's distinct word numbers, then turned into a WordIndex.
struct Gather {
  std::vector<uint32_t> seq, bounds{0}, one;
  void add(uint32_t w) { one.push_back(w); }
  void end_video() {
    std::sort(one.begin(), one.end());
    one.erase(std::unique(one.begin(), one.end()), one.end());
    seq.insert(seq.end(), one.begin(), one.end());
    bounds.push_back(uint32_t(seq.size()));
    one.clear();
  }
  void finish(WordIndex& ix, size_t nwords) {
    ix.start.assign(nwords + 1, 0);
    for (uint32_t w : seq) ++ix.start[w + 1];
    for (size_t w = 0; w < nwords; ++w) ix.start[w + 1] += ix.start[w];
    ix.ids.assign(seq.size(), 0);
    std::vector<uint32_t> fill(ix.start.begin(), ix.start.end() - 1);
    for (uint32_t id = 0; id + 1 < bounds.size(); ++id)
      for (uint32_t k = bounds[id]; k < bounds[id + 1]; ++k) ix.ids[fill[seq[k]]++] = id;
    ix.words.clear();
    for (size_t w = 0; w < nwords; ++w)
      if (ix.start[w + 1] > ix.start[w]) ix.words.push_back(uint32_t(w));
    std::vector<uint32_t>().swap(seq);
    std::vector<uint32_t>().swap(bounds);
  }
};

}  // namespace

void Catalogue::Impl::build() {
  // Title order, case ignored, as the index "title" keeps it; equal titles
  // stay in the order they were read. The videos are moved into place by
  // following the cycles of the permutation, so no second copy is made.
  {
    std::vector<std::string> keys(videos.size());
    for (size_t i = 0; i < videos.size(); ++i) keys[i] = fold(videos[i].title);
    std::vector<uint32_t> order(videos.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    std::vector<bool> placed(videos.size(), false);
    for (size_t start = 0; start < videos.size(); ++start) {
      if (placed[start] || order[start] == start) continue;
      Video hold = std::move(videos[start]);
      size_t at  = start;
      while (order[at] != start) {
        videos[at] = std::move(videos[order[at]]);
        placed[at] = true;
        at         = order[at];
      }
      videos[at] = std::move(hold);
      placed[at] = true;
    }
  }

  const size_t n = videos.size();
  year.assign(n, 0);
  stars.assign(n, 0);
  category_of.assign(n, 0);
  rating_of.assign(n, 0);
  location_of.assign(n, 0);
  categories.clear();
  ratings.clear();
  locations.clear();
  std::unordered_map<std::string, uint32_t> cat_keys, rating_keys, location_keys;

  vocab.clear();
  word_text.clear();
  word_shown.clear();
  stem_of.clear();
  word_mask.clear();
  std::vector<uint8_t> filler;  // by word number: a filler word, left out of the stem indexes
  auto number = [&](const std::string& folded, bool* fresh) -> uint32_t {
    auto [it, made] = vocab.emplace(folded, uint32_t(word_text.size()));
    *fresh          = made;
    if (made) {
      word_text.push_back(&it->first);
      word_shown.emplace_back();
      stem_of.push_back(it->second);
      word_mask.push_back(letter_mask(folded));
      filler.push_back(is_filler(folded));
    }
    return it->second;
  };
  std::string folded;
  auto intern = [&](const std::string& orig) -> uint32_t {
    fold_into(orig, folded);
    bool fresh;
    uint32_t w = number(folded, &fresh);
    if (word_shown[w].empty()) {
      word_shown[w] = std::string(orig);
      if (fresh || stem_of[w] == w) {
        std::string st = stemmer.stem(*word_text[w]);
        uint32_t s     = st == *word_text[w] ? w : number(st, &fresh);
        stem_of[w]     = s;
      }
    }
    return w;
  };
  // Calls f(word number) for each word of a text, as words_of splits it.
  std::string word;
  auto each_word = [&](const std::string& text, auto f) {
    for_each_word(text, word, [&](const std::string& w) { f(intern(w)); });
  };

  Gather star_g, title_g, title_stem_g, text_g, location_g;
  std::vector<uint8_t> in_text;  // by word number: seen in a comment line or notes
  max_stars = 0;
  min_stars = 0;
  for (uint32_t id = 0; id < n; ++id) {
    Video& v = videos[id];
    if (v.year_num == 0) v.year_num = year_from(v.year);
    year[id]  = int16_t(std::clamp(v.year_num, 0, 9999));
    int s     = std::min(critique_stars(v.critique), 9);
    stars[id] = uint8_t(s);
    if (s) {
      max_stars = std::max(max_stars, s);
      min_stars = min_stars ? std::min(min_stars, s) : s;
    }
    category_of[id] = value_of(categories, cat_keys, fold(v.category), v.category, id);
    rating_of[id]   = value_of(ratings, rating_keys, rating_key(v.rating), v.rating, id);
    location_of[id] = value_of(locations, location_keys, fold(v.location), v.location, id);
    each_word(v.star, [&](uint32_t w) { star_g.add(w); });
    each_word(v.title, [&](uint32_t w) {
      title_g.add(w);
      if (!filler[w]) title_stem_g.add(stem_of[w]);
    });
    each_word(v.location, [&](uint32_t w) { location_g.add(w); });
    auto text = [&](uint32_t w) {
      if (filler[w]) return;
      text_g.add(stem_of[w]);
      if (in_text.size() <= w) in_text.resize(word_text.size(), 0);
      in_text[w] = 1;
    };
    each_word(v.qwik_note, text);
    each_word(v.notes, text);
    for (Gather* g : {&star_g, &title_g, &title_stem_g, &text_g, &location_g}) g->end_video();
  }
  const size_t nw = word_text.size();
  star_g.finish(star_words, nw);
  title_g.finish(title_words, nw);
  title_stem_g.finish(title_stems, nw);
  text_g.finish(text_stems, nw);
  location_g.finish(location_words, nw);
  concepts   = prepare_concepts(categories, stemmer);
  text_words = WordIndex();
  for (size_t w = 0; w < in_text.size(); ++w)
    if (in_text[w]) text_words.words.push_back(uint32_t(w));
}

Posts Catalogue::Impl::find(const WordIndex& ix, const std::string& w) const {
  auto it = vocab.find(w);
  if (it == vocab.end() || size_t(it->second) + 1 >= ix.start.size()) return {};
  const uint32_t* base = ix.ids.data();
  return {base + ix.start[it->second], base + ix.start[it->second + 1]};
}

std::string Catalogue::Impl::show(const std::string& folded) const {
  auto it = vocab.find(folded);
  if (it == vocab.end() || word_shown[it->second].empty()) return folded;
  return word_shown[it->second];
}

}  // namespace talkova
