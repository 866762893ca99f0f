// main.cpp - build/talkova (TALKOVA.EXE).
#include <cstdio>

int talkova_main(int argc, char* argv[]);

int main(int argc, char* argv[]) { return talkova_main(argc, argv); }
