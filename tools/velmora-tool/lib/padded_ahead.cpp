// padded_ahead.cpp - padding videos a round ahead of storing them.
#include "padded_ahead.h"

#include <algorithm>
#include <system_error>

#include "workers.h"

namespace vtool {

PaddedAhead::PaddedAhead(const StoredRows& rows, const std::vector<size_t>& order, unsigned threads)
    : rows_(rows), order_(order), threads_(std::max(1u, threads)) {
  for (Round& r : rounds_) r.slices.resize(threads_);
  make(rounds_[0], 0);
  start(1, rounds_[0].count);
}

PaddedAhead::~PaddedAhead() {
  if (maker_.joinable()) maker_.join();
}

void PaddedAhead::make(Round& r, size_t first) {
  const size_t end = order_.size();
  r.first          = std::min(first, end);
  r.count          = std::min(threads_ * kSlice, end - r.first);
  run_parts(threads_, [&](size_t k) {
    Slice& s       = r.slices[k];
    const size_t a = std::min(r.first + k * kSlice, r.first + r.count);
    const size_t b = std::min(a + kSlice, r.first + r.count);
    s.count        = b - a;
    size_t bytes   = 0;
    for (size_t i = a; i < b; ++i) bytes += rows_.padded_size(order_[i]);
    if (s.bytes.size() < bytes) s.bytes.resize(bytes);
    s.fields.resize(s.count * (kFields + 1));
    char* p = s.bytes.data();
    for (size_t i = a; i < b; ++i) {
      rows_.padded_at(order_[i], p, &s.fields[(i - a) * (kFields + 1)]);
      p += rows_.padded_size(order_[i]);
    }
  });
}

void PaddedAhead::start(int round, size_t first) {
  Round& r = rounds_[round];
  try {
    maker_ = std::thread([this, &r, first] { make(r, first); });
  } catch (const std::system_error&) {
    make(r, first);  // no thread to spare: made now instead
  }
}

const char* const* PaddedAhead::next() {
  for (;;) {
    Round& r = rounds_[cur_];
    if (slice_ < r.slices.size()) {
      Slice& s = r.slices[slice_];
      if (at_ < s.count) {
        // The storing thread reads each record whole at once (its length,
        // its copy), from memory another thread wrote: the ones next in
        // line are asked for ahead, so they are on their way meanwhile.
        if (at_ + kAhead < s.count) {
          const char* p = s.fields[(at_ + kAhead) * (kFields + 1)];
          for (size_t l = 0; l < kLines; ++l) __builtin_prefetch(p + 64 * l);
        }
        return &s.fields[(at_++) * (kFields + 1)];
      }
      ++slice_;
      at_ = 0;
      continue;
    }
    // this round is stored: the next is the one being made
    if (maker_.joinable()) maker_.join();
    Round& n = rounds_[1 - cur_];
    if (n.count == 0) return nullptr;
    start(cur_, n.first + n.count);
    cur_   = 1 - cur_;
    slice_ = 0;
  }
}

}  // namespace vtool
