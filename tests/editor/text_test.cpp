// The editor's text operations, without a screen.
#include "editor/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct Free {
  void operator()(Editor* e) const { ed_free(e); }
};
using Ed = std::unique_ptr<Editor, Free>;

// Texts are written readably: '\n' a hard line end, '~' a soft line end,
// '_' a soft space.
std::string raw(std::string s) {
  for (char& c : s) {
    if (c == '~') c = char(ED_SOFT_END);
    if (c == '_') c = char(ED_SOFT_SPACE);
  }
  return s;
}
std::string shown(const Editor& e) {
  std::string s;
  for (uint16_t i = 0; i < e.len; i++) {
    uint8_t c = e.text[i];
    s += c == ED_SOFT_END ? '~' : c == ED_SOFT_SPACE ? '_' : char(c);
  }
  return s;
}
// Keeps the invariants every operation must leave.
void check(const Editor& e) {
  ASSERT_EQ(e.text[e.len], ED_EOT);
  ASSERT_EQ(std::memchr(e.text, ED_EOT, e.len), nullptr);
  ASSERT_LE(e.cur, e.len);
}

Ed make(const std::string& text = "", int width = 49, int capacity = 650) {
  Ed e(ed_make(capacity, width, 13));
  std::string r = raw(text);
  ed_set_text(*e, r.data(), r.size());
  return e;
}
void type(Editor& e, const std::string& s) {
  for (char c : s) ASSERT_EQ(ed_type(e, uint8_t(c)), ED_OK);
}
std::string nonsoft(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != '_') r += c == '~' ? ' ' : c;
  return r;
}

TEST(EditorText, MadeEmptyWithDefaults) {
  Ed e(ed_make(650, 49, 13));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->tag, ED_TAG);
  EXPECT_EQ(e->len, 0);
  EXPECT_EQ(e->text[0], ED_EOT);
  EXPECT_EQ(e->text[650 + ED_SLACK - 1], 0);
  EXPECT_EQ(e->reformat, 1);
  EXPECT_EQ(e->mask, 0x7F);
  EXPECT_EQ(e->mark, -1);
  EXPECT_EQ(e->keys[ED_CMD_SEARCH], 287);
  EXPECT_EQ(e->keys[ED_CMD_TAB], 9);
  EXPECT_EQ(e->keys[29], 0);
  EXPECT_FALSE(e->insert || e->justify || e->markers);
}

TEST(EditorText, LinesAndParagraphs) {
  Ed e = make("ab~cd\nef\n\ngh");
  EXPECT_EQ(ed_line_count(*e), 5);
  EXPECT_EQ(ed_line_at(*e, 1), 3);
  EXPECT_EQ(ed_line_at(*e, 4), 10);
  EXPECT_EQ(ed_line_at(*e, 9), 10);
  EXPECT_EQ(ed_line_of(*e, 4), 1);
  EXPECT_EQ(ed_line_start(*e, 4), 3);
  EXPECT_EQ(ed_line_end(*e, 3), 5);
  EXPECT_EQ(ed_line_end(*e, 10), 12);
  EXPECT_EQ(ed_paragraph_start(*e, 4), 0);
  EXPECT_EQ(ed_paragraph_start(*e, 7), 6);
}

TEST(EditorText, WrapsTheWordThatDoesNotFit) {
  // 48 characters in a 49-column window; the 49th moves the last word.
  Ed e             = make();
  e->insert        = 1;
  std::string line = "The quick brown fox jumps over the lazy dog abcd";
  ASSERT_EQ(line.size(), 48u);
  type(*e, line);
  EXPECT_EQ(shown(*e), line);
  type(*e, "e");
  EXPECT_EQ(shown(*e), "The quick brown fox jumps over the lazy dog~abcde");
  EXPECT_EQ(e->cur, e->len);
  EXPECT_EQ(ed_line_of(*e, e->cur), 1);
  check(*e);
}

TEST(EditorText, LongWordIsBrokenWithoutLosingACharacter) {
  Ed e      = make();
  e->insert = 1;
  type(*e, "ab " + std::string(60, 'x'));
  // "ab " and 44 x fit the first 47 columns at the first wrap; the word
  // then runs on over the next line.
  std::string s = shown(*e);
  EXPECT_EQ(std::count(s.begin(), s.end(), 'x'), 60);
  EXPECT_EQ(s, "ab~" + std::string(47, 'x') + "~" + std::string(13, 'x'));
  // Wrapping again keeps the text as it is.
  ed_wrap_all(*e);
  EXPECT_EQ(shown(*e), s);
  // A word alone on a long line is broken after W - 2 characters.
  Ed f = make(std::string(100, 'y'));
  ed_wrap_all(*f);
  EXPECT_EQ(shown(*f),
            std::string(47, 'y') + "~" + std::string(47, 'y') + "~" + std::string(6, 'y'));
  ed_wrap_all(*f);
  EXPECT_EQ(shown(*f),
            std::string(47, 'y') + "~" + std::string(47, 'y') + "~" + std::string(6, 'y'));
  // A line of spaces is broken inside them, and stays so.
  Ed g = make(std::string(60, ' ') + "z");
  ed_wrap_all(*g);
  std::string sp = shown(*g);
  EXPECT_EQ(sp, std::string(47, ' ') + "~" + std::string(12, ' ') + "z");
  ed_wrap_all(*g);
  EXPECT_EQ(shown(*g), sp);
}

TEST(EditorText, WrapJoinsShortLinesOfAParagraph) {
  Ed e = make("one~two~three\nfour~five", 12);
  ed_wrap_all(*e);
  EXPECT_EQ(shown(*e), "one two~three\nfour five");
  Ed f = make("aaaa bbbb cccc dddd\nx", 12);
  ed_wrap_all(*f);
  EXPECT_EQ(shown(*f), "aaaa bbbb~cccc dddd\nx");
}

TEST(EditorText, DelAndBackspaceJoinLines) {
  struct Case {
    const char* text;
    int cur;
    bool backspace;
    const char* want;
    int want_cur;
  } cases[] = {
      {"abc\ndef", 3, false, "abc def", 3},     // Del at a line's end joins with a space
      {"abc\ndef", 4, true, "abc def", 3},      // Backspace at a line's start too
      {"abc\ndef", 0, true, "abc\ndef", 0},     // Backspace at the very start: nothing
      {"abc\n\ndef", 4, false, "abc\ndef", 4},  // Del on an empty line removes it
      {"abc", 3, false, "abc", 3},              // Del on the end marker: nothing
      {"abc", 1, false, "ac", 1},
      {"abc", 2, true, "ac", 1},
  };
  for (const Case& c : cases) {
    Ed e   = make(c.text);
    e->cur = uint16_t(c.cur);
    if (c.backspace)
      ed_backspace(*e);
    else
      ed_delete_char(*e);
    EXPECT_EQ(shown(*e), c.want) << c.text << " at " << c.cur;
    EXPECT_EQ(e->cur, c.want_cur) << c.text << " at " << c.cur;
    check(*e);
  }
  // Joining re-wraps the paragraph.
  Ed e   = make("aaaa bbbb cc\ndddd eeee", 14);
  e->cur = 12;
  ed_delete_char(*e);
  EXPECT_EQ(shown(*e), "aaaa bbbb cc~dddd eeee");
}

TEST(EditorText, DeleteLine) {
  Ed e   = make("one\ntwo\nthree");
  e->cur = 5;
  ed_delete_line(*e);
  EXPECT_EQ(shown(*e), "one\nthree");
  EXPECT_EQ(e->cur, 4);
  e->cur = 6;
  ed_delete_line(*e);
  EXPECT_EQ(shown(*e), "one\n");
  check(*e);
}

TEST(EditorText, CapacityRules) {
  const int cap = 20;
  // Typing stops at capacity - 2 characters.
  Ed e      = make(std::string(cap - 2, 'a'), 49, cap);
  e->insert = 1;
  e->cur    = 3;
  EXPECT_EQ(ed_type(*e, 'b'), ED_FULL);
  EXPECT_EQ(shown(*e), std::string(cap - 2, 'a'));
  // A loaded text of capacity - 1 characters: at offset capacity - 1 stands
  // the end marker, which typing never replaces.
  for (int insert = 0; insert < 2; insert++) {
    Ed f      = make(std::string(cap - 1, 'a'), 49, cap);
    f->insert = uint8_t(insert);
    f->cur    = cap - 1;
    EXPECT_EQ(ed_type(*f, 'b'), ED_BEEP);
    EXPECT_EQ(shown(*f), std::string(cap - 1, 'a'));
    check(*f);
  }
  // A full loaded text: typing at capacity - 1 changes nothing either.
  Ed g      = make(std::string(cap, 'a'), 49, cap);
  g->insert = 1;
  g->cur    = cap - 1;
  EXPECT_EQ(ed_type(*g, 'b'), ED_BEEP);
  EXPECT_EQ(shown(*g), std::string(cap, 'a'));
  // Overwriting below that works, also in a full text.
  g->insert = 0;
  g->cur    = cap - 2;
  EXPECT_EQ(ed_type(*g, 'b'), ED_OK);
  EXPECT_EQ(shown(*g), std::string(cap - 2, 'a') + "ba");
  check(*g);
}

TEST(EditorText, BytesWithAMeaningOfTheirOwnAreNotTyped) {
  for (int insert = 0; insert < 2; insert++)
    for (int key : {int(ED_EOT), int(ED_SOFT_END), int(ED_SOFT_SPACE), int(ED_FILE_SOFT),
                    256 + ED_SOFT_END}) {
      Ed e      = make("ab");
      e->insert = uint8_t(insert);
      e->cur    = 1;
      EXPECT_EQ(ed_type(*e, key), ED_BEEP) << key;
      EXPECT_EQ(shown(*e), "ab");
    }
  Ed e   = make("ab");
  e->cur = 1;
  EXPECT_EQ(ed_type(*e, 10), ED_OK);  // Ctrl+Enter: a hard line end
  EXPECT_EQ(ed_type(*e, 0xE1), ED_OK);
  EXPECT_EQ(ed_type(*e, 0x82), ED_OK);  // the other accented letters are typed
  EXPECT_EQ(shown(*e), "a\n\xe1\x82");
}

TEST(EditorText, OverwriteModeReplacesButInsertsAtLineEnds) {
  Ed e   = make("abc\ndef");
  e->cur = 1;
  type(*e, "XYZ");
  EXPECT_EQ(shown(*e), "aXYZ\ndef");
  type(*e, "\n");
  EXPECT_EQ(shown(*e), "aXYZ\n\ndef");
  EXPECT_EQ(e->cur, 5);
}

TEST(EditorText, JustifiesALine) {
  struct Case {
    const char* text;
    int width;
    const char* want;
  } cases[] = {
      {"aa bb cc~x", 12, "aa _bb _cc_~x"},      // 3 missing, 3 words
      {"aa bb cc~x", 16, "aa __bb __cc___~x"},  // 7 missing: 2 each, rest at the end
      {"aaaa bb cc~x", 12, "aaaa _bb cc~x"},    // 1 missing: to the first gap only
      {"  aa bb~x", 12, "  aa __bb__~x"},       // leading spaces are not a word
      {"aa bb cc\nx", 12, "aa bb cc\nx"},       // ends its paragraph: left
      {"aa bb cc", 12, "aa bb cc"},             // last line of the text: left
      {"aaaaa bbbbb~x", 12, "aaaaa bbbbb~x"},   // already W - 1 long
      {"~x", 12, "~x"},                         // empty
      {"a _b~x", 8, "a __b__~x"},               // old soft spaces go first
  };
  for (const Case& c : cases) {
    Ed e = make(c.text, c.width);
    bool changed;
    EXPECT_EQ(ed_justify_line(*e, 0, &changed), ED_OK);
    EXPECT_EQ(shown(*e), c.want) << c.text;
  }
}

TEST(EditorText, TypingInJustifyModeJustifiesEachCompletedLine) {
  Ed e              = make("", 20);
  e->insert         = 1;
  e->justify        = 1;
  std::string words = "one two three four five six seven eight nine ten eleven";
  type(*e, words);
  std::string s = shown(*e);
  // Every line but the last is 19 columns wide; the words are unchanged.
  size_t start = 0;
  for (size_t p; (p = s.find('~', start)) != std::string::npos; start = p + 1)
    EXPECT_EQ(p - start, 19u) << s;
  EXPECT_EQ(nonsoft(s), words);
  EXPECT_NE(s.find('_'), std::string::npos);
}

TEST(EditorText, ReformatRewrapsAndJustifiesTheParagraph) {
  Ed e       = make("first\none two three four five six seven eight nine ten eleven\nlast", 20);
  e->cur     = 10;
  e->justify = 1;
  EXPECT_EQ(ed_reformat(*e), ED_OK);
  std::string s    = shown(*e);
  std::string para = s.substr(6, s.find('\n', 6) - 6);
  EXPECT_EQ(nonsoft(para), "one two three four five six seven eight nine ten eleven");
  // Justification stops after the first line that gets justified: that one
  // is 19 columns wide, the others keep their wrapped widths.
  size_t start = 0, lines = 0;
  for (size_t p; (p = para.find('~', start)) != std::string::npos; start = p + 1, lines++) {
    std::string line = para.substr(start, p - start);
    EXPECT_EQ(line.size() == 19u, lines == 0) << para;
    EXPECT_EQ(line.find('_') != std::string::npos, lines == 0) << para;
  }
  EXPECT_EQ(lines, 3u);
  // The cursor goes to the start of the next paragraph.
  EXPECT_EQ(e->cur, s.find("last"));
  // Without justify mode the same paragraph is only wrapped; at the last
  // paragraph the cursor goes to the end of the text.
  Ed f = make("one two three four five six seven eight nine ten eleven", 20);
  EXPECT_EQ(ed_reformat(*f), ED_OK);
  EXPECT_EQ(shown(*f), "one two three four~five six seven~eight nine ten~eleven");
  EXPECT_EQ(f->cur, f->len);
}

TEST(EditorText, Moves) {
  Ed e   = make("one two  three\nab\nlonger line");
  e->cur = 14;  // end of the first line
  ed_move_lines(*e, 1);
  EXPECT_EQ(e->cur, 17);  // end of the shorter line
  ed_move_lines(*e, 1);
  EXPECT_EQ(e->cur, 20);  // column 2 kept
  ed_move_lines(*e, 1);
  EXPECT_EQ(e->cur, 20);  // last line: nothing
  e->cur = 1;
  ed_move_lines(*e, -1);
  EXPECT_EQ(e->cur, 1);
  e->cur = 14;
  ed_word_left(*e);
  EXPECT_EQ(e->cur, 8);  // the space in front of "three"
  ed_word_left(*e);
  EXPECT_EQ(e->cur, 3);
  ed_word_left(*e);
  EXPECT_EQ(e->cur, 0);
  ed_word_right(*e);
  EXPECT_EQ(e->cur, 4);
  ed_word_right(*e);
  EXPECT_EQ(e->cur, 9);
  ed_word_right(*e);
  EXPECT_EQ(e->cur, 14);  // stops at the line end
  ed_move_right(*e);
  EXPECT_EQ(e->cur, 15);  // crosses it
  ed_move_left(*e);
  ed_move_home(*e);
  EXPECT_EQ(e->cur, 0);
  ed_move_end(*e);
  EXPECT_EQ(e->cur, 14);
}

TEST(EditorText, BlockCopyCutPaste) {
  Ed e    = make("abcdef\nghi");
  e->mark = 1;
  e->cur  = 3;
  ASSERT_TRUE(ed_block_copy(*e));
  ASSERT_EQ(e->scrap_len, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e->scrap), 3), "bcd");
  e->cur = 8;
  EXPECT_EQ(ed_paste(*e), ED_OK);
  EXPECT_EQ(shown(*e), "abcdef\ngbcdhi");
  // A cut reaching the end of the text leaves the end marker.
  e->mark = 9;
  e->cur  = e->len;
  ed_block_cut(*e);
  EXPECT_EQ(shown(*e), "abcdef\ngb");
  EXPECT_EQ(e->cur, 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e->scrap), e->scrap_len), "cdhi");
  check(*e);
  // The mark after the cursor works the same way.
  e->mark = 5;
  e->cur  = 2;
  ed_block_cut(*e);
  EXPECT_EQ(shown(*e), "ab\ngb");
  // A block holding only the end marker copies nothing.
  e->mark = e->len;
  e->cur  = e->len;
  EXPECT_TRUE(ed_block_copy(*e));
  EXPECT_EQ(e->scrap, nullptr);
  // Pasting that would reach capacity - 1 is refused.
  Ed f    = make(std::string(15, 'a'), 49, 20);
  f->mark = 0;
  f->cur  = 3;
  ed_block_copy(*f);
  EXPECT_EQ(ed_paste(*f), ED_SCRAP_FULL);
  EXPECT_EQ(f->len, 15);
  f->cur  = 0;
  f->mark = 2;
  ed_block_copy(*f);
  EXPECT_EQ(ed_paste(*f), ED_OK);
  EXPECT_EQ(f->len, 18);
}

TEST(EditorText, CutJoiningLongLinesRewraps) {
  Ed e    = make("aaaa bbbb\ncccc dddd", 12);
  e->mark = 9;
  e->cur  = 9;  // the hard line end alone
  ed_block_cut(*e);
  EXPECT_EQ(shown(*e), "aaaa~bbbbcccc~dddd");
}

TEST(EditorText, FindsFromTheCursorOn) {
  Ed e = make("alpha beta\ngamma beta");
  EXPECT_EQ(ed_find(*e, "beta", 4), 6);
  e->cur = 6;
  EXPECT_EQ(ed_find(*e, "beta", 4), 6);  // the same place again
  e->cur = 7;
  EXPECT_EQ(ed_find(*e, "beta", 4), 17);
  EXPECT_EQ(ed_find(*e, "a\ng", 3), 9);
  EXPECT_EQ(ed_find(*e, "Beta", 4), -1);
  e->cur = 18;
  EXPECT_EQ(ed_find(*e, "alpha", 5), -1);    // only before the cursor
  EXPECT_EQ(ed_find(*e, "eta\x1a", 4), -1);  // never the end marker
  EXPECT_EQ(ed_find(*e, "", 0), 18);         // an empty target is found where the search starts
}

struct Bytes {
  std::string s;
  size_t at = 0;
  static int next(void* ctx) {
    Bytes* b = static_cast<Bytes*>(ctx);
    return b->at < b->s.size() ? uint8_t(b->s[b->at++]) : -1;
  }
};

TEST(EditorText, LoaderConversions) {
  struct Case {
    std::string file;
    int capacity;
    int want_rc;
    std::string want;
  } cases[] = {
      {"one\r\ntwo\r\n", 650, 0, "one\ntwo\n"},
      {"a\tb", 650, 0, "a    b"},
      {"word \x8d\nnext", 650, 0, "word~next"},
      {"word\x8d\nnext", 650, 0, "word~next"},  // no space: the soft end is added
      {"a\x8d"
       "b",
       650, 0, "ab"},  // 0x8D without LF is dropped
      {"a\x8d\x8d\nb", 650, 0, "a~b"},
      {"a\xa0"
       "b\x8a"
       "c",
       650, 0, "ab~c"},
      {"ab\x1a"
       "cd",
       650, 0, "ab"},                         // a 0x1A ends the text
      {"abcdefghij", 10, 0, "abcdefghij"},    // exactly capacity
      {"abcdefghijk", 10, -1, "abcdefghij"},  // one byte more: refused, loaded bytes kept
      {"abcdefghij\r", 10, -1, "abcdefghij"},
      {"abcdefgh\t", 10, 0, "abcdefgh "},   // TAB stops at capacity - 1
      {"abcdefg\ti", 10, 0, "abcdefg  i"},  // then the text fills up
      {"", 10, 0, ""},
  };
  for (const Case& c : cases) {
    Ed e   = make("old text", 49, c.capacity);
    e->cur = 3;
    Bytes b{c.file};
    EXPECT_EQ(ed_load_bytes(*e, {Bytes::next, &b}), c.want_rc) << c.file;
    EXPECT_EQ(shown(*e), c.want) << c.file;
    EXPECT_EQ(e->cur, 0);
    check(*e);
  }
}

}  // namespace
