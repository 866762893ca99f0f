// json.cpp - an answer as one JSON object, for scripts (`--ask ... --json`).
#include <cstdio>

#include "dos/cp437.h"
#include "talkova/internal.h"

namespace talkova {

namespace {

// A JSON string: quotes, backslashes and control characters escaped; the
// text is passed through as UTF-8 (bytes that are not UTF-8 become U+FFFD).
void put_string(std::string& out, const std::string& s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      const char* named = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : nullptr;
      if (named)
        out += named;
      else {
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
      ++i;
    } else if (c < 0x80) {
      out += char(c);
      ++i;
    } else {
      // The start is kept because utf8_next moves i past the sequence it decodes; the bytes from
      // at up to i are then copied as they stand. After a replacement character one byte is
      // stepped over, so malformed input cannot stall the loop.
      size_t at = i;
      char32_t cp;
      if (utf8_next(s, i, cp))
        out.append(s, at, i - at);
      else {
        out += "\xEF\xBF\xBD";
        ++i;
      }
    }
  }
  out += '"';
}

void put_strings(std::string& out, const std::vector<std::string>& v) {
  out += '[';
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    put_string(out, v[i]);
  }
  out += ']';
}

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::List: return "list";
    case Kind::Count: return "count";
    case Kind::Table: return "table";
    case Kind::Unknown: return "unknown";
  }
  // Covers a Kind value that no case above names, so a string comes back for any k.
  return "unknown";
}

}  // namespace

std::string answer_json(const Answer& a, const Catalogue& cat) {
  std::string out = "{\"question\":";
  put_string(out, a.question);
  out += ",\"understood\":";
  put_string(out, a.understood);
  out += ",\"kind\":\"";
  out += kind_name(a.kind);
  out += "\",\"count\":" + std::to_string(a.rows.size()) + ",\"titles\":[";
  // A flag decides the comma, not the position in rows, because an id past the end of the
  // catalogue is skipped and must not leave a stray comma behind.
  bool first = true;
  for (uint32_t id : a.rows) {
    if (id >= cat.size()) continue;
    if (!first) out += ',';
    first = false;
    put_string(out, cat.video(id).title);
  }
  out += "],\"value\":";
  // The key is written for every kind, and only the type of its value varies: a number for a
  // count, an object of label and number pairs for a table, null otherwise.
  if (a.kind == Kind::Count) {
    out += std::to_string(a.value);
  } else if (a.kind == Kind::Table) {
    out += '{';
    for (size_t i = 0; i < a.table.size(); ++i) {
      if (i) out += ',';
      put_string(out, a.table[i].first);
      out += ':' + std::to_string(a.table[i].second);
    }
    out += '}';
  } else {
    out += "null";
  }
  out += ",\"answer\":";
  put_string(out, a.answer);
  out += ",\"unknown_words\":";
  put_strings(out, a.unknown_words);
  out += ",\"suggestions\":";
  put_strings(out, a.suggestions);
  out += '}';
  return out;
}

}  // namespace talkova
