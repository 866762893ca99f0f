// term_cells.h - drawing one kit cell through ncurses (internal to the
// terminal driver; ncurses must be started).
#pragma once

#include "kit/driver.h"

namespace kitterm {
// How cells are drawn on this terminal.
struct CellLook {
  int colour_mode = 0;      // 16 or 8 colours, or 0 (attributes only): setup_colours' result
  bool utf8       = true;   // glyphs as Unicode, else the terminal's own character set
  bool mono       = false;  // attributes as a monochrome display shows them
};
// Starts colours and makes the pairs. Returns the colour mode: 16 or 8
// colours, or 0 (attributes only).
int setup_colours();
// Draws one cell at (r, c) of the standard screen.
void put_cell(int r, int c, KitCell cell, const CellLook& look);
}  // namespace kitterm
