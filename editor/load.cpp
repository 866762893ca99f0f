// load.cpp - ed_load: a file into the text, or the offer to start empty.
#include "dos/dos.h"
#include "editor/text.h"
#include "kit/kit.h"

#include <cstdio>
#include <cstring>

namespace {

// Reads the file through a small buffer, one byte at a time for the loader.
struct FileBytes {
  int16_t fd = -1;
  uint8_t buf[512];
  int32_t have = 0, at = 0;
  bool failed = false;
  static int next(void* ctx) {
    FileBytes* f = static_cast<FileBytes*>(ctx);
    if (f->at == f->have) {
      f->have = dos_read(f->fd, f->buf, sizeof f->buf);
      f->at   = 0;
      if (f->have <= 0) {
        f->failed = f->have < 0;
        f->have   = 0;
        return -1;
      }
    }
    return f->buf[f->at++];
  }
};

void close_prompt(int w, int previous) {
  win_close(w);
  win_select(previous);
}

}  // namespace

int ed_load(Editor* ed, const char* filename) {
  if (!ed || ed->tag != ED_TAG || !filename) return -1;
  int previous = win_current();
  int w        = win_open_auto(ed->bottom, ed->left, ed->bottom, ed->right, nullptr, 0, 0, 0);
  if (w < 0) return 1;
  // Never through a symbolic link: the files handed to the editor lie in the
  // working folder, which may be shared.
  int16_t fd = dos_open(filename, DOS_RDONLY | DOS_BINARY | DOS_NOFOLLOW);
  if (fd < 0) {
    // The message buffer holds 68 characters, so the name shown has at most
    // 33; it is cut further so that the question fits the window's width.
    static const char format[] = "file '%.*s' does not exist.  Create?";
    int room                   = ed->right - ed->left + 1 - int(sizeof format - 1 - 4);
    if (room > 33) room = 33;
    if (room < 1) room = 1;
    char msg[68];
    std::snprintf(msg, sizeof msg, format, room, filename);
    win_print_at_attr(0, 0, msg, -1);
    win_show(w);
    int key;
    do key = key_get();
    while (key != 'y' && key != 'Y' && key != 'n' && key != 'N');
    if (key == 'n' || key == 'N') {
      win_print_at_attr(0, int(std::strlen(msg)), " NO.  Aborting.", -1);
      close_prompt(w, previous);
      return -1;
    }
    win_clear();
    close_prompt(w, previous);
    ed_set_text(*ed, "", 0);
    return 0;
  }
  ed->load_fd = fd;
  FileBytes src;
  src.fd = fd;
  int rc = ed_load_bytes(*ed, {FileBytes::next, &src});
  dos_close(fd);
  ed->load_fd = -1;
  if (src.failed) {  // a read error: no half text, and the caller may retry
    ed_set_text(*ed, "", 0);
    rc = -1;
  }
  // Refused or not, the prompt window goes again (a caller that retries must
  // not run out of windows).
  close_prompt(w, previous);
  return rc;
}
