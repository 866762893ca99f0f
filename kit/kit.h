// kit.h - the screen kit: a PC text screen, windows on it, keys and the printer.
//
// Model. The kit keeps a virtual text screen of 25 rows by 80 columns. Each
// cell is a code page 437 byte and a PC attribute byte (bits 0-3 foreground
// with intensity 8, bits 4-6 background, bit 7 blink). A driver shows that
// screen: the terminal driver (ncursesw, when standard input and output are a
// terminal) or the headless driver that tests use to queue keys and read the
// screen back. The terminal shows the screen as it was when the program last
// waited for a key, or at most 10 ms old while it is busy or pausing; only
// cells that changed are sent.
//
// Windows. Handles 1 to 50; handle 0 stands for the screen itself (the
// background under every window), which is where output goes while no window
// is current. A window is given by its outer corners, border included, and
// keeps:
//   * a flags word: WIN_BORDER 2, WIN_VISIBLE 4, WIN_CURSOR 8 (the screen
//     cursor follows the window's cursor as output advances), WIN_SCROLL 0x10
//     (output past the last row scrolls instead of wrapping to row 0),
//     WIN_CTRL 0x80 (CR, LF, BS, BEL and TAB act instead of being drawn), and
//     the border style in bits 5-6 (0 double, 1 single, 2 double horizontal
//     with single vertical lines, 3 single horizontal with double vertical);
//   * six attributes copied from a colour set when it opens: border, fill,
//     normal text, second field, highlight, title (WA_BORDER .. WA_TITLE);
//   * a fill character, a title (a copy, centred on the top border and cut to
//     the interior width; shown only on a bordered window);
//   * a buffer of its own (rows x columns, 0 meaning the visible interior) of
//     which the top-left part shows in the interior, and a cursor in it.
//
// Invariants.
//   * Visible windows form a stack: the last shown is on top. The screen is
//     always exactly the background with the visible windows drawn over it
//     bottom to top, so closing or hiding a window brings back, cell for
//     cell, what lay beneath it.
//   * The current window (where output goes) is the last opened, shown or
//     selected; closing or hiding it makes the top visible window current
//     (the screen, 0, when none is left).
//   * Between win_update_begin and win_update_end the screen does not change;
//     output goes to the windows only and win_update_end shows it at once.
//   * An operation on a handle that is not open returns -1 and changes
//     nothing. kit_errno holds the reason of the last failure (KIT_E...; the
//     menus and forms put their own codes there too).
//
// Keys. key_get returns 16-bit key codes: ASCII for ordinary keys (Enter 13,
// Esc 27, Backspace 8, Tab 9, Ctrl+Enter 10, Ctrl+letter 1-26; code page 437
// bytes 128-255 for accented letters), 256 + the PC scan code for extended
// keys (F1 315 ... F10 324, Home 327, Up 328, ...; each named in keycodes.h).
// Each key read (from the push-back queue first, then the keyboard) goes
// through the key filter (0 = consumed, read another) and then the F1 hook,
// which runs the installed help handler for the current help key and drops
// the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

#include "kit/keycodes.h"

// ---- screen ----
constexpr int KIT_ROWS = 25;
constexpr int KIT_COLS = 80;

// ---- kit_errno codes of the kit's own operations ----
constexpr int16_t KIT_ENOMEM   = 1;   // no free window slot, or no memory
constexpr int16_t KIT_ENOTOPEN = 3;   // the handle is not an open window
constexpr int16_t KIT_ENOFIT   = 5;   // off the screen, or no room for its border
constexpr int16_t KIT_EQUEUE   = 15;  // the key queue is full
constexpr int16_t KIT_EARG     = 16;  // a bad argument (colour set, size)
extern int16_t kit_errno;

// ---- colours: variables, so the program can remap them (-nocolor) ----
extern int16_t BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, WHITE;
extern int16_t BRIGHT;      // 8, foreground intensity
extern int16_t BLINK;       // 128
extern int16_t BACKGROUND;  // 16: attribute = BACKGROUND * background + foreground

// The six attributes of a colour set, in this order.
constexpr int WA_BORDER = 0, WA_FILL = 1, WA_NORMAL = 2, WA_SECOND = 3, WA_HIGHLIGHT = 4,
              WA_TITLE        = 5;
constexpr int KIT_COLOUR_SETS = 10;
// The colour sets in force (the colour ones, or the monochrome set in all ten
// after video_mono / on a terminal without colours).
uint8_t kit_colour(int set, int which);

// ---- window flags ----
constexpr int WIN_BORDER      = 0x02;
constexpr int WIN_VISIBLE     = 0x04;
constexpr int WIN_CURSOR      = 0x08;
constexpr int WIN_SCROLL      = 0x10;
constexpr int WIN_CTRL        = 0x80;
constexpr int WIN_STYLE_SHIFT = 5;
constexpr int win_style(int style) { return (style & 3) << WIN_STYLE_SHIFT; }
constexpr int KIT_MAXWIN = 50;

// ---- start and stop ----
// Picks the driver (headless when kit_headless_begin was called, else the
// terminal when stdin and stdout are one, else the fatal error "Unknown Video
// Adapter Card."). flag 0 clears the screen. Installs the monochrome sets on a
// terminal without colours. 0.
int video_init(int flag);
// Installs the monochrome colour set in all ten sets (for windows opened from
// now on).
void video_mono();
// True once the monochrome sets are installed (video_mono, or a terminal
// without colours): attributes are then shown as a monochrome display shows
// them, where only black, normal, bright, underline and reverse video exist.
bool video_is_mono();
// Takes the present screen as the background under all windows.
void kit_start();
// closeall 1: closes every window, top first. Then output goes to the screen,
// the cursor is an underline at row 23, column 0, and the terminal (if any) is
// given back in its normal state; the next key_get or kit_resume takes it
// again.
void kit_end(int closeall);
// Hands the terminal back (normal modes, cursor, colours) keeping every window,
// e.g. before replacing the program by another; kit_resume takes it again and
// redraws the whole screen. Both do nothing under the headless driver.
void kit_suspend();
void kit_resume();
// Ends the program on a kit error: the terminal is restored, then
// "\nTERMINAL ERROR: %s\n" goes to standard error and the exit code is 1.
// Without a terminal the message is "Unknown Video Adapter Card.", followed
// by a line saying what the program needs.
[[noreturn]] void kit_fatal(const char* message);
// After kit_end: writes a line (and a line end) on the terminal's own screen,
// where it stays once the program has ended. Nothing under the headless
// driver, which has no such screen.
void kit_print_line(const char* text);

// Sounds the bell.
void beep();
// -1 underline, 1 block, 2 hidden. Returns the previous shape.
int cursor_shape(int kind);

// ---- windows ----
// Returns the handle, or -1 (kit_errno): off the screen or inside out, no room
// for a border, a bad colour set or size, no free slot. Opened cleared in its
// fill attribute, current, and drawn at once when flags has WIN_VISIBLE.
int win_open(int top, int left, int bottom, int right, const char* title, int flags, int rows,
             int cols, int colour_set, int fill);
// As win_open with colour set (first free handle) mod 10 and fill ' '.
int win_open_auto(int top, int left, int bottom, int right, const char* title, int flags, int rows,
                  int cols);
// As win_open_auto with WIN_BORDER | WIN_VISIBLE | WIN_CURSOR, border style 0.
int win_open_default(int top, int left, int bottom, int right, const char* title);
// 0, or -1 when w is not open.
int win_close(int w);
// win_show: on top of the stack, drawn and current. -1 not open, -2 does not fit.
int win_show(int w);
// Off the screen, contents kept. -1 not open.
int win_hide(int w);
// Makes w current (0: the screen); a visible window comes to the top. Returns
// the previous current window, or -1 when w is not open.
int win_select(int w);
// The current window (0: the screen).
int win_current();
// How many windows are open.
int win_count();

// Clear the current window (or w) with the fill character, in the fill
// attribute or attr (-1: the fill attribute); cursor to (0, 0). With no
// window current the whole screen is cleared (attribute 07 for win_clear).
int win_clear();
int win_clear_attr(int attr);
int win_clear_h(int w, int attr);
void win_update_begin();
void win_update_end();

// The current window's cursor, in its buffer. 0, or -1 off the buffer.
int win_goto(int row, int col);
void win_get_cursor(int* row, int* col);
// Writes text from (row, col) as win_putc_attr does; attr -1 is the window's
// normal text attribute. 0 or -1.
int win_print_at_attr(int row, int col, const char* text, int attr);
// Writes ch at the cursor in attr (-1: normal) and advances: next column, next
// row, then row 0 or (WIN_SCROLL) a scroll.
int win_putc_attr(int ch, int attr);
// Writes text with display codes: ^a highlight, ^g second field, ^s normal,
// ^xHH attribute HH, ^b bright on/off, ^r reverse on/off, ^n both off, ^^ a
// '^'; tab to the next multiple of 4 (at least one column on); LF to column
// `margin` of the next row.
int win_puts_codes(const char* text, int margin);
// Sets the attribute of count cells of w from w's cursor (reading order, not
// past the buffer's end); the cursor stays. 0 or -1.
int win_paint_attr(int w, int attr, int count);
// A box (border style 0-3) in the current window, or a line when top ==
// bottom or left == right. Clipped to the buffer. 0.
int win_box(int top, int left, int bottom, int right, int style, int attr);

// What the callers read back of a window (w 0: the screen). -1 when not open.
int win_get_attr(int w, int which);         // which: WA_BORDER .. WA_TITLE
int win_rows(int w);                        // visible interior rows
int win_cols(int w);                        // visible interior columns
int win_get_cell(int w, int row, int col);  // attribute * 256 + character of its buffer

// ---- message line ----
// Sets the message-line window (0: none), returns the previous one.
int msg_set_window(int w);
int msg_window();
// Writes text at (0, 0) of the message-line window in attr (-1: normal) and
// blanks what is left of the previous message. The current window, its cursor
// and the screen cursor stay. 0, or -1 with no message window.
int msg_show(const char* text, int attr);

// ---- keys ----
using KeyFilter   = int (*)(int key);
using HelpHandler = int (*)();
// Waits for a key (see the model above). Under the headless driver, when the
// queued keys are used up, throws KitKeysExhausted.
int key_get();
// As key_get, but waits at most ms milliseconds: 0 when no key came (keys the
// filter or F1 consumed count as none). Under the headless driver, 0 once the
// queued keys are used up. For waits that must keep the screen answering.
int key_poll(int ms);
// Queues a key for key_get, first in first out, at most 99: 0, or -1 when full.
int key_push(int key);
// Installs the key filter (NULL: none); returns the previous one.
KeyFilter key_set_filter(KeyFilter filter);
// The key of the interactive window move (0: off, the default); returns the
// previous key. While on, that key lets the arrow keys move the current
// window until Enter or Esc.
int key_set_adjust(int key);
// While the terminal is too small to show the screen, the keys typed are
// dropped (none of them reaches the program later) and the notice on the
// terminal says that Ctrl+C quits: Ctrl+C then calls this routine, which is
// expected to end the program the way quitting does. NULL (the default):
// Ctrl+C is dropped like every other key. Returns the previous routine.
using InterruptHandler = void (*)();
InterruptHandler key_set_interrupt(InterruptHandler handler);

// ---- the F1 hook ----
// The screen kit's own, kept in kit/keys.cpp (not in help/, despite the
// names): when the hot key (F1) is read while a help key is set and a handler
// installed, key_get calls the handler and drops the key. help/ supplies the
// handler (help_handler), app/ and talkova install it, and ui/, app/ and
// talkova set the help key of what is on the screen.
//
// The current help key: a caller's writable string (help upper-cases it in
// place). Returns the previous one.
char* help_set_key(char* key);
char* help_get_key();
// The routine key_get calls on the help key; returns the previous one.
HelpHandler help_set_handler(HelpHandler handler);
// The key that calls help (F1, 315, by default); returns the previous one.
int help_set_hotkey(int key);
int help_get_hotkey();
// True while the help handler runs (F1 then reaches the reader as a key).
bool help_running();

// ---- printer (DOS handle 4) ----
int prn_putc(int ch);
int prn_puts(const char* text);

// ---- error box ----
// A red bordered box at the kit's cursor: title on the top border, message,
// "Press ESC to continue"; beeps before each key it reads; back on Esc with the
// screen restored and the previous window current. 0, or -1 when it cannot
// open.
int error_box(const char* title, const char* message);

// ---- key codes: kit/keycodes.h ----

// ---- the headless driver, for tests ----
// Thrown by key_get under the headless driver once every queued key is read.
struct KitKeysExhausted : std::exception {
  const char* what() const noexcept override { return "headless keyboard: no keys left"; }
};
// Resets the whole kit (kit_reset) and chooses the headless driver for the
// next video_init; pauses (dos_delay) take no time from now on.
void kit_headless_begin();
// True once kit_headless_begin chose the headless driver: there is no
// terminal then, so nothing may hand the process over to another program.
bool kit_headless();
// Back to the state of a fresh program: no windows, blank screen, colour sets
// and colour variables as at start, no filter, no help key or handler, F1 the
// help key, empty queues, cursor shape and beep count reset.
void kit_reset();
// Queues keys on the headless keyboard (after any already queued).
void kit_headless_key(int key);
void kit_headless_keys(std::initializer_list<int> keys);
void kit_headless_type(const char* text);  // each byte as a key
size_t kit_headless_pending();             // keys still on the headless keyboard

// Reading the virtual screen back (either driver).
std::string kit_screen_row(int row);                     // 80 CP437 bytes, 0x00 shown as a space
std::string kit_screen_row_utf8(int row);                // the same as the glyphs shown
std::string kit_screen_text(int row, int col, int len);  // part of a row, CP437
uint8_t kit_screen_char(int row, int col);               // the byte as stored (0x00 kept)
uint8_t kit_screen_attr(int row, int col);
void kit_screen_cursor(int* row, int* col);  // the screen cursor
int kit_screen_cursor_shape();               // -1, 1 or 2
long kit_beep_count();
