// help.h - on-line help: the help file pair, the help window and its pager.
//
// The help texts live in a pair of DOS text files, read only:
//
//   VELMORA.NDX, the index. Read in text mode (CR dropped, Ctrl+Z ends the
//   data), it is a run of entries with no other framing, the first being the
//   header. An entry is
//       key     bytes up to and including the first NUL or LF (or the end of
//               the file); the terminator is kept as part of the key
//       filler  every following byte that is not a decimal digit ('-' too,
//               so numbers are never negative)
//       number  the decimal digits that follow
//       gap     every following byte below 20h; the first byte at 20h or
//               above (a space too) begins the next entry's key
//   The header's number is N, the count of topics; a topic's number is the
//   raw byte offset (CRs counted) in VELMORA.MSG of the topic's first line.
//   A topic can be found only when its key is upper case and NUL-ended:
//   lookups compare bytes exactly, and an LF-ended key keeps its LF. The
//   authoring tool writes "KEY" NUL offset CR LF per entry, header first.
//
//   VELMORA.MSG, the texts. Read in text mode a line at a time, in pieces of
//   at most HELP_LINE_MAX characters (the LF counts, and is kept); each piece
//   is a line. A topic is the run of lines from its offset up to the next
//   line beginning with '@' (never shown) or the end of the file. Lines may
//   carry display codes (^a ^g ^s ^xHH ^b ^r ^n ^^, tab, LF) that the kit's
//   win_puts_codes interprets.
//
// In memory the whole index is one table of MAXHLP entries, entry 0 the
// header (its key is never compared), entries 1..N the topics in file order.
// Invariants the rest of the layer relies on:
//   * every stored key holds at most 39 characters and its terminator, so
//     it always fits its 40-byte field (a longer key is cut, the rest of it
//     is skipped up to its terminator);
//   * a lookup never reads past the last entry loaded, whatever N says;
//   * an entry whose number is missing (a key at the very end of the file)
//     has offset -1 and is never found;
//   * the text file stays open from help_open to help_close, and its
//     position is always a raw file offset, so page starts taken with a seek
//     are exact and paging back never rescans the topic.
//
// The help window: F1, served by the kit's key reader, calls help_handler,
// which opens the window given by HelpSettings, looks the current help key
// up and pages through the topic (PgUp/PgDn, F1 closes) or shows "No Help
// Found.   End..." when there is none. A topic is shown in pages of
// (interior rows - 1) lines, at most HELP_MAXPAGES pages; the last interior
// row is the status row. Each line gets a row of its own, cut where it would
// pass the window's right edge.
#pragma once

#include <cstdint>

// ---- the help index ----
constexpr int MAXHLP       = 300;  // table entries, header included: 299 topics at most
constexpr int HELP_KEYSIZE = 40;   // key field: 39 characters and the terminator

struct HelpIndexEntry {
  char key[HELP_KEYSIZE];  // as read, terminator (NUL or LF) included; zero-filled
  int32_t offset;          // header: N; topic: offset in VELMORA.MSG; -1: no number read
};

// Opens the text file (read only, text mode), then the index file, loads the
// index and closes the index file. 0 done; -1 text file not opened (nothing
// loaded); -2 index file not opened (text file stays open, nothing loaded);
// -3 index loaded but closing the index file failed.
int help_open(const char* text_name, const char* index_name);
// Reads the index from the open handle into table (MAXHLP entries). Returns
// the number of the last entry stored (0 = header only), -1 for an empty
// file, MAXHLP when the table filled up (after the "HELP INDEX" error box).
int help_load_index(int16_t file, HelpIndexEntry* table);
// Upper-cases key in place (a to z only) and looks it up. 1 found, the text
// file then stands at the topic's first line; 0 not found (position kept).
int help_find(char* key);
// Closes the text file; the close's result, 0 when none was open.
int help_close();
// The table that help_open fills (read only for callers).
const HelpIndexEntry* help_index();

// ---- reading topic text ----
constexpr int HELP_LINE_SIZE = 160;  // line buffer: one piece and its NUL
constexpr int HELP_LINE_MAX  = HELP_LINE_SIZE - 1;

// Reads the next piece of the text file into line (HELP_LINE_SIZE bytes):
// characters up to and including an LF, at most HELP_LINE_MAX of them, NUL
// added. Returns the count read; 0 at the end of the data, after a read
// error, or when no text file is open.
int help_read_line(char* line);
// The text file's handle, -1 when none is open (for display routines).
int16_t help_text_file();

// ---- the help window ----
constexpr int HELP_MAXPAGES = 26;

using HelpDisplayFn = void (*)(int window);

struct HelpSettings {
  int16_t top, left, bottom, right;  // outer corners, border included
  const char* title;                 // centred on the top border
  int16_t colour_set;                // 0..9
  HelpDisplayFn display;             // called instead of the pager when set
};

// The settings now in force (initially 3, 3, 14, 45, "Help Screen", set 0).
const HelpSettings& help_settings();
// Replaces the settings; -1 and nothing changed when the window would be
// smaller than 6 rows by 21 columns without reaching the screen's last row
// or column, or when colour_set is outside 0..9.
int help_set_window(int top, int left, int bottom, int right, const char* title, int colour_set,
                    HelpDisplayFn display);
// The routine the kit's F1 trigger calls: opens the help window, shows the
// current help key's topic (or the "No Help Found." notice) and closes the
// window again. Returns 0.
int help_handler();
// Shows the topic at the text file's current position in the open window,
// page by page, until the help key or the exit key is pressed.
void help_page(int window);
// Sets the second key that closes help (F1 by default); returns the old one.
int help_set_exitkey(int key);
int help_get_exitkey();
