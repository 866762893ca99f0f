// What the entry form makes of a value, and how stored texts are shown.
#include <gtest/gtest.h>

#include <vector>

#include "fields.h"

namespace {

using namespace vtool;

// Checks the conversion between UTF-8 text and the CP437 fields of a video, in both directions.
// Each accepted or refused case goes through field_from_utf8() and field_from_utf8_unpadded(),
// which must agree; for accepted text, StoredRows puts the padding back. field_to_utf8() is then
// tested on stored bytes and on text stored just before. The tables name their fields, and F()
// turns a name into the index used for calls and arrays.
int F(const char* name) { return field_index(name); }

TEST(Fields, NamesAndWidths) {
  EXPECT_EQ(F("title"), 0);
  EXPECT_EQ(F("QWIK_NOTE"), 7);
  EXPECT_EQ(F("notes"), 8);
  // Only a whole name matches: "note" is the start of "notes" and still gives -1.
  EXPECT_EQ(F("note"), -1);
  EXPECT_EQ(F(""), -1);
  // A null follows the last name, so the list can be walked without its count.
  EXPECT_EQ(kFieldNames[kFields], nullptr);
}

TEST(Fields, StoredAsTheFormStoresThem) {
  struct Case {
    const char* field;
    std::string in;
    std::string want;
  };
  // Widths count CP437 characters, not UTF-8 bytes: the accented category is 7 characters, so 13
  // spaces fill its 20. Notes are not padded, except that empty notes become 649 spaces.
  const Case cases[] = {
      {"title", "Casablanca", "Casablanca" + std::string(50, ' ')},
      {"title", "", std::string(60, ' ')},
      {"title", std::string(60, 'x') + "   ", std::string(60, 'x')},  // trailing blanks are padding
      {"rating", "pg13", "PG13 "},
      {"rating", "r", "R    "},
      {"rating", "nc-17", "NC-17"},  // exactly fills the field
      {"rating", "\u00e9t\u00e2",
       "\x90T\x83  "},  // accents as the form's picture: \u00e2 has no capital
      {"year", "1942", "1942"},
      {"year", "19", "19  "},
      {"year", "", "    "},
      {"critique", "*****", "***** "},
      {"category",
       "Com\xC3\xA9"
       "die",
       "Com\x82"
       "die" +
           std::string(13, ' ')},                                               // é in CP437
      {"star", "\xE2\x95\x94\xE2\x95\x97", "\xC9\xBB" + std::string(58, ' ')},  // box corners
      {"notes", "", std::string(649, ' ')},                                     // never written
      {"notes", "one\r\ntwo\rthree\nfour  ", "one\ntwo\nthree\nfour"},
      {"notes", "a\tb", "a    b"},
      {"notes", "one\ntwo  \n  ", "one\ntwo  \n"},  // LF kept, only the last spaces cut
      {"notes", std::string(649, 'n'), std::string(649, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.in);
    std::string got, why;
    ASSERT_TRUE(field_from_utf8(F(c.field), c.in, got, why)) << why;
    EXPECT_EQ(got, c.want);
    // the same text kept without its padding by an import, padded again
    std::string texts[kFields];
    ASSERT_TRUE(field_from_utf8_unpadded(F(c.field), c.in, texts[F(c.field)], why)) << why;
    StoredRows rows;
    // Two equal rows are added and the second is read back, so a row that does not start at offset
    // zero is tested.
    rows.add(texts, 7);
    rows.add(texts, 8);
    std::vector<char> buf;
    const char* fields[kFields + 1];
    rows.padded(1, buf, fields);
    EXPECT_EQ(fields[F(c.field)], c.want);
    EXPECT_EQ(fields[kFields], nullptr);
    EXPECT_EQ(rows.field(1, F(c.field)), texts[F(c.field)]);
  }
}

TEST(Fields, RefusedWithAReason) {
  struct Case {
    const char* field;
    std::string in;
    std::string why;
  };
  // A character can have a CP437 form and still be refused. The smile and the arrow fall on codes
  // below 0x20, which are controls. The è is 0x8A, the byte that marks a soft line end in notes.
  const Case cases[] = {
      {"year", "19x5", "year \"19x5\" is not a number"},
      {"year", "-199", "year \"-199\" is not a number"},
      {"year", "19855", "year is 5 characters long; at most 4 fit"},
      {"title", std::string(61, 'x'), "title is 61 characters long; at most 60 fit"},
      {"notes", std::string(650, 'n'), "notes is 650 characters long; at most 649 fit"},
      {"title", "Two\nlines", "title holds a line break (only notes may)"},
      {"title",
       "Price \xE2\x82\xAC"
       "5",
       "title holds \"\xE2\x82\xAC\", which has no code page 437 form"},
      {"title", "bad \xC3", "title is not valid UTF-8"},
      {"star",
       "a\x01"
       "b",
       "star holds a control character"},
      {"star", "smile \xE2\x98\xBA",
       "star holds \"\xE2\x98\xBA\", which cannot be stored in a field"},
      {"notes", "cr\xC3\xA8me", "notes holds \"\xC3\xA8\", which cannot be stored in notes"},
      {"notes", "end \xE2\x86\x92 mark",
       "notes holds \"\xE2\x86\x92\", which cannot be stored in a field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.in);
    std::string got, why;
    bool ok = field_from_utf8(F(c.field), c.in, got, why);
    EXPECT_FALSE(ok);
    EXPECT_EQ(why, c.why);
    // Cleared so that the next comparison cannot pass on the reason left by the first call.
    why.clear();
    EXPECT_FALSE(field_from_utf8_unpadded(F(c.field), c.in, got, why));
    EXPECT_EQ(why, c.why);
  }
}

// Trailing spaces are cut after soft line ends have turned into spaces, so the 0x8A before the
// final blanks leaves nothing behind.
TEST(Fields, ShownOutside) {
  EXPECT_EQ(field_to_utf8(F("title"), "Casablanca" + std::string(50, ' ')), "Casablanca");
  EXPECT_EQ(field_to_utf8(F("category"),
                          "Com\x82"
                          "die   "),
            "Com\xC3\xA9"
            "die");
  // Soft line ends become spaces, soft spaces go, hard line ends stay.
  EXPECT_EQ(field_to_utf8(F("notes"), "a long\x8Aline\xA0\xA0 of\ntext\x8A   "),
            "a long line of\ntext");
  // Outside text that was stored comes back as it went in.
  for (std::string in : {"Caf\xC3\xA9 \xE2\x95\x94", "one\ntwo", "x"}) {
    std::string stored, why;
    ASSERT_TRUE(field_from_utf8(F("notes"), in, stored, why));
    // Equality holds because these inputs have no tabs, carriage returns or trailing spaces, which
    // storing would change.
    EXPECT_EQ(field_to_utf8(F("notes"), stored), in);
  }
}

}  // namespace
