// main.cpp - build/velmora.
#include "app/app.h"

int main(int argc, char* argv[]) { return velmora_main(argc, argv); }
