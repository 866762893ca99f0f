// velmora-tool beside other programs: a datafile held by another program is
// refused whole, a read-only datafile is read but never written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "dos/dos.h"
#include "engine/engine.h"
#include "tool.h"
#include "tool_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The tool fixture's fresh folder and run(), with every datafile closed
// before the folder goes.
class ToolSharing : public Tool {
 protected:
  void TearDown() override {
    icloseall();
    Tool::TearDown();
  }
  // A CSV of n videos titled PREFIX0 ... PREFIXn-1.
  static void catalogue(const std::string& file, const std::string& prefix, int n) {
    std::ofstream f(file, std::ios::binary);
    f << "title,star,notes\n";
    for (int i = 0; i < n; ++i) f << prefix << i << ",Someone,notes of " << prefix << i << "\n";
  }
  std::set<std::string> exported_titles() {
    EXPECT_EQ(run({"export", "videos"}), 0) << err_.str();
    std::set<std::string> t;
    std::istringstream in(out_.str());
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) t.insert(line.substr(0, line.find(',')));
    return t;
  }
};

TEST_F(ToolSharing, ADatafileInUseIsRefusedWholeAndLeftAsItWas) {
  catalogue("a.csv", "A", 20);
  ASSERT_EQ(run({"import", "videos", "a.csv"}), 0) << err_.str();
  std::string db = get("VIDEOS.DB"), idx = get("VIDEOS.IDX");
  struct Case {
    bool reader;  // the other program only reads
    int import_rc, export_rc, check_rc;
  } cases[] = {{false, 1, 1, 1}, {true, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader ? "another reader" : "another writer");
    // The other program's lock, taken on a handle of this process: locks
    // belong to open files, so it excludes the tool's own opens just as
    // another process's would.
    int16_t other = dos_open("VIDEOS.DB", DOS_RDONLY);
    ASSERT_EQ(dos_lock(other, c.reader), 0);
    EXPECT_EQ(run({"import", "videos", "a.csv"}), c.import_rc);
    EXPECT_EQ(err_.str(), "videos is in use by another program\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(run({"export", "videos"}), c.export_rc);
    if (c.export_rc) {
      EXPECT_EQ(err_.str(), "videos is in use by another program\n");
    }
    EXPECT_EQ(run({"check", "videos"}), c.check_rc);
    dos_close(other);
    EXPECT_EQ(get("VIDEOS.DB"), db);
    EXPECT_EQ(get("VIDEOS.IDX"), idx);
  }
  EXPECT_EQ(exported_titles().size(), 20u);
}

TEST_F(ToolSharing, AReadOnlyDatafileIsExportedAndCheckedNeverWritten) {
  catalogue("a.csv", "A", 5);
  ASSERT_EQ(run({"import", "videos", "a.csv"}), 0) << err_.str();
  ASSERT_EQ(run({"export", "videos"}), 0);
  std::string before = out_.str();
  ASSERT_EQ(chmod("VIDEOS.DB", 0444), 0);
  ASSERT_EQ(chmod("VIDEOS.IDX", 0444), 0);
  std::string db = get("VIDEOS.DB"), idx = get("VIDEOS.IDX");
  EXPECT_EQ(run({"export", "videos"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), before);
  EXPECT_EQ(run({"check", "videos"}), 0) << err_.str();
  EXPECT_EQ(run({"import", "videos", "a.csv"}), 1);
  EXPECT_NE(err_.str().find("videos: is read-only"), std::string::npos) << err_.str();
  EXPECT_EQ(get("VIDEOS.DB"), db);
  EXPECT_EQ(get("VIDEOS.IDX"), idx);
}

// Two imports started together: whichever comes second while the first is
// storing is refused and stores nothing; when they happen not to meet, both
// store. Either way the datafile is sound and holds exactly the videos of
// the imports that succeeded.
TEST_F(ToolSharing, TwoImportsAtOnce) {
  const std::string tool = std::string(VELMORA_BINARY_DIR) + "/velmora-tool";
  const int n            = 2000;
  catalogue("a.csv", "A", n);
  catalogue("b.csv", "B", n);
  catalogue("seed.csv", "S", 1);
  ASSERT_EQ(run({"import", "videos", "seed.csv"}), 0);  // the datafile exists
  auto start = [&](const char* csv, const char* errfile) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, errfile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> a = {tool, "import", "videos", csv};
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  };
  pid_t pa = start("a.csv", "a.err"), pb = start("b.csv", "b.err");
  auto status = [](pid_t pid) {
    int st = 0;
    EXPECT_EQ(waitpid(pid, &st, 0), pid);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  int ra = status(pa), rb = status(pb);
  EXPECT_TRUE(ra == 0 || rb == 0);
  std::set<std::string> want = {"S0"};
  for (auto [rc, prefix, errfile] : {std::tuple{ra, "A", "a.err"}, std::tuple{rb, "B", "b.err"}}) {
    if (rc == 0) {
      for (int i = 0; i < n; ++i) want.insert(prefix + std::to_string(i));
    } else {
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(get(errfile), "videos is in use by another program\n");
    }
  }
  EXPECT_EQ(run({"check", "videos"}), 0) << out_.str() << err_.str();
  EXPECT_EQ(exported_titles(), want);
}

}  // namespace

namespace {

TEST_F(ToolSharing, AnExportNeverWritesOverItsOwnDatafile) {
  catalogue("a.csv", "A", 5);
  ASSERT_EQ(run({"import", "videos", "a.csv"}), 0) << err_.str();
  std::string db = get("VIDEOS.DB"), idx = get("VIDEOS.IDX");
  fs::create_symlink("VIDEOS.DB", "link.csv");
  fs::create_hard_link("VIDEOS.IDX", "hard.csv");
  for (const char* out : {"VIDEOS.DB", "VIDEOS.IDX", "./VIDEOS.DB", "link.csv", "hard.csv"}) {
    SCOPED_TRACE(out);
    EXPECT_EQ(run({"export", "videos", out}), 1);
    EXPECT_EQ(err_.str(), std::string(out) + ": is a file of videos itself; nothing exported\n");
    EXPECT_EQ(get("VIDEOS.DB"), db);
    EXPECT_EQ(get("VIDEOS.IDX"), idx);
  }
  EXPECT_EQ(run({"export", "videos", "out.csv"}), 0);
  EXPECT_EQ(run({"check", "videos"}), 0);
}

// The program with its standard output closed: the datafile it opens would
// otherwise be descriptor 1, and the CSV would be written over it.
TEST_F(ToolSharing, StandardOutputClosed) {
  const std::string tool = std::string(VELMORA_BINARY_DIR) + "/velmora-tool";
  catalogue("a.csv", "A", 5);
  ASSERT_EQ(run({"import", "videos", "a.csv"}), 0) << err_.str();
  std::string db = get("VIDEOS.DB"), idx = get("VIDEOS.IDX");
  int st = std::system((tool + " export videos >&- 2>err.txt").c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1);
  EXPECT_EQ(get("err.txt"),
            "velmora-tool: standard output is closed; nothing exported (name an output file)\n");
  EXPECT_EQ(get("VIDEOS.DB"), db);
  EXPECT_EQ(get("VIDEOS.IDX"), idx);
  // Naming a file still works, and so does every command that only reads.
  st = std::system((tool + " export videos out.csv >&- 2>err.txt").c_str());
  EXPECT_EQ(WEXITSTATUS(st), 0) << get("err.txt");
  st = std::system((tool + " check videos >&- 2>err.txt").c_str());
  EXPECT_EQ(WEXITSTATUS(st), 0) << get("err.txt");
  EXPECT_EQ(get("VIDEOS.DB"), db);
  EXPECT_EQ(get("VIDEOS.IDX"), idx);
}

}  // namespace

namespace {

// An import ended from outside while it stores. The signal is sent once the
// data file has started to grow; should the import be done before it
// arrives, it simply stored everything.
class ImportEnded : public ToolSharing {
 protected:
  const int n_ = 40000;
  pid_t pid_   = -1;

  void start_and_end(int sig) {
    catalogue("seed.csv", "S", 1);
    ASSERT_EQ(run({"import", "videos", "seed.csv"}), 0);
    catalogue("big.csv", "B", n_);
    auto seed_size         = fs::file_size("VIDEOS.DB");
    const std::string tool = std::string(VELMORA_BINARY_DIR) + "/velmora-tool";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> a = {tool, "import", "videos", "big.csv"};
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid_, tool.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    for (;;) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) return;  // done before the signal
      std::error_code ec;
      if (fs::file_size("VIDEOS.DB", ec) > seed_size + 20000) break;
      usleep(200);
    }
    kill(pid_, sig);
    ASSERT_EQ(waitpid(pid_, &status_, 0), pid_);
  }
  int status_ = 0;
};

TEST_F(ImportEnded, ByAnEndingSignalBetweenTwoVideos) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    fs::remove("VIDEOS.DB");
    fs::remove("VIDEOS.IDX");
    start_and_end(sig);
    ASSERT_TRUE(WIFEXITED(status_));
    size_t stored = size_t(n_);
    if (WEXITSTATUS(status_) != 0) {
      EXPECT_EQ(WEXITSTATUS(status_), 1);
      std::string e    = get("err.txt");
      std::string head = std::string("videos: stopped by ") +
                         (sig == SIGTERM  ? "SIGTERM"
                          : sig == SIGINT ? "SIGINT"
                                          : "SIGHUP") +
                         " after storing ";
      ASSERT_EQ(e.substr(0, head.size()), head) << e;
      stored = std::stoul(e.substr(head.size()));
      EXPECT_EQ(e.substr(e.find(" of ")),
                " of " + std::to_string(n_) + " videos; the datafile is in order\n");
    }
    EXPECT_EQ(run({"check", "videos"}), 0) << out_.str();
    EXPECT_EQ(exported_titles().size(), stored + 1);
  }
}

TEST_F(ImportEnded, KilledTheCheckSaysToRepair) {
  start_and_end(SIGKILL);
  if (WIFEXITED(status_)) GTEST_SKIP() << "the import ended before it could be killed";
  int rc = run({"check", "videos"});
  if (rc != 0) {
    EXPECT_NE(out_.str().find("to recover the videos, run: velmora-tool repair videos\n"),
              std::string::npos)
        << out_.str();
  }
}

}  // namespace

namespace {

// A read-only medium: the test's folder bind-mounted read-only in a mount
// namespace of its own (gone with the shell that made it), where the system
// allows one; the files keep their write permission, so only the medium
// says no. Elsewhere the permission tests above stand for it.
TEST_F(ToolSharing, AReadOnlyMountIsExportedAndCheckedNeverWritten) {
  if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace";
  const std::string tool = std::string(VELMORA_BINARY_DIR) + "/velmora-tool";
  catalogue("a.csv", "A", 5);
  ASSERT_EQ(run({"import", "videos", "a.csv"}), 0) << err_.str();
  std::string db = get("VIDEOS.DB"), idx = get("VIDEOS.IDX");
  const std::string d = dir_.string();
  std::ofstream("ro.sh") << "mount --bind '" << d << "' '" << d << "' && mount -o remount,bind,ro '"
                         << d << "' || exit 99\n"
                         << "cd '" << d << "' || exit 98\n"
                         << "n=$('" << tool
                         << "' export videos | wc -l); echo \"export-lines $n\"\n"
                         << "'" << tool << "' check videos >/dev/null 2>&1; echo \"check $?\"\n"
                         << "'" << tool << "' import videos a.csv 2>&1; echo \"import $?\"\n";
  FILE* p = popen(("unshare -m sh '" + d + "/ro.sh' 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int st = pclose(p);
  if (WIFEXITED(st) && WEXITSTATUS(st) == 99) GTEST_SKIP() << "no read-only bind mount: " << out;
  EXPECT_NE(out.find("export-lines 6\n"), std::string::npos) << out;
  EXPECT_NE(out.find("check 0"), std::string::npos) << out;
  EXPECT_NE(out.find("videos: is read-only"), std::string::npos) << out;
  EXPECT_NE(out.find("import 1"), std::string::npos) << out;
  EXPECT_EQ(get("VIDEOS.DB"), db);
  EXPECT_EQ(get("VIDEOS.IDX"), idx);
}

}  // namespace
