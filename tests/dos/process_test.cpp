// The printer, the pause, exit routines and the hand-over to another program.
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>

#include "dos/cp437.h"
#include "tempdir.h"

namespace {

using Printer = DosDir;

TEST_F(Printer, JobsGoWhereTheVariableSays) {
  unsetenv("VELMORA_PRINTER");
  ASSERT_EQ(dos_prn_write("a\nb", 3), 0);
  ASSERT_EQ(dos_write(DOS_PRINTER, "\x0c", 1), 1);
  ASSERT_EQ(dos_prn_end(), 0);
  ASSERT_EQ(dos_prn_write("c", 1), 0);
  ASSERT_EQ(dos_prn_end(), 0);
  EXPECT_EQ(get("VELMORA.PRN"),
            "a\nb\x0c"
            "c")
      << "appended, byte for byte";

  setenv("VELMORA_PRINTER", (dir_ / "out.txt").c_str(), 1);
  put("out.txt", "before|");
  ASSERT_EQ(dos_prn_write("job\n", 4), 0);
  ASSERT_EQ(dos_prn_end(), 0);
  EXPECT_EQ(get("out.txt"), "before|job\n");

  setenv("VELMORA_PRINTER", "|tr a-z A-Z > piped.txt; echo noise; echo noise >&2", 1);
  ASSERT_EQ(dos_prn_write("piped\n", 6), 0);
  ASSERT_EQ(dos_prn_end(), 0);
  EXPECT_EQ(get("piped.txt"), "PIPED\n");

  // A command that fails or stops reading is a failed job, never a dead program.
  setenv("VELMORA_PRINTER", "|exit 3", 1);
  std::string big(1 << 20, 'x');
  dos_prn_write(big.data(), big.size());
  EXPECT_EQ(dos_prn_end(), -1);
  setenv("VELMORA_PRINTER", (dir_ / "no" / "such" / "dir").c_str(), 1);
  EXPECT_EQ(dos_prn_write("x", 1), -1);
  EXPECT_EQ(dos_prn_end(), -1);
  EXPECT_EQ(dos_prn_error(), "cannot be made (no such folder)");
  unsetenv("VELMORA_PRINTER");
}

TEST(Delay, PausesUnlessInstant) {
  using clock = std::chrono::steady_clock;
  dos_set_instant_delay(false);
  auto t0 = clock::now();
  dos_delay(30);
  EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(30));
  dos_set_instant_delay(true);
  t0 = clock::now();
  dos_delay(100000);  // would be 100 s
  EXPECT_LT(clock::now() - t0, std::chrono::seconds(50));
  dos_set_instant_delay(false);
}

using Exec = DosDir;

// Runs dos_exec in a child and returns what the replacement program wrote.
std::string run_exec(const char* prog) {
  pid_t pid = fork();
  if (pid == 0) {
    char* argv[] = {const_cast<char*>("TALKOVA.EXE"), const_cast<char*>("MYVIDS"),
                    const_cast<char*>("-nocolor"), nullptr};
    dos_exec(prog, argv);
    _exit(42);  // could not be started
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? std::to_string(WEXITSTATUS(status)) : "signal";
}

TEST_F(Exec, FindsTheProgramInTheCurrentDirectoryOnly) {
  EXPECT_EQ(run_exec("TALKOVA.EXE"), "42") << "not there";
  EXPECT_FALSE(dos_can_exec("TALKOVA.EXE"));
  put("talkova.exe", "#!/bin/sh\necho \"$0 $1 $2\" > ran.txt\nexit 7\n");
  EXPECT_EQ(run_exec("TALKOVA.EXE"), "42") << "not executable";
  EXPECT_FALSE(dos_can_exec("TALKOVA.EXE"));
  chmod((dir_ / "talkova.exe").c_str(), 0755);
  EXPECT_TRUE(dos_can_exec("TALKOVA.EXE"));
  EXPECT_FALSE(dos_can_exec(".\\TALKOVA.EXE"));
  EXPECT_EQ(run_exec("TALKOVA.EXE"), "7") << "case-insensitive, replaced the process";
  EXPECT_EQ(get("ran.txt"), "./talkova.exe MYVIDS -nocolor\n");
  EXPECT_EQ(run_exec(".\\TALKOVA.EXE"), "42") << "no directories";
  EXPECT_EQ(run_exec("/bin/true"), "42");
  EXPECT_EQ(dos_exec("NOPE.EXE", nullptr), -1) << "returns when it cannot start";
}

// The programs shipped together find each other beside the running one: the
// test program itself stands for them here.
TEST(Beside, FindsProgramsInTheRunningProgramsDirectoryOnly) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string dir  = self.substr(0, self.rfind('/'));
  std::string name = self.substr(self.rfind('/') + 1);
  EXPECT_EQ(dos_beside_program(name.c_str()), self);
  for (const char* bad : {"", ".", "..", "no-such-program-here", "../bin/true", "/bin/true"})
    EXPECT_EQ(dos_beside_program(bad), "") << bad;
  std::string dos = "C:" + dir;
  for (char& c : dos)
    if (c == '/') c = '\\';
  EXPECT_EQ(dos_program_dir(), dos);

  // Started with the arguments given, replacing the process.
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(43);
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--gtest_filter=-*"),
                    nullptr};
    dos_exec_beside(self, argv);
    _exit(42);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dos_exec_beside("", nullptr), -1);
}

int g_exit_runs = 0;
TEST(AtExit, RunsAtExit) {
  pid_t pid = fork();
  if (pid == 0) {
    dos_atexit([] { _exit(g_exit_runs == 0 ? 5 : 6); });
    exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_EQ(dos_atexit(nullptr), -1);
}

TEST(Cp437, EveryByteRoundTripsThroughUnicodeAndUtf8) {
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(cp437_from_unicode(cp437_to_unicode(uint8_t(b))), b);
    std::string u;
    cp437_append_utf8(uint8_t(b), u);
    std::string back;
    ASSERT_TRUE(cp437_from_utf8(u, back));
    EXPECT_EQ(back, std::string(1, char(b)));
  }
  EXPECT_EQ(cp437_to_unicode(0xC9), U'\u2554');  // box corner
  EXPECT_EQ(cp437_to_unicode(0x82), U'\u00E9');
  EXPECT_EQ(cp437_from_unicode(U'\u20AC'), -1);  // the euro sign has no byte
  EXPECT_EQ(cp437_to_utf8("a\tb\r\n\x01"), "a\tb\r\n\xE2\x98\xBA");
  size_t bad = 0;
  for (const char* s : {"ok\xE2\x82\xAC", "ok\xC3", "ok\xC0\x80", "ok\xED\xA0\x80", "ok\xFF"}) {
    SCOPED_TRACE(s);
    std::string out;
    EXPECT_FALSE(cp437_from_utf8(s, out, &bad));
    EXPECT_EQ(bad, 2u);
  }
}

// Help and other shipped files: the current directory, beside the program,
// then ../share/velmora, as DOS names the layer opens again.
TEST_F(Exec, ProgramFilesAreFoundWhereAnInstallPutsThem) {
  std::filesystem::create_directories(dir_ / "usr" / "bin");
  std::filesystem::create_directories(dir_ / "usr" / "share" / "velmora");
  dos_set_program_dir((dir_ / "usr" / "bin").c_str());
  std::string dir = "x";
  EXPECT_FALSE(dos_find_program_file("VELMORA.MSG", dir));
  put("usr/share/velmora/VELMORA.MSG", "shared");
  ASSERT_TRUE(dos_find_program_file("velmora.msg", dir));
  EXPECT_EQ(dir, dosname("usr\\share\\velmora\\"));
  int16_t fd = dos_open((dir + "VELMORA.MSG").c_str(), DOS_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[8] = {};
  EXPECT_EQ(dos_read(fd, buf, 6), 6);
  EXPECT_STREQ(buf, "shared");
  dos_close(fd);
  put("usr/bin/VELMORA.MSG", "beside");
  ASSERT_TRUE(dos_find_program_file("VELMORA.MSG", dir));
  EXPECT_EQ(dir, dosname("usr\\bin\\"));
  put("VELMORA.MSG", "here");
  ASSERT_TRUE(dos_find_program_file("VELMORA.MSG", dir));
  EXPECT_EQ(dir, "");
  dos_set_program_dir(nullptr);
  EXPECT_EQ(dos_program_host_dir(), std::filesystem::canonical(VELMORA_BINARY_DIR).string());
}

// A program installed under a folder whose name is not ASCII: its directory
// is the same DOS name every other name of that folder is, in code page 437,
// and the help beside it is found and opens. A character the code page has
// no byte for makes the directory unknown rather than a name of another one.
TEST_F(Exec, ProgramDirectoryWithAnAccentedNameIsADosName) {
  std::filesystem::create_directories(dir_ / "Vid\xC3\xA9os" / "bin");
  put("Vid\xC3\xA9os/bin/VELMORA.MSG", "beside");
  dos_set_program_dir((dir_ / "Vid\xC3\xA9os" / "bin").c_str());
  EXPECT_EQ(dos_program_dir(), dosname("Vid\x82os\\bin"));
  std::string dir;
  ASSERT_TRUE(dos_find_program_file("VELMORA.MSG", dir));
  EXPECT_EQ(dir, dos_program_dir() + "\\");
  int16_t fd = dos_open((dir + "VELMORA.MSG").c_str(), DOS_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[8] = {};
  EXPECT_EQ(dos_read(fd, buf, 6), 6);
  EXPECT_STREQ(buf, "beside");
  dos_close(fd);

  std::filesystem::create_directories(dir_ / "\xE2\x82\xAC");
  dos_set_program_dir((dir_ / "\xE2\x82\xAC").c_str());
  EXPECT_EQ(dos_program_dir(), "");
  dos_set_program_dir("/");
  EXPECT_EQ(dos_program_dir(), "C:");
  dos_set_program_dir(nullptr);
}

// The tools' questions about host paths: a directory, a size, one file under
// two names.
TEST_F(Exec, HostPathsAreDirectoriesSizesAndTheSameFile) {
  put("a.txt", "12345");
  std::filesystem::create_directory(dir_ / "sub");
  std::filesystem::create_symlink(dir_ / "a.txt", dir_ / "link");
  std::filesystem::create_hard_link(dir_ / "a.txt", dir_ / "hard");
  put("b.txt", "12345");
  std::string a = (dir_ / "a.txt").string();
  EXPECT_TRUE(dos_host_is_dir((dir_ / "sub").string()));
  EXPECT_FALSE(dos_host_is_dir(a));
  EXPECT_FALSE(dos_host_is_dir((dir_ / "none").string()));
  EXPECT_EQ(dos_host_size(a), 5);
  EXPECT_EQ(dos_host_size((dir_ / "none").string()), -1);
  EXPECT_TRUE(dos_host_same_file(a, (dir_ / "link").string()));
  EXPECT_TRUE(dos_host_same_file(a, (dir_ / "hard").string()));
  EXPECT_TRUE(dos_host_same_file(a, (dir_ / "sub" / ".." / "a.txt").string()));
  EXPECT_FALSE(dos_host_same_file(a, (dir_ / "b.txt").string()));
  EXPECT_FALSE(dos_host_same_file(a, (dir_ / "none").string()));
}

// The one case folding: plain letters only, whole strings.
TEST(Names, CaseFoldingIsPlainAsciiOnly) {
  EXPECT_EQ(dos_upper('a'), 'A');
  EXPECT_EQ(dos_upper('z'), 'Z');
  EXPECT_EQ(dos_upper('A'), 'A');
  EXPECT_EQ(dos_upper('{'), '{');
  EXPECT_EQ(dos_upper('\x82'), '\x82') << "code page letters are left alone";
  EXPECT_TRUE(dos_iequal("-NoColor", "-nocolor"));
  EXPECT_FALSE(dos_iequal("-nocolo", "-nocolor"));
  EXPECT_FALSE(dos_iequal("-nocolorx", "-nocolor"));
  EXPECT_FALSE(dos_iequal("\x82", "\x90"));
  EXPECT_TRUE(dos_iequal("", ""));
  EXPECT_FALSE(dos_iequal(nullptr, ""));
}

}  // namespace
