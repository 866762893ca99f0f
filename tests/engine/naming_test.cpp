// Datafile naming: every spelling of a datafile gives one canonical name.
#include "engine_fixture.h"

namespace {

// The DOS spelling of the working directory: "C:\TMP\...".
std::string dos_cwd() {
  char cur[128] = {0};
  EXPECT_EQ(dos_getcurdir(0, cur), 0);
  std::string s = "C:\\";
  s += cur;
  if (s.back() != '\\') s += '\\';
  return s;
}

int depth(const std::string& cwd) {  // directories below the root
  int n = 0;
  for (char c : cwd) n += c == '\\';
  return n - 1;
}

std::string repeat(const std::string& s, int n) {
  std::string r;
  while (n-- > 0) r += s;
  return r;
}

class NamingTest : public EngineTest {
 protected:
  std::string cwd_;  // ends in a backslash, the working directory's DATA\SUB
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories("data/sub");
    std::filesystem::current_path("data/sub");
    cwd_ = dos_cwd();
  }
  static std::string db(const char* name) {
    char buf[I_NAMEBUF];
    const char* r = idbname(name, buf, I_NAMEBUF);
    return r ? r : "<fails>";
  }
  static std::string idx(const char* name) {
    char buf[I_NAMEBUF];
    const char* r = iidxname(name, buf, I_NAMEBUF);
    return r ? r : "<fails>";
  }
};

TEST_F(NamingTest, TableOfNames) {
  std::string parent = cwd_.substr(0, cwd_.rfind('\\', cwd_.size() - 2) + 1);
  std::string grand  = parent.substr(0, parent.rfind('\\', parent.size() - 2) + 1);
  int d              = depth(cwd_);
  std::string top    = repeat("..\\", d) + "videos";
  std::string above  = repeat("..\\", d + 1) + "videos";
  struct Row {
    std::string name, want;
  } rows[] = {
      {"videos", cwd_ + "VIDEOS.DB"},
      {"Videos.db", cwd_ + "VIDEOS.DB"},
      {".\\videos", cwd_ + "VIDEOS.DB"},
      {"C:videos.XYZ", cwd_ + "VIDEOS.DB"},
      {"..\\videos", parent + "VIDEOS.DB"},
      {"..\\..\\videos", grand + "VIDEOS.DB"},
      {top, "C:\\VIDEOS.DB"},
      {above, "<fails>"},
      {"\\videos", "C:\\VIDEOS.DB"},
      {"ab:videos", "<fails>"},
      {"1:videos", "<fails>"},
      {"verylongname", "<fails>"},
      {"videos.text", "<fails>"},
      {"videos.", cwd_ + "VIDEOS.DB"},
      {"C:\\A.B\\videos", "C:\\A.B\\VIDEOS.DB"},
      {"c:\\a.b\\videos.x", "C:\\A.B\\VIDEOS.DB"},
      {"a/b", cwd_ + "A/B.DB"},
      {"\\" + repeat("D", 63) + "\\v", "<fails>"},  // directory of 65 characters
      // Characters DOS never allowed in a file name, and no file part.
      {"my vids", "<fails>"},
      {"BAD\001", "<fails>"},
      {"NL\nX", "<fails>"},
      {"DEL\177", "<fails>"},
      {"*.db", "<fails>"},
      {"a?", "<fails>"},
      {"x.d\"", "<fails>"},
      {"x.<>", "<fails>"},
      {"a|b", "<fails>"},
      {"a+b=c", "<fails>"},
      {"a;b,c", "<fails>"},
      {"[a]", "<fails>"},
      {"", "<fails>"},
      {"C:", "<fails>"},
      {"C:\\", "<fails>"},
      {repeat("\\", 30), "<fails>"},
      {"..", "<fails>"},
      {".db", "<fails>"},
      {"C:\\MY DIR\\v", "C:\\MY DIR\\V.DB"},  // a directory is the host's business
      {"\x82t\x90", cwd_ + "\x82T\x90.DB"},   // code page 437 letters
  };
  for (const Row& r : rows) EXPECT_EQ(db(r.name.c_str()), r.want) << "name " << r.name;
  EXPECT_EQ(idx("videos"), cwd_ + "VIDEOS.IDX");
  EXPECT_EQ(idx("C:\\A.B\\videos"), "C:\\A.B\\VIDEOS.IDX");
  EXPECT_EQ(idx("Videos.db"), cwd_ + "VIDEOS.IDX");
}

TEST_F(NamingTest, OtherDrivesUseTheirOwnCurrentDirectory) {
  std::filesystem::create_directories(dir_ + "/floppy");
  setenv("VELMORA_DRIVE_A", (dir_ + "/floppy").c_str(), 1);
  EXPECT_EQ(db("a:videos"), "A:\\VIDEOS.DB");
  unsetenv("VELMORA_DRIVE_A");
  EXPECT_EQ(db("a:videos"), "<fails>");  // an unmapped drive has no directory
}

TEST_F(NamingTest, NothingIsWrittenPastTheBuffer) {
  // The longest canonical name: a 63-character directory, 8.3 file name.
  std::string dirname = "\\" + repeat("D", 61) + "\\";
  std::string name    = dirname + "ABCDEFGH.XYZ";
  char buf[I_NAMEBUF + 8];
  for (int size = 0; size <= I_NAMEBUF; ++size) {
    std::memset(buf, 0x55, sizeof buf);
    const char* r    = iidxname(name.c_str(), buf, size);
    std::string want = "C:" + dirname + "ABCDEFGH.IDX";
    if (r) {
      EXPECT_EQ(std::string(r), want);
      EXPECT_LE(int(want.size()) + 1, size);
    }
    for (int i = size; i < int(sizeof buf); ++i) ASSERT_EQ(buf[i], 0x55) << "size " << size;
  }
  // The whole buffer is enough: 77 characters fit in 80.
  EXPECT_NE(iidxname(name.c_str(), buf, I_NAMEBUF), nullptr);
  EXPECT_NE(ifullname(name.c_str(), buf, 78), nullptr);
  EXPECT_EQ(ifullname(name.c_str(), buf, 77), nullptr);  // 77 characters + NUL
}

TEST_F(NamingTest, OperationsRefuseNamesThatCannotBeFormed) {
  EXPECT_EQ(icreate_db("verylongname", 0, kTwo), nullptr);
  EXPECT_EQ(ierrno, IE_BADNAME);
  EXPECT_EQ(iopen_db("ab:videos"), nullptr);
  EXPECT_EQ(ierrno, IE_BADNAME);
  EXPECT_EQ(ifind_db("videos.text"), nullptr);
  EXPECT_EQ(ierrno, IE_BADNAME);
  EXPECT_EQ(icopy_db("videos", "verylongname", nullptr, 0), -1);
  EXPECT_EQ(ierrno, IE_BADNAME);
  EXPECT_FALSE(std::filesystem::exists("VERYLONG.DB"));
}

TEST_F(NamingTest, AWorkingDirectoryDeeperThanDosKeepsIsRefused) {
  // DOS keeps a current directory of at most 63 characters: below that a
  // relative datafile name cannot be formed (16) and nothing is made, while
  // a full name still reaches a datafile.
  std::string up = cwd_ + "videos";
  std::filesystem::create_directories(repeat("deep_dir/", 8));
  std::filesystem::current_path(repeat("deep_dir/", 8));
  ASSERT_NE(dos_getcurdir(0, std::vector<char>(128).data()), 0);
  EXPECT_EQ(icreate_db("videos", 0, kTwo), nullptr);
  EXPECT_EQ(ierrno, IE_BADNAME);
  EXPECT_EQ(iopen_db(".\\videos"), nullptr);
  EXPECT_EQ(ierrno, IE_BADNAME);
  EXPECT_TRUE(std::filesystem::is_empty("."));
  Database* db = icreate_db(up.c_str(), 0, kTwo);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(iclose_db(db), 1);
}

TEST_F(NamingTest, EverySpellingFindsTheOpenDatafile) {
  Database* db = icreate_db("videos", 0, kTwo);
  ASSERT_NE(db, nullptr);
  for (const char* n : {"videos", "Videos.db", ".\\videos", "C:videos.XYZ", "VIDEOS."})
    EXPECT_EQ(ifind_db(n), db) << n;
  std::string full = cwd_ + "videos";
  EXPECT_EQ(ifind_db(full.c_str()), db);
  ierrno = 42;
  EXPECT_EQ(ifind_db("other"), nullptr);
  EXPECT_EQ(ierrno, 42);  // not found leaves ierrno alone
  EXPECT_EQ(iopen_db("Videos.db"), nullptr);
  EXPECT_EQ(ierrno, IE_ISOPEN);
  EXPECT_EQ(icreate_db(".\\VIDEOS", 0, kTwo), nullptr);
  EXPECT_EQ(ierrno, IE_ISOPEN);
}

}  // namespace
