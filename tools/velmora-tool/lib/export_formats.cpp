// export_formats.cpp - export as CSV and as JSON.
#include "csv.h"
#include "fields.h"
#include "videos.h"

namespace vtool {

namespace {

class CsvWriter : public VideoWriter {
 public:
  void begin(std::ostream& to) override {
    to << csv_record(std::vector<std::string>(kFieldNames, kFieldNames + kFields));
  }
  void video(std::ostream& to, const std::vector<std::string>& f) override { to << csv_record(f); }
  void end(std::ostream&) override {}
};

// An array of objects, one a line, each with the nine fields by name.
class JsonWriter : public VideoWriter {
 public:
  void begin(std::ostream& to) override { to << "["; }
  void video(std::ostream& to, const std::vector<std::string>& f) override {
    to << (first_ ? "\n  {" : ",\n  {");
    first_ = false;
    for (int i = 0; i < kFields; ++i)
      to << (i ? ", \"" : "\"") << kFieldNames[i] << "\": " << json_string(f[size_t(i)]);
    to << "}";
  }
  void end(std::ostream& to) override { to << (first_ ? "]\n" : "\n]\n"); }

 private:
  bool first_ = true;
};

}  // namespace

std::string json_string(const std::string& utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char b[8];
          snprintf(b, sizeof b, "\\u%04x", c);
          out += b;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::unique_ptr<VideoWriter> csv_writer() { return std::make_unique<CsvWriter>(); }
std::unique_ptr<VideoWriter> json_writer() { return std::make_unique<JsonWriter>(); }

}  // namespace vtool
