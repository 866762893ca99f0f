// csv.cpp - the RFC 4180 reader and writer.
#include "csv.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "workers.h"

namespace vtool {

CsvReader::CsvReader(std::string data, char sep) : own_(std::move(data)), data_(own_), sep_(sep) {
  end_ = data_.size();
  if (data_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;  // a UTF-8 byte order mark
}

CsvReader::CsvReader(std::unique_ptr<char[]> data, size_t size, char sep)
    : own_bytes_(std::move(data)), data_(own_bytes_.get(), size), sep_(sep) {
  end_ = data_.size();
  if (data_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;  // a UTF-8 byte order mark
}

CsvReader::CsvReader(std::string_view data, size_t begin, size_t end, size_t line, char sep)
    : data_(data), sep_(sep), pos_(begin), end_(std::min(end, data.size())), line_(line) {}

bool CsvReader::fail(size_t line, size_t col, const char* msg) {
  error_ = msg;
  eline_ = line;
  ecol_  = col;
  return false;
}

void CsvReader::advance() {
  char c = data_[pos_++];
  if (c == '\n' || (c == '\r' && (pos_ >= data_.size() || data_[pos_] != '\n'))) {
    ++line_;
    col_ = 1;
  } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
    ++col_;  // UTF-8 continuation bytes share their character's column
  }
}

namespace {

// Eight bytes at p as one number, the first byte lowest.
uint64_t word_at(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The high bit of each byte of w that equals c (exact: no borrow runs from
// one byte into the next).
uint64_t bytes_equal(uint64_t w, char c) {
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t x        = w ^ (0x0101010101010101ull * uint8_t(c));
  return ~(((x & low7) + low7) | x | low7);
}

// The first byte of data[from, n) that is one of a, b, c or d, or n: eight
// bytes at a time.
size_t find_any(std::string_view data, size_t from, size_t n, char a, char b, char c, char d) {
  size_t i = from;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = word_at(data.data() + i);
    const uint64_t m =
        bytes_equal(w, a) | bytes_equal(w, b) | bytes_equal(w, c) | bytes_equal(w, d);
    if (m) return i + size_t(__builtin_ctzll(m)) / 8;
  }
  while (i < n && data[i] != a && data[i] != b && data[i] != c && data[i] != d) ++i;
  return i;
}

// The columns a run of bytes without line breaks moves on: one a character
// (UTF-8 continuation bytes, 10xxxxxx, share their character's column).
size_t columns(const char* p, size_t n) {
  size_t c = n, i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = word_at(p + i);
    c -= size_t(__builtin_popcountll(w & ~(w << 1) & 0x8080808080808080ull));
  }
  for (; i < n; ++i) c -= (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80;
  return c;
}

}  // namespace

bool CsvReader::next(std::vector<CsvField>& rec) {
  // The fields of the last record are used again, so their strings keep
  // their room and reading a row allocates nothing.
  size_t used = 0;
  auto done   = [&](bool r) {
    rec.resize(used);
    return r;
  };
  if (!error_.empty() || pos_ >= end_) return done(false);
  const size_t n = data_.size();
  for (;;) {
    if (used == rec.size()) rec.emplace_back();
    CsvField& f = rec[used];
    f.text.clear();
    f.line = line_;
    f.col  = col_;
    if (pos_ < n && data_[pos_] == '"') {
      advance();
      for (;;) {
        if (pos_ >= n) return done(fail(f.line, f.col, "quoted value is never closed"));
        // a run of ordinary bytes goes in at once
        const size_t run = find_any(data_, pos_, n, '"', '\r', '\n', '"');
        if (run > pos_) {
          f.text.append(data_, pos_, run - pos_);
          col_ += columns(data_.data() + pos_, run - pos_);
          pos_ = run;
          continue;
        }
        char c = data_[pos_];
        if (c == '"') {
          if (pos_ + 1 < n && data_[pos_ + 1] == '"') {
            f.text += '"';
            advance();
            advance();
            continue;
          }
          advance();
          break;
        }
        f.text += c;
        advance();
      }
      if (pos_ < n && data_[pos_] != sep_ && data_[pos_] != '\r' && data_[pos_] != '\n')
        return done(fail(line_, col_,
                         "text after a closing quote (a quote inside a value is written \"\")"));
    } else {
      const size_t run = find_any(data_, pos_, n, sep_, '\r', '\n', '"');
      f.text.assign(data_, pos_, run - pos_);
      col_ += columns(data_.data() + pos_, run - pos_);
      pos_ = run;
      if (pos_ < n && data_[pos_] == '"')
        return done(fail(line_, col_, "quote inside an unquoted value (quote the whole value)"));
    }
    ++used;
    if (pos_ >= n) return done(true);
    char c = data_[pos_];
    advance();
    if (c == sep_) continue;
    if (c == '\r' && pos_ < n && data_[pos_] == '\n') advance();
    return done(true);
  }
}

namespace {

// The quotes and the line breaks (LF, CR LF, CR alone) in data[a, b); a CR
// LF that straddles b counts in the part holding its LF. Without branches,
// so that it runs at memory speed.
struct QuotesAndLines {
  size_t quotes = 0, lines = 0;
};
QuotesAndLines count_quotes_and_lines(std::string_view data, size_t a, size_t b) {
  QuotesAndLines r;
  const char* d = data.data();
  size_t lf = 0, cr = 0, crlf = 0;
  for (size_t i = a; i < b; ++i) {
    r.quotes += d[i] == '"';
    lf += d[i] == '\n';
    cr += d[i] == '\r';
  }
  for (size_t i = a; i < b && i + 1 < data.size(); ++i) crlf += (d[i] == '\r') & (d[i + 1] == '\n');
  r.lines = lf + cr - crlf;
  return r;
}

}  // namespace

constexpr size_t kCountedPerThread = size_t(4) << 20;  // bytes worth a thread counting them

std::vector<CsvPiece> csv_pieces(std::string_view data, size_t from, size_t line, size_t count) {
  std::vector<CsvPiece> pieces{{from, line}};
  const size_t n = data.size();
  if (count < 2 || from >= n || (n - from) / count == 0) return pieces;
  // Quote parity and lines at each even cut, from counts of the parts
  // between them made side by side (cheap next to reading the records),
  // then each cut moved on to just after the first line end outside quotes.
  const size_t step = (n - from) / count;
  std::vector<QuotesAndLines> before(count);  // in data[from, from + k * step)
  const size_t threads = std::min<size_t>(count - 1, worker_count(n - from, kCountedPerThread));
  run_parts(threads, [&](size_t t) {
    for (size_t k = 1 + (count - 1) * t / threads; k < 1 + (count - 1) * (t + 1) / threads; ++k)
      before[k] = count_quotes_and_lines(data, from + (k - 1) * step, from + k * step);
  });
  for (size_t k = 1; k < count; ++k) {
    before[k].quotes += before[k - 1].quotes;
    before[k].lines += before[k - 1].lines;
  }
  for (size_t k = 1; k < count; ++k) {
    size_t i = from + k * step;
    if (i < pieces.back().begin) continue;  // inside the piece before, moved on past it
    bool quoted = before[k].quotes % 2 == 1;
    size_t at   = line + before[k].lines;
    for (; i < n; ++i) {
      const char c = data[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (c == '\n' || c == '\r') {
        const bool crlf = c == '\r' && i + 1 < n && data[i + 1] == '\n';
        if (!crlf) ++at;  // a CR LF counts at its LF
        if (!quoted && !crlf) break;
      }
    }
    if (i + 1 >= n) break;  // no record begins after this cut
    pieces.push_back({i + 1, at});
  }
  return pieces;
}

std::string csv_quote(const std::string& field) {
  bool q = field.find_first_of(",\"\r\n") != std::string::npos ||
           (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!q) return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_record(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += csv_quote(fields[i]);
  }
  out += "\r\n";
  return out;
}

}  // namespace vtool
