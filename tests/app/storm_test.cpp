// A storm of random keys through the whole program: it never crashes, and
// every datafile it leaves behind passes the engine's consistency check.
#include <dirent.h>

#include <random>

#include "fixture.h"

namespace {

// Keys that reach every screen of this program. No ':', '\' or '.', so every
// name typed stays a plain name in the test's own directory.
const int kKeys[] = {
    KC_ENTER, KC_ENTER,      KC_ESC,        KC_UP, KC_DOWN, KC_LEFT, KC_RIGHT, KC_DEL, KC_BACKSPACE,
    KC_INS,   KC_CTRL_ENTER, KC_CTRL_ENTER, KC_F1, 315 + 9, 'a',     'b',      'e',    'm',
    'o',      'l',           'c',           'y',   'Y',     'n',     '1',      '9',    ' ',
    'x',      'A',           'E',           'M',   'O',     'L'};

long storm_keys() {
  const char* env = std::getenv("VELMORA_STORM_KEYS");
  long n          = env ? std::atol(env) : 20000;
  return n > 0 ? n : 20000;
}

void check_datafiles(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 3 && n.substr(n.size() - 3) == ".DB") names.push_back(n.substr(0, n.size() - 3));
  }
  closedir(d);
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    Database* db = iopen_db(n.c_str());
    ASSERT_NE(db, nullptr);
    if (ierrno == 0) EXPECT_EQ(icheck_db(db, nullptr, nullptr), 0);
    iclose_db(db);
  }
}

}  // namespace

TEST_F(AppTest, RandomKeysNeverBreakTheProgramOrItsDatafiles) {
  std::mt19937 rng(20261222);
  const long total = storm_keys();
  long sent        = 0;
  int runs         = 0;
  while (sent < total) {
    again();
    // Each run gets a slice of keys; a run ends by quitting or by running out.
    long slice = std::min<long>(total - sent, 200 + long(rng() % 400));
    for (long i = 0; i < slice; i++) kit_headless_key(kKeys[rng() % std::size(kKeys)]);
    sent += slice;
    run();
    runs++;
    if (app.cur_db) iclose_db(app.cur_db);
    app.cur_db = nullptr;
  }
  EXPECT_GT(runs, 0);
  check_datafiles(dir_);
}
