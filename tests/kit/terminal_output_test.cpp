// What the terminal driver writes, per kind of terminal: the driver runs on a
// file standing in for the terminal and the bytes are searched for the
// colour, attribute and glyph sequences each terminal description calls for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/driver.h"
#include "kit/keydecode.h"
#include "kit/kit.h"
#include "kit/state.h"

namespace {

struct Capture {
  FILE* out = std::tmpfile();
  FILE* in  = std::fopen("/dev/null", "r");
  long mark = 0;
  ~Capture() {
    kit_reset();
    if (out) std::fclose(out);
    if (in) std::fclose(in);
  }
  bool start(const char* term) {
    kit_reset();
    bool ok = out && in && kit::start_terminal_on(out, in, term);
    mark    = lseek(fileno(out), 0, SEEK_CUR);
    return ok;
  }
  std::string since_mark() {
    long end = lseek(fileno(out), 0, SEEK_CUR);
    std::string s(static_cast<size_t>(end - mark), '\0');
    if (pread(fileno(out), s.data(), s.size(), mark) < 0) s.clear();
    mark = end;
    return s;
  }
};

TEST(KitTerminalOutput, ColoursFollowTheTerminalsAbilities) {
  struct Case {
    const char* term;
    int attr;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      // 16 colours: the bright foreground is a colour of its own.
      {"xterm-256color", 0x1E, {"\x1b[93m", "\x1b[44m"}, {"\x1b[33m"}},
      {"xterm-256color", 0x4F, {"\x1b[97m", "\x1b[41m"}, {}},
      {"xterm-256color", 0x9E, {"\x1b[0;5m", "\x1b[93m"}, {}},  // blink bit
      // 8 colours, 64 pairs: bold for the bright foreground, never colour 11.
      {"linux", 0x1E, {"\x1b[33m", "\x1b[44m", ";1m"}, {"\x1b[93m", "38;5;"}},
      {"linux", 0x0A, {"\x1b[32m", ";1m"}, {}},
      {"linux", 0x74, {"\x1b[31m", "\x1b[47m"}, {";1m"}},
      // No colours at all: reverse for a light background.
      {"vt100", 0x70, {";7m"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " attr " + std::to_string(c.attr));
    Capture cap;
    ASSERT_TRUE(cap.start(c.term));
    win_open(2, 2, 6, 30, nullptr, WIN_VISIBLE, 0, 0, 0, ' ');
    cap.since_mark();
    win_print_at_attr(1, 1, "XYZ", c.attr);
    std::string bytes = cap.since_mark();
    EXPECT_NE(bytes.find("XYZ"), std::string::npos);
    for (const std::string& s : c.present) EXPECT_NE(bytes.find(s), std::string::npos) << s;
    for (const std::string& s : c.absent) EXPECT_EQ(bytes.find(s), std::string::npos) << s;
  }
}

TEST(KitTerminalOutput, MonochromeTerminalGetsTheMonochromeSets) {
  Capture cap;
  ASSERT_TRUE(cap.start("vt100"));
  EXPECT_EQ(kit_colour(3, WA_BORDER), 0x0F);
  EXPECT_EQ(kit_colour(6, WA_HIGHLIGHT), 0x70);
  ASSERT_TRUE(cap.start("xterm-256color"));
  EXPECT_EQ(kit_colour(3, WA_BORDER), 0x1F);
}

TEST(KitTerminalOutput, GlyphsAndOnlyChangedCells) {
  Capture cap;
  ASSERT_TRUE(cap.start("xterm-256color"));
  int w             = win_open(0, 0, 4, 20, "T", WIN_BORDER | WIN_VISIBLE, 0, 0, 3, ' ');
  std::string bytes = cap.since_mark();
  EXPECT_NE(bytes.find("╔"), std::string::npos);
  win_print_at_attr(0, 0, "\x01\x03\x1D\xAF\xFE", -1);
  bytes = cap.since_mark();
  for (const char* glyph : {"☺", "♥", "↔", "»", "■"})
    EXPECT_NE(bytes.find(glyph), std::string::npos) << glyph;
  EXPECT_EQ(bytes.find("^A"), std::string::npos);
  // The same text again changes nothing: only the cursor may move.
  win_print_at_attr(0, 0, "\x01\x03\x1D\xAF\xFE", -1);
  bytes = cap.since_mark();
  EXPECT_EQ(bytes.find("☺"), std::string::npos);
  EXPECT_LT(bytes.size(), 12u);
  // One changed cell in a long row costs a few bytes, not the row.
  win_goto(2, 0);
  cap.since_mark();
  win_print_at_attr(2, 10, "Q", -1);
  bytes = cap.since_mark();
  EXPECT_LT(bytes.size(), 40u) << bytes;
  (void)w;
}

TEST(KitTerminalOutput, KeyboardProtocolsOnAtStartOffAtTheEnd) {
  for (const char* term : {"xterm-256color", "linux"}) {
    SCOPED_TRACE(term);
    Capture cap;
    ASSERT_TRUE(cap.start(term));
    cap.mark             = 0;  // from the very first byte
    std::string at_start = cap.since_mark();
    kit_end(1);
    std::string at_end = cap.since_mark();
    bool want          = std::string(term) != "linux";  // the console knows neither
    EXPECT_EQ(at_start.find("\x1b[>1u") != std::string::npos, want);
    EXPECT_EQ(at_start.find("\x1b[>4;1m") != std::string::npos, want);
    EXPECT_EQ(at_end.find("\x1b[<u") != std::string::npos, want);
    EXPECT_EQ(at_end.find("\x1b[>4;0m") != std::string::npos, want);
    EXPECT_EQ(at_end.find("\x1b[>1u"), std::string::npos);
  }
}

// The terminal descriptions and the decoder's own knowledge of each family
// agree on every key a description names.
TEST(KitTerminalOutput, TerminfoKeysAgreeWithTheDecoder) {
  for (const char* term :
       {"xterm-256color", "tmux-256color", "screen", "linux", "rxvt-unicode-256color"}) {
    SCOPED_TRACE(term);
    Capture cap;
    if (!cap.start(term)) continue;  // not installed here
    const KeyTable& table = kitterm::key_table();
    EXPECT_GT(table.size(), 20u);
    for (const KeySeq& k : table)
      EXPECT_EQ(key_decode_all(k.seq, term_family(term)), std::vector<int>{k.key})
          << ::testing::PrintToString(k.seq);
  }
}

}  // namespace

// Under -nocolor every colour variable is white, so the program builds
// attributes such as 0x77 (white on white) and 0x7F. After video_mono they are
// shown as a monochrome display shows them: 0x77 as normal white-on-black
// text, 0x7F bright, 0x70 reversed, 0x01 underlined, 0x00 invisible.
TEST(KitTerminalOutput, MonochromeDisplayKeepsWhiteOnWhiteReadable) {
  struct Case {
    int attr;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {0x77, {"\x1b[37m", "\x1b[40m"}, {"\x1b[47m"}},
      {0x7F, {"\x1b[97m", "\x1b[40m"}, {"\x1b[47m"}},
      {0x70, {"\x1b[30m", "\x1b[47m"}, {}},
      {0x01, {"\x1b[37m", "\x1b[4"}, {"\x1b[34m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("attr " + std::to_string(c.attr));
    Capture cap;
    ASSERT_TRUE(cap.start("xterm-256color"));
    video_mono();
    win_open(2, 2, 6, 30, nullptr, WIN_VISIBLE, 0, 0, 0, ' ');
    cap.since_mark();
    win_print_at_attr(1, 1, "XYZ", c.attr);
    std::string bytes = cap.since_mark();
    EXPECT_NE(bytes.find("XYZ"), std::string::npos);
    for (const std::string& s : c.present) EXPECT_NE(bytes.find(s), std::string::npos) << s;
    for (const std::string& s : c.absent) EXPECT_EQ(bytes.find(s), std::string::npos) << s;
  }
}

// The too-small notice is broken between words to the terminal's width
// (a word longer than a whole line is the only thing cut) and says that
// Ctrl+C quits.
TEST(KitTerminalOutput, SmallTerminalNoticeWrapsBetweenWords) {
  const std::string notice = kitterm::small_notice(40, 10);
  EXPECT_NE(notice.find("this one is 40x10"), std::string::npos);
  EXPECT_NE(notice.find("Ctrl+C to quit"), std::string::npos);
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 3, {"one", "two", "thr", "ee"}},
      {"  spaced   out  ", 20, {"spaced out"}},
      {"abcdefgh ij", 4, {"abcd", "efgh", "ij"}},
      {"", 10, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kitterm::wrap_words(c.text, c.width), c.lines) << c.text << " / " << c.width;
  for (int width : {20, 39, 79}) {
    std::vector<std::string> lines = kitterm::wrap_words(notice, width);
    std::string joined;
    for (const std::string& l : lines) {
      EXPECT_LE(int(l.size()), width);
      EXPECT_NE(l.back(), ' ');
      joined += (joined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, notice) << width;  // no word broken, none lost
  }
}
