// main.cpp - build/talkova (TALKOVA.EXE).
#include "dos/dos.h"
#include "talkova/screen.h"

int main(int argc, char* argv[]) {
  // Descriptors 0, 1 and 2 open before anything opens a file.
  dos_guard_std_handles();
  return talkova_main(argc, argv);
}
