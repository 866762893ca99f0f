// Data-entry forms: the field editor's keys under each picture, moving
// through a form, hot keys and help inside an edit, and refused records.
#include "ui_test.h"

#include <cstring>

namespace {

// Drives the form reader with queued keys and checks variables, edit buffers, screen cells, beeps
// and error codes. The fixture's window starts at row 5, column 5 with a border, so a field at row
// 1, column 2 shows at screen row 7, column 8. Keys must be queued before the read starts. When
// they run out inside it, KitKeysExhausted ends the read, which lets a test look at the screen and
// the buffers in the middle of an edit.
class GetTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Colour set 7: second field 1Bh, highlight 70h.
    win = win_open(5, 5, 15, 70, "Form", WIN_BORDER | WIN_VISIBLE | WIN_CURSOR, 0, 0, 7, ' ');
    ASSERT_GT(win, 0);
    table = get_table_new("NEW GET TABLE");
  }
  void TearDown() override {
    get_table_free(table);
    UiTest::TearDown();
  }
  // The three -1 arguments leave both attributes to the window and the width to the field's
  // length. Tests that need a narrow field, a pick list or another window call the library
  // functions themselves.
  int add(void* var, const char* pic, int flags = GET_TEXT, int row = 1,
          const char* prompt = nullptr, const char* help = nullptr) {
    return get_field_add_ex(table, win, row, 2, var, pic, nullptr, prompt, help, -1, -1, -1, flags,
                            nullptr, nullptr, nullptr);
  }
  int read(std::initializer_list<int> ks) {
    keys(ks);
    return get_read(table);
  }
  int win         = 0;
  GetTable* table = nullptr;
};

// One key script for one field. The keys must end the read, by Enter or by GET_AUTO_EXIT, and
// expect must be as long as the mask because it is compared with the screen too.
struct EditCase {
  const char* name;
  const char* mask;
  const char* initial;
  std::vector<int> keys;
  int flags;
  const char* expect;
  long beeps;
};

TEST_F(GetTest, FieldEditorKeysUnderEachPicture) {
  const int R = KC_RIGHT, L = KC_LEFT, BS = KC_BACKSPACE, E = KC_ENTER;
  // The case that types at the last position again runs like this: 1, 2 and 3 fill the field, 4
  // beeps because the last position has been typed, Left goes back to the 2, and 5 and 6 then
  // replace 2 and 3, giving 156 and one beep. The Del case on 99XX gives "2 AB", since the shift
  // stops where the mask changes from 9 to X.
  const EditCase cases[] = {
      {"9999 refuses letters, a fifth digit beeps",
       "9999",
       "    ",
       {'a', '1', 'b', '2', '3', '4', '5', E},
       0,
       "1234",
       3},
      {"XXXXX upper-cases pg13", "XXXXX", "     ", {'p', 'g', '1', '3', E}, 0, "PG13 ", 0},
      {"insert mode shifts the run right", "xxxxx", "ABC  ", {R, KC_INS, 'x', E}, 0, "AxBC ", 0},
      {"Backspace at the last position blanks it",
       "xxxxx",
       "ABCDE",
       {R, R, R, R, BS, 'Z', E},
       0,
       "ABCDZ",
       0},
      {"a second Backspace deletes before it",
       "xxxxx",
       "ABCDE",
       {R, R, R, R, BS, BS, 'Z', E},
       0,
       "ABCZ ",
       0},
      {"Backspace at the first position beeps", "xxx", "abc", {BS, E}, 0, "abc", 1},
      {"Left at first and Right at last beep", "xxx", "abc", {L, R, R, R, E}, 0, "abc", 2},
      {"Del pulls the run left", "xxxxx", "ABCDE", {R, KC_DEL, E}, 0, "ACDE ", 0},
      {"a run ends at another mask character", "99XX", "12AB", {KC_DEL, E}, 0, "2 AB", 0},
      {"literals are written and skipped",
       "99/99",
       "     ",
       {'1', '2', '3', '4', E},
       0,
       "12/34",
       0},
      {"a takes letters, A upper-cases them", "aA9", "   ", {'1', 'b', 'c', '7', E}, 0, "bC7", 1},
      {"control codes and extended keys beep", "xx", "  ", {1, kc_f(5), 'q', E}, 0, "q ", 2},
      {"accented letters are typed as their code page bytes",
       "xxxxxx",
       "      ",
       {'A', 'm', 0x82, 'l', 'i', 'e', E},
       0,
       "Am\x82lie",
       0},
      {"X upper-cases accented letters that have capitals",
       "XXXX",
       "    ",
       {0x82, 0xA4, 0x83, 'e', E},
       0,
       "\x90\xA5\x83"
       "E",
       0},
      {"a takes accented letters, not box lines", "aa", "  ", {0xC8, 0x82, 'x', E}, 0, "\x82x", 1},
      {"typing at last again after an earlier one",
       "999",
       "   ",
       {'1', '2', '3', '4', L, '5', '6', E},
       0,
       "156",
       1},
      {"80h: the first printable key blanks",
       "xxxxx",
       "ABCDE",
       {'z', E},
       GET_CLEAR_FIRST,
       "z    ",
       0},
      {"80h: not after a move", "xxxxx", "ABCDE", {R, 'z', E}, GET_CLEAR_FIRST, "AzCDE", 0},
      {"100h: the last position ends the field", "99", "  ", {'1', '2'}, GET_AUTO_EXIT, "12", 0},
      {"numeric: digits enter from the right",
       "####",
       "    ",
       {'1', '2', BS, '5', E},
       0,
       "  15",
       0},
      {"numeric: sign and decimals",
       "-###.##",
       "       ",
       {'1', '2', '.', '5', '-', E},
       0,
       "- 12.50",
       0},
      {"numeric: letters and a full field beep", "##", "  ", {'x', '1', '2', '3', E}, 0, "12", 2},
  };
  for (const auto& c : cases) {
    // The field of the previous pass points at a var that no longer exists, so it has to go before
    // the next read.
    get_free_fields(table);
    // Insert mode outlives a read, and one of the cases switches it on. Without this line the
    // cases after it would insert instead of overwrite.
    get_set_insert_mode(false);
    char var[32];
    std::strcpy(var, c.initial);
    ASSERT_EQ(add(var, c.mask, GET_TEXT | c.flags), 0) << c.name;
    // The counter runs on from case to case, so the difference is what this case added.
    long before = kit_beep_count();
    for (int k : c.keys) keys({k});
    EXPECT_EQ(get_read(table), KC_ENTER) << c.name;
    EXPECT_STREQ(var, c.expect) << c.name;
    EXPECT_EQ(kit_beep_count() - before, c.beeps) << c.name;
    EXPECT_EQ(kit_headless_pending(), 0u) << c.name;
    EXPECT_EQ(text(7, 8, static_cast<int>(std::strlen(c.expect))), c.expect) << c.name;
  }
}

TEST_F(GetTest, MovingThroughAFormAndHowItEnds) {
  char title[11] = "          ", rating[6] = "     ", year[5] = "    ";
  add(title, nullptr, GET_TEXT, 1);
  add(rating, "XXXXX", GET_TEXT, 3);
  add(year, "9999", GET_TEXT, 5);
  // Up on the first field and Down on the last stay; Enter on the last ends.
  EXPECT_EQ(read({KC_UP, 'T', KC_DOWN, 'r', KC_DOWN, KC_DOWN, '9', KC_ENTER}), KC_ENTER);
  EXPECT_STREQ(title, "T         ");
  EXPECT_STREQ(rating, "R    ");
  EXPECT_STREQ(year, "9   ");
  EXPECT_EQ(table->readcount, 1);
  EXPECT_EQ(table->lastkey, KC_ENTER);
  // Esc keeps the variables; the edit buffers keep what was typed.
  EXPECT_EQ(read({KC_DOWN, 'p', KC_UP, 'X', KC_ESC}), KC_ESC);
  EXPECT_STREQ(title, "T         ");
  EXPECT_STREQ(rating, "R    ");
  // Down and p filled the second buffer, then Up and X replaced the T in the first one.
  EXPECT_STREQ(table->first->buffer, "X         ");
  EXPECT_STREQ(table->first->next->buffer, "P    ");
  EXPECT_EQ(text(7, 8, 10), "X         ");
  // Ctrl+Enter ends anywhere and commits what the buffers hold.
  EXPECT_EQ(read({KC_CTRL_ENTER}), KC_CTRL_ENTER);
  EXPECT_STREQ(title, "X         ");
  EXPECT_STREQ(rating, "P    ");
  // Enter walks down and ends after the last field; PgUp and PgDn only beep.
  long before = kit_beep_count();
  // All three fields lie in one window, so PgDn and PgUp have nowhere to go and the three Enters
  // still start from the first field.
  EXPECT_EQ(read({KC_PGDN, KC_PGUP, KC_ENTER, KC_ENTER, KC_ENTER}), KC_ENTER);
  EXPECT_EQ(kit_beep_count() - before, 2);
  // Reading starts at `start` when set.
  table->start = table->last;
  EXPECT_EQ(read({'1', KC_ENTER}), KC_ENTER);
  EXPECT_STREQ(year, "1   ");
  // Each of the five reads counted, the one ended by Esc included.
  EXPECT_EQ(table->readcount, 5);
}

TEST_F(GetTest, FieldsShowInTheirAttributesAndTheCursorFollows) {
  char a[6] = "abcde", b[4] = "xyz";
  add(a, nullptr, GET_TEXT, 1);
  add(b, nullptr, GET_TEXT, 2);
  EXPECT_TRUE(attrs(7, 8, 5, 0x1B));  // idle: the window's second field attribute
  EXPECT_TRUE(attrs(8, 8, 3, 0x1B));
  // Column 13 is the cell just behind the five characters in columns 8 to 12, so the field's
  // colour must stop there.
  EXPECT_EQ(attr(7, 13), 0x1F);
  keys({KC_RIGHT, KC_RIGHT});
  // With no key left that ends the edit, the exception stops the reader while the first field is
  // still being edited.
  EXPECT_THROW(get_read(table), KitKeysExhausted);
  EXPECT_TRUE(attrs(7, 8, 5, 0x70));  // edited: the window's highlight attribute
  EXPECT_TRUE(attrs(8, 8, 3, 0x1B));
  int row, col;
  kit_screen_cursor(&row, &col);
  EXPECT_EQ(row, 7);
  // Field column 8 plus two steps to the right.
  EXPECT_EQ(col, 10);
}

TEST_F(GetTest, LongTextScrollsInANarrowField) {
  char v[9] = "abcdefgh";
  ASSERT_EQ(get_field_add_ex(table, win, 1, 2, v, nullptr, nullptr, nullptr, nullptr, -1, -1, 4,
                             GET_TEXT, nullptr, nullptr, nullptr),
            0);
  // Five cells are read for a field four wide. The blank in the fifth shows that the e is not
  // drawn past the width.
  EXPECT_EQ(text(7, 8, 5), "abcd ");
  // Five Rights put the cursor on index 5, the f. Z replaces it and the cursor goes to index 6, so
  // the four visible positions are 3 to 6, while the buffer keeps all eight characters.
  keys({KC_RIGHT, KC_RIGHT, KC_RIGHT, KC_RIGHT, KC_RIGHT, 'Z'});
  EXPECT_THROW(get_read(table), KitKeysExhausted);
  EXPECT_EQ(text(7, 8, 5), "deZg ");  // the cursor moved on to g
  EXPECT_STREQ(table->first->buffer, "abcdeZgh");
}

// A hot key handler is given the key and its entry but no table, so the test passes the table
// through this variable and must set it before the key is read.
GetTable* blank_table;
// Blanks every buffer over its present length, so that no field changes size, and redraws each as
// idle. The current field is drawn again last, in state 1, because the editor is still in it.
// Returning 0 swallows the key.
int blank_form(int, HotKey*) {
  for (GetField* f = blank_table->first; f; f = f->next) {
    std::memset(f->buffer, ' ', std::strlen(f->buffer));
    get_show_field(f, 2);
  }
  get_show_field(blank_table->current, 1);
  return 0;
}

TEST_F(GetTest, HotKeyHandlerRunsInTheMiddleOfAnEdit) {
  char a[6] = "     ", b[4] = "xyz";
  add(a, nullptr, GET_TEXT, 1);
  add(b, nullptr, GET_TEXT, 2);
  blank_table = table;
  add_hotkey(kc_f(10), blank_form);
  // Handlers run inside key reading, through this filter. Without it F10 would reach the editor as
  // an ordinary key and beep.
  key_set_filter(hotkey_dispatch);
  long before = kit_beep_count();
  EXPECT_EQ(read({'A', 'B', kc_f(10), 'C', KC_ENTER, KC_ENTER}), KC_ENTER);
  EXPECT_STREQ(a, "  C  ");  // the blanked buffer, typed on where the cursor was
  EXPECT_STREQ(b, "   ");
  EXPECT_EQ(text(8, 8, 3), "   ");
  EXPECT_EQ(kit_beep_count() - before, 0);  // F10 never reached the editor
  // An entry without a handler reaches the editor, which beeps.
  hotkey_find(kc_f(10))->handler = nullptr;
  EXPECT_EQ(read({kc_f(10), KC_ESC}), KC_ESC);
  EXPECT_EQ(kit_beep_count() - before, 1);
}

TEST_F(GetTest, CursorStaysWhereTypingGoesAfterAHotKeyRedraw) {
  // The handler redraws the field being edited; while the editor waits for
  // the next key the cursor must show where that key will be stored.
  char a[6] = "     ";
  add(a, nullptr, GET_TEXT, 1);
  blank_table = table;
  add_hotkey(kc_f(10), blank_form);
  key_set_filter(hotkey_dispatch);
  keys({'A', 'B', 'C', kc_f(10)});
  EXPECT_THROW(get_read(table), KitKeysExhausted);
  int row, col;
  kit_screen_cursor(&row, &col);
  EXPECT_EQ(row, 7);
  // Field column 8 plus the three characters typed before the redraw, although the buffer is blank
  // by now.
  EXPECT_EQ(col, 8 + 3);
  hotkey_find(kc_f(10))->handler = nullptr;
}

// Each call of record_state adds two strings, the help key in force and the first twelve cells of
// row 24, so three calls give six.
std::vector<std::string> seen;
int record_state(int, HotKey*) {
  // A std::string must not be built from a null pointer, so a missing help key is recorded as
  // text.
  seen.push_back(help_get_key() ? help_get_key() : "(none)");
  seen.push_back(kit_screen_text(24, 0, 12));
  return 0;
}

TEST_F(GetTest, PromptsAndHelpKeysPerField) {
  int status = win_open(24, 0, 24, 79, nullptr, WIN_VISIBLE, 0, 0, 1, ' ');
  msg_set_window(status);
  // Selected before the read so that the last check can show that drawing prompts in the status
  // window leaves the current window as it was.
  win_select(win);
  char orig[] = "ORIGINAL";
  help_set_key(orig);
  char a[4] = "   ", b[4] = "   ", c[4] = "   ";
  add(a, nullptr, GET_TEXT, 1, " Title here", "TITLE");
  add(b, nullptr, GET_TEXT, 2, " Stars here", "STAR");
  add(c, nullptr, GET_TEXT, 3);  // neither: the key in force stays
  add_hotkey(kc_f(2), record_state);
  key_set_filter(hotkey_dispatch);
  seen.clear();
  EXPECT_EQ(read({kc_f(2), KC_ENTER, kc_f(2), KC_ENTER, kc_f(2), KC_ENTER}), KC_ENTER);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0], "TITLE");
  EXPECT_EQ(seen[1], " Title here ");
  EXPECT_EQ(seen[2], "STAR");
  EXPECT_EQ(seen[3], " Stars here ");
  EXPECT_EQ(seen[4], "ORIGINAL");
  EXPECT_EQ(seen[5], std::string(12, ' '));  // blanked after the field with a prompt
  // Comparing two char pointers compares addresses: the very pointer set before the read must be
  // in force again.
  EXPECT_EQ(help_get_key(), orig);
  EXPECT_EQ(win_current(), win);
}

TEST_F(GetTest, InsertModeIsOneSwitchShownByTheCursor) {
  char a[4] = "abc", b[4] = "def";
  add(a, nullptr, GET_TEXT, 1);
  add(b, nullptr, GET_TEXT, 2);
  keys({KC_INS});
  // The first read is cut off right after Ins, so the cursor shape and the switch are seen while
  // the edit is open.
  EXPECT_THROW(get_read(table), KitKeysExhausted);
  EXPECT_EQ(kit_screen_cursor_shape(), 1);
  EXPECT_TRUE(get_insert_mode());
  // Still on in the next field and the next read; Ins turns it off.
  keys({KC_DOWN, 'X', KC_INS, 'Y'});
  EXPECT_THROW(get_read(table), KitKeysExhausted);
  EXPECT_STREQ(table->last->buffer, "XYe");  // insert pushed f out
  EXPECT_EQ(kit_screen_cursor_shape(), -1);
}

TEST_F(GetTest, GetStringReadsAtTheCursorAndAlwaysCopiesBack) {
  // Unlike a form, where Esc leaves the variable alone, the text comes back with x in it after
  // Esc. Up and PgDn end the read as well, and their codes are the result.
  struct {
    std::vector<int> keys;
    int result;
    const char* text;
  } cases[] = {
      {{'x', KC_ESC}, KC_ESC, "xbc  "},
      {{KC_RIGHT, 'y', KC_ENTER}, KC_ENTER, "ayc  "},
      {{KC_UP}, KC_UP, "abc  "},
      {{'1', KC_PGDN}, KC_PGDN, "1bc  "},
  };
  for (auto& c : cases) {
    char buf[6] = "abc  ";
    // Row 2, column 5 inside the border is screen row 8, column 11, where the text is checked
    // below.
    win_goto(2, 5);
    for (int k : c.keys) keys({k});
    EXPECT_EQ(get_string(buf, "xxxxx"), c.result);
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(text(8, 11, 5), c.text);
  }
  // Keys running out inside leave nothing allocated behind (the sanitizer
  // build checks).
  char buf[4] = "abc";
  keys({'x'});
  EXPECT_THROW(get_string(buf, nullptr), KitKeysExhausted);
}

int validate_calls;
// A result of 3 refuses the text and puts the cursor on the third position, counted from 1. Zero
// accepts it.
int third_position_once(char* text, GetTable*) { return validate_calls++ == 0 ? 3 : 0; }

TEST_F(GetTest, ValidateSendsTheCursorBack) {
  char a[6]      = "abcde";
  // Reset here because the counter is shared and the first call is the one that refuses.
  validate_calls = 0;
  get_field_add(table, win, 1, 2, a, nullptr, third_position_once, nullptr, nullptr, -1, -1);
  // The first Enter is refused, Z replaces the c at the third position, and the second Enter is
  // accepted.
  EXPECT_EQ(read({KC_ENTER, 'Z', KC_ENTER}), KC_ENTER);
  EXPECT_STREQ(a, "abZde");
  EXPECT_EQ(validate_calls, 2);
}

TEST_F(GetTest, IntegerDoubleAndPickListFields) {
  int n = 42, plain = 7;
  double d                    = 3.25;
  char rating[6]              = "     ";
  // The null pointer ends the list of choices.
  const char* const choices[] = {"G", "PG", "R", nullptr};
  add(&n, "####", GET_INT, 1);
  add(&d, "###.##", GET_DOUBLE, 2);
  add(&plain, nullptr, GET_INT, 3);
  get_field_add_ex(table, win, 4, 2, rating, nullptr, nullptr, nullptr, nullptr, -1, -1, -1,
                   GET_TEXT, choices, nullptr, nullptr);
  EXPECT_EQ(text(7, 8, 4), "  42");
  EXPECT_EQ(text(8, 8, 6), "  3.25");
  EXPECT_EQ(text(9, 8, 1), "7");
  // Field by field: Backspace takes the 2 off 42 and 7 makes it 47. Del leaves nothing of 3.25, so
  // 12.5 is entered afresh. The 9 replaces the 7. In the pick list one Down goes from G to PG, and
  // Enter stores it padded to the field's five characters.
  EXPECT_EQ(read({KC_BACKSPACE, '7', KC_ENTER, KC_DEL, '1', '2', '.', '5', KC_ENTER, '9', KC_ENTER,
                  KC_DOWN, KC_ENTER}),
            KC_ENTER);
  EXPECT_EQ(n, 47);
  EXPECT_DOUBLE_EQ(d, 12.5);
  EXPECT_EQ(plain, 9);
  EXPECT_STREQ(rating, "PG   ");
}

TEST_F(GetTest, FieldsThatMayNotBeEditedArePassedOver) {
  char a[2] = " ", b[2] = "b", c[2] = " ";
  add(a, nullptr, GET_TEXT, 1);
  add(b, nullptr, GET_TEXT | 10, 2);  // seen, not edited
  add(c, nullptr, GET_TEXT, 3);
  // Enter goes from the first field straight to the third and Up comes straight back, so the
  // middle one is passed over in both directions.
  EXPECT_EQ(read({KC_ENTER, 'c', KC_UP, 'a', KC_ENTER, KC_ENTER}), KC_ENTER);
  EXPECT_STREQ(a, "a");
  EXPECT_STREQ(c, "c");
  EXPECT_EQ(text(8, 8, 1), "b");

  // Neither seen nor edited: error 6. Up from below the first field turns
  // the walk around instead of spinning on it.
  get_free_fields(table);
  char hidden[2] = "h", d[2] = " ";
  add(hidden, nullptr, GET_TEXT | 11, 1);
  add(d, nullptr, GET_TEXT, 2);
  EXPECT_EQ(read({KC_UP, 'd', KC_ENTER}), KC_ENTER);
  // The code is set although the read itself succeeds and returns Enter.
  EXPECT_EQ(kit_errno, UI_EACCESS);
  EXPECT_STREQ(d, "d");
}

TEST_F(GetTest, PgDnAndPgUpMoveBetweenWindows) {
  int second = win_open(17, 5, 22, 70, nullptr, WIN_BORDER | WIN_VISIBLE, 0, 0, 3, ' ');
  char a[2] = " ", b[2] = " ", c[2] = " ", d[2] = " ";
  add(a, nullptr, GET_TEXT, 1);
  add(b, nullptr, GET_TEXT, 2);
  get_field_add(table, second, 1, 2, c, nullptr, nullptr, nullptr, nullptr, -1, -1);
  get_field_add(table, second, 2, 2, d, nullptr, nullptr, nullptr, nullptr, -1, -1);
  long before = kit_beep_count();
  // Down goes to b, PgDn to c, the first field of the second window. The next PgDn beeps, as no
  // window follows. PgUp returns to a, not to b where the window was left, and a second PgUp
  // beeps.
  EXPECT_EQ(read({KC_DOWN, KC_PGDN, 'c', KC_PGDN, KC_PGUP, 'a', KC_PGUP, KC_ESC}), KC_ESC);
  // Esc commits nothing, so the typed letters are looked up in the buffers.
  EXPECT_STREQ(table->first->buffer, "a");
  EXPECT_STREQ(table->first->next->next->buffer, "c");
  EXPECT_EQ(kit_beep_count() - before, 2);
}

// Shared by the two hooks that act on their first call, so it must be zeroed before either is
// installed.
int hook_calls;
int skip_row_two(GetTable* t) { return t->current->row == 2; }
int ignore_first_key(GetTable*) { return hook_calls++ == 0; }
int go_on_once(GetTable*) { return hook_calls++ == 0; }

TEST_F(GetTest, ReaderHooks) {
  char a[2] = " ", b[2] = "b", c[2] = " ";
  add(a, nullptr, GET_TEXT, 1);
  add(b, nullptr, GET_TEXT, 2);
  add(c, nullptr, GET_TEXT, 3);
  // Before: a skipped field is passed over in the direction of travel.
  get_set_before_hook(skip_row_two);
  // Enter jumps from row 1 to row 3 and Up jumps back, where A replaces the a.
  EXPECT_EQ(read({'a', KC_ENTER, 'c', KC_UP, 'A', KC_ENTER, KC_ENTER}), KC_ENTER);
  EXPECT_STREQ(a, "A");
  EXPECT_STREQ(b, "b");
  EXPECT_STREQ(c, "c");
  get_set_before_hook(nullptr);
  // After: an ignored key leaves the cursor in the field.
  hook_calls = 0;
  get_set_after_hook(ignore_first_key);
  // The first Enter is ignored, so y lands on the x in the same field. The next three Enters walk
  // to the end.
  EXPECT_EQ(read({'x', KC_ENTER, 'y', KC_ENTER, KC_ENTER, KC_ENTER}), KC_ENTER);
  EXPECT_STREQ(a, "y");
  get_set_after_hook(nullptr);
  // End: nonzero goes on reading from the first field.
  hook_calls = 0;
  get_set_end_hook(go_on_once);
  // The third Enter would end the read, but the hook sends it back to the first field, where z is
  // typed.
  EXPECT_EQ(read({KC_ENTER, KC_ENTER, KC_ENTER, 'z', KC_ESC}), KC_ESC);
  // Still one call: Esc ended the read without asking the hook.
  EXPECT_EQ(hook_calls, 1);
  EXPECT_STREQ(table->first->buffer, "z");
}

TEST_F(GetTest, BadRecordsAreRefused) {
  char v[3] = "ab";
  EXPECT_EQ(get_read(nullptr), -1);
  EXPECT_EQ(kit_errno, UI_ENOTTABLE);
  EXPECT_EQ(get_read(table), -1);
  EXPECT_EQ(kit_errno, UI_ENOFIELDS);
  table->check = 1;
  EXPECT_EQ(get_read(table), -1);
  EXPECT_EQ(kit_errno, UI_ENOTTABLE);
  EXPECT_EQ(add(v, nullptr), -1);
  EXPECT_EQ(kit_errno, UI_ENOTTABLE);
  // Restored because the fields below could not be added to a table with a wrong check word.
  table->check = GET_TABLE_CHECK;

  add(v, nullptr);
  add(v, nullptr, GET_TEXT, 2);
  GetField* second = table->first->next;
  // The damaged field is the second one. The read must still fail before it takes a key for the
  // first.
  second->check    = 0;
  keys({KC_ENTER});
  EXPECT_EQ(get_read(table), -1);
  EXPECT_EQ(kit_errno, UI_EBADFIELD);
  EXPECT_EQ(kit_headless_pending(), 1u);  // nothing was read
  EXPECT_EQ(get_show_field(second, 1), -1);
  // This field is sound, so it is the state 3 that is refused. The other calls use 1 and 2.
  EXPECT_EQ(get_show_field(table->first, 3), -1);
  second->check = GET_FIELD_CHECK;
  EXPECT_EQ(get_show_field(second, 2), 0);
}

}  // namespace
