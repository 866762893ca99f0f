// Loading the help index and looking keys up.
#include <cstring>
#include <vector>

#include "help_fixture.h"

using namespace std::string_literals;

namespace {

// Checks the help index loader and key lookup by writing small index and text files into the
// test's directory and comparing what comes back. A table of cases drives one parameterized test,
// which first loads the raw index into a local array, then opens the same pair through help_open
// and looks keys up. Since line k of the generated text starts at byte 4*k, an offset of 8 in an
// index must lead to "L2". The remaining tests cover upper-casing, misses, absent files, a failing
// seek, reading in pieces and damaged input.
struct Lookup {
  const char* key;
  const char* found;  // the topic's first line, "-" when not found
};

// One index file and what must come of it. The field last is an index, not a count: the header is
// entry 0, so a header with three topics gives 3 and an empty file gives -1.
struct IndexCase {
  const char* name;
  // A std::string because the bytes contain zeros; a plain C string would end at the first one.
  std::string ndx;
  int last;  // what help_load_index returns
  std::vector<Lookup> lookups;
};

// These live at namespace scope because long_key_cut keeps their c_str() pointers; locals of
// index_cases would be gone before the tests run.
const std::string kLong = std::string(45, 'A');
const std::string kCut  = std::string(39, 'A');

std::vector<IndexCase> index_cases() {
  // Each key literal is split from the number after it, since "\0" followed by 3 in one literal
  // would be read as the octal escape \03. The s suffix keeps the embedded zeros.
  return {
      {"crlf",
       "HDR\0"
       "3\r\n"
       "OPEN\0"
       "4\r\n"
       "CLOSE\0"
       "8\r\n"
       "Mixed\0"
       "12\r\n"s,
       3,
       {{"open", "L1\n"}, {"CLOSE", "L2\n"}, {"Mixed", "-"}, {"HDR", "-"}, {"SAVE", "-"}}},
      {"lf_alone",
       "HDR\0"
       "3\n"
       "OPEN\0"
       "4\n"
       "CLOSE\0"
       "8\n"
       "Mixed\0"
       "12\n"s,
       3,
       {{"open", "L1\n"}, {"CLOSE", "L2\n"}, {"Mixed", "-"}}},
      {"minus_sign_is_filler",
       "H\0"
       "-1\n"
       "OPEN\0"
       "-8\n"s,
       1,
       {{"OPEN", "L2\n"}}},
      // The space after 4 begins an entry " \n" that takes 8; CLOSE is filler.
      {"trailing_space_eats_next",
       "H\0"
       "3\n"
       "OPEN\0"
       "4 \n"
       "CLOSE\0"
       "8\n"
       "SAVE\0"
       "12\n"s,
       3,
       {{"OPEN", "L1\n"}, {"CLOSE", "-"}, {"SAVE", "L3\n"}}},
      {"key_ended_by_lf",
       "H\0"
       "2\n"
       "OPEN\n"
       "4\n"
       "CLOSE\0"
       "8\n"s,
       2,
       {{"OPEN", "-"}, {"CLOSE", "L2\n"}}},
      {"header_count_zero",
       "OPEN\0"
       "0\n"
       "OPEN\0"
       "4\n"s,
       1,
       {{"OPEN", "-"}}},
      {"header_key_never_matched",
       "OPEN\0"
       "1\n"
       "CLOSE\0"
       "8\n"s,
       1,
       {{"OPEN", "-"}, {"CLOSE", "L2\n"}}},
      {"count_beyond_entries",
       "H\0"
       "250\n"
       "OPEN\0"
       "4\n"s,
       1,
       {{"OPEN", "L1\n"}, {"XYZ", "-"}}},
      {"first_duplicate_wins",
       "H\0"
       "2\n"
       "OPEN\0"
       "4\n"
       "OPEN\0"
       "8\n"s,
       2,
       {{"OPEN", "L1\n"}}},
      {"spaces_significant",
       "H\0"
       "2\n"
       "  OPEN\0"
       "4\n"
       "OPEN\0"
       "8\n"s,
       2,
       {{"  open", "L1\n"}, {"OPEN", "L2\n"}, {"OPEN ", "-"}}},
      {"empty_file", "", -1, {{"OPEN", "-"}, {"", "-"}}},
      // A key past 39 characters is cut to 39 and its terminator; the rest of
      // it is skipped, so the entry's number and the next entry are intact.
      {"long_key_cut",
       "H\0"
       "3\n"s +
           kLong +
           "\0"
           "4\n"s +
           kLong +
           "\n"
           "8\n"
           "OPEN\0"
           "12\n"s,
       3,
       {{kCut.c_str(), "L1\n"}, {kLong.c_str(), "-"}, {"OPEN", "L3\n"}}},
      {"key_without_number_at_end",
       "H\0"
       "2\n"
       "OPEN\0"
       "4\n"
       "TAIL\0"s,
       2,
       {{"OPEN", "L1\n"}, {"TAIL", "-"}}},
      {"key_ended_by_end_of_file",
       "H\0"
       "2\n"
       "OPEN\0"
       "4\n"
       "TAIL"s,
       2,
       {{"OPEN", "L1\n"}, {"TAIL", "-"}}},
      {"ctrl_z_ends_data",
       "H\0"
       "2\n"
       "OPEN\0"
       "4\n"
       "\x1a"
       "CLOSE\0"
       "8\n"s,
       1,
       {{"OPEN", "L1\n"}, {"CLOSE", "-"}}},
      {"offset_past_end_is_empty_topic",
       "H\0"
       "1\n"
       "OPEN\0"
       "99999999999999999999\n"s,
       1,
       {{"OPEN", ""}}},
  };
}

class IndexTable : public HelpDir, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(IndexTable, LoadsAndLooksUp) {
  const IndexCase& c = GetParam();
  write_file("T.MSG", numbered_lines(6));
  write_file("T.NDX", c.ndx);
  // This pass looks at the loader's raw result; the lookups further down do not use this array.
  HelpIndexEntry table[MAXHLP] = {};
  int16_t fd                   = dos_open("T.NDX", DOS_RDONLY | DOS_TEXT);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(help_load_index(fd, table), c.last);
  dos_close(fd);
  // With last at -1 the loop does not run. The length test is bounded because a key that keeps its
  // LF terminator may fill the field and leave no zero byte.
  for (int i = 0; i <= c.last; ++i)  // each key ends inside its field
    EXPECT_TRUE(strnlen(table[i].key, HELP_KEYSIZE) < size_t(HELP_KEYSIZE) ||
                table[i].key[HELP_KEYSIZE - 1] == '\n');

  ASSERT_EQ(help_open("T.MSG", "T.NDX"), 0);
  // An empty string and "-" differ here: the first means the key was found but nothing could be
  // read at its offset, the second that help_find missed.
  for (const Lookup& l : c.lookups) EXPECT_EQ(lookup(l.key), l.found) << "key '" << l.key << "'";
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, IndexTable, ::testing::ValuesIn(index_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

class Index : public HelpDir {};

TEST_F(Index, CrLfAndLfAloneLoadTheSameTable) {
  write_file("A.NDX",
             "HELP\0"
             "2\r\n"
             "OPEN\0"
             "4\r\n"
             "CLOSE\0"
             "-8\r\n"s);
  write_file("B.NDX",
             "HELP\0"
             "2\n"
             "OPEN\0"
             "4\n"
             "CLOSE\0"
             "-8\n"s);
  // Both start zeroed because the memcmp below covers the whole arrays, including entries the
  // loader does not fill.
  HelpIndexEntry a[MAXHLP] = {}, b[MAXHLP] = {};
  // std::pair decays the arrays to pointers, so table writes straight into a and then b.
  for (auto [name, table] : {std::pair{"A.NDX", a}, std::pair{"B.NDX", b}}) {
    int16_t fd = dos_open(name, DOS_RDONLY | DOS_TEXT);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(help_load_index(fd, table), 2);
    dos_close(fd);
  }
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  // Five bytes, so the zero that ends the key is compared too.
  EXPECT_EQ(std::memcmp(a[1].key, "OPEN\0", 5), 0);
  EXPECT_EQ(a[1].offset, 4);
  // The file says -8; the minus sign is skipped and 8 is stored.
  EXPECT_EQ(a[2].offset, 8);
}

TEST_F(Index, LookupUpperCasesTheCallersKeyInPlace) {
  write_file("T.MSG", numbered_lines(3));
  write_file("T.NDX",
             "H\0"
             "1\n"
             "  NO HELP AVAILABLE ON THIS ITEM.\0"
             "8\n"s);
  ASSERT_EQ(help_open("T.MSG", "T.NDX"), 0);
  char key[81] = "  No help available on this item.";
  EXPECT_EQ(help_find(key), 1);
  EXPECT_STREQ(key, "  NO HELP AVAILABLE ON THIS ITEM.");
  // A key that is not in the index is upper-cased all the same, so callers must pass a writable
  // buffer.
  char other[] = "zz\xe4top";  // only a to z change
  EXPECT_EQ(help_find(other), 0);
  EXPECT_STREQ(other, "ZZ\xe4TOP");
}

TEST_F(Index, KeyNotFoundLeavesThePositionAlone) {
  write_file("T.MSG", numbered_lines(4));
  write_file("T.NDX",
             "H\0"
             "1\n"
             "OPEN\0"
             "4\n"s);
  ASSERT_EQ(help_open("T.MSG", "T.NDX"), 0);
  char open[] = "OPEN", none[] = "NONE";
  ASSERT_EQ(help_find(open), 1);
  EXPECT_EQ(help_find(none), 0);
  char line[HELP_LINE_SIZE];
  // The miss came after OPEN had moved to byte 4, so the next read must still give L1.
  help_read_line(line);
  EXPECT_STREQ(line, "L1\n");
}

TEST_F(Index, OpenReportsMissingFiles) {
  write_file("T.MSG", numbered_lines(2));
  write_file("T.NDX",
             "H\0"
             "1\n"
             "OPEN\0"
             "4\n"s);
  char key[] = "OPEN";
  EXPECT_EQ(help_open("NONE.MSG", "T.NDX"), -1);
  EXPECT_EQ(help_text_file(), -1);
  EXPECT_EQ(help_find(key), 0);

  // With only the index absent the text file stays open, so help_close still has something to
  // close although no key can be found.
  EXPECT_EQ(help_open("T.MSG", "NONE.NDX"), -2);
  EXPECT_GE(help_text_file(), 0);
  EXPECT_EQ(help_find(key), 0);
  EXPECT_EQ(help_close(), 0);
  EXPECT_EQ(help_text_file(), -1);
  EXPECT_EQ(help_close(), 0);  // nothing open any more
}

TEST_F(Index, FailingSeekIsNotFound) {
  write_file("T.MSG", numbered_lines(2));
  write_file("T.NDX",
             "H\0"
             "1\n"
             "OPEN\0"
             "4\n"s);
  ASSERT_EQ(help_open("T.MSG", "T.NDX"), 0);
  // Armed after help_open, so the failure hits the seek made by help_find. The caller sees the
  // same 0 as for an unknown key.
  dos_fault_fail(DOS_OP_SEEK, 1);
  char key[] = "OPEN";
  EXPECT_EQ(help_find(key), 0);
}

// The reader's pieces: at most 159 characters, the LF kept, CR dropped,
// Ctrl+Z ending the data.
TEST_F(Index, TextIsReadInPiecesOfAtMost159) {
  const std::string long_line(200, 'x');
  // "@K" and its CR LF take 4 bytes, hence the offset 4 in the index. The literal is split after
  // \x1a because d is a hex digit and would join the escape.
  write_file("T.MSG", "@K\r\n" + long_line +
                          "\r\nab\r\nc\x1a"
                          "d\n");
  write_file("T.NDX",
             "H\0"
             "1\n"
             "K\0"
             "4\n"s);
  ASSERT_EQ(help_open("T.MSG", "T.NDX"), 0);
  char key[] = "K";
  ASSERT_EQ(help_find(key), 1);
  char line[HELP_LINE_SIZE];
  EXPECT_EQ(help_read_line(line), 159);
  EXPECT_EQ(std::string(line), long_line.substr(0, 159));
  // 200 characters are 159 in the first piece and 41 in the second, plus the LF: 42. The CR is not
  // counted.
  EXPECT_EQ(help_read_line(line), 42);
  EXPECT_EQ(std::string(line), long_line.substr(0, 41) + "\n");
  EXPECT_EQ(help_read_line(line), 3);
  EXPECT_STREQ(line, "ab\n");
  EXPECT_EQ(help_read_line(line), 1);
  EXPECT_STREQ(line, "c");
  EXPECT_EQ(help_read_line(line), 0);
  EXPECT_STREQ(line, "");
}

// Damaged index files: whatever the bytes, loading ends, every stored key
// fits its field, and lookups and reads stay inside the files.
TEST_F(Index, DamagedIndexNeverOverruns) {
  std::vector<std::string> files = {
      std::string(5000, 'A'),   // one endless key
      std::string(5000, '\n'),  // terminators only
      std::string(3000, '\0'),
      std::string(3000, '7'),  // one huge number... as a key
      "H\0"
      "2\n"s +
          std::string(2000, '-') + "\n",
      "\x01\x02\x03\x1f\x7f\xff\xfe"s,
  };
  // A fixed seed gives the same files on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int f = 0; f < 20; ++f) {  // random bytes, few enough terminators for < 300 entries
    std::string s;
    for (int i = 0; i < 1500; ++i) {
      seed      = seed * 1103515245u + 12345u;
      uint8_t b = uint8_t(seed >> 16);
      // A zero or LF is kept only when (seed >> 8) % 8 is 0, otherwise it becomes q. Of about 12
      // expected in 1500 bytes, one or two remain.
      s += char((b == 0 || b == '\n') && (seed >> 8) % 8 ? 'q' : b);
    }
    files.push_back(s);
  }
  // The tail of 300 bytes without a line end is longer than one piece, so an offset landing there
  // tests the reader's limit.
  write_file("T.MSG", numbered_lines(5) + std::string(300, '\xff'));
  for (const std::string& bytes : files) {
    write_file("T.NDX", bytes);
    HelpIndexEntry table[MAXHLP];
    std::memset(table, 0x55, sizeof table);  // no help from zero filling
    int16_t fd = dos_open("T.NDX", DOS_RDONLY | DOS_TEXT);
    ASSERT_GE(fd, 0);
    int last = help_load_index(fd, table);
    dos_close(fd);
    // Must stop the test on failure, as the loop below indexes table up to last.
    ASSERT_LT(last, MAXHLP);
    for (int i = 0; i <= last; ++i) {
      const char* k = table[i].key;
      size_t n      = strnlen(k, HELP_KEYSIZE);
      // Ends with its terminator or the zero fill, inside the field.
      EXPECT_TRUE(n < size_t(HELP_KEYSIZE) || k[HELP_KEYSIZE - 1] == '\n');
    }
    ASSERT_GE(help_open("T.MSG", "T.NDX"), 0);
    for (int i = 1; i <= last; ++i) {
      // The copy is bounded by the field and gives help_find a writable, zero-terminated key. A
      // miss is accepted: a stored key with lower-case letters cannot match once the copy is
      // upper-cased.
      std::string key(table[i].key, strnlen(table[i].key, HELP_KEYSIZE));
      if (help_find(key.data()) == 1) {
        char line[HELP_LINE_SIZE];
        for (int n = 0; n < 5 && help_read_line(line) > 0; ++n)
          ASSERT_LE(std::strlen(line), size_t(HELP_LINE_MAX));
      }
    }
  }
}

}  // namespace
