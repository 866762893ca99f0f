// editor.h - the note editor: a small word-wrapping text editor that runs in
// one bordered window of the screen kit and edits a text held in a fixed-size
// buffer.
//
// The text. The buffer has `capacity` + 16 bytes, zero-filled when the editor
// is made. The text starts at offset 0 and ends with the end marker 0x1A at
// offset `len`; nothing after the first 0x1A belongs to the text (stale bytes
// may lie between it and the zeros after a deletion). Bytes with a meaning of
// their own inside the text:
//
//   0x0A  hard line end (a typed Enter)          shown blank, or as char 20
//   0x8A  soft line end, put in by word wrap      shown blank, or as char 29
//         (normally in place of a space)
//   0xA0  soft space, put in by justification    shown as a space (mask 0x7F)
//   0x1A  the end marker                          shown blank
//
// Every other byte is a character, shown ANDed with the display mask (0x7F,
// or 0xFF so that characters with the top bit set show as themselves).
//
// A line is the text between two line ends (hard or soft); the line end
// belongs to the line it ends, and a line's length counts its characters,
// not its line end. A paragraph is the text between two hard line ends.
// The window's interior gives the line width W and the row count R; typing
// wraps a line when it has reached W - 1 characters, so a wrapped line holds
// at most W - 2 characters and a typed one at most W - 1, and the cursor can
// stand on the cell after the last character.
//
// Invariants, kept by every operation:
//   * text[len] == 0x1A and no byte before it is 0x1A; the end marker is
//     never overwritten or deleted, and no edit writes past text[capacity].
//   * typing, pasting, wrapping and justifying keep len <= capacity - 2;
//     only the loader may fill the text up to `capacity` characters, and
//     typing at an offset of capacity - 1 or more only beeps.
//   * cur <= len; view is the start of a line, and the cursor's line is one
//     of the R lines shown from it.
//   * wrapping never loses a character: a word longer than W - 2 is broken by
//     a soft line end put in after its first W - 2 characters.
//
// Positions inside the text are kept as 16-bit offsets from its start (the
// cursor, the end, the view start, the block mark); a pointer to any of them
// is text + offset.
#pragma once

#include <cstdint>

constexpr uint16_t ED_TAG = 0x7F47;  // tag of a valid Editor

constexpr uint8_t ED_HARD_END   = 0x0A;  // hard line end
constexpr uint8_t ED_SOFT_END   = 0x8A;  // soft line end (word wrap)
constexpr uint8_t ED_SOFT_SPACE = 0xA0;  // soft space (justification)
constexpr uint8_t ED_EOT        = 0x1A;  // end marker
constexpr uint8_t ED_FILE_SOFT  = 0x8D;  // in a loaded file: the soft line end that follows

constexpr int ED_SLACK       = 16;  // bytes of the buffer past `capacity`
constexpr int ED_TARGET_SIZE = 80;  // the search target's buffer

// Commands, in the order of the key table.
enum EdCommand {
  ED_CMD_INSERT = 0,  // toggle insert mode
  ED_CMD_JUSTIFY,     // toggle justify mode
  ED_CMD_MARKERS,     // toggle line-end markers
  ED_CMD_MASK,        // toggle the display mask
  ED_CMD_REFORMAT,    // reformat paragraph
  ED_CMD_UP,
  ED_CMD_DOWN,
  ED_CMD_LEFT,
  ED_CMD_RIGHT,
  ED_CMD_WORD_LEFT,
  ED_CMD_WORD_RIGHT,
  ED_CMD_DELETE_LINE,
  ED_CMD_SCROLL_UP,    // the text moves up one line on the screen
  ED_CMD_SCROLL_DOWN,  // the text moves down one line
  ED_CMD_PAGE_UP,
  ED_CMD_PAGE_DOWN,
  ED_CMD_LINE_START,
  ED_CMD_LINE_END,
  ED_CMD_QUIT,
  ED_CMD_TEXT_START,
  ED_CMD_TEXT_END,
  ED_CMD_WINDOW_TOP,
  ED_CMD_WINDOW_BOTTOM,
  ED_CMD_TAB,
  ED_CMD_MARK,
  ED_CMD_COPY,  // while marking
  ED_CMD_CUT,   // while marking
  ED_CMD_PASTE,
  ED_CMD_SEARCH,
  ED_NKEYS = 30  // the 30th entry is 0 and has no command
};

// The default key of each command (key codes as the kit's key reader gives
// them: characters as themselves, extended keys as 256 + scan code).
extern const int16_t ed_default_keys[ED_NKEYS];

struct Editor {
  uint16_t tag;      // ED_TAG while valid
  uint8_t reformat;  // 1: ed_run re-wraps the whole text at its start
  uint8_t* text;     // capacity + 16 bytes, owned
  int16_t capacity;
  uint16_t cur;       // cursor offset
  uint16_t len;       // text length = offset of the end marker
  uint16_t view;      // start of the line on the window's top row
  int16_t row;        // screen row of the cursor in the window (0 = top)
  int16_t line;       // line number of the cursor (0 = first)
  int16_t col;        // column of the cursor in its line
  int16_t window;     // the kit window, made by ed_open
  uint16_t mask;      // display mask: 0x7F or 0xFF
  uint8_t insert;     // 1: typed characters are inserted
  uint8_t justify;    // 1: paragraphs are right-justified as wrapped
  uint8_t markers;    // 1: line ends shown as characters 20 and 29
  int16_t key;        // the key being handled
  uint8_t quit;       // set by Esc, ends ed_run
  int32_t mark;       // block mark offset, -1 for none
  int16_t mark_line;  // its line, -1 for none
  int16_t mark_col;   // its column, -1 for none
  uint8_t* scrap;     // the last copied or cut block, owned, or null
  uint16_t scrap_len;
  int16_t keys[ED_NKEYS];  // the key of each command
  int16_t load_fd;         // the file being loaded, -1 when none
  // Taken from the window when the editor is made.
  int16_t width;                     // W, interior columns
  int16_t rows;                      // R, interior rows
  int16_t top, left, bottom, right;  // the window's outer corners on the screen
  int32_t* drawn;                    // rows x width: attr << 8 | char last written, -1 unknown
};

// Opens a bordered visible window at those screen coordinates (the kit's
// default window, no title) and makes an editor on it with an empty text,
// the default keys, and insert, justify and markers off. Null on any failure,
// with nothing left open.
Editor* ed_open(int top, int left, int bottom, int right, int capacity);

// Reads a file into the text, converting as it goes: TAB becomes up to four
// spaces, CR and 0xA0 are dropped, 0x8D followed by LF becomes a soft line
// end (in place of a space stored just before it). A file that does not
// exist gives the prompt "file '%s' does not exist.  Create?" on the editor's
// bottom row. Returns 0 loaded or started empty, 1 when the prompt window
// cannot be opened, -1 refused (n/N at the prompt) or too large (more than
// `capacity` characters: the text then holds the first `capacity`).
int ed_load(Editor* ed, const char* filename);

// The editing loop, until Esc. The text stays in the buffer for the caller.
void ed_run(Editor* ed);

// Closes the window and frees the text, the scrap and the editor. -1 (and
// nothing freed) for a record without the tag or whose window cannot close.
int ed_close(Editor* ed);

// The search target, kept for the whole program and shared by every editor.
char* ed_search_target();

// The search prompt's line reader: edits `buffer` (the last target, padded
// with blanks to the field's width) at the current window's cursor, keeps
// what was typed on every way out, and returns the key that ended it. The
// editor reads no fields itself; the program gives it the form reader's
// one-field reader, which the editor's layer may not call. With none given
// the target is searched as it stands. Returns the reader it replaces.
using EdLineReader = int (*)(char* buffer);
EdLineReader ed_set_line_reader(EdLineReader reader);
