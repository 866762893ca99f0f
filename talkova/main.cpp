// main.cpp - build/talkova (TALKOVA.EXE).
#include "dos/dos.h"
#include "talkova/screen.h"

int main(int argc, char* argv[]) {
  dos_guard_std_handles();  // before anything is opened: see dos.h
  return talkova_main(argc, argv);
}
