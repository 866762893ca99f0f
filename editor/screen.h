// screen.h - the editor's window: keeping the cursor's line in view and
// drawing the text.
#pragma once

#include "editor/editor.h"

// Sets the view so that its top line is `top` where that keeps the cursor's
// line inside the window (else the nearest line that does), and updates the
// cursor's row, line and column.
void ed_place(Editor& e, int top);
// The line number shown on the window's top row.
int ed_top_line(const Editor& e);
// Draws every row from the view start, the block (mark to cursor) in the
// highlight attribute when a mark is set, and puts the cursor.
void ed_draw(Editor& e);
// Forgets what the window shows, so the next ed_draw writes every cell (for
// when something else may have written into the window).
void ed_forget_drawn(Editor& e);
