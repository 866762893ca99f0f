// term_cells.cpp - one kit cell as ncurses draws it: the colour pairs, the
// attribute mapping and the glyphs.
//
// PC attributes map to the 16 terminal colours where the terminal has them
// (one pair per foreground/background combination). A terminal with 8
// colours and 64 pairs (the Linux console) gets 8 x 8 pairs, bold for a
// bright foreground and blink for bit 7 (which the console shows as a bright
// background); asking such a terminal for colour 8 to 15 would draw black. A
// terminal without colours gets reverse, bold and underline.
//
// After video_mono the attributes are shown as a monochrome display shows
// them, whatever the terminal could do: black on black is invisible, a white
// background with a black foreground is reverse video, foreground 1 is
// underlined, and everything else is normal (or bright) text. So the colour
// numbers the program builds its attributes from under -nocolor, where every
// colour is white, still give readable text rather than white on white.
#include "kit/term_cells.h"

#include <curses.h>

#include "dos/cp437.h"

namespace kitterm {
namespace {

// PC colour numbers are blue-green-red; curses' are red-green-blue.
const short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// A PC attribute as a monochrome display shows it: one of black, normal or
// bright text, reverse video, each with its blink bit; `underline` for the
// underline attribute.
uint8_t mono_attr(uint8_t a, bool* underline) {
  uint8_t blink = a & 0x80, fg = a & 0x0F, bg = (a >> 4) & 7;
  *underline = false;
  if ((a & 0x77) == 0) return blink;
  if (bg == 7 && (fg & 7) == 0) return uint8_t(0x70 | blink);
  *underline = (fg & 7) == 1;
  return uint8_t(0x07 | (fg & 8) | blink);
}

void attr_of(uint8_t a, int mode, attr_t* attrs, short* pair) {
  int fg = a & 0x0F, bg = (a >> 4) & 7;
  attr_t at = (a & 0x80) ? A_BLINK : A_NORMAL;
  short p   = 0;
  if (mode == 16) {
    p = static_cast<short>(1 + bg * 16 + fg);
  } else if (mode == 8) {
    p = static_cast<short>(kCursesColour[bg] * 8 + (7 - kCursesColour[fg & 7]));
    if (fg & 8) at |= A_BOLD;
  } else {
    if (bg != 0) at |= A_REVERSE;
    if (fg & 8) at |= A_BOLD;
    if ((a & 0x77) == 0x01) at |= A_UNDERLINE;  // the monochrome underline attribute
    if ((a & 0x77) == 0) at |= A_INVIS;
  }
  *attrs = at;
  *pair  = p;
}

// Without a UTF-8 locale: box lines from the terminal's line-drawing set,
// ASCII as it is, anything else as a stand-in.
chtype narrow_glyph(uint8_t ch) {
  char32_t u = cp437_to_unicode(ch);
  if (u >= 0x20 && u < 0x7F) return static_cast<chtype>(u);
  // One line a group of glyphs, so the table reads as one.
  // clang-format off
  switch (u) {
    case U'─': case U'═': return ACS_HLINE;
    case U'│': case U'║': return ACS_VLINE;
    case U'┌': case U'╔': case U'╒': case U'╓': return ACS_ULCORNER;
    case U'┐': case U'╗': case U'╕': case U'╖': return ACS_URCORNER;
    case U'└': case U'╚': case U'╘': case U'╙': return ACS_LLCORNER;
    case U'┘': case U'╝': case U'╛': case U'╜': return ACS_LRCORNER;
    case U'├': case U'╠': case U'╞': case U'╟': return ACS_LTEE;
    case U'┤': case U'╣': case U'╡': case U'╢': return ACS_RTEE;
    case U'┬': case U'╦': case U'╤': case U'╥': return ACS_TTEE;
    case U'┴': case U'╩': case U'╧': case U'╨': return ACS_BTEE;
    case U'┼': case U'╬': case U'╪': case U'╫': return ACS_PLUS;
    case U'░': case U'▒': case U'▓': return ACS_CKBOARD;
    case U'█': case U'▄': case U'▀': case U'▌': case U'▐': return ACS_BLOCK;
    case U'°': return ACS_DEGREE;
    case U'±': return ACS_PLMINUS;
    case U'·': case U'∙': return ACS_BULLET;
    case U'»': return '>';
    case U'«': return '<';
    default: return u == 0 || u == 0xA0 ? ' ' : '?';
  }
  // clang-format on
}

}  // namespace

int setup_colours() {
  if (!has_colors() || start_color() == ERR) return 0;
  if (COLORS >= 16 && COLOR_PAIRS >= 129) {
    // Every cell has a pair of its own, so pair 0 can be the terminal's
    // default colours: the reset after each update is then the shortest.
    use_default_colors();
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(static_cast<short>(1 + bg * 16 + fg),
                  static_cast<short>(kCursesColour[fg & 7] + (fg & 8)), kCursesColour[bg]);
    return 16;
  }
  if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // 8 x 8 pairs; pair 0 (white on black) is the terminal's own.
    for (short bg = 0; bg < 8; ++bg)
      for (short fg = 0; fg < 8; ++fg) {
        short p = static_cast<short>(bg * 8 + (7 - fg));
        if (p) init_pair(p, fg, bg);
      }
    return 8;
  }
  return 0;
}

void put_cell(int r, int c, KitCell cell, const CellLook& look) {
  attr_t attrs;
  short pair;
  bool underline = false;
  uint8_t a      = look.mono ? mono_attr(cell.attr, &underline) : cell.attr;
  attr_of(a, look.colour_mode, &attrs, &pair);
  if (underline) attrs |= A_UNDERLINE;
  if (look.utf8) {
    char32_t u    = cp437_to_unicode(cell.ch);
    wchar_t wc[2] = {static_cast<wchar_t>(u == 0 ? U' ' : u), 0};
    cchar_t cc;
    setcchar(&cc, wc, attrs, pair, nullptr);
    mvadd_wch(r, c, &cc);  // ERR in the bottom-right corner is no error
  } else {
    mvaddch(r, c, narrow_glyph(cell.ch) | attrs | COLOR_PAIR(pair));
  }
}

}  // namespace kitterm
