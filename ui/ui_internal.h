// Helpers shared by the menu and form files of this layer.
#pragma once

#include "ui/ui.h"

#include <string>

char* ui_strdup(const char* s);

// Free every record of one kind (ui_reset).
void hotkey_clear_all();
void menu_clear_all();

// Picture masks.
bool get_is_input(char m);  // an input position's mask character
bool get_fits(char m, int ch, bool numeric);
int get_convert(char m, int ch);      // upper-cases under "X" and "A"
int get_edit_len(const GetField* f);  // positions that can be edited: min(size, mask)
void get_normalize(GetField* f);      // buffer back to `size` characters, literals in place

// Editing one field: the key that ended it, 0 when it cannot be edited.
int get_edit_field(GetField* f, GetTable* table);
// True, with the buffer position being edited in *pos, while `f` is the field
// the editor is in: a redraw of that field from a hot-key handler puts the
// cursor back where the next key goes instead of at the field's start.
bool get_edit_cursor(const GetField* f, int* pos);
// Field checks: true when the access level lets the field be seen / edited.
bool get_can_see(const GetField* f);
bool get_can_edit(const GetField* f);
// Numeric fields: loading the buffer from a value, and the value's text.
void get_numeric_load(GetField* f, const char* number);
std::string get_numeric_text(const GetField* f);
