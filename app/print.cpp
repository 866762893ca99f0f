// print.cpp - the video listing and the manual, to the printer.
//
// Both go out through the kit's printer output byte for byte: line ends are
// a line feed alone, and the listing ends with a form feed. Each command is
// one print job, ended by end_print_job: a printer command is waited for
// without freezing the screen, a failed job is reported, and a job that went
// through says where it went.
#include <cstdio>
#include <string>

#include "app/state.h"
#include "dos/dos.h"

namespace {

constexpr int kRecordBuffer = 950;

struct Label {
  const char* text;
  int field;
};
const Label kLabels[8] = {
    {" TITLE:    ", 0}, {" STARRING: ", 1}, {" RATED: ", 2},    {" CATEGORY: ", 3},
    {" YEAR: ", 4},     {" LOCATION: ", 5}, {" CRITIQUE: ", 6}, {" COMMENTS: ", 7},
};

void print_video(char** fields, bool all) {
  if (!all) {
    prn_puts(fields[0] ? fields[0] : "");
    prn_putc('\n');
    return;
  }
  for (const Label& l : kLabels) {
    prn_puts(l.text);
    prn_puts(fields[l.field] ? fields[l.field] : "");
    prn_putc('\n');
  }
  prn_puts("\n\n");
}

// Steps 1 to 8 of the listing; the caller closes the datafile and ends the
// print job. The count of videos printed, or -1 when the listing did not get
// to its end.
int32_t listing() {
  iclose_db(app.cur_db);
  app.cur_db = open_current(app.datafile_name);
  if (!app.cur_db) {
    if (ierrno != IE_LOCKED) msgbox(" Please open a data file. ", MSG_WAIT);
    return -1;
  }
  app.title_ih = ihandle(app.cur_db, "title");
  if (!app.title_ih) {
    msgbox(" Error accessing index file. ", MSG_WAIT);
    return -1;
  }
  if (ifirst(app.cur_db, app.title_ih) != I_DONE) {
    beep();
    msgbox(" Index file error or else datafile is empty. ", MSG_WAIT);
    return -1;
  }
  if (msgbox("  MAKE CERTAIN PRINTER IS ON ! ", MSG_WAIT) == KC_ESC) return -1;
  int choice = msgbox(" Print (t)itles only or (a)ll information ? ", MSG_WAIT);
  if (choice == KC_ESC) return -1;
  bool all = choice == 'a' || choice == 'A';

  prn_puts("\n\n                             << VIDEO LISTING >>\n\n");
  if (app.datafile_name[0]) {
    prn_puts("Diskfile:");
    prn_puts(app.datafile_name);
    prn_puts("\n\n");
  }
  app.title_ih = ihandle(app.cur_db, "title");
  if (!app.title_ih) {
    msgbox(" Unable to access index file. Disk/Hardware error. ", MSG_WAIT);
    return -1;
  }
  static char buf[kRecordBuffer];
  char* fields[10];
  int32_t count = 0;
  for (;;) {
    ++count;
    int16_t len = 0;
    if (igetreclen(app.cur_db, app.title_ih, &len) == I_FAIL) {
      beep();
      msgbox(" Fatal file error: igetreclen() ", MSG_WAIT);
      return -1;
    }
    // A record too large for the buffer was not written by this program: it
    // is counted but not printed.
    if (len >= 0 && len < kRecordBuffer) {
      if (igetrec(app.cur_db, app.title_ih, fields, buf, uint16_t(len) + 1) != I_DONE) {
        beep();
        msgbox(" Internal error: igetrec() ", MSG_WAIT);
        return -1;
      }
      print_video(fields, all);
    }
    if (inext(app.cur_db, app.title_ih) != I_DONE) break;
  }
  char line[40];
  std::snprintf(line, sizeof line, "No. Printed = %ld\n", long(count));
  prn_puts(line);
  prn_putc('\f');
  return count;
}

}  // namespace

int cmd_print_listing(Menu*) {
  int32_t count = listing();
  if (app.cur_db) iclose_db(app.cur_db);
  std::string what = std::to_string(count) + (count == 1 ? " video" : " videos");
  end_print_job(count >= 0 ? what.c_str() : nullptr);
  return 1;
}

int cmd_print_manual(Menu*) {
  int k = msgbox(" IS THE PRINTER READY ? (y/n) ", MSG_WAIT);
  if (k != 'y' && k != 'Y') return 0;
  // Text mode: carriage returns are dropped and a Ctrl+Z ends the manual.
  // Opened for reading only, so that a manual installed read-only prints too.
  const char* const names[] = {"manual.doc", "b:manual.doc", "c:velmoramanual.doc"};
  int16_t fd                = -1;
  for (const char* n : names)
    if ((fd = dos_open(n, DOS_RDONLY | DOS_TEXT)) >= 0) break;
  // Then the one shipped with the program (beside it, or installed).
  std::string dir;
  if (fd < 0 && dos_find_program_file("MANUAL.DOC", dir))
    fd = dos_open((dir + "MANUAL.DOC").c_str(), DOS_RDONLY | DOS_TEXT);
  if (fd < 0) {
    msgbox("MANUAL.DOC file not found! Make sure disk is in drive. ", MSG_WAIT);
    return 0;
  }
  char buf[512];
  int32_t n;
  while ((n = dos_read(fd, buf, sizeof buf)) > 0)
    for (int32_t i = 0; i < n; ++i) prn_putc(static_cast<unsigned char>(buf[i]));
  dos_close(fd);
  end_print_job("Documentation");
  return 0;
}
