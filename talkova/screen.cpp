// screen.cpp - the full-screen program: question line, restatement, results.
#include <cstdio>

#include "talkova/talkova.h"

int talkova_main(int argc, char* argv[]) {
  std::fprintf(stderr, "talkova: not built yet\n");
  return 1;
}
