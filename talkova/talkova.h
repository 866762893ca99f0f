// talkova.h - TALKOVA, plain-English questions over a Velmora datafile.
//
// Model. A Catalogue is a read-only snapshot of one datafile: every live
// record of NAME.DB as a Video, its nine fields trimmed of their padding and
// turned from code page 437 into UTF-8, in title order. TALKOVA never writes
// the datafile; it opens it, reads every record once and closes it again.
//
// A Session asks questions of a Catalogue. ask() reads one question, says
// how it understood it (the restatement) and answers it with the matching
// videos (a list), a number (a count) or rows of key and count (a table).
// The words it understands come from the catalogue itself (its stars,
// categories, locations, titles, comment lines and notes) besides a fixed
// English vocabulary. A question that narrows the last answer ("only the ones
// from the 90s", "and with Hanks") is applied to that answer's filter; a
// question it did not understand is answered with Kind::Unknown, its unknown
// words and the close catalogue words, never with a list as if understood.
//
// Invariants: ask() never throws, never reads past the question it was
// given and ends in time bounded by the question's length and the catalogue's
// size; every index in Answer::rows is < Catalogue::size().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"

namespace talkova {

// One video: the nine fields of the entry form, trimmed, in UTF-8.
struct Video {
  RecAddr addr = 0;  // where it lies in NAME.DB
  std::string title, star, rating, category, year, location, critique, qwik_note, notes;
  int year_num = 0;  // year as a number, 0 when it is not one
};

class Catalogue {
 public:
  Catalogue();
  ~Catalogue();
  Catalogue(const Catalogue&)            = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  // Loads datafile name (a DOS name, as velmora takes it). 0 when loaded;
  // -1 when it cannot be opened or read, with *why (when given) the
  // engine's reason in words.
  int load(const char* name, std::string* why);
  // A catalogue built from videos in memory (tests, benchmarks).
  void load(std::vector<Video> videos);

  size_t size() const;
  const Video& video(size_t i) const;
  const std::string& name() const;  // the datafile name as given to load

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

enum class Kind { List, Count, Table, Unknown };

struct Answer {
  std::string question;    // as asked
  std::string understood;  // the restatement, "" when not understood
  Kind kind = Kind::Unknown;
  std::vector<uint32_t> rows;  // matching videos (Catalogue indexes), in the answer's order
  int64_t value = 0;           // the number of a count
  std::vector<std::pair<std::string, int64_t>> table;  // a table's rows, in order
  std::string answer;                                  // the text a person reads
  std::vector<std::string> unknown_words;
  std::vector<std::string> suggestions;  // close catalogue words for the unknown ones
  bool ok() const { return kind != Kind::Unknown; }
};

// A date for "older than 30 years"; the real date unless a test sets one.
struct Today {
  int year, month, day;
};
Today today();

class Session {
 public:
  explicit Session(const Catalogue& cat);
  ~Session();
  Session(const Session&)            = delete;
  Session& operator=(const Session&) = delete;

  // Answers one question (UTF-8). Follow-ups narrow the previous answer.
  Answer ask(const std::string& question);
  // Forgets the previous answer: the next question starts afresh.
  void start_over();
  // Fixes the date that relative years count from (tests).
  void set_today(Today t);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The answer as one JSON object: question, understood, kind ("list",
// "count", "table", "unknown"), count, titles, value, answer,
// unknown_words, suggestions.
std::string answer_json(const Answer& a, const Catalogue& cat);

// A datafile name from the shell as the engine takes it: a host path
// ("/home/ann/VIDEOS", "data/VIDEOS") written the DOS way, a DOS name as is.
std::string dos_datafile_name(const char* arg);

// `talkova DATAFILE --ask QUESTION [--json]`: answers one question on out
// (errors on err) and returns the exit status: 0 understood, 1 not
// understood, 2 the datafile cannot be opened (with the engine's reason).
int ask_command(const char* datafile, const std::string& question, bool json, FILE* out, FILE* err);

}  // namespace talkova
