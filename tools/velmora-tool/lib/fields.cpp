// fields.cpp - field table and value conversions.
#include "fields.h"
#include "tool.h"

#include <algorithm>
#include <cstring>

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

bool same_name(const std::string& a, const std::string& b) {
  return dos_iequal(std::string_view(a), b);
}

int field_index(const std::string& name) {
  for (int f = 0; f < kFields; ++f)
    if (dos_iequal(std::string_view(name), kFieldNames[f])) return f;
  return -1;
}

bool field_from_utf8(int f, const std::string& utf8, std::string& stored, std::string& why) {
  const std::string name = kFieldNames[f];
  std::string in         = f == kNotes ? notes_from_outside(utf8) : utf8;
  size_t bad             = 0;
  std::string cp;
  if (!cp437_from_utf8(in, cp, &bad)) {
    std::string ch = char_at(in, bad);
    if (ch.empty())
      why = name + " is not valid UTF-8";
    else if (static_cast<unsigned char>(ch[0]) < 0x20)
      why = name + " holds a control character";
    else
      why = name + " holds \"" + shown(ch) + "\", which has no code page 437 form";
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

bool field_from_utf8_unpadded(int f, const std::string& utf8, std::string& text, std::string& why) {
  // Printable ASCII is the same byte in code page 437 and holds no control
  // code or mark of the note editor, nor (but for the hard line ends LF of
  // notes, which stay as they are) a line break: only the trailing spaces,
  // the width, and the rating's and year's own rules remain.
  size_t n      = utf8.size();
  const char lf = f == kNotes ? '\n' : ' ';
  bool plain    = true;
  for (size_t i = 0; i < n && plain; ++i)
    plain = (uint8_t(utf8[i]) >= 0x20 && uint8_t(utf8[i]) < 0x7F) || utf8[i] == lf;
  if (plain) {
    while (n > 0 && utf8[n - 1] == ' ') --n;
    bool fits = n <= size_t(kFieldWidth[f]);
    if (fits && f == VF_YEAR)
      for (size_t i = 0; i < n && fits; ++i)
        fits = utf8[i] == ' ' || (utf8[i] >= '0' && utf8[i] <= '9');
    if (fits) {
      text.assign(utf8, 0, n);
      if (f == VF_RATING)
        for (char& c : text) c = char(cp437_upper(static_cast<unsigned char>(c)));
      return true;
    }
  }
  // anything else, and every failure with its message, the long way
  if (!field_from_utf8(f, utf8, text, why)) return false;
  trim_right(text);
  return true;
}

void StoredRows::reserve(size_t bytes) {
  // A video's texts take no more than its CSV bytes (each separator
  // standing for a NUL) unless it is mostly blank.
  next_room_ = std::max(next_room_, bytes);
  start_.reserve(bytes / 64);
  lines_.reserve(bytes / 64);
  len_.reserve(bytes / 64 * kFields);
}

void StoredRows::add(const std::string* texts, size_t line) {
  size_t need = kFields;
  for (int f = 0; f < kFields; ++f) need += texts[f].size();
  if (blocks_.empty() || blocks_.back().room - blocks_.back().used < need) {
    // a new block (left uninitialised: every byte used is written first)
    Block b;
    b.room = std::max({need, next_room_, size_t(1) << 20});
    b.bytes.reset(new char[b.room]);
    blocks_.push_back(std::move(b));
    next_room_ = 0;
  }
  Block& b = blocks_.back();
  char* p  = b.bytes.get() + b.used;
  start_.push_back(p);
  for (int f = 0; f < kFields; ++f) {
    std::memcpy(p, texts[f].data(), texts[f].size());
    p += texts[f].size();
    *p++ = '\0';
    len_.push_back(uint16_t(texts[f].size()));
  }
  b.used += need;
  lines_.push_back(line);
}

std::string_view StoredRows::field(size_t i, int f) const {
  const char* at    = start_[i];
  const uint16_t* l = len_.data() + i * kFields;
  for (int g = 0; g < f; ++g) at += size_t(l[g]) + 1;
  return std::string_view(at, l[f]);
}

void StoredRows::retain(const std::vector<bool>& keep) {
  // the texts stay where they are; only the videos' entries move up
  size_t to = 0;
  for (size_t i = 0; i < size(); ++i) {
    if (!keep[i]) continue;
    start_[to] = start_[i];
    std::memmove(len_.data() + to * kFields, len_.data() + i * kFields, kFields * sizeof len_[0]);
    lines_[to] = lines_[i];
    ++to;
  }
  start_.resize(to);
  len_.resize(to * kFields);
  lines_.resize(to);
}

void StoredRows::join(const std::vector<StoredRows*>& parts) {
  size_t videos = size();
  for (const StoredRows* p : parts) videos += p->size();
  start_.reserve(videos);
  len_.reserve(videos * kFields);
  lines_.reserve(videos);
  for (StoredRows* p : parts) {
    for (Block& b : p->blocks_) blocks_.push_back(std::move(b));
    start_.insert(start_.end(), p->start_.begin(), p->start_.end());
    len_.insert(len_.end(), p->len_.begin(), p->len_.end());
    lines_.insert(lines_.end(), p->lines_.begin(), p->lines_.end());
    *p = StoredRows();
  }
}

size_t StoredRows::padded_size(size_t i) const {
  size_t total = 0;
  for (int f = 0; f < kFields; ++f)
    total += size_t(std::max<int>(kFieldWidth[f], len_[i * kFields + size_t(f)])) + 1;
  return total;
}

void StoredRows::padded_at(size_t i, char* p, const char** fields) const {
  const char* t = start_[i];
  for (int f = 0; f < kFields; ++f) {
    const size_t n = len_[i * kFields + size_t(f)];
    fields[f]      = p;
    std::memcpy(p, t, n);
    t += n + 1;
    p += n;
    // a form field is padded to its width; notes are as written, or all
    // spaces when never written
    size_t pad = f == kNotes ? (n == 0 ? size_t(kFieldWidth[f]) : 0)
                             : size_t(kFieldWidth[f]) - std::min(n, size_t(kFieldWidth[f]));
    std::memset(p, ' ', pad);
    p += pad;
    *p++ = '\0';
  }
  fields[kFields] = nullptr;
}

void StoredRows::padded(size_t i, std::vector<char>& buf, const char** fields) const {
  const size_t total = padded_size(i);
  if (buf.size() < total) buf.resize(total);
  padded_at(i, buf.data(), fields);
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
