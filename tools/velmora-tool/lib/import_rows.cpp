// import_rows.cpp - reading and converting the rows of an import, in
// pieces side by side for a large file.
#include "import_rows.h"

#include "workers.h"

namespace vtool {

namespace {

constexpr size_t kPieceBytes = size_t(1) << 20;  // a thread is worth this much CSV

// What a piece had to tell, kept to be told in file order once all pieces
// are read: the first kMaxReported problems and warnings (no piece can show
// more than the whole file does), and how many there were.
struct Told {
  bool problem;
  size_t line, col;
  std::string msg;
};
struct PieceReport {
  size_t problems = 0, warnings = 0;
  std::vector<Told> told;
  void problem(size_t line, size_t col, const std::string& msg) {
    if (++problems <= kMaxReported) told.push_back({true, line, col, msg});
  }
  void warn(size_t line, const std::string& msg) {
    if (++warnings <= kMaxReported) told.push_back({false, line, 0, msg});
  }
  // Told to rep as if told there all along.
  void tell(Report& rep) const {
    size_t p = 0, w = 0;
    for (const Told& t : told) {
      if (t.problem) {
        rep.problem(t.line, t.col, t.msg);
        ++p;
      } else {
        rep.warn(t.line, t.msg);
        ++w;
      }
    }
    rep.problems += problems - p;
    rep.warnings += warnings - w;
  }
};

// The records of csv, converted, into rows (kept only while sink has seen
// no problem); what is wrong to sink. The CSV error that stops the reader
// is left in csv.
template <class Sink>
void convert_rows(CsvReader& csv, const ImportOptions& opts, const std::vector<int>& column,
                  const std::vector<MappedColumn>& mapped, Sink& sink, StoredRows& rows) {
  std::vector<CsvField> rec;
  std::string texts[kFields], msg;
  while (csv.next(rec)) {
    if (rec.size() == 1 && rec[0].text.empty() && column.size() != 1) continue;  // an empty line
    if (rec.size() != column.size()) {
      sink.problem(rec[0].line, rec[0].col,
                   std::to_string(rec.size()) + (rec.size() == 1 ? " value" : " values") +
                       ", but the header names " + std::to_string(column.size()) + " columns");
      continue;
    }
    for (std::string& t : texts) t.clear();  // a column the file lacks is blank
    bool ok = true;
    for (size_t i = 0; i < rec.size(); ++i) {
      if (column[i] < 0) continue;
      const std::string& text =
          opts.mapped() ? fit_mapped_value(mapped[i], rec[i].text,
                                           [&](const std::string& m) { sink.warn(rec[0].line, m); })
                        : rec[i].text;
      if (!field_from_utf8_unpadded(column[i], text, texts[column[i]], msg)) {
        sink.problem(rec[i].line, rec[i].col, msg);
        ok = false;
      }
    }
    if (ok && !sink.problems) rows.add(texts, rec[0].line);
  }
}

// One piece read on its own thread, and how it ended.
struct Piece {
  size_t begin = 0, end = 0, line = 0;  // its bytes and the line it begins on
  StoredRows rows;
  PieceReport report;
  bool malformed    = false;  // its reader met a CSV error
  size_t stopped_at = 0;      // where its reader stopped: the next piece's begin
  size_t stopped_on = 0;      // and on which line
};

// The pieces read side by side; false when they cannot be trusted.
bool read_pieces(const CsvReader& csv, const ImportOptions& opts, const std::vector<int>& column,
                 const std::vector<MappedColumn>& mapped, Report& rep, StoredRows& rows,
                 size_t threads) {
  const std::string_view data        = csv.data();
  const std::vector<CsvPiece> starts = csv_pieces(data, csv.pos(), csv.line(), threads);
  if (starts.size() < 2) return false;
  std::vector<Piece> pieces(starts.size());
  for (size_t k = 0; k < pieces.size(); ++k) {
    pieces[k].begin = starts[k].begin;
    pieces[k].line  = starts[k].line;
    pieces[k].end   = k + 1 < starts.size() ? starts[k + 1].begin : data.size();
  }
  run_parts(pieces.size(), [&](size_t k) {
    Piece& p = pieces[k];
    CsvReader r(data, p.begin, p.end, p.line, opts.delimiter);
    p.rows.reserve(p.end - p.begin);
    convert_rows(r, opts, column, mapped, p.report, p.rows);
    p.malformed  = !r.error().empty();
    p.stopped_at = r.pos();
    p.stopped_on = r.line();
  });
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Piece& p = pieces[k];
    if (p.malformed) return false;
    if (k + 1 < pieces.size() &&
        (p.stopped_at != pieces[k + 1].begin || p.stopped_on != pieces[k + 1].line))
      return false;
  }
  std::vector<StoredRows*> parts;
  for (Piece& p : pieces) {
    p.report.tell(rep);
    parts.push_back(&p.rows);
  }
  if (!rep.problems) rows.join(parts);
  return true;
}

}  // namespace

void read_rows(CsvReader& csv, const ImportOptions& opts, const std::vector<int>& column,
               const std::vector<MappedColumn>& mapped, Report& rep, StoredRows& rows) {
  const size_t rest    = csv.data().size() - std::min(csv.pos(), csv.data().size());
  const size_t threads = opts.threads ? opts.threads : worker_count(rest, kPieceBytes);
  if (threads > 1 && read_pieces(csv, opts, column, mapped, rep, rows, threads)) return;
  rows.reserve(rest);
  convert_rows(csv, opts, column, mapped, rep, rows);
  if (!csv.error().empty()) rep.problem(csv.errline(), csv.errcol(), csv.error());
}

}  // namespace vtool
