// Form tables and fields: making, showing, committing and freeing them.
#include "ui/ui.h"
#include "ui/ui_internal.h"
#include "kit/kit.h"
#include "dos/cp437.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

constexpr int kMaxFields = 30000;  // longest field list trusted; longer is a cycle

static GetTable* default_table;
static int access_level;

int get_set_access_level(int level) {
  std::swap(access_level, level);
  return level;
}

bool get_can_see(const GetField* f) { return (f->flags & GET_ACCESS_MASK) % 10 <= access_level; }

bool get_can_edit(const GetField* f) {
  return get_can_see(f) && (f->flags & GET_ACCESS_MASK) / 10 <= access_level;
}

bool get_is_input(char m) { return std::strchr("xX9aA#", m) && m; }

bool get_fits(char m, int ch, bool numeric) {
  switch (m) {
    case 'x':
    case 'X':
      // Every character of the code page: the accented letters above 127
      // are typed as their own bytes.
      return ch >= 32 && ch <= 255;
    case '9': return ch >= '0' && ch <= '9';
    case 'a':
    case 'A': return cp437_is_letter(ch);
    case '#': return numeric && ch >= '0' && ch <= '9';
    default: return false;
  }
}

int get_convert(char m, int ch) {
  if (m == 'X' || m == 'A') return cp437_upper(ch);
  return ch;
}

int get_edit_len(const GetField* f) {
  return std::min<int>(f->size, static_cast<int>(std::strlen(f->mask)));
}

void get_normalize(GetField* f) {
  size_t len = std::strlen(f->buffer);
  if (len < static_cast<size_t>(f->size)) {
    std::memset(f->buffer + len, ' ', f->size - len);
    f->buffer[f->size] = '\0';
  }
  int n = get_edit_len(f);
  for (int i = 0; i < n; ++i) {
    char m = f->mask[i];
    if (get_is_input(m) || (f->numeric && (m == '+' || m == '-'))) continue;
    f->buffer[i] = m;
  }
}

GetTable* get_table_new(const char* name) {
  GetTable* t = new (std::nothrow) GetTable{};
  if (!t) {
    kit_errno = UI_ENOMEM;
    return nullptr;
  }
  if (name) {
    std::strncpy(t->name, name, sizeof t->name - 1);
    t->name[sizeof t->name - 1] = '\0';
  }
  t->check = GET_TABLE_CHECK;
  return t;
}

GetTable* get_default_table() {
  if (!default_table) default_table = get_table_new("DEFAULT");
  return default_table;
}

static void free_field(GetField* f) {
  f->check = 0;
  delete[] f->helpkey;
  delete[] f->mask;
  delete[] f->buffer;
  delete f;
}

void get_free_fields(GetTable* t) {
  if (!t || t->check != GET_TABLE_CHECK) {
    kit_errno = UI_ENOTTABLE;
    return;
  }
  GetField* f = t->first;
  for (int n = 0; f && f->check == GET_FIELD_CHECK && n < kMaxFields; ++n) {
    GetField* next = f->next;
    free_field(f);
    f = next;
  }
  t->first = t->last = t->current = t->start = nullptr;
}

void get_table_free(GetTable* t) {
  if (!t || t->check != GET_TABLE_CHECK) return;
  get_free_fields(t);
  if (t == default_table) default_table = nullptr;
  t->check = 0;
  delete t;
}

// The text a variable shows when its field is made.
static std::string variable_text(const void* var, int kind) {
  char tmp[64];
  if (kind == GET_INT) {
    std::snprintf(tmp, sizeof tmp, "%d", *static_cast<const int*>(var));
    return tmp;
  }
  if (kind == GET_DOUBLE) {
    std::snprintf(tmp, sizeof tmp, "%.9lf", *static_cast<const double*>(var));
    return tmp;
  }
  return static_cast<const char*>(var);
}

static int kind_of(const GetField* f) {
  if (f->flags & GET_INT) return GET_INT;
  if (f->flags & GET_DOUBLE) return GET_DOUBLE;
  return GET_TEXT;
}

int get_field_add_ex(GetTable* table, int window, int row, int col, void* variable,
                     const char* picture, GetValidate validate, const char* prompt,
                     const char* helpkey, int edit_attr, int idle_attr, int maxlen, int flags,
                     const char* const* picklist, GetHook before, GetHook after) {
  if (!table && !(table = get_default_table())) {
    kit_errno = UI_ENOMEM;
    return -1;
  }
  if (table->check != GET_TABLE_CHECK) {
    kit_errno = UI_ENOTTABLE;
    return -1;
  }
  if (!variable) {
    kit_errno = UI_EBADFIELD;
    return -1;
  }
  if (!(flags & (GET_INT | GET_DOUBLE))) flags |= GET_TEXT;
  if (window == -1) window = win_current();
  GetField* f = new (std::nothrow) GetField{};
  if (!f) {
    kit_errno = UI_ENOMEM;
    return -1;
  }
  f->check         = GET_FIELD_CHECK;
  f->row           = static_cast<int16_t>(row);
  f->col           = static_cast<int16_t>(col);
  f->variable      = variable;
  f->picture       = picture;
  f->prompt        = prompt;
  f->validate      = validate;
  f->maxlen        = static_cast<int16_t>(maxlen);
  f->flags         = static_cast<int16_t>(flags);
  f->picklist      = picklist;
  f->before        = before;
  f->after         = after;
  f->window        = window;
  int kind         = kind_of(f);
  std::string text = variable_text(variable, kind);
  std::string mask = picture ? std::string(picture) : std::string(text.size(), 'x');
  f->numeric       = mask.find('#') != std::string::npos;
  size_t size      = (kind == GET_TEXT || !picture) ? text.size() : mask.size();
  f->size          = static_cast<int16_t>(std::min<size_t>(size, 0x7FFF));
  f->helpkey       = ui_strdup(helpkey);
  f->mask          = ui_strdup(mask.c_str());
  f->buffer        = new (std::nothrow) char[f->size + 1];
  if (!f->mask || !f->buffer || (helpkey && !f->helpkey)) {
    free_field(f);
    kit_errno = UI_ENOMEM;
    return -1;
  }
  if (kind == GET_TEXT) {
    std::memcpy(f->buffer, text.data(), f->size);
    f->buffer[f->size] = '\0';
  } else if (f->numeric) {
    std::memset(f->buffer, ' ', f->size);
    f->buffer[f->size] = '\0';
    get_numeric_load(f, text.c_str());
  } else {
    // Right-aligned in the field, as numbers are.
    std::memset(f->buffer, ' ', f->size);
    f->buffer[f->size] = '\0';
    size_t n           = std::min<size_t>(text.size(), f->size);
    std::memcpy(f->buffer + f->size - n, text.data(), n);
  }
  int width = std::min<int>(f->size, static_cast<int>(mask.size()));
  if (maxlen != -1 && maxlen >= 0) width = std::min(width, maxlen);
  f->width = static_cast<int16_t>(width);
  f->edit_attr =
      static_cast<int16_t>(edit_attr == -1 ? win_get_attr(window, WA_HIGHLIGHT) : edit_attr);
  f->idle_attr =
      static_cast<int16_t>(idle_attr == -1 ? win_get_attr(window, WA_SECOND) : idle_attr);
  if (table->last)
    table->last->next = f;
  else
    table->first = f;
  table->last = f;
  get_show_field(f, 2);
  return 0;
}

int get_field_add(GetTable* table, int window, int row, int col, char* variable,
                  const char* picture, GetValidate validate, const char* prompt,
                  const char* helpkey, int edit_attr, int idle_attr) {
  return get_field_add_ex(table, window, row, col, variable, picture, validate, prompt, helpkey,
                          edit_attr, idle_attr, -1, GET_TEXT, nullptr, nullptr, nullptr);
}

int get_show_field(GetField* f, int how) {
  if (!f || f->check != GET_FIELD_CHECK) {
    kit_errno = UI_ENOTTABLE;
    return -1;
  }
  if (how != 1 && how != 2) return -1;
  f->attr = how == 1 ? f->edit_attr : f->idle_attr;
  get_normalize(f);
  if (!get_can_see(f)) return 0;
  int prev = win_current();
  if (prev != f->window) win_select(f->window);
  int off = std::clamp<int>(f->offset, 0, std::max(0, f->size - f->width));
  std::string shown(f->buffer + off, static_cast<size_t>(f->width));
  if (!shown.empty()) win_print_at_attr(f->row, f->col, shown.c_str(), f->attr);
  int pos;
  if (how == 1 && f->width > 0 && get_edit_cursor(f, &pos))
    win_goto(f->row, f->col + std::clamp(pos - off, 0, f->width - 1));
  else
    win_goto(f->row, f->col);
  if (prev != f->window && prev >= 0) win_select(prev);
  return 0;
}

// A number's text from a field's buffer: what sscanf should read.
static std::string number_text(const GetField* f) {
  if (f->numeric) return get_numeric_text(f);
  std::string s;
  for (const char* p = f->buffer; *p; ++p)
    if (*p != ' ') s += *p;
  return s;
}

void get_commit(GetTable* t) {
  if (!t || t->check != GET_TABLE_CHECK) {
    kit_errno = UI_ENOTTABLE;
    return;
  }
  int n = 0;
  for (GetField* f = t->first; f && ++n <= kMaxFields; f = f->next) {
    if (f->check != GET_FIELD_CHECK) {
      kit_errno = UI_EBADFIELD;
      return;
    }
    get_normalize(f);
    switch (kind_of(f)) {
      case GET_INT:
        std::sscanf(number_text(f).c_str(), "%d", static_cast<int*>(f->variable));
        break;
      case GET_DOUBLE:
        std::sscanf(number_text(f).c_str(), "%lf", static_cast<double*>(f->variable));
        break;
      default: std::memcpy(f->variable, f->buffer, static_cast<size_t>(f->size) + 1);
    }
  }
}

int get_add(int row, int col, char* variable, const char* picture) {
  return get_field_add(nullptr, -1, row, col, variable, picture, nullptr, nullptr, nullptr, -1, -1);
}

int get_read_default() {
  GetTable* t = get_default_table();
  if (!t) {
    kit_errno = UI_ENOMEM;
    return -1;
  }
  int key = get_read(t);
  get_free_fields(t);
  return key;
}
