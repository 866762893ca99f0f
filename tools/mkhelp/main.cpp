// mkhelp - writes the help index for a help text file.
//
//   mkhelp [TEXTS [INDEX]]      (defaults VELMORA.MSG and VELMORA.NDX)
//
// The texts are a DOS text file in which every topic follows a line "@KEY";
// that line ends the topic before it and is never shown, and text before the
// first "@" line belongs to no topic. A Ctrl+Z ends the data, as it does for
// the program's reader. The index gets, header first, one entry a line:
//
//   KEY NUL offset CR LF
//
// with the header's key "HELP INDEX" and its number the count of topics, and
// each topic's key upper case (a to z) with its number the raw byte offset in
// the texts of the line after its "@" line. Keys keep their leading spaces
// (lookups compare them exactly); trailing blanks and the CR are dropped.
//
// A topic line wider than the program's help window (46 columns once its
// display codes are taken out and its tabs expanded) gets a warning, and so
// does a topic longer than the window can page through (26 pages of 8 lines;
// a line of more than 158 characters counts as several).
//
// A key the program could never find, or that would upset the reading of
// the index, is an error and no index is written: an empty key, one that
// begins with a control character, one longer than 39 characters, a key
// given twice, or more topics than the program's table holds (299).
#include "dos/dos.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxKey    = 39;
constexpr size_t kMaxTopics = 299;

constexpr int kWindowCols = 46;
constexpr long kMaxLines  = 26 * 8;
constexpr size_t kPiece   = 159;  // the reader's line buffer

// The columns a line takes on screen: display codes take none (^xHH eats two
// more characters), ^ and any other character shows that character, a tab
// goes on to the next multiple of 4.
int shown_width(const std::string& line) {
  int col = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '^' && i + 1 < line.size()) {
      char code = line[++i];
      if (code == 'x')
        i += std::min<size_t>(2, line.size() - 1 - i);
      else if (std::strchr("agsbrn", code) == nullptr)
        ++col;
    } else if (c == '\t') {
      col = (col / 4 + 1) * 4;
    } else if (c != '^') {
      ++col;
    }
  }
  return col;
}

struct Topic {
  std::string key;
  long offset;
};

}  // namespace

int main(int argc, char** argv) {
  // Descriptors 0 to 2 are never left closed for a file to land on.
  dos_guard_std_handles();
  if (argc > 3 ||
      (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
    std::cerr << "usage: mkhelp [TEXTS [INDEX]]   (defaults VELMORA.MSG VELMORA.NDX)\n";
    return 2;
  }
  const char* text_name  = argc > 1 ? argv[1] : "VELMORA.MSG";
  const char* index_name = argc > 2 ? argv[2] : "VELMORA.NDX";

  std::ifstream in(text_name, std::ios::binary);
  if (!in) {
    std::cerr << "mkhelp: cannot open " << text_name << "\n";
    return 1;
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (size_t z = data.find('\x1a'); z != std::string::npos) data.resize(z);

  std::vector<Topic> topics;
  std::set<std::string> seen;
  int errors       = 0;
  size_t pos       = 0;
  long topic_lines = 0;
  auto end_topic   = [&] {
    if (!topics.empty() && topic_lines > kMaxLines)
      std::cerr << text_name << ": warning: topic " << topics.back().key << " has " << topic_lines
                << " lines, the help window shows the first " << kMaxLines << "\n";
    topic_lines = 0;
  };
  for (long line = 1; pos < data.size(); ++line) {
    size_t eol  = data.find('\n', pos);
    size_t next = eol == std::string::npos ? data.size() : eol + 1;
    if (data[pos] == '@') {
      end_topic();
      std::string key =
          data.substr(pos + 1, (eol == std::string::npos ? data.size() : eol) - pos - 1);
      std::erase(key, '\r');  // the reader drops every CR
      while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
      for (char& c : key) c = dos_upper(c);
      auto fail = [&](const char* why) {
        std::cerr << text_name << ":" << line << ": " << why << "\n";
        ++errors;
      };
      if (key.empty())
        fail("empty key");
      else if (static_cast<unsigned char>(key[0]) < 0x20)
        fail("key begins with a control character");
      else if (key.find('\0') != std::string::npos)
        fail("key holds a NUL byte");
      else if (key.size() > kMaxKey)
        fail("key longer than 39 characters");
      else if (!seen.insert(key).second)
        fail("key given twice");
      else
        topics.push_back({key, long(next)});
    } else if (!topics.empty()) {
      std::string text = data.substr(pos, (eol == std::string::npos ? data.size() : eol) - pos);
      std::erase(text, '\r');
      const size_t bytes = text.size() + (eol == std::string::npos ? 0 : 1);
      topic_lines += long((bytes + kPiece - 1) / kPiece);
      if (int w = shown_width(text); w > kWindowCols)
        std::cerr << text_name << ":" << line << ": warning: line is " << w
                  << " columns wide, the help window shows " << kWindowCols << "\n";
    }
    pos = next;
  }
  end_topic();
  if (topics.size() > kMaxTopics) {
    std::cerr << text_name << ": " << topics.size() << " topics, at most 299 fit the help index\n";
    ++errors;
  }
  if (errors) return 1;

  std::string out = "HELP INDEX";
  out += '\0';
  out += std::to_string(topics.size()) + "\r\n";
  for (const Topic& t : topics) {
    out += t.key;
    out += '\0';
    out += std::to_string(t.offset) + "\r\n";
  }
  std::ofstream ndx(index_name, std::ios::binary | std::ios::trunc);
  if (!ndx.write(out.data(), std::streamsize(out.size())) || !ndx.flush()) {
    std::cerr << "mkhelp: cannot write " << index_name << "\n";
    return 1;
  }
  std::cout << index_name << ": " << topics.size() << " topics\n";
  return 0;
}
