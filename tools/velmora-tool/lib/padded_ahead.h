// padded_ahead.h - an import's videos padded as their records store them,
// made on worker threads a stretch ahead of the one thread storing them.
//
// Padding a video reads its texts from wherever they lie (in title order,
// far apart), which costs more than storing it; done side by side in
// rounds of a few thousand videos while the record engine stores the round
// before, it costs the storing thread nothing. Two rounds are kept: the one
// being stored and the one being made.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

#include "fields.h"

namespace vtool {

class PaddedAhead {
 public:
  // The videos rows[order[0]], rows[order[1]], ... made by `threads` threads.
  PaddedAhead(const StoredRows& rows, const std::vector<size_t>& order, unsigned threads);
  ~PaddedAhead();  // waits for the round being made
  PaddedAhead(const PaddedAhead&)            = delete;
  PaddedAhead& operator=(const PaddedAhead&) = delete;
  // The next video's fields (the tenth NULL), valid until the next call;
  // NULL after the last.
  const char* const* next();

 private:
  static constexpr size_t kSlice = 2048;  // videos a thread makes in a round
  static constexpr size_t kAhead = 8;     // videos asked for ahead of the one given
  static constexpr size_t kLines = 7;     // 64-byte lines asked for (a video is ~430 bytes)
  struct Slice {
    std::vector<char> bytes;
    std::vector<const char*> fields;  // kFields + 1 a video
    size_t count = 0;
  };
  struct Round {
    std::vector<Slice> slices;
    size_t first = 0, count = 0;  // the videos of order it holds
  };
  void make(Round& r, size_t first);    // on the threads, then returns
  void start(int round, size_t first);  // make() on a thread of its own

  const StoredRows& rows_;
  const std::vector<size_t>& order_;
  size_t threads_;
  Round rounds_[2];
  int cur_      = 0;
  size_t slice_ = 0, at_ = 0;  // the next video: slice and place in it
  std::thread maker_;
};

}  // namespace vtool
