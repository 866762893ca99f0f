// ask.cpp - a session of questions, and one question from the shell.
#include <ctime>

#include "talkova/internal.h"

namespace talkova {

// Answers questions one after another, each able to build on the one before. Session::ask() parses
// the text and either says what it could not understand or runs the query, first merging a
// follow-up into the remembered query and rows, and then remembers the outcome for next time.
// ask_command() loads a datafile and puts one question to a fresh session, so it has nothing to
// follow up. The date used in parsing comes from the local clock, or is 1 January 2026 if that
// cannot be read, until set_today() replaces it.
Today today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (!localtime_r(&now, &tm)) return {2026, 1, 1};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

struct Session::Impl {
  // Not owned: the catalogue must outlive the session.
  const Catalogue* cat;
  Stemmer stemmer;
  Today today   = talkova::today();
  bool has_last = false;
  Query last;                       // the filter of the last answer
  std::vector<uint32_t> last_rows;  // and its videos
};

Session::Session(const Catalogue& cat) : impl_(std::make_unique<Impl>()) { impl_->cat = &cat; }
Session::~Session() = default;

void Session::start_over() {
  impl_->has_last = false;
  impl_->last     = Query();
  impl_->last_rows.clear();
}

void Session::set_today(Today t) { impl_->today = t; }

namespace {

std::string quoted(const std::string& s) { return "\xE2\x80\x9C" + s + "\xE2\x80\x9D"; }

Answer not_understood(const std::string& question, const Query& q) {
  Answer a;
  a.question      = question;
  a.kind          = Kind::Unknown;
  a.unknown_words = q.unknown;
  a.suggestions   = q.suggestions;
  // Unknown words take precedence; q.problem is used only when there are none.
  if (!q.unknown.empty()) {
    std::string words;
    for (size_t i = 0; i < q.unknown.size(); ++i) {
      if (i) words += i + 1 == q.unknown.size() ? " and " : ", ";
      words += quoted(q.unknown[i]);
    }
    a.answer = "I do not know the word" + std::string(q.unknown.size() > 1 ? "s " : " ") + words +
               ": it is not in this datafile.";
    if (!q.suggestions.empty()) {
      a.answer += " Did you mean ";
      for (size_t i = 0; i < q.suggestions.size(); ++i) {
        if (i) a.answer += i + 1 == q.suggestions.size() ? " or " : ", ";
        a.answer += q.suggestions[i];
      }
      a.answer += "?";
    }
  } else {
    a.answer = q.problem;
  }
  return a;
}

bool blank(const std::string& s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

}  // namespace

Answer Session::ask(const std::string& question) {
  Impl& m              = *impl_;
  const Catalogue& cat = *m.cat;
  if (blank(question)) {
    Query q;
    q.problem =
        "Ask a question about your videos, for example \xE2\x80\x9Cwesterns from the "
        "60s\xE2\x80\x9D.";
    return not_understood(question, q);
  }
  Query q = parse_question(*cat.impl(), m.stemmer, question, m.today);
  // Returns before anything is remembered, so a failed question leaves the previous one open to
  // follow-ups.
  if (!q.unknown.empty() || !q.problem.empty()) return not_understood(question, q);
  if (q.start_over) start_over();
  const std::vector<uint32_t>* base = nullptr;
  Query run                         = q;
  // Added groups narrow the old query. The old order and limit stay unless the new question sets
  // its own, Order::Title counting as not set. Using the old rows as base matters after a limit: a
  // follow-up to "the 3 oldest westerns" chooses among those 3.
  if (q.follow_up && m.has_last && !q.start_over) {
    run = m.last;
    run.groups.insert(run.groups.end(), q.groups.begin(), q.groups.end());
    if (q.order != Order::Title) run.order = q.order;
    if (q.limit) run.limit = q.limit;
    run.kind     = q.kind;
    run.by       = q.by;
    run.where_is = q.where_is;
    run.asked    = q.asked;
    run.assumed  = q.assumed;
    base         = &m.last_rows;
  }
  Answer a = answer_query(cat, m.stemmer, run, question, base);
  if (q.start_over && q.groups.empty() && q.kind == Kind::List && !q.where_is)
    a.understood = "Starting afresh. " + a.understood;
  m.has_last = true;
  // Stores the merged query, so that several follow-ups add up.
  m.last     = run;
  m.last.assumed.clear();
  m.last_rows = a.rows;
  return a;
}

// "/data/v.dat" becomes "C:\data\v.dat"; a relative path only has its slashes turned, and null
// gives an empty name.
std::string dos_datafile_name(const char* arg) {
  std::string s = arg ? arg : "";
  bool absolute = !s.empty() && s[0] == '/';
  for (char& c : s)
    if (c == '/') c = '\\';
  return absolute ? "C:" + s : s;
}

int ask_command(const char* datafile, const std::string& question, bool json, FILE* out,
                FILE* err) {
  Catalogue cat;
  std::string why;
  std::string name = dos_datafile_name(datafile);
  if (cat.load(name.c_str(), &why) != 0) {
    std::fprintf(err, "talkova: %s: %s\n", datafile ? datafile : "", why.c_str());
    return 2;
  }
  Session session(cat);
  Answer a = session.ask(question);
  if (json) {
    std::fprintf(out, "%s\n", answer_json(a, cat).c_str());
  } else {
    if (a.ok()) std::fprintf(out, "%s\n", a.understood.c_str());
    std::fprintf(out, "%s\n", a.answer.c_str());
  }
  std::fflush(out);
  // The exit status is 0 for an answer, 1 for a question not answered and 2, above, for a datafile
  // that did not load.
  return a.ok() ? 0 : 1;
}

}  // namespace talkova
