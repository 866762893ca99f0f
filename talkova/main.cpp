// main.cpp - build/talkova (TALKOVA.EXE).
#include "talkova/screen.h"

int main(int argc, char* argv[]) { return talkova_main(argc, argv); }
