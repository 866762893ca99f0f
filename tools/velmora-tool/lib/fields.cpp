// fields.cpp - field table and value conversions.
#include "fields.h"
#include "tool.h"

#include "dos/cp437.h"
#include "dos/dos.h"

namespace vtool {

namespace {

constexpr unsigned char kSoftEnd = 0x8A, kSoftSpace = 0xA0, kLoaderMark = 0x8D;

void trim_right(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// The character of `utf8` that starts at byte `at`, for messages.
std::string char_at(const std::string& utf8, size_t at) {
  size_t i = at;
  char32_t c;
  if (!utf8_next(utf8, i, c)) return "";
  return utf8.substr(at, i - at);
}

}  // namespace

std::string notes_from_outside(const std::string& utf8) {
  // Line breaks of any style are hard line ends; a TAB is what the editor
  // makes of one when it loads a file.
  std::string t;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r') {
      t += '\n';
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else if (utf8[i] == '\t') {
      t += "    ";
    } else {
      t += utf8[i];
    }
  }
  return t;
}

bool same_name(const std::string& a, const std::string& b) { return dos_iequal(std::string_view(a), b); }

int field_index(const std::string& name) {
  for (int f = 0; f < kFields; ++f)
    if (dos_iequal(std::string_view(name), kFieldNames[f])) return f;
  return -1;
}

bool field_from_utf8(int f, const std::string& utf8, std::string& stored, std::string& why) {
  const std::string name = kFieldNames[f];
  std::string in = f == kNotes ? notes_from_outside(utf8) : utf8;
  size_t bad = 0;
  std::string cp;
  if (!cp437_from_utf8(in, cp, &bad)) {
    std::string ch = char_at(in, bad);
    if (ch.empty()) why = name + " is not valid UTF-8";
    else if (static_cast<unsigned char>(ch[0]) < 0x20) why = name + " holds a control character";
    else why = name + " holds \"" + shown(ch) + "\", which has no code page 437 form";
    return false;
  }
  for (size_t i = 0; i < cp.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(cp[i]);
    if (b == '\n' && f == kNotes) continue;
    if (b == '\n' || b == '\r') {
      why = name + " holds a line break (only notes may)";
      return false;
    }
    // Bytes below 0x20 are control codes to files and the printer; in notes
    // 0x8A, 0x8D and 0xA0 are the editor's own marks.
    if (b < 0x20 || (f == kNotes && (b == kSoftEnd || b == kSoftSpace || b == kLoaderMark))) {
      std::string glyph;
      cp437_append_utf8(b, glyph);
      why = name + " holds \"" + glyph + "\", which cannot be stored in " +
            (b < 0x20 ? "a field" : "notes");
      return false;
    }
  }
  trim_right(cp);
  size_t width = size_t(kFieldWidth[f]);
  if (cp.size() > width) {
    why = name + " is " + std::to_string(cp.size()) + " characters long; at most " +
          std::to_string(width) + " fit";
    return false;
  }
  if (name == "rating") {  // upper case as the form's "XXXXX" picture gives it
    for (char& c : cp) c = char(cp437_upper(static_cast<unsigned char>(c)));
  }
  if (name == "year") {
    for (char c : cp)
      if (c != ' ' && (c < '0' || c > '9')) {
        std::string value = utf8;
        trim_right(value);
        why = "year \"" + shown(value) + "\" is not a number";
        return false;
      }
  }
  if (f == kNotes) {
    stored = cp.empty() ? std::string(width, ' ') : cp;
  } else {
    stored = cp + std::string(width - cp.size(), ' ');
  }
  return true;
}

std::string field_to_utf8(int f, const std::string& stored) {
  std::string s;
  s.reserve(stored.size());
  for (char c : stored) {
    unsigned char b = static_cast<unsigned char>(c);
    if (f == kNotes && b == kSoftSpace) continue;
    if (f == kNotes && b == kSoftEnd) c = ' ';
    s += c;
  }
  trim_right(s);
  return cp437_to_utf8(s);
}

}  // namespace vtool
