// run.cpp - ed_run: read a key, try the commands in their order, else type
// it; then keep the cursor's line in view and bring the window up to date.
#include "editor/screen.h"
#include "editor/text.h"
#include "kit/kit.h"

namespace {

// The command bound to key in the editor's table, or -1.
int command_of(const Editor& e, int key) {
  if (key == 0) return -1;
  for (int i = 0; i < ED_NKEYS - 1; i++)
    if (e.keys[i] == key) return i;
  return -1;
}

void report(EdStatus st) {
  switch (st) {
    case ED_FULL: error_box("ERROR", "Edit buffer is full"); break;
    case ED_SCRAP_FULL: error_box("ERROR", "Edit buffer too full to insert scrap"); break;
    case ED_BEEP: beep(); break;
    case ED_OK: break;
  }
}

// The movement commands. *top is the line shown on the top row, which the
// scrolling commands move. False when cmd is no movement.
bool move(Editor& e, int cmd, int* top) {
  const int page = e.rows > 1 ? e.rows - 1 : 1;
  const int last = ed_line_count(e) - 1;
  const int line = ed_line_of(e, e.cur);
  switch (cmd) {
    case ED_CMD_UP: ed_move_lines(e, -1); break;
    case ED_CMD_DOWN: ed_move_lines(e, 1); break;
    case ED_CMD_LEFT: ed_move_left(e); break;
    case ED_CMD_RIGHT: ed_move_right(e); break;
    case ED_CMD_WORD_LEFT: ed_word_left(e); break;
    case ED_CMD_WORD_RIGHT: ed_word_right(e); break;
    case ED_CMD_LINE_START: ed_move_home(e); break;
    case ED_CMD_LINE_END: ed_move_end(e); break;
    case ED_CMD_TEXT_START: e.cur = 0; break;
    case ED_CMD_TEXT_END: e.cur = e.len; break;
    case ED_CMD_SCROLL_UP:  // the text moves up: the view goes one line on
      if (*top < last) {
        ++*top;
        if (line < *top) ed_move_lines(e, 1);
      }
      break;
    case ED_CMD_SCROLL_DOWN:
      if (*top > 0) {
        --*top;
        if (line > *top + e.rows - 1) ed_move_lines(e, -1);
      }
      break;
    case ED_CMD_PAGE_UP:
      *top = *top > page ? *top - page : 0;
      ed_move_lines(e, -page);
      break;
    case ED_CMD_PAGE_DOWN:
      *top = *top + page < last ? *top + page : last;
      ed_move_lines(e, page);
      break;
    case ED_CMD_WINDOW_TOP: ed_move_lines(e, *top - line); break;
    case ED_CMD_WINDOW_BOTTOM: {
      int bottom = *top + e.rows - 1 < last ? *top + e.rows - 1 : last;
      ed_move_lines(e, bottom - line);
      break;
    }
    default: return false;
  }
  return true;
}

// Alt+M: the block runs from the mark to the cursor while the movement keys
// move the cursor, until Alt+C (copy), Alt+X (cut) or Esc.
void mark_block(Editor& e, int* top) {
  e.mark      = e.cur;
  e.mark_line = int16_t(ed_line_of(e, e.cur));
  e.mark_col  = int16_t(e.cur - ed_line_start(e, e.cur));
  for (;;) {
    ed_place(e, *top);
    *top = ed_top_line(e);
    ed_draw(e);
    int key = key_get();
    e.key   = int16_t(key);
    int cmd = command_of(e, key);
    if (cmd == ED_CMD_COPY) {
      ed_block_copy(e);
      break;
    }
    if (cmd == ED_CMD_CUT) {
      int row = e.row;
      ed_block_cut(e);
      *top = ed_line_of(e, e.cur) - row;  // the cursor keeps its screen row
      break;
    }
    if (cmd == ED_CMD_QUIT) break;
    if (cmd >= 0) move(e, cmd, top);
  }
  e.mark      = -1;
  e.mark_line = -1;
  e.mark_col  = -1;
}

}  // namespace

void ed_search(Editor& e, int* top);

void ed_run(Editor* ed) {
  if (!ed || ed->tag != ED_TAG) return;
  Editor& e = *ed;
  e.quit    = 0;
  win_select(e.window);
  if (e.reformat) {
    e.reformat = 0;
    ed_wrap_all(e);
  }
  int top = ed_top_line(e);
  ed_place(e, top);
  ed_forget_drawn(e);
  ed_draw(e);
  while (!e.quit) {
    int key = key_get();
    e.key   = int16_t(key);
    top     = ed_top_line(e);
    int cmd = command_of(e, key);
    if (move(e, cmd, &top)) {
      // moved
    } else if (key == KC_ENTER) {
      if (e.insert)
        report(ed_type(e, ED_HARD_END));
      else if (ed_line_of(e, e.cur) < ed_line_count(e) - 1)
        e.cur = ed_line_at(e, ed_line_of(e, e.cur) + 1);  // overwrite: start of the next line
    } else if (cmd == ED_CMD_TAB) {
      for (int i = 0; i < 4; i++) key_push(e.insert ? ' ' : KC_RIGHT);
    } else if (key == KC_BACKSPACE) {
      ed_backspace(e);
    } else if (key == KC_DEL) {
      ed_delete_char(e);
    } else if (cmd == ED_CMD_QUIT) {
      e.quit = 1;
    } else if (cmd == ED_CMD_INSERT) {
      e.insert ^= 1;
    } else if (cmd == ED_CMD_JUSTIFY) {
      e.justify ^= 1;
    } else if (cmd == ED_CMD_MARKERS) {
      e.markers ^= 1;
    } else if (cmd == ED_CMD_MASK) {
      e.mask = e.mask == 0x7F ? 0xFF : 0x7F;
    } else if (cmd == ED_CMD_REFORMAT) {
      report(ed_reformat(e));
    } else if (cmd == ED_CMD_DELETE_LINE) {
      ed_delete_line(e);
    } else if (cmd == ED_CMD_MARK) {
      mark_block(e, &top);
    } else if (cmd == ED_CMD_PASTE) {
      if (e.scrap) {
        EdStatus st = ed_paste(e);
        report(st);
        if (st == ED_OK) key_push(KC_F10);
      }
    } else if (cmd == ED_CMD_SEARCH) {
      ed_search(e, &top);
    } else if (cmd >= 0 || key < 0 || key > 255) {
      // Alt+C and Alt+X outside a block, and extended keys that are no
      // command, are ignored.
    } else {
      report(ed_type(e, key));
    }
    ed_place(e, top);
    ed_draw(e);
  }
}
