// text.cpp - folding text for comparison, splitting it into words, stems.
#include <libstemmer.h>

#include "dos/cp437.h"
#include "talkova/internal.h"

namespace talkova {

namespace {

// The base letters of U+00C0..U+00FF in lower case ("" for the two signs).
const char* const kLatin1[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "th", "y"};

void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string fold(std::string_view in) {
  std::string s(in), out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char32_t c;
    if (!utf8_next(s, i, c)) {  // a stray byte: a separator
      out += ' ';
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') {
      out += char(c - 'A' + 'a');
    } else if (c >= 0xC0 && c <= 0xFF && *kLatin1[c - 0xC0]) {
      out += kLatin1[c - 0xC0];
    } else if (c == 0xD7 || c == 0xF7) {
      out += ' ';
    } else {
      append_utf8(c, out);
    }
  }
  return out;
}

bool is_word_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x4FF);
}

std::vector<std::pair<std::string, std::string>> spelled_words(std::string_view text) {
  std::string s(text);
  std::vector<std::pair<std::string, std::string>> words;
  std::string w;
  auto flush = [&] {
    if (w.empty()) return;
    words.emplace_back(fold(w), w);
    w.clear();
  };
  size_t i = 0;
  while (i < s.size()) {
    size_t at = i;
    char32_t c;
    if (!utf8_next(s, i, c)) {
      ++i;
      c = ' ';
    }
    if (is_word_char(c)) {
      w.append(s, at, i - at);
    } else if ((c == '\'' || c == 0x2019) && !w.empty()) {
      // inside a word: dropped ("o'connor"); at its end it ends the word
    } else {
      flush();
    }
  }
  flush();
  return words;
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  for (auto& [f, o] : spelled_words(text)) out.push_back(std::move(f));
  return out;
}

std::string rating_key(std::string_view s) {
  std::string k;
  for (char c : s) {
    if (c == ' ' || c == '-') continue;
    k += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  return k;
}

int critique_stars(std::string_view s) {
  int stars = 0, digit = 0;
  for (char c : s) {
    if (c == '*') ++stars;
    else if (c >= '1' && c <= '9' && !digit) digit = c - '0';
  }
  return stars ? stars : digit;
}

std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

Stemmer::Stemmer() : sb_(sb_stemmer_new("english", "UTF_8")) {}
Stemmer::~Stemmer() {
  if (sb_) sb_stemmer_delete(sb_);
}

std::string Stemmer::stem(const std::string& w) {
  if (!sb_ || w.empty() || w.size() > 64) return w;
  const sb_symbol* s = sb_stemmer_stem(sb_, reinterpret_cast<const sb_symbol*>(w.data()), int(w.size()));
  if (!s) return w;
  return std::string(reinterpret_cast<const char*>(s), size_t(sb_stemmer_length(sb_)));
}

}  // namespace talkova
