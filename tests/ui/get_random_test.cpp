// Random keys into random pictures: whatever is typed, a field keeps its
// length, its literal characters and, starting from text that fits, its
// mask's character classes, and the reader always comes back. The count comes from UI_RANDOM_FIELDS
// (300).
#include "ui_test.h"

#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// Builds a random mask, a starting text, options and keys for one field per round, lets get_read
// consume the keys and checks the stored text position by position. The predicate here serves
// twice: it filters the starting characters and later judges the result.
bool fits_or_space(char m, char c) {
  switch (m) {
    case '9':
    case '#': return c == ' ' || (c >= '0' && c <= '9');
    case 'a': return c == ' ' || std::isalpha(static_cast<unsigned char>(c));
    case 'A': return c == ' ' || (c >= 'A' && c <= 'Z');
    case 'X': return !(c >= 'a' && c <= 'z');
    default: return true;
  }
}

using GetRandomTest = UiTest;

TEST_F(GetRandomTest, FieldsKeepTheirShapeUnderAnyKeys) {
  const char* env = std::getenv("UI_RANDOM_FIELDS");
  int rounds      = env ? std::atoi(env) : 300;
  // The seed is fixed, so a failing round comes back on the next run, and raising the count keeps
  // the earlier rounds the same.
  std::mt19937 rng(12345);
  const std::string pictures = "xX9aA#-./() ";
  const int special[]        = {KC_LEFT, KC_RIGHT, KC_BACKSPACE, KC_DEL, KC_INS, KC_HOME, KC_END,
                                kc_f(5), 1,        27 + 256,     200};
  int w = win_open(2, 0, 20, 79, nullptr, WIN_BORDER | WIN_VISIBLE, 0, 0, 7, ' ');
  for (int round = 0; round < rounds; ++round) {
    int len = static_cast<int>(rng() % 12) + 1;
    std::string mask, text;
    for (int i = 0; i < len; ++i) {
      mask += pictures[rng() % pictures.size()];
      char c;
      // Two draws in three give a space, the others a code from '0' to 'k'. Drawing repeats until
      // the character fits, because a misfit that no key overwrites would fail the check at the
      // end.
      do c = rng() % 3 ? ' ' : static_cast<char>('0' + rng() % 60);
      while (!fits_or_space(mask.back(), c));
      text += c;
    }
    bool numeric = mask.find('#') != std::string::npos;
    int flags    = GET_TEXT | (rng() % 4 == 0 ? GET_CLEAR_FIRST : 0);
    GetTable* t  = get_table_new("R");
    // Twelve characters at most plus the terminator fit easily.
    char var[16];
    std::strcpy(var, text.c_str());
    ASSERT_EQ(get_field_add_ex(t, w, 1, 1, var, mask.c_str(), nullptr, nullptr, nullptr, -1, -1,
                               static_cast<int>(rng() % 2 ? -1 : len / 2 + 1), flags, nullptr,
                               nullptr, nullptr),
              0);
    get_set_insert_mode(rng() % 2);
    int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i)
      keys({rng() % 3 ? static_cast<int>(32 + rng() % 96)
                      : special[rng() % (sizeof special / sizeof *special)]});
    // The table has one field, so this Enter must end the read. The pending check below shows that
    // no key was left over for the next round.
    keys({KC_ENTER});
    EXPECT_EQ(get_read(t), KC_ENTER) << mask;
    ASSERT_EQ(std::strlen(var), static_cast<size_t>(len)) << mask;
    for (int i = 0; i < len; ++i) {
      char m = mask[i];
      // One '#' makes the whole mask numeric, and a sign position may then change, so it is not
      // compared.
      if (!std::strchr("xX9aA#", m) && !(numeric && (m == '-' || m == '+'))) {
        EXPECT_EQ(var[i], m) << mask << " at " << i;
      } else if (!numeric) {
        EXPECT_TRUE(fits_or_space(m, var[i])) << mask << " '" << var << "' at " << i;
      }
    }
    get_table_free(t);
    ASSERT_EQ(kit_headless_pending(), 0u);
  }
}

}  // namespace
