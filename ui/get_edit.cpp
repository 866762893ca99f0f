// Editing one field: the text editor under a picture mask, numeric entry for
// masks with '#', and the pop-up list of a field with choices.
//
// The editor works on the field's own edit buffer. A hot-key handler may run
// inside key_get and rewrite or redraw the buffer, so after every key the
// buffer is brought back to its length and redrawn from scratch.
#include "ui/ui.h"
#include "ui/ui_internal.h"
#include "kit/kit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Edits one field from its first key to the key that ends it. get_edit_field picks the pick list,
// the numeric loop or the masked text loop, each of which returns its ending key; a validator can
// then refuse the value and send control round again. The text loop and the pick list change
// f->buffer directly, while numeric entry holds a NumValue of digit strings and rewrites the
// buffer from it before each key. The insert flag and the editing field and position are shared by
// the whole file, so a nested edit has to put the latter two back.
static bool insert_mode;

// The field the editor is in and its position (set by show_at before every
// key is read), for get_show_field.
static const GetField* editing_field;
static int editing_pos;

// *pos is left alone when the answer is false. A null f is turned away first because editing_field
// is null between edits and would match it.
bool get_edit_cursor(const GetField* f, int* pos) {
  if (!f || f != editing_field) return false;
  *pos = editing_pos;
  return true;
}

bool get_insert_mode() { return insert_mode; }

void get_set_insert_mode(bool on) { insert_mode = on; }

static void apply_cursor_shape() { cursor_shape(insert_mode ? 1 : -1); }

// pick_edit has to test Up, Down and Enter before asking this, since they move and choose in a
// list.
static bool ends_edit(int key) {
  return key == KC_UP || key == KC_DOWN || key == KC_PGUP || key == KC_PGDN || key == KC_ESC ||
         key == KC_CTRL_ENTER || key == KC_ENTER;
}

// Redraws the field in its edit attribute, scrolled so that `pos` shows, and
// puts the cursor on `pos`.
static void show_at(GetField* f, int pos) {
  // Scrolls no further than needed: with width 10 and offset 0, position 12 gives offset 3, which
  // puts it in the last visible column.
  if (f->width > 0) {
    if (pos < f->offset)
      f->offset = static_cast<int16_t>(pos);
    else if (pos >= f->offset + f->width)
      f->offset = static_cast<int16_t>(pos - f->width + 1);
  } else {
    f->offset = 0;
  }
  editing_field = f;
  editing_pos   = pos;
  get_show_field(f, 1);
  if (win_current() != f->window) win_select(f->window);
  win_goto(f->row, f->col + pos - f->offset);
}

static int read_key(GetField* f) {
  int key = key_get();
  if (win_current() != f->window) win_select(f->window);
  get_normalize(f);
  return key;
}

// The end of the run of equal mask characters that starts at or covers p.
static int run_end(const GetField* f, int p, int n) {
  // With mask ##.## and n 5, p 0 gives 1 and p 3 gives 4. Characters before p never take part in a
  // shift.
  int e = p;
  while (e + 1 < n && f->mask[e + 1] == f->mask[p]) ++e;
  return e;
}

// Closes the gap inside the run only, so literals and the next group stay put.
static void delete_at(GetField* f, int p, int n) {
  int e = run_end(f, p, n);
  for (int i = p; i < e; ++i) f->buffer[i] = f->buffer[i + 1];
  f->buffer[e] = ' ';
}

// Copies from the run's end backwards so that nothing is overwritten before it has moved; the
// run's last character drops out. Under AAA-99, x at 1 turns abc-12 into axb-12.
static void insert_at(GetField* f, int p, char ch, int n) {
  int e = run_end(f, p, n);
  for (int i = e; i > p; --i) f->buffer[i] = f->buffer[i - 1];
  f->buffer[p] = ch;
}

static int text_edit(GetField* f, int startpos) {
  const int n = get_edit_len(f);
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i)
    if (get_is_input(f->mask[i])) {
      if (first < 0) first = i;
      last = i;
    }
  // Called only with p below last, which is itself an input position, so the walk stops there at
  // the latest.
  auto next_input = [&](int p) {
    do ++p;
    while (p < last && !get_is_input(f->mask[p]));
    return p;
  };
  auto prev_input = [&](int p) {
    do --p;
    while (p > first && !get_is_input(f->mask[p]));
    return p;
  };
  int pos = first >= 0 ? first : 0;
  if (startpos >= 0 && first >= 0) {
    // A start position on a literal moves forward to the next input position; the clamp to last
    // guarantees there is one.
    pos = std::clamp(startpos, first, last);
    while (!get_is_input(f->mask[pos])) ++pos;
  }
  // The cursor cannot move past the last position, so this flag is what keeps the next character
  // from replacing the one just typed there.
  bool typed_last = false;  // one character was typed at `last`
  bool first_key  = true;
  apply_cursor_shape();
  for (;;) {
    show_at(f, pos);
    int key        = read_key(f);
    bool was_first = first_key;
    // Any key uses up the first-key state, so an arrow pressed first keeps the old text under
    // GET_CLEAR_FIRST.
    first_key      = false;
    // Tested before the empty-mask case below, so a field with no input positions can still be
    // left.
    if (ends_edit(key)) return key;
    if (key == KC_INS) {
      insert_mode = !insert_mode;
      apply_cursor_shape();
      continue;
    }
    if (first < 0) {  // nothing to edit under this mask
      beep();
      continue;
    }
    if (key == KC_LEFT) {
      if (pos <= first)
        beep();
      else
        pos = prev_input(pos);
    } else if (key == KC_RIGHT) {
      if (pos >= last)
        beep();
      else
        pos = next_input(pos);
    } else if (key == KC_BACKSPACE) {
      if (pos <= first) {
        beep();
      } else if (pos == last && f->buffer[pos] != ' ') {
        // After typing at the last position the cursor is still on that character, not behind it,
        // so it is blanked in place.
        f->buffer[pos] = ' ';
        typed_last     = false;
      } else {
        pos = prev_input(pos);
        delete_at(f, pos, n);
        typed_last = false;
      }
    } else if (key == KC_DEL) {
      delete_at(f, pos, n);
      typed_last = false;
    } else if (key < 32 || key > 255) {
      beep();
    } else if ((pos == last && typed_last) || !get_fits(f->mask[pos], key, false)) {
      beep();
    } else {
      char ch = static_cast<char>(get_convert(f->mask[pos], key));
      if (was_first && (f->flags & GET_CLEAR_FIRST)) {
        // Wipes input positions only, so the mask's literals survive. This runs after the key was
        // accepted; a refused key leaves the text alone.
        for (int i = 0; i < n; ++i)
          if (get_is_input(f->mask[i])) f->buffer[i] = ' ';
      }
      if (insert_mode)
        insert_at(f, pos, ch, n);
      else
        f->buffer[pos] = ch;
      if (pos == last) {
        typed_last = true;
        if (f->flags & GET_AUTO_EXIT) {
          // The redraw at the head of the loop is not reached again, so the last character is
          // shown here.
          show_at(f, pos);
          return KC_ENTER;
        }
      } else {
        pos        = next_input(pos);
        typed_last = false;
      }
    }
  }
}

// ---- numeric entry --------------------------------------------------------
// A numeric mask has '#' digit positions, optionally a '.' that splits them
// into whole and decimal positions, and optionally a '+' or '-' where the sign
// shows. Whole digits enter from the right like a calculator's; after '.' the
// decimals fill from the left.

struct NumShape {
  // Buffer indexes of the digit positions, left to right: the mask -###.## gives sign 0, whole 1
  // to 3 and decimals 5 and 6. A sign of -1 means there is no place to show one.
  std::vector<int> whole, decimals;
  int sign = -1;
};

static NumShape num_shape(const GetField* f) {
  NumShape s;
  int n            = get_edit_len(f);
  bool after_point = false;
  for (int i = 0; i < n; ++i) {
    char m = f->mask[i];
    if (m == '#')
      (after_point ? s.decimals : s.whole).push_back(i);
    else if (m == '.' && !after_point)
      after_point = true;
    else if ((m == '+' || m == '-') && s.sign < 0)
      s.sign = i;
  }
  if (!after_point) s.decimals.clear();
  return s;
}

struct NumValue {
  std::string whole, decimals;
  bool negative = false;
  // The sign is not looked at, so a lone minus still counts as empty; num_write checks it
  // separately.
  bool empty() const { return whole.empty() && decimals.empty(); }
};

// For three whole and two decimal positions and a sign, -0012.50 becomes negative, whole 12,
// decimals 5. Reading stops quietly at the first character that does not belong to the number.
static NumValue num_parse(const char* text, const NumShape& s) {
  NumValue v;
  const char* p = text;
  while (*p == ' ') ++p;
  if (*p == '-' || *p == '+') v.negative = *p++ == '-';
  for (; *p >= '0' && *p <= '9'; ++p) v.whole += *p;
  if (*p == '.')
    for (++p; *p >= '0' && *p <= '9'; ++p) v.decimals += *p;
  // All zeros shrink to a single 0, which stays distinct from no digits at all.
  size_t nz = v.whole.find_first_not_of('0');
  if (nz == std::string::npos)
    v.whole = v.whole.empty() ? "" : "0";
  else
    v.whole.erase(0, nz);
  // Too many whole digits lose the high ones, so 12345 in three positions becomes 345; extra
  // decimals are cut, not rounded.
  if (v.whole.size() > s.whole.size()) v.whole.erase(0, v.whole.size() - s.whole.size());
  if (v.decimals.size() > s.decimals.size()) v.decimals.resize(s.decimals.size());
  while (!v.decimals.empty() && v.decimals.back() == '0') v.decimals.pop_back();
  if (s.sign < 0) v.negative = false;
  return v;
}

// Reads the value the buffer shows.
static NumValue num_read(const GetField* f, const NumShape& s) {
  std::string t;
  if (s.sign >= 0 && f->buffer[s.sign] == '-') t += '-';
  // Blanks count as zeros so that the digits around them keep their place: 1, blank, 3 reads as
  // 103.
  for (int i : s.whole) t += f->buffer[i] == ' ' ? '0' : f->buffer[i];
  if (!s.decimals.empty()) {
    t += '.';
    for (int i : s.decimals) t += f->buffer[i] == ' ' ? '0' : f->buffer[i];
  }
  // A blank field has just been read as zeros, so the buffer is searched for a real digit to tell
  // it from a typed 0. Without one the sign is dropped too.
  bool any = false;
  for (int i : s.whole) any |= f->buffer[i] >= '0' && f->buffer[i] <= '9';
  for (int i : s.decimals) any |= f->buffer[i] >= '0' && f->buffer[i] <= '9';
  NumValue v = num_parse(t.c_str(), s);
  if (!any) v = NumValue{};
  return v;
}

static void num_write(GetField* f, const NumShape& s, const NumValue& v) {
  // Only a value with neither digits nor a minus is shown blank; a minus alone shows zeros beside
  // it.
  bool blank        = v.empty() && !v.negative;
  size_t nw         = s.whole.size();
  std::string whole = v.whole;
  if (whole.empty() && !blank) whole = "0";
  // Whole digits are aligned right and padded with blanks, decimals aligned left and padded with
  // zeros: 12 and 5 in ###.## show as a blank, then 12.50.
  for (size_t k = 0; k < nw; ++k) {
    size_t from_right     = nw - 1 - k;
    f->buffer[s.whole[k]] = from_right < whole.size() ? whole[whole.size() - 1 - from_right] : ' ';
  }
  for (size_t k = 0; k < s.decimals.size(); ++k)
    f->buffer[s.decimals[k]] = k < v.decimals.size() ? v.decimals[k] : blank ? ' ' : '0';
  if (s.sign >= 0) f->buffer[s.sign] = v.negative ? '-' : f->mask[s.sign] == '+' ? '+' : ' ';
}

// number must not be null; it is read as a C string.
void get_numeric_load(GetField* f, const char* number) {
  NumShape s = num_shape(f);
  num_write(f, s, num_parse(number, s));
}

// Gives the value without padding or trailing decimal zeros; a blank field gives 0.
std::string get_numeric_text(const GetField* f) {
  NumShape s    = num_shape(f);
  NumValue v    = num_read(f, s);
  std::string t = v.negative ? "-" : "";
  t += v.whole.empty() ? "0" : v.whole;
  if (!v.decimals.empty()) t += "." + v.decimals;
  return t;
}

static int numeric_edit(GetField* f) {
  NumShape s       = num_shape(f);
  NumValue v       = num_read(f, s);
  bool in_decimals = false, first_key = true;
  apply_cursor_shape();
  for (;;) {
    num_write(f, s, v);
    int pos = 0;
    // In the decimals the cursor marks the next free position and stays on the last once they are
    // full; in the whole part it rests on the rightmost digit.
    if (in_decimals && !s.decimals.empty())
      pos = s.decimals[std::min(v.decimals.size(), s.decimals.size() - 1)];
    else if (!s.whole.empty())
      pos = s.whole.back();
    show_at(f, pos);
    // The buffer is reread only if it changed during the key read. Rereading every time would lose
    // typed zeros, since decimals 10 come back as 1.
    std::string shown(f->buffer);
    int key = read_key(f);
    if (shown != f->buffer)  // a hot key wrote a new value into the field
      v = num_read(f, s);
    bool was_first = first_key;
    first_key      = false;
    if (ends_edit(key)) return key;
    if (key >= '0' && key <= '9') {
      if (was_first && (f->flags & GET_CLEAR_FIRST)) v = NumValue{};
      std::string& part = in_decimals ? v.decimals : v.whole;
      size_t room       = in_decimals ? s.decimals.size() : s.whole.size();
      if (!in_decimals && part == "0") part.clear();  // a leading zero gives way to the next digit
      if (part.size() >= room) {
        beep();
        continue;
      }
      part += static_cast<char>(key);
      // Whole digits fill the field only when the mask has no decimals, as otherwise a point may
      // still follow.
      bool full = in_decimals ? part.size() == s.decimals.size()
                              : s.decimals.empty() && part.size() == s.whole.size();
      if (full && (f->flags & GET_AUTO_EXIT)) {
        // Returning skips the write at the head of the loop, and the validator reads the buffer,
        // not v.
        num_write(f, s, v);
        return KC_ENTER;
      }
    } else if (key == '.') {
      if (s.decimals.empty())
        beep();
      else
        in_decimals = true;
    } else if (key == '+' || key == '-') {
      if (s.sign < 0)
        beep();
      else
        v.negative = key == '-';
    } else if (key == KC_BACKSPACE) {
      // With no decimals left, one Backspace only returns to the whole part; the next one removes
      // a digit there.
      if (in_decimals && !v.decimals.empty())
        v.decimals.pop_back();
      else if (in_decimals)
        in_decimals = false;
      else if (!v.whole.empty())
        v.whole.pop_back();
      else
        beep();
    } else if (key == KC_DEL) {
      v           = NumValue{};
      in_decimals = false;
    } else if (key == KC_INS) {
      insert_mode = !insert_mode;
      apply_cursor_shape();
    } else {
      beep();
    }
  }
}

// ---- pick lists -----------------------------------------------------------

static int pick_edit(GetField* f) {
  int count = 0, longest = 1;
  // The list must end with a null pointer; choices beyond 1000 are ignored.
  while (count < 1000 && f->picklist[count]) {
    longest = std::max<int>(longest, static_cast<int>(std::strlen(f->picklist[count])));
    ++count;
  }
  if (count == 0) return text_edit(f, -1);
  longest   = std::min(longest, KIT_COLS - 4);
  int shown = std::min(count, KIT_ROWS - 4);
  // On a screen of 80 by 25, five choices of up to 10 characters give top 9 and left 33, ending at
  // row 15 and column 46: room for the border and a blank on either side of the text.
  int top = (KIT_ROWS - shown - 2) / 2, left = (KIT_COLS - longest - 4) / 2;
  int field_win = f->window;
  int w         = win_open_auto(top, left, top + shown + 1, left + longest + 3, nullptr,
                                WIN_BORDER | WIN_VISIBLE | win_style(1), 0, 0);
  if (w < 0) return text_edit(f, -1);
  // Start on the choice the field holds.
  std::string held(f->buffer);
  // The buffer is padded with blanks and the choices need not be. An all-blank buffer becomes
  // empty, as npos plus 1 is 0.
  held.erase(held.find_last_not_of(' ') + 1);
  int sel = 0;
  for (int i = 0; i < count; ++i)
    if (held == f->picklist[i]) sel = i;
  int first_shown = 0, key;
  int hl = win_get_attr(w, WA_HIGHLIGHT), normal = win_get_attr(w, WA_NORMAL);
  for (;;) {
    if (sel < first_shown) first_shown = sel;
    if (sel >= first_shown + shown) first_shown = sel - shown + 1;
    win_clear();
    for (int r = 0; r < shown; ++r) {
      std::string t(f->picklist[first_shown + r]);
      t.resize(static_cast<size_t>(longest), ' ');
      t = " " + t + " ";
      win_print_at_attr(r, 0, t.c_str(), first_shown + r == sel ? hl : normal);
    }
    key = key_get();
    if (win_current() != w) win_select(w);
    if (key == KC_UP) {
      if (sel == 0)
        beep();
      else
        --sel;
    } else if (key == KC_DOWN) {
      if (sel == count - 1)
        beep();
      else
        ++sel;
    } else if (key == KC_ENTER) {
      // The choice is padded or cut to exactly f->size characters and is not checked against the
      // mask.
      std::string t(f->picklist[sel]);
      t.resize(static_cast<size_t>(f->size), ' ');
      std::memcpy(f->buffer, t.data(), static_cast<size_t>(f->size));
      break;
    } else if (ends_edit(key)) {
      // Leaving by any other ending key keeps what the field held.
      break;
    } else if (key > 32 && key < 128) {
      int i = sel;
      // Starts behind the current choice and wraps round to it last, so pressing a letter again
      // walks through the choices that begin with it.
      for (int n = 0; n < count; ++n) {
        i = (i + 1) % count;
        if (std::toupper(static_cast<unsigned char>(f->picklist[i][0])) == std::toupper(key)) {
          sel = i;
          break;
        }
      }
    } else {
      beep();
    }
  }
  win_close(w);
  win_select(field_win);
  return key;
}

// ---- one field ------------------------------------------------------------

int get_edit_field(GetField* f, GetTable* table) {
  // A result of 0 means that no key was read, which get_read takes as a field to pass over. A
  // field that can be seen but not edited gives 0 without setting an error.
  if (!f || f->check != GET_FIELD_CHECK) {
    kit_errno = UI_ENOTTABLE;
    return 0;
  }
  if (!get_can_edit(f)) {
    if (!get_can_see(f)) kit_errno = UI_EACCESS;
    return 0;
  }
  if (f->before) f->before(table);
  // A form read from a hot-key handler edits a field of its own: the outer
  // field's cursor comes back with it.
  struct Restore {
    const GetField* field = editing_field;
    int pos               = editing_pos;
    ~Restore() {
      editing_field = field;
      editing_pos   = pos;
    }
  } restore;
  editing_field = nullptr;
  f->offset     = 0;
  get_show_field(f, 1);
  int key, startpos = -1;
  for (;;) {
    key = f->picklist ? pick_edit(f) : f->numeric ? numeric_edit(f) : text_edit(f, startpos);
    // Esc skips the validator, so a field holding a refused value can still be left.
    if (key == KC_ESC || !f->validate) break;
    int r = f->validate(f->buffer, table);
    if (r <= 0) break;
    // A positive result refuses the value and names a position counted from 1, so 3 restarts the
    // text editor at index 2.
    startpos = r - 1;
  }
  // Cleared before the after hook and the final redraw, so get_edit_cursor no longer reports this
  // field to them.
  editing_field = nullptr;
  if (f->after) f->after(table);
  f->offset = 0;
  get_show_field(f, 2);
  return key;
}
