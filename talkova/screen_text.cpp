// screen_text.cpp - turning catalogue text into the screen's code page 437,
// fitting it to columns and wrapping it into lines.
#include <cstdint>

#include "dos/cp437.h"
#include "talkova/screen.h"

namespace talkova {

std::string to_screen(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    if (!utf8_next(utf8, i, c)) {
      out += '?';
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (const char* s = cp437_stand_in(c)) {
      out += s;
    } else {
      int b = cp437_from_unicode(c);
      out += b > 0 ? char(uint8_t(b)) : '?';
    }
  }
  return out;
}

std::string fit(const std::string& cp437, size_t width) {
  std::string s = cp437.substr(0, width);
  s.resize(width, ' ');
  return s;
}

std::vector<std::string> wrap(const std::string& cp437, size_t width) {
  std::vector<std::string> lines;
  if (width == 0) return lines;
  std::string para;
  auto flush = [&](const std::string& p) {
    size_t at = 0;
    if (p.empty()) {
      lines.emplace_back();
      return;
    }
    while (at < p.size()) {
      while (at < p.size() && p[at] == ' ' && at > 0) ++at;  // no blank at a line's start
      if (at >= p.size()) break;
      if (p.size() - at <= width) {
        lines.push_back(p.substr(at));
        break;
      }
      size_t cut = p.rfind(' ', at + width);
      if (cut == std::string::npos || cut <= at) cut = at + width;  // one long word
      std::string line = p.substr(at, cut - at);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
      at = cut;
    }
  };
  for (char ch : cp437) {
    if (ch == '\r') continue;
    if (ch == '\n') {
      flush(para);
      para.clear();
    } else {
      para += ch == '\t' ? ' ' : ch;
    }
  }
  if (!para.empty()) flush(para);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string bar(long long count, long long largest, size_t width) {
  if (count <= 0 || largest <= 0 || width == 0) return "";
  if (count > largest) count = largest;
  // In half cells, rounded to the nearest, at least one.
  long long halves = (count * 2 * (long long)width + largest / 2) / largest;
  if (halves < 1) halves = 1;
  std::string s(size_t(halves / 2), char(0xDB));  // full block
  if (halves % 2) s += char(0xDD);                // left half block
  return s;
}

}  // namespace talkova
