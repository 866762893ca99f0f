// F1 while a form field is edited: the field's help key is looked up, and
// the form goes on exactly where it was.
#include "ui/ui.h"
#include "window_fixture.h"

using namespace std::string_literals;

namespace {

class FormHelp : public HelpWindow {};

TEST_F(FormHelp, F1ShowsTheFieldsTopicAndTheFormGoesOn) {
  write_file("VELMORA.MSG", "@TITLE\r\nThe title of the video\r\n@STAR\r\nIts star\r\n");
  write_file("VELMORA.NDX",
             "H\0"
             "2\r\n"
             "TITLE\0"
             "8\r\n"
             "STAR\0"
             "39\r\n"s);
  ASSERT_EQ(help_open("VELMORA.MSG", "VELMORA.NDX"), 0);

  int w = win_open(2, 2, 6, 40, "Video", WIN_BORDER | WIN_VISIBLE | WIN_CURSOR, 0, 0, 1, ' ');
  ASSERT_GT(w, 0);
  char title[11] = "          ", star[11] = "          ";
  GetTable* t = get_table_new("FORM");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(get_field_add(t, w, 0, 1, title, nullptr, nullptr, nullptr, "title", -1, -1), 0);
  ASSERT_EQ(get_field_add(t, w, 1, 1, star, nullptr, nullptr, nullptr, "Star", -1, -1), 0);

  // In the first field after typing A: a shot, F1 and a shot of the help,
  // F1 to close and a shot again; then the same in the second field.
  kit_headless_type("A");
  kit_headless_keys({kSnap, KC_F1, kSnap, KC_F1, kSnap, KC_ENTER, 'B', kSnap, KC_F1, kSnap, KC_F1,
                     kSnap, KC_CTRL_ENTER});
  EXPECT_EQ(get_read(t), KC_CTRL_ENTER);
  ASSERT_EQ(shots().size(), 6u);
  EXPECT_EQ(text(shots()[1], 0), "The title of the video");
  EXPECT_EQ(text(shots()[4], 0), "Its star");
  EXPECT_EQ(shots()[2], shots()[0]);  // screen, attributes and cursor as before help
  EXPECT_EQ(shots()[5], shots()[3]);
  EXPECT_STREQ(title, "A         ");  // neither F1 reached the field
  EXPECT_STREQ(star, "B         ");
  EXPECT_EQ(help_get_key(), key_);  // the form put the caller's key back
  get_table_free(t);
}

}  // namespace
