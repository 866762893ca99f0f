// workers.h - a job split into parts done side by side on threads.
//
// Only pure work runs on the extra threads: reading and converting text in
// memory, sorting, copying. Nothing there calls the record engine or the
// DOS layer, whose state (the open files, the error code, the fault
// counters) belongs to the calling thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace vtool {

// The threads a job of `bytes` bytes is worth: one for every `per_thread`
// bytes, at most as many as the machine has cores and at most 8 (past that
// the memory, not the cores, is the limit).
inline unsigned worker_count(size_t bytes, size_t per_thread) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t want    = bytes / per_thread;
  return unsigned(std::max<size_t>(1, std::min<size_t>({want, cores, 8})));
}

// Calls part(k) for k = 0 .. parts-1, each on a thread of its own (part 0
// on the calling thread), and returns when all are done. A part whose
// thread cannot be started is done on the calling thread.
template <class Part>
void run_parts(size_t parts, const Part& part) {
  std::vector<std::thread> threads;
  threads.reserve(parts > 0 ? parts - 1 : 0);
  for (size_t k = 1; k < parts; ++k) {
    try {
      threads.emplace_back([&part, k] { part(k); });
    } catch (const std::system_error&) {
      part(k);
    }
  }
  if (parts > 0) part(0);
  for (std::thread& t : threads) t.join();
}

}  // namespace vtool
