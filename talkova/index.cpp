// index.cpp - the in-memory indexes a catalogue answers questions from.
#include <algorithm>

#include "talkova/internal.h"

namespace talkova {

namespace {

void post(WordIndex& ix, const std::string& w, uint32_t id) {
  Postings& p = ix[w];
  if (p.empty() || p.back() != id) p.push_back(id);
}

// The number of the value with this key, made on first sight.
uint32_t value_of(std::vector<Value>& values, std::unordered_map<std::string, uint32_t>& by_key,
                  const std::string& key, const std::string& shown, uint32_t id) {
  auto [it, fresh] = by_key.emplace(key, uint32_t(values.size()));
  if (fresh) {
    Value v;
    v.shown = shown;
    v.key = key;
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

}  // namespace

void Catalogue::Impl::build() {
  // Title order, case ignored, as the index "title" keeps it; equal titles
  // stay in the order they were read.
  std::vector<std::pair<std::string, uint32_t>> keys;
  keys.reserve(videos.size());
  for (uint32_t i = 0; i < videos.size(); ++i) keys.emplace_back(fold(videos[i].title), i);
  std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<Video> sorted;
  sorted.reserve(videos.size());
  for (auto& k : keys) sorted.push_back(std::move(videos[k.second]));
  videos = std::move(sorted);

  const size_t n = videos.size();
  year.assign(n, 0);
  stars.assign(n, 0);
  category_of.assign(n, 0);
  rating_of.assign(n, 0);
  location_of.assign(n, 0);
  categories.clear();
  ratings.clear();
  locations.clear();
  star_words.clear();
  title_words.clear();
  title_stems.clear();
  text_stems.clear();
  location_words.clear();
  shown.clear();
  std::unordered_map<std::string, uint32_t> cat_keys, rating_keys, location_keys;
  std::unordered_map<std::string, std::string> stems;  // word -> stem, so each word is stemmed once
  auto stem_of = [&](const std::string& w) -> const std::string& {
    auto it = stems.find(w);
    if (it == stems.end()) it = stems.emplace(w, stemmer.stem(w)).first;
    return it->second;
  };
  auto remember = [&](const std::string& f, const std::string& o) { shown.emplace(f, o); };
  max_stars = 0;
  min_stars = 0;
  for (uint32_t id = 0; id < n; ++id) {
    Video& v = videos[id];
    if (v.year_num == 0) v.year_num = year_from(v.year);
    year[id] = int16_t(std::clamp(v.year_num, 0, 9999));
    int s = std::min(critique_stars(v.critique), 9);
    stars[id] = uint8_t(s);
    if (s) {
      max_stars = std::max(max_stars, s);
      min_stars = min_stars ? std::min(min_stars, s) : s;
    }
    category_of[id] = value_of(categories, cat_keys, fold(v.category), v.category, id);
    rating_of[id] = value_of(ratings, rating_keys, rating_key(v.rating), v.rating, id);
    location_of[id] = value_of(locations, location_keys, fold(v.location), v.location, id);
    for (auto& [f, o] : spelled_words(v.star)) {
      post(star_words, f, id);
      remember(f, o);
    }
    for (auto& [f, o] : spelled_words(v.title)) {
      post(title_words, f, id);
      post(title_stems, stem_of(f), id);
      remember(f, o);
    }
    for (auto& [f, o] : spelled_words(v.location)) {
      post(location_words, f, id);
      remember(f, o);
    }
    for (const std::string* text : {&v.qwik_note, &v.notes})
      for (auto& [f, o] : spelled_words(*text)) {
        post(text_stems, stem_of(f), id);
        remember(f, o);
      }
  }
}

const Postings* Catalogue::Impl::find(const WordIndex& ix, const std::string& w) const {
  auto it = ix.find(w);
  return it == ix.end() ? nullptr : &it->second;
}

std::string Catalogue::Impl::show(const std::string& folded) const {
  auto it = shown.find(folded);
  return it == shown.end() ? folded : it->second;
}

}  // namespace talkova
