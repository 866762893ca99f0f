// Fuzzes the help file pair: a damaged VELMORA.NDX or VELMORA.MSG must never
// crash or hang the program.
//
// Input: two bytes (little-endian) give the length of the index part; the
// index follows, the rest is the text file. Both are written to a scratch
// directory, opened with help_open under the headless kit, and then the
// first few keys found in the table are shown through F1 with a few page
// moves each.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "help/help.h"
#include "kit/kit.h"

namespace {

void setup() {
  static bool done = false;
  if (done) return;
  done        = true;
  char tmpl[] = "/tmp/velmora-fuzz-help-XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) abort();
}

void write(const char* name, const uint8_t* d, size_t n) {
  FILE* f = fopen(name, "wb");
  if (!f) abort();
  if (n) fwrite(d, 1, n, f);
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  if (size < 2) return 0;
  size_t ndx = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
  write("VELMORA.NDX", data + 2, ndx);
  write("VELMORA.MSG", data + 2 + ndx, size - 2 - ndx);

  kit_headless_begin();
  video_init(0);
  kit_start();
  kit_headless_key(KC_ESC);  // for the "HELP INDEX" box, should it come up
  help_open("VELMORA.MSG", "VELMORA.NDX");
  help_set_window(8, 28, 18, 75, " << [F1] >> To Exit Help >> ", 3, nullptr);
  help_set_handler(help_handler);

  const HelpIndexEntry* t = help_index();
  for (int i = 0; i < MAXHLP; ++i)
    if (t[i].key[HELP_KEYSIZE - 1] != 0 && t[i].key[HELP_KEYSIZE - 1] != '\n')
      abort();  // key overran
  char key[HELP_KEYSIZE + 1];
  int shown = 0;
  for (int i = 1; i < MAXHLP && shown < 4; ++i) {
    if (t[i].key[0] == 0) continue;
    std::memcpy(key, t[i].key, HELP_KEYSIZE);
    key[HELP_KEYSIZE] = 0;
    help_set_key(key);
    ++shown;
    kit_headless_keys({KC_F1, KC_PGDN, KC_PGDN, KC_PGUP, KC_PGDN, KC_F1, 'x'});
    try {
      while (key_get() != 'x') {
      }
    } catch (const KitKeysExhausted&) {
      abort();  // help kept reading keys after its F1
    }
    if (win_count() != 0) abort();  // the help window was left open
  }
  help_set_key(nullptr);
  help_close();
  return 0;
}
