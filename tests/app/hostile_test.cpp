// A hostile working folder: the program's own files planted as links to
// someone else's file, and datafile names no DOS file could have, at OPEN,
// MAKE, on the command line and in velmora-tool. Each row: the victim file
// keeps its bytes, the program says what it always says for that file or
// name, and nothing new appears anywhere.
#include <sys/wait.h>

#include <filesystem>

#include "videos.h"

namespace {

namespace fs = std::filesystem;

const std::string kVictim = "precious bytes\n";

// Every entry under a folder, with what each link points at and each file's
// bytes: what a row may not change.
std::string snapshot(const fs::path& dir) {
  std::string s;
  std::vector<fs::path> all;
  for (auto& e : fs::recursive_directory_iterator(dir)) all.push_back(e.path());
  std::sort(all.begin(), all.end());
  for (const fs::path& p : all) {
    s += p.string();
    if (fs::is_symlink(fs::symlink_status(p))) {
      s += " -> " + fs::read_symlink(p).string();
    } else if (fs::is_regular_file(p)) {
      std::ifstream in(p, std::ios::binary);
      s += " = " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    s += "\n";
  }
  return s;
}

// Runs velmora-tool with args in the current folder; its standard error.
std::string tool(const std::vector<std::string>& args, int* status) {
  std::string cmd = std::string("'") + VELMORA_TOOL + "'";
  for (const std::string& a : args) {
    std::string q = "'";
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += " " + q + "'";
  }
  cmd += " 2>&1 >/dev/null";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st  = p ? pclose(p) : -1;
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

}  // namespace

class HostileTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    const char* old = getenv("VELMORA_PRINTER");
    had_printer_    = old != nullptr;
    if (old) old_printer_ = old;
    unsetenv("VELMORA_PRINTER");  // the default file VELMORA.PRN
    fs::create_directory(path("elsewhere"));
    write_file("elsewhere/victim", kVictim);
  }
  void TearDown() override {
    if (had_printer_) setenv("VELMORA_PRINTER", old_printer_.c_str(), 1);
    AppTest::TearDown();
  }
  bool had_printer_ = false;
  std::string old_printer_;
};

// The program's own files as links to the victim: never read or written
// through, refused with the file's usual message.
TEST_F(HostileTest, OwnFilesThatAreLinksAreRefused) {
  vids::store("movies", {vids::video({"Alien", "", "", "", "", "", "", "", "secret notes"})});
  const std::string before_movies = read_file("MOVIES.DB");
  struct Row {
    const char* file;
    bool hard;  // a hard link instead of a symbolic one
    std::vector<std::string> args;
    std::vector<int> keys;
    const char* message;  // what msgbox said, or the name shown
  };
  const Row rows[] = {
      // Read at start (an unreadable file: "noname"), not written at quit.
      {"USERINFO.VUI", false, {}, {KC_ESC, 'y'}, nullptr},
      {"USERINFO.VUI", true, {"movies"}, {KC_ESC, 'y'}, nullptr},
      // F7 in the browse screen: the notes are not written through it.
      {"NOTES.TMP",
       false,
       {"movies"},
       {'E', KC_ENTER, 'E', KC_ENTER, kc_f(7), KC_ESC, KC_ESC},
       " Please re-insert program diskette!"},
      {"NOTES.TMP",
       true,
       {"movies"},
       {'E', KC_ENTER, 'E', KC_ENTER, kc_f(7), KC_ESC, KC_ESC},
       " Please re-insert program diskette!"},
      // The default printer file.
      {"VELMORA.PRN",
       false,
       {"movies"},
       {'P', KC_ENTER, 'V', KC_ENTER, ' ', 't', ' '},
       " Printer error: VELMORA.PRN is a symbolic link"},
      {"VELMORA.PRN",
       true,
       {"movies"},
       {'P', KC_ENTER, 'V', KC_ENTER, ' ', 't', ' '},
       " Printer error: VELMORA.PRN has other names (hard links)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.file) + (r.hard ? " (hard link)" : " (symbolic link)"));
    again();
    if (r.hard)
      fs::create_hard_link(path("elsewhere/victim"), path(r.file));
    else
      fs::create_symlink("elsewhere/victim", path(r.file));
    const std::string before = snapshot(dir_);
    for (int k : r.keys) keys({k});
    run(r.args);
    EXPECT_EQ(read_file("elsewhere/victim"), kVictim);
    EXPECT_EQ(snapshot(dir_), before) << "nothing made, nothing changed";
    if (r.message) {
      EXPECT_TRUE(said(r.message)) << screen();
    }
    if (std::string(r.file) == "USERINFO.VUI" && r.args.empty()) {
      EXPECT_EQ(std::string(app.datafile_name), "noname                        ");
    }
    fs::remove(path(r.file));
  }
  EXPECT_EQ(read_file("MOVIES.DB"), before_movies);
}

// A stale NOTES.TMP of the user's own is replaced, and NOTES.TMP is gone
// once the editor has the notes.
TEST_F(HostileTest, StaleNotesFileIsReplacedAndRemoved) {
  vids::store("movies", {vids::video({"Alien", "", "", "", "", "", "", "", "the real notes"})});
  write_file("NOTES.TMP", "stale text from an earlier run");
  keys({'E', KC_ENTER, 'E', KC_ENTER, kc_f(7)});
  keys({KC_ESC, KC_ESC, 'y', KC_ESC, KC_ESC, 'y'});
  ASSERT_TRUE(run({"movies"}));
  EXPECT_FALSE(exists("NOTES.TMP"));
  auto got = videos("movies");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][8].substr(0, 14), "the real notes");
}

// Names that DOS never allowed, or with no file part: refused at OPEN, MAKE,
// on the command line and by velmora-tool, and nothing is made.
TEST_F(HostileTest, NamesNoDosFileCouldHaveAreRefused) {
  enum Where { OPEN, MAKE, ARG, TOOL };
  const std::string kCannotOpen = " Unable to create data file. Disk/Hardware/Pathname error.";
  const std::string kNotFound   = " Index error on ihandle()";
  const std::string slashes(30, '\\');
  struct Row {
    Where where;
    std::string name;
  };
  std::vector<Row> rows;
  // Typed names (the field takes printable characters only).
  for (const char* n : {"my vids", "*", "*.DB", "a?b", "q\"x", "<x>", "a|b", "a+b", "a=b", "a;b",
                        "a,b", "[x]", "x.d b", "x.*", "C:", "C:\\", "..", ""})
    for (Where w : {OPEN, MAKE}) rows.push_back({w, n});
  rows.push_back({OPEN, slashes});
  rows.push_back({MAKE, std::string(10, '\\')});  // doubled by MAKE: 20
  // Control characters come from the command line or a script.
  for (const char* n : {"BAD\001", "NL\nX", "E\033[2J", "DEL\177", "my vids", "C:", "*"}) {
    rows.push_back({ARG, n});
    rows.push_back({TOOL, n});
  }
  for (const char* n : {"a?b", "C:\\", "", "[x]"}) rows.push_back({TOOL, n});
  rows.push_back({TOOL, slashes});
  write_file("one.csv", "title\nAlien\n");

  const std::string before = snapshot(dir_);
  const bool root_db       = fs::exists("/.DB") || fs::exists("/.IDX");
  for (const Row& r : rows) {
    SCOPED_TRACE("where " + std::to_string(r.where) + " name [" + r.name + "]");
    again();
    if (r.where == TOOL) {
      int status      = 0;
      std::string err = tool({"import", r.name, "one.csv"}, &status);
      EXPECT_EQ(status, 1);
      EXPECT_NE(err.find("the name cannot be formed into a DOS datafile name"), std::string::npos)
          << err;
      EXPECT_EQ(err.find('\033'), std::string::npos) << "no raw escape reaches the terminal";
    } else if (r.where == ARG) {
      keys({' '});
      quit_keys();
      run({r.name});
      EXPECT_TRUE(said(kNotFound));
    } else {
      keys({KC_ENTER, r.where == OPEN ? 'O' : 'M', KC_ENTER});
      type(r.name.c_str());
      keys({KC_ENTER, ' ', KC_ESC, KC_ESC, 'y'});
      run();
      if (r.where == OPEN) {
        EXPECT_TRUE(said(kCannotOpen)) << screen();
        EXPECT_FALSE(said("as a new file")) << "never offered for creation";
      } else {
        EXPECT_TRUE(said(" Unable to create ")) << screen();
      }
    }
    EXPECT_EQ(snapshot(dir_), before);
  }
  EXPECT_EQ(read_file("elsewhere/victim"), kVictim);
  if (!root_db) {
    EXPECT_FALSE(fs::exists("/.DB"));
    EXPECT_FALSE(fs::exists("/.IDX"));
  }
}
