// term.cpp - the terminal driver (placeholder until the ncurses side lands).
#include <unistd.h>

#include "kit/driver.h"

namespace kitterm {
bool available() { return isatty(0) && isatty(1); }
bool start() { return false; }
bool start_on(FILE*, FILE*, const char*, int, int) { return false; }
void stop() {}
bool active() { return false; }
bool has_colours() { return true; }
void draw(const KitFrame&) {}
void invalidate() {}
int read_key() { return 27; }
void bell() {}
}  // namespace kitterm
