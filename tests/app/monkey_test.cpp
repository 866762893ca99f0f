// The monkey: random keys of every kind the program knows, weighted toward
// the function keys, typed into the whole program on a datafile of 200
// videos. Whenever the program quits it is started again with the keys left.
// Nothing may crash (the sanitizer build runs this too) or hang, and every
// datafile left behind must pass the engine's checker and velmora-tool check.
// VELMORA_MONKEY_KEYS sets the number of keys (20000), VELMORA_MONKEY_SEED
// the seed.
#include <cstring>
#include <map>
#include <random>

#include "videos.h"

namespace {

// A text quoted for the shell.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

long env_number(const char* name, long fallback) {
  const char* v = getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// The keys, in weighted groups.
std::vector<int> function_keys() {
  std::vector<int> k;
  for (int n = 1; n <= 10; n++) k.push_back(kc_f(n));
  for (int n : {5, 6}) k.push_back(kc_shift_f(n)), k.push_back(kc_ctrl_f(n));
  return k;
}
std::vector<int> moving_keys() {
  return {KC_UP,        KC_DOWN,     KC_LEFT,      KC_RIGHT,     KC_HOME,      KC_END,
          KC_PGUP,      KC_PGDN,     KC_INS,       KC_DEL,       KC_CTRL_LEFT, KC_CTRL_RIGHT,
          KC_CTRL_HOME, KC_CTRL_END, KC_CTRL_PGUP, KC_CTRL_PGDN, KC_TAB,       KC_BACKSPACE};
}
std::vector<int> text_keys() {
  std::vector<int> k;
  // No ':', '\\', '/' or '.': every name typed stays a plain name in the
  // test's own directory.
  for (int c = ' '; c < 127; c++)
    if (!std::strchr(":\\/.", c)) k.push_back(c);
  for (int c = 1; c <= 26; c++) k.push_back(c);
  for (int c = 'a'; c <= 'z'; c++) k.push_back(kc_alt(c));
  for (int c : {'y', 'n', 'Y', ' '}) k.push_back(c), k.push_back(c);  // the answers
  return k;
}

}  // namespace

TEST_F(AppTest, MonkeyTwentyThousandKeys) {
  const long count    = env_number("VELMORA_MONKEY_KEYS", 20000);
  const unsigned seed = unsigned(env_number("VELMORA_MONKEY_SEED", 20261222));
  SCOPED_TRACE("VELMORA_MONKEY_SEED=" + std::to_string(seed));
  setenv("VELMORA_PRINTER", path("printer.out").c_str(), 1);

  std::mt19937 rng(seed);
  std::vector<std::vector<std::string>> all;
  for (int i = 0; i < 200; i++) {
    std::string n = std::to_string(rng() % 1000);
    all.push_back(vids::video({"Video " + n, "Star " + std::to_string(i), "PG", "drama",
                               std::to_string(1900 + i % 120), "shelf " + n, "***", "short note",
                               i % 3 ? std::string(649, ' ') : "notes of video " + n}));
  }
  vids::store("movies", all);

  const std::vector<int> groups[] = {
      function_keys(), moving_keys(), text_keys(), {KC_ENTER, KC_ESC, KC_CTRL_ENTER}};
  std::discrete_distribution<int> group({45, 15, 30, 10});
  std::vector<int> typed;
  for (long i = 0; i < count; i++) {
    const auto& g = groups[group(rng)];
    typed.push_back(g[rng() % g.size()]);
  }

  // Rounds of 500 keys, each typed into a fresh start of the program on the
  // datafile: every other round begins in the browse screen. A round that
  // quits early starts again with the keys it left.
  const size_t round = 500;
  size_t at          = 0;
  int starts         = 0;
  std::map<std::string, int> shown;  // what the message box said, and how often
  for (int r = 0; at < typed.size(); r++) {
    size_t end  = std::min(typed.size(), at + round);
    bool browse = r % 2 == 0;
    while (at < end) {
      again();
      if (browse) kit_headless_keys({'E', KC_ENTER, 'E', KC_ENTER});
      for (size_t i = at; i < end; i++) kit_headless_key(typed[i]);
      bool quit = run({"movies"});
      ++starts;
      for (const auto& m : app.messages) ++shown[m];
      size_t left = kit_headless_pending();
      ASSERT_LE(left, end - at);
      at = end - left;
      if (!quit) break;  // every key of the round was read
      browse = false;
    }
    at = end;
  }
  again();
  unsetenv("VELMORA_PRINTER");
  std::cerr << "monkey: " << typed.size() << " keys, " << starts << " starts, "
            << videos("movies").size() << " videos left\n";
  for (auto& [m, n] : shown) std::cerr << "  " << n << "x " << m << "\n";
  if (count >= 10000) {  // the browse screen was reached and worked in
    EXPECT_GT(shown["WIPE THIS VIDEO FROM DISK? y/n"], 0);
    EXPECT_GT(shown[" Save any changes (if made) to current video ?"], 0);
  }

  // Every datafile left behind with both its files is sound.
  std::istringstream files(listing());
  std::string file;
  int checked = 0;
  while (std::getline(files, file)) {
    if (file.size() < 4 || file.substr(file.size() - 3) != ".DB") continue;
    std::string name = file.substr(0, file.size() - 3);
    if (!exists(name + ".IDX")) continue;
    EXPECT_EQ(vids::check(name.c_str()), "") << name;
#ifdef VELMORA_TOOL
    int st = std::system(("cd " + quote(dir_) + " && " + quote(VELMORA_TOOL) + " check " +
                          quote(name) + " >/dev/null")
                             .c_str());
    EXPECT_EQ(st, 0) << "velmora-tool check " << name;
#endif
    ++checked;
  }
  EXPECT_GE(checked, 1);
  EXPECT_TRUE(exists("MOVIES.DB"));
}
