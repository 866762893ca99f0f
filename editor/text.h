// text.h - the editor's text operations that do not draw: lines, insertion,
// deletion, word wrap, justification, blocks, search and the loader's
// conversions. They work on an Editor's text fields only and report what the
// caller must show (a full buffer, a beep) through their results, so they can
// be tested without a screen.
#pragma once

#include "editor/editor.h"

#include <cstddef>
#include <cstdint>

// Results of the operations that may refuse.
enum EdStatus {
  ED_OK = 0,
  ED_FULL,        // "Edit buffer is full"
  ED_SCRAP_FULL,  // "Edit buffer too full to insert scrap"
  ED_BEEP,        // refused with a beep
};

inline bool ed_is_line_end(uint8_t c) { return c == ED_HARD_END || c == ED_SOFT_END; }
inline bool ed_ends_line(uint8_t c) { return ed_is_line_end(c) || c == ED_EOT; }
inline bool ed_is_space(uint8_t c) { return c == ' ' || c == ED_SOFT_SPACE; }

// The most characters typing, pasting, wrapping and justifying may leave.
inline int ed_limit(const Editor& e) { return e.capacity - 2; }

// Makes an editor with an empty text and no window (ed_open adds the window);
// width and rows are the window's interior. Null when memory runs out.
Editor* ed_make(int capacity, int width, int rows);
// Frees what ed_make allocated.
void ed_free(Editor* e);
// Replaces the text by bytes[0..n) (at most `capacity`, cut at a 0x1A), the
// cursor and view at the start. For tests and callers that fill the text.
void ed_set_text(Editor& e, const void* bytes, size_t n);

// ---- lines ----
uint16_t ed_line_start(const Editor& e, uint16_t pos);
uint16_t ed_line_end(const Editor& e, uint16_t pos);  // offset of its line end or end marker
int ed_line_of(const Editor& e, uint16_t pos);        // line number holding pos
int ed_line_count(const Editor& e);
uint16_t ed_line_at(const Editor& e, int n);  // start of line n (clamped to the last)
uint16_t ed_paragraph_start(const Editor& e, uint16_t pos);
// The offset in line `ls` at column col, or its end when the line is shorter.
uint16_t ed_at_column(const Editor& e, uint16_t ls, int col);

// ---- insertion and deletion ----
// Opens a gap of n bytes at pos and copies bytes into it; the cursor moves
// with the byte it stood on. False (and nothing changed) when the text would
// pass `limit` characters or pos is past the end marker.
bool ed_insert(Editor& e, uint16_t pos, const uint8_t* bytes, uint16_t n, int limit);
// Removes n bytes at pos (never the end marker: n is cut to stop before it).
void ed_remove(Editor& e, uint16_t pos, uint16_t n);

// ---- word wrap and justification ----
// Wraps the line starting at ls. Returns true and the start of the next line
// of the paragraph in *next when the paragraph goes on after it, false when
// the line ends its paragraph.
bool ed_wrap_line(Editor& e, uint16_t ls, uint16_t* next);
// Re-wraps from the line holding pos to the end of its paragraph; the cursor
// stays on its character.
void ed_wrap_paragraph(Editor& e, uint16_t pos);
// Re-wraps every paragraph of the text.
void ed_wrap_all(Editor& e);
// Right-justifies the line starting at ls with soft spaces. *changed tells
// whether soft spaces went in. ED_FULL when the buffer filled up on the way.
EdStatus ed_justify_line(Editor& e, uint16_t ls, bool* changed);

// ---- editing steps (what the keys do to the text) ----
EdStatus ed_type(Editor& e, int key);  // type one character
void ed_delete_char(Editor& e);        // Del
void ed_backspace(Editor& e);          // Backspace
void ed_delete_line(Editor& e);        // Ctrl+Y
EdStatus ed_reformat(Editor& e);       // F10

// ---- cursor moves inside the text (the view is the caller's) ----
void ed_move_left(Editor& e);
void ed_move_right(Editor& e);
void ed_move_lines(Editor& e, int delta);  // up/down keeping the column
void ed_word_left(Editor& e);
void ed_word_right(Editor& e);
void ed_move_home(Editor& e);
void ed_move_end(Editor& e);

// ---- blocks and search ----
// The block from the mark to the cursor, both ends included, the end marker
// never: [*lo, *hi). False when there is no mark.
bool ed_block_range(const Editor& e, uint16_t* lo, uint16_t* hi);
// Copies the block into a new scrap (the old one freed). False when memory
// ran out: there is no scrap then.
bool ed_block_copy(Editor& e);
// Copies then deletes the block; the cursor goes to the start of the line in
// which the block began and the paragraph there is re-wrapped.
void ed_block_cut(Editor& e);
// Inserts the scrap at the cursor.
EdStatus ed_paste(Editor& e);
// Finds target (n bytes) from the cursor forward, before the end marker.
// Returns its offset (the cursor for an empty target), or -1.
int ed_find(const Editor& e, const char* target, size_t n);

// ---- loading ----
// Where the loader's bytes come from: returns the next byte, or -1 at the end.
struct EdSource {
  int (*next)(void* ctx);
  void* ctx;
};
// Reads bytes into the text from its start with the loader's conversions.
// Returns 0, or -1 when the text filled up with bytes still to come.
int ed_load_bytes(Editor& e, EdSource src);
