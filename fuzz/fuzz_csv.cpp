// Fuzzes velmora-tool's reading of outside CSV: the RFC 4180 reader and the
// conversion of every value into the form's stored text. Checks what must
// hold for any input: positions move forward, stored texts have their
// field's width (notes: at most its width) and come back out unchanged
// through one more conversion; a well-formed file read in pieces gives
// the records of the whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "csv.h"
#include "fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vtool::CsvReader r(bytes);
  const size_t from = r.pos();
  std::vector<vtool::CsvField> rec, all;
  size_t last_line = 0, records = 0;
  while (r.next(rec)) {
    all.insert(all.end(), rec.begin(), rec.end());
    if (rec.empty() || rec[0].line < last_line || ++records > size + 1) abort();
    last_line = rec[0].line;
    for (size_t i = 0; i < rec.size(); ++i) {
      int f = int(i % vtool::kFields);
      std::string stored, why;
      if (!vtool::field_from_utf8(f, rec[i].text, stored, why)) {
        if (why.empty()) abort();
        continue;
      }
      size_t width = size_t(vtool::kFieldWidth[f]);
      if (f == vtool::kNotes ? stored.size() > width : stored.size() != width) abort();
      std::string shown = vtool::field_to_utf8(f, stored), again, why2;
      if (!vtool::field_from_utf8(f, shown, again, why2)) abort();
      if (vtool::field_to_utf8(f, again) != shown) abort();
    }
  }
  if (!r.error().empty() && (r.errline() == 0 || r.errcol() == 0)) abort();
  if (r.error().empty()) {
    const auto pieces = vtool::csv_pieces(bytes, from, 1, 1 + size % 7);
    size_t i          = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
      const size_t end = k + 1 < pieces.size() ? pieces[k + 1].begin : size;
      vtool::CsvReader p(bytes, pieces[k].begin, end, pieces[k].line);
      while (p.next(rec))
        for (const vtool::CsvField& f : rec)
          if (i >= all.size() || f.text != all[i].text || f.line != all[i].line ||
              f.col != all[i++].col)
            abort();
      if (!p.error().empty() || p.pos() != end) abort();
    }
    if (i != all.size()) abort();
  }
  return 0;
}
