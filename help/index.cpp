// index.cpp - loading the help index, looking keys up, the text file's life.
#include <cstring>

#include "dos/dos.h"
#include "help/help.h"
#include "kit/kit.h"

namespace {

HelpIndexEntry g_index[MAXHLP];  // zero at start; filled by help_open
int g_loaded   = -1;             // number of the last entry loaded, -1 none
int16_t g_text = -1;             // the open VELMORA.MSG, or -1

// Buffered byte source over a text-mode handle. Positions do not matter while the index is read, so
// reading ahead is fine.
class ByteReader {
 public:
  explicit ByteReader(int16_t fd) : fd_(fd) {}
  // The next byte, or -1 at the end of the data (or a read error).
  int get() {
    if (pos_ == len_) {
      if (done_) return -1;
      int32_t n = dos_read(fd_, buf_, sizeof buf_);
      if (n <= 0) {
        done_ = true;
        return -1;
      }
      len_ = n;
      pos_ = 0;
    }
    return buf_[pos_++];
  }

 private:
  int16_t fd_;
  uint8_t buf_[512];
  int32_t len_ = 0, pos_ = 0;
  bool done_ = false;
};

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

int help_load_index(int16_t file, HelpIndexEntry* table) {
  ByteReader in(file);
  int n = -1;
  int c = in.get();
  while (c != -1) {
    if (++n == MAXHLP) {
      error_box("HELP INDEX", "Help indexes exceeds MAXHLP");
      return MAXHLP;
    }
    HelpIndexEntry& e = table[n];
    std::memset(e.key, 0, sizeof e.key);
    e.offset = -1;
    // Key, terminator included. Past 39 characters the key is cut: the rest
    // is read and dropped, and its terminator still ends the stored key.
    int len = 0;
    for (;;) {
      const bool end = c == 0 || c == '\n';
      if (len < HELP_KEYSIZE - 1 || end) e.key[len++] = char(c);
      if (end) break;
      c = in.get();
      if (c == -1) break;
    }
    // Filler up to the first digit, then the number. Digits past the range
    // of a 32-bit offset keep it at its largest value.
    do c = in.get();
    while (c != -1 && !is_digit(c));
    if (c != -1) {
      int64_t v = 0;
      while (is_digit(c)) {
        v = v * 10 + (c - '0');
        if (v > INT32_MAX) v = INT32_MAX;
        c = in.get();
      }
      e.offset = int32_t(v);
      // Control bytes between the number and the next key.
      while (c != -1 && c < 0x20) c = in.get();
    }
  }
  return n;
}

int help_open(const char* text_name, const char* index_name) {
  help_close();
  std::memset(g_index, 0, sizeof g_index);
  g_loaded = -1;
  g_text   = dos_open(text_name, DOS_RDONLY | DOS_TEXT);
  if (g_text < 0) return -1;
  int16_t ndx = dos_open(index_name, DOS_RDONLY | DOS_TEXT);
  if (ndx < 0) return -2;
  g_loaded = help_load_index(ndx, g_index);
  if (g_loaded >= MAXHLP) g_loaded = MAXHLP - 1;
  return dos_close(ndx) == 0 ? 0 : -3;
}

int help_find(char* key) {
  if (key == nullptr) return 0;
  for (char* p = key; *p; ++p) *p = dos_upper(*p);
  if (g_loaded < 1 || g_text < 0) return 0;
  const size_t klen = std::strlen(key);
  const int32_t n   = g_index[0].offset;
  for (int i = 1; i <= n && i <= g_loaded; ++i) {
    const HelpIndexEntry& e = g_index[i];
    // The stored key need not hold a NUL (an LF may fill its last byte).
    if (strnlen(e.key, HELP_KEYSIZE) != klen || std::memcmp(e.key, key, klen) != 0) continue;
    if (e.offset < 0) return 0;
    return dos_seek(g_text, e.offset, DOS_SEEK_SET) == e.offset ? 1 : 0;
  }
  return 0;
}

int help_close() {
  if (g_text < 0) return 0;
  int r  = dos_close(g_text);
  g_text = -1;
  return r;
}

const HelpIndexEntry* help_index() { return g_index; }

int16_t help_text_file() { return g_text; }

int help_read_line(char* line) {
  // One byte at a time: the handle is unbuffered, so its position after each
  // line is exactly where the next line begins (the pager seeks back to it).
  int n = 0;
  if (g_text >= 0) {
    while (n < HELP_LINE_MAX) {
      char c;
      if (dos_read(g_text, &c, 1) != 1) break;
      line[n++] = c;
      if (c == '\n') break;
    }
  }
  line[n] = 0;
  return n;
}
