// text.cpp - folding text for comparison, splitting it into words, stems.
#include <libstemmer.h>

#include <algorithm>

#include "dos/cp437.h"
#include "dos/dos.h"
#include "talkova/internal.h"

namespace talkova {

namespace {

// The base letters of U+00C0..U+00FF in lower case ("" for the two signs).
const char* const kLatin1[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};

}  // namespace

void fold_into(const std::string& in, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < in.size()) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {  // ASCII, the common case
      out += dos_lower(char(b));
      ++i;
      continue;
    }
    char32_t c;
    if (!utf8_next(in, i, c)) {  // a stray byte: a separator
      out += ' ';
      ++i;
      continue;
    }
    if (c >= 0xC0 && c <= 0xFF && *kLatin1[c - 0xC0]) {
      out += kLatin1[c - 0xC0];
    } else if (c == 0xD7 || c == 0xF7) {
      out += ' ';
    } else {
      utf8_append(c, out);
    }
  }
}

std::string fold(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  fold_into(in, out);
  return out;
}

bool is_word_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x4FF);
}

std::vector<std::pair<std::string, std::string>> spelled_words(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> words;
  std::string buf;
  for_each_word(text, buf, [&](const std::string& w) { words.emplace_back(fold(w), w); });
  return words;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string buf;
  for_each_word(text, buf, [&](const std::string& w) { out.push_back(fold(w)); });
  return out;
}

// A quick "no" before splitting a text into words: an ASCII text that does
// not hold the word's letters anywhere (case ignored) cannot hold the word.
// Texts with other characters or apostrophes may fold or join into it, so
// they always pass.
static bool may_hold(const std::string& text, const std::string& word) {
  if (word.empty()) return true;
  for (unsigned char c : word)
    if (c >= 0x80) return true;
  bool ascii     = true;
  const size_t n = text.size(), m = word.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || c == '\'') ascii = false;  // may fold or join into the word
    if ((c | 0x20) != static_cast<unsigned char>(word[0]) &&
        c != static_cast<unsigned char>(word[0]))
      continue;
    if (i + m > n) continue;
    size_t j = 1;
    while (j < m) {
      unsigned char t     = static_cast<unsigned char>(text[i + j]);
      unsigned char lower = (t >= 'A' && t <= 'Z') ? t | 0x20 : t;
      if (lower != static_cast<unsigned char>(word[j])) break;
      ++j;
    }
    if (j == m) return true;
  }
  return !ascii;
}

// holds_words for a plain ASCII text without apostrophes: its words are the
// runs of letters and digits, compared in place, case ignored.
static bool holds_words_ascii(const std::string& text, const std::vector<std::string>& words) {
  constexpr size_t kRing = 16;
  size_t start[kRing], len[kRing];
  const size_t k = words.size();
  size_t seen = 0, i = 0;
  const size_t n = text.size();
  auto is_alnum  = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  while (i < n) {
    while (i < n && !is_alnum(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= n) break;
    size_t b = i;
    while (i < n && is_alnum(static_cast<unsigned char>(text[i]))) ++i;
    start[seen % kRing] = b;
    len[seen % kRing]   = i - b;
    ++seen;
    if (seen < k) continue;
    bool same = true;
    for (size_t j = 0; j < k && same; ++j) {
      size_t at            = (seen - k + j) % kRing;
      const std::string& w = words[j];
      if (len[at] != w.size()) {
        same = false;
        break;
      }
      for (size_t c = 0; c < w.size(); ++c) {
        unsigned char t = static_cast<unsigned char>(text[start[at] + c]);
        t               = static_cast<unsigned char>(dos_lower(char(t)));
        if (t != static_cast<unsigned char>(w[c])) {
          same = false;
          break;
        }
      }
    }
    if (same) return true;
  }
  return false;
}

bool holds_words(const std::string& text, const std::vector<std::string>& words) {
  if (words.empty()) return true;
  if (!may_hold(text, words[0])) return false;
  if (words.size() <= 16 && std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '\'';
      }))
    return holds_words_ascii(text, words);
  // The last words.size() folded words of the text, in a ring.
  thread_local std::vector<std::string> ring;
  thread_local std::string buf, folded;
  const size_t k = words.size();
  if (ring.size() < k) ring.resize(k);
  size_t seen = 0;
  bool found  = false;
  for_each_word(text, buf, [&](const std::string& w) {
    if (found) return;
    fold_into(w, ring[seen % k]);
    ++seen;
    if (seen < k) return;
    for (size_t j = 0; j < k; ++j)
      if (ring[(seen - k + j) % k] != words[j]) return;
    found = true;
  });
  return found;
}

std::string rating_key(std::string_view s) {
  std::string k;
  for (char c : s) {
    if (c == ' ' || c == '-') continue;
    k += dos_upper(c);
  }
  return k;
}

int critique_stars(std::string_view s) {
  int stars = 0, digit = 0;
  for (char c : s) {
    if (c == '*')
      ++stars;
    else if (c >= '1' && c <= '9' && !digit)
      digit = c - '0';
  }
  return stars ? stars : digit;
}

std::string capitalised(std::string s) {
  if (!s.empty()) s[0] = dos_upper(s[0]);
  return s;
}

Stemmer::Stemmer() : sb_(sb_stemmer_new("english", "UTF_8")) {}
Stemmer::~Stemmer() {
  if (sb_) sb_stemmer_delete(sb_);
}

std::string Stemmer::stem(const std::string& w) {
  if (!sb_ || w.empty() || w.size() > 64) return w;
  const sb_symbol* s =
      sb_stemmer_stem(sb_, reinterpret_cast<const sb_symbol*>(w.data()), int(w.size()));
  if (!s) return w;
  return std::string(reinterpret_cast<const char*>(s), size_t(sb_stemmer_length(sb_)));
}

}  // namespace talkova
