// stop_signal.h - ending signals held off while a long command stores.
#pragma once

namespace vtool {

// While one is alive, SIGTERM, SIGINT and SIGHUP do not end the program:
// the signal is remembered, and the command stops at its next safe point
// (between two videos), puts its files in order and says how far it got.
// The handlers in place before are put back at the end of its life.
class StopOnSignal {
 public:
  StopOnSignal();
  ~StopOnSignal();
  StopOnSignal(const StopOnSignal&)            = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;
  // The signal received since construction, 0 when none.
  static int received();
  // Its name ("SIGTERM").
  static const char* name(int sig);
};

}  // namespace vtool
