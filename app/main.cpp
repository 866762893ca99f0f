// main.cpp - build/velmora.
#include "app/app.h"
#include "dos/dos.h"

int main(int argc, char* argv[]) {
  // Before anything is opened: a datafile must never become descriptor 0,
  // 1 or 2 because one of them was closed when the program started.
  dos_guard_std_handles();
  return velmora_main(argc, argv);
}
