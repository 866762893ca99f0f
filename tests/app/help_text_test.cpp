// The help texts: a topic under every help key the program hands over, each
// line fitting the help window.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace {

// Visible width of a help line: display codes take no room.
size_t visible(const std::string& line) {
  size_t n = 0;
  for (size_t i = 0; i < line.size(); i++) {
    // A caret takes the next character with it, and ^x two more after that, so "^x1fAB^^" counts
    // 3: A, B and one caret. A caret ending the line starts no code and counts as a column.
    if (line[i] == '^' && i + 1 < line.size()) {
      char c = line[++i];
      if (c == 'x')
        i += 2;
      else if (c == '^')
        n++;
      continue;
    }
    // A tab adds a flat 4 wherever it stands, with no rounding to a tab stop: "a\tb" is 6.
    n += line[i] == '\t' ? 4 : 1;
  }
  return n;
}

}  // namespace

TEST(HelpText, EveryHelpKeyHasATopicThatFitsTheWindow) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/data/VELMORA.MSG");
  ASSERT_TRUE(in);
  std::map<std::string, int> lines;  // key -> lines of its topic
  std::string key, line;
  while (std::getline(in, line)) {
    ASSERT_EQ(line.find('\r'), std::string::npos);
    if (!line.empty() && line[0] == '@') {
      key = line.substr(1);
      // A repeated key fails here but the loop goes on, and the count restarts at zero, so only
      // the later topic's lines are measured.
      EXPECT_EQ(lines.count(key), 0u) << "twice: " << key;
      lines[key] = 0;
      continue;
    }
    // Blank lines count as topic lines too, so even one ahead of the first @ line stops the test.
    ASSERT_FALSE(key.empty()) << "text before the first topic";
    lines[key]++;
    EXPECT_LE(visible(line), 46u) << key << ": " << line;
  }
  const char* keys[] = {"MAIN_MENU",
                        "NO HELP",
                        "FILEMENU",
                        "EDITMENU",
                        "PRINTMENU",
                        "MANUAL",
                        "OPEN",
                        "CLOSE",
                        "AI",
                        "LIST",
                        "MAKE",
                        "BACKUP",
                        "RESTORE",
                        "MINDEX",
                        "EDITREC",
                        "ADDREC",
                        "PRINTDBASE",
                        "PRINTMANUAL",
                        "FILENAME",
                        "PATHNAME",
                        "DIRECTORY",
                        "EDITOR",
                        "TITLE",
                        "STAR",
                        "RATING",
                        "CATEGORY",
                        "YEAR",
                        "LOCATION",
                        "CRITIQUE",
                        "COMMENT",
                        "  NO HELP AVAILABLE ON THIS ITEM."};
  // Keys match exactly, leading spaces included. Topics in the file that this list lacks go
  // unreported.
  for (const char* k : keys) {
    // Must come before lines[k], which would insert a missing key with a zero count.
    ASSERT_EQ(lines.count(k), 1u) << "no topic for " << k;
    EXPECT_GT(lines[k], 0) << k;
    EXPECT_LE(lines[k], 26 * 8) << k;
  }
}
