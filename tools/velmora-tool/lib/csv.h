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
#include <string>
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
  // The next record into rec. False at the end of the data or on an error
  // (then error() is non-empty and errline()/errcol() say where).
  bool next(std::vector<CsvField>& rec);
  const std::string& error() const { return error_; }
  size_t errline() const { return eline_; }
  size_t errcol() const { return ecol_; }
  // The bytes of the data.
  size_t size() const { return data_.size(); }
  // The line the next record starts on.
  size_t line() const { return line_; }

 private:
  bool fail(size_t line, size_t col, const char* msg);
  void advance();  // past data_[pos_], keeping line and column
  std::string data_;
  char sep_;
  size_t pos_ = 0, line_ = 1, col_ = 1;
  std::string error_;
  size_t eline_ = 0, ecol_ = 0;
};

// One field as it must be written (quoted when it holds a comma, a quote, a
// CR or an LF, or begins or ends with a space).
std::string csv_quote(const std::string& field);
// A whole record with its CR LF.
std::string csv_record(const std::vector<std::string>& fields);

}  // namespace vtool
