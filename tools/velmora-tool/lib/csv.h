// csv.h - RFC 4180 comma-separated values, read with positions for errors.
//
// A record is fields separated by commas (or another separator: a semicolon,
// a TAB) and ended by CR LF, LF or CR (the
// last record may lack its line end). A field is either plain (no comma,
// quote, CR or LF) or quoted: '"' ... '"' with '""' standing for one quote,
// and commas and line breaks taken literally. Anything else, a quote inside
// a plain field or text after a closing quote, is an error. Lines and columns
// are 1-based; columns count UTF-8 characters, not bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vtool {

struct CsvField {
  std::string text;
  size_t line = 0;  // where the field starts
  size_t col  = 0;
};

class CsvReader {
 public:
  explicit CsvReader(std::string data, char sep = ',');
  // The same over the `size` bytes of `data`, which it takes over.
  CsvReader(std::unique_ptr<char[]> data, size_t size, char sep = ',');
  // A reader of one piece of `data` (which it does not own): the records that
  // start at or after byte `begin`, the start of a record on line `line`,
  // and before byte `end`. The last of them may run on past `end`.
  CsvReader(std::string_view data, size_t begin, size_t end, size_t line, char sep = ',');
  CsvReader(const CsvReader&)            = delete;
  CsvReader& operator=(const CsvReader&) = delete;
  // The next record into rec. False at the end of the data or on an error
  // (then error() is non-empty and errline()/errcol() say where).
  bool next(std::vector<CsvField>& rec);
  const std::string& error() const { return error_; }
  size_t errline() const { return eline_; }
  size_t errcol() const { return ecol_; }
  // The bytes of the data.
  size_t size() const { return data_.size(); }
  // The whole data (a piece's reader: the data it reads a piece of).
  std::string_view data() const { return data_; }
  // The byte and the line the next record starts on.
  size_t pos() const { return pos_; }
  size_t line() const { return line_; }

 private:
  bool fail(size_t line, size_t col, const char* msg);
  void advance();    // past data_[pos_], keeping line and column
  std::string own_;  // the data, when the reader owns it
  std::unique_ptr<char[]> own_bytes_;
  std::string_view data_;
  char sep_;
  size_t pos_ = 0, end_ = 0, line_ = 1, col_ = 1;
  std::string error_;
  size_t eline_ = 0, ecol_ = 0;
};

// Where pieces of data[from, end) begin, for reading them side by side: at
// most `count` pieces of about equal size, each starting at a record (just
// after a line end outside quotes, with the line it is on), in order, the
// first at `from` on line `line` (`from` itself the start of a record).
// Quotes are followed by counting them, which is exact for well-formed
// CSV; a reader of a piece that meets malformed CSV, or stops elsewhere
// than where the next piece begins, says the pieces cannot be trusted.
struct CsvPiece {
  size_t begin = 0, line = 1;
};
std::vector<CsvPiece> csv_pieces(std::string_view data, size_t from, size_t line, size_t count);

// One field as it must be written (quoted when it holds a comma, a quote, a
// CR or an LF, or begins or ends with a space).
std::string csv_quote(const std::string& field);
// A whole record with its CR LF.
std::string csv_record(const std::vector<std::string>& fields);

}  // namespace vtool
