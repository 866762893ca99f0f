// term_cells.h - drawing one kit cell through ncurses (internal to the
// terminal driver; ncurses must be started).
#pragma once

#include "kit/driver.h"

namespace kitterm {
// Starts colours and makes the pairs. Returns the mode put_cell takes: 16 or 8
// colours, or 0 (attributes only).
int setup_colours();
// Draws one cell at (r, c) of the standard screen, as a Unicode glyph (utf8)
// or from the terminal's own character set.
void put_cell(int r, int c, KitCell cell, int mode, bool utf8);
}  // namespace kitterm
