// stop_signal.cpp - the handlers only note the signal (async-signal-safe);
// the command looks at the note between steps.
#include "stop_signal.h"

#include <csignal>

namespace vtool {

namespace {

volatile std::sig_atomic_t g_signal = 0;
const int kSignals[]                = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_old[3];

void note(int sig) { g_signal = sig; }

}  // namespace

StopOnSignal::StopOnSignal() {
  g_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = note;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &g_old[i]);
}

StopOnSignal::~StopOnSignal() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &g_old[i], nullptr);
}

int StopOnSignal::received() { return g_signal; }

const char* StopOnSignal::name(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

}  // namespace vtool
