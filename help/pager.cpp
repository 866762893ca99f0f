// pager.cpp - showing one topic page by page in the help window.
//
// The page table is built once per topic by reading it through to its end
// (an '@' line, the end of the file, or HELP_MAXPAGES full pages); after that
// every page is drawn after a seek to its remembered start, so only one line
// of text is ever held and paging back never rescans.
#include <algorithm>
#include <cstring>

#include "dos/dos.h"
#include "help/help.h"
#include "kit/kit.h"

namespace {

int32_t tell(int16_t fd) {
  int32_t pos = fd < 0 ? -1 : dos_seek(fd, 0, DOS_SEEK_CUR);
  return pos < 0 ? 0 : pos;
}

bool topic_line(char* line) { return help_read_line(line) > 0 && line[0] != '@'; }

// Cuts a line where what it draws would pass the window's right edge, and at
// its LF: each line gets a row of its own, so an over-wide line never wraps
// onto the next one or the status row. Display codes take no column (^xHH
// eats two more characters); a tab goes on to the next multiple of 4.
void clip(char* line, int cols) {
  int col = 0;
  for (char* p = line; *p;) {
    char* at     = p;
    const char c = *p++;
    int next     = col + 1;
    if (c == '^' && *p) {
      const char code = *p++;
      if (code == 'x') {
        for (int i = 0; i < 2 && *p; ++i) ++p;
        continue;
      }
      if (std::strchr("agsbrn", code)) continue;
    } else if (c == '\t') {
      next = (col / 4 + 1) * 4;
    } else if (c == '\n') {
      next = cols + 1;
    }
    if (next > cols) {
      *at = 0;
      return;
    }
    col = next;
  }
}

}  // namespace

void help_page(int w) {
  const int rows = win_rows(w), cols = win_cols(w);
  if (rows < 1 || cols < 1) return;
  const int per_page = std::max(1, rows - 1);  // the last interior row is the status row
  const int16_t fd   = help_text_file();
  char line[HELP_LINE_SIZE];

  // Page table.
  int32_t starts[HELP_MAXPAGES] = {};
  starts[0]                     = tell(fd);
  int lines                     = 0;
  while (lines < HELP_MAXPAGES * per_page) {
    const int32_t pos = tell(fd);
    if (!topic_line(line)) break;
    if (lines > 0 && lines % per_page == 0) starts[lines / per_page] = pos;
    ++lines;
  }
  const int last = lines == 0 ? -1 : (lines - 1) / per_page;

  const int status_row = rows - 1;
  const int status_col = std::max(0, cols - 15);
  const int label_col  = std::max(0, cols - 10);
  const int border     = win_get_attr(w, WA_BORDER);
  int page             = 0;
  bool draw            = true;
  for (;;) {
    if (draw) {
      draw = false;
      if (fd >= 0) dos_seek(fd, starts[page], DOS_SEEK_SET);
      win_select(w);  // a hot key run inside key_get may have left another current
      win_update_begin();
      win_clear();
      for (int i = 0; i < per_page && topic_line(line); ++i) {
        clip(line, cols);
        win_goto(i, 0);
        win_puts_codes(line, 0);
      }
      if (last > 0) {
        win_print_at_attr(status_row, status_col, "More", border);
        const char* label = page == last ? "PgUp     " : page == 0 ? "PgDn     " : "PgUp/PgDn";
        win_print_at_attr(status_row, label_col, label, border);
      } else {
        win_print_at_attr(status_row, status_col, "End", border);
      }
      win_update_end();
    }
    const int key = key_get();
    if (key == help_get_hotkey() || key == help_get_exitkey()) break;
    if (key == KC_PGUP && page > 0) {
      --page;
      draw = true;
    } else if (key == KC_PGDN && page < last) {
      ++page;
      draw = true;
    }
  }
  win_update_end();
}
