// The terminal driver for real: kit_demo runs in tmux at 80x25 (private
// socket, UTF-8 locale); the screen is read back with capture-pane, keys are
// typed with send-keys, and the terminal's state is checked after the program
// has gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fresh_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kDemo = std::string(VELMORA_BINARY_DIR) + "/kit_demo";

std::string run(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = st;
  return out;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// Polls until pred holds; a generous deadline, never a fixed sleep.
bool eventually(const std::function<bool()>& pred, int seconds = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return pred();
}

class KitTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fresh.make("velmora-kit-"));
    dir  = fresh.path();
    sock = "velmora-kit-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    if (!sock.empty()) run(tmux("kill-server") + " 2>/dev/null");
    fresh.leave();
  }
  std::string tmux(const std::string& args) { return "tmux -L '" + sock + "' " + args; }

  // Starts the demo in a shell that records the tty modes before and after it.
  // With job_control the shell runs it as a job of its own and, once it is
  // stopped, records the modes again and continues it (fg).
  void start(const std::string& mode = "", bool job_control = false) {
    auto q = [&](const char* name) { return "'" + (dir / name).string() + "'"; };
    std::ofstream script(dir / "run.sh");
    if (job_control) script << "set -m\n";
    script << "stty -g > " << q("stty0") << "\n"
           << "'" << kDemo << "' '" << dir.string() << "' " << mode << "\n";
    if (job_control)
      script << "stty -g > " << q("stty_stopped") << "\ntouch " << q("stopped") << "\nfg\n";
    script << "echo $? > " << q("rc.tmp") << "\n"
           << "stty -g > " << q("stty1") << "\n"
           << "mv " << q("rc.tmp") << " " << q("rc") << "\nexec sleep 600\n";
    script.close();
    int st = 0;
    run(tmux("-f /dev/null new-session -d -x 80 -y 25 -e LANG=C.UTF-8 \"LANG=C.UTF-8 sh '" +
             (dir / "run.sh").string() + "'\""),
        &st);
    ASSERT_EQ(st, 0);
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "screen"); }))
        << run(tmux("capture-pane -p"));
  }
  std::string capture() { return run(tmux("capture-pane -p")); }
  std::vector<std::string> key_log() { return lines(slurp(dir / "keys")); }
  void expect_terminal_normal() {
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "rc"); })) << capture();
    EXPECT_EQ(slurp(dir / "stty1"), slurp(dir / "stty0"));
    // Normal screen, cursor shown, cursor and keypad keys in normal mode.
    EXPECT_EQ(run(tmux("display -p '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} "
                       "#{keypad_flag}'")),
              "0 1 0 0\n");
  }
  fs::path dir;
  testsupport::FreshDir fresh;
  std::string sock;
};

TEST_F(KitTmux, ShowsTheVirtualScreenAndDeliversKeyCodes) {
  start();
  const std::vector<std::string> want = lines(slurp(dir / "screen"));
  ASSERT_EQ(want.size(), 25u);
  EXPECT_NE(want[1].find("╔"), std::string::npos);
  EXPECT_TRUE(eventually([&] { return lines(capture()) == want; })) << "tmux shows:\n" << capture();

  const struct {
    const char* key;
    int code;
  } keys[] = {{"F1", 315},    {"F5", 319},      {"S-F5", 344},    {"C-F5", 354},   {"C-Home", 375},
              {"Escape", 27}, {"M-m", 306},     {"C-j", 10},      {"S-F6", 345},   {"C-F6", 355},
              {"C-End", 373}, {"C-PPage", 388}, {"C-NPage", 374}, {"C-Left", 371}, {"C-Right", 372},
              {"Enter", 13},  {"BSpace", 8},    {"Up", 328},      {"M-x", 301},    {"F10", 324}};
  size_t n = 0;
  for (const auto& k : keys) {
    run(tmux(std::string("send-keys ") + k.key));
    ++n;
    ASSERT_TRUE(eventually([&] { return key_log().size() >= n; })) << k.key;
    EXPECT_EQ(key_log()[n - 1], std::to_string(k.code)) << k.key;
  }
  EXPECT_EQ(key_log().size(), n);

  run(tmux("send-keys q"));
  expect_terminal_normal();
  EXPECT_EQ(slurp(dir / "rc"), "0\n");
}

TEST_F(KitTmux, RandomBytesLeaveItRunningAndResponsive) {
  start();
  std::mt19937 rng(99);
  long count = 10000;
  if (const char* env = std::getenv("VELMORA_KEY_FUZZ")) count = std::max(1L, std::atol(env));
  std::string hex;
  for (long i = 0; i < count; ++i) {
    unsigned b = rng() % 256;
    if (b == 0 || std::strchr("qsp", static_cast<int>(b))) b = 0x1B;  // not the demo's own keys
    char h[8];
    std::snprintf(h, sizeof h, " %02x", b);
    hex += h;
    if (hex.size() > 3000 || i + 1 == count) {
      run(tmux("send-keys -H" + hex));
      hex.clear();
    }
  }
  // Then F9 comes through as itself. The noise may end in the start of a
  // sequence that takes the first F9 with it (Esc + F9 is Alt+F9), so F9 is
  // typed again until it is seen.
  bool seen = false;
  for (int i = 0; i < 10 && !seen; ++i) {
    run(tmux("send-keys F9"));
    seen = eventually(
        [&] {
          auto log = key_log();
          return !log.empty() && log.back() == "323";
        },
        6);
  }
  EXPECT_TRUE(seen) << capture();
  run(tmux("send-keys q"));
  expect_terminal_normal();
  EXPECT_EQ(slurp(dir / "rc"), "0\n");
}

TEST_F(KitTmux, ResizeAsksForRoomThenRedraws) {
  start();
  const std::vector<std::string> want = lines(slurp(dir / "screen"));
  ASSERT_TRUE(eventually([&] { return lines(capture()) == want; }));
  run(tmux("resize-window -x 60 -y 20"));
  EXPECT_TRUE(eventually([&] { return capture().find("at least 80x25") != std::string::npos; }))
      << capture();
  run(tmux("resize-window -x 100 -y 30"));
  EXPECT_TRUE(eventually([&] {
    auto got = lines(capture());
    return got.size() >= 25 && std::vector<std::string>(got.begin(), got.begin() + 25) == want;
  })) << capture();
  run(tmux("send-keys q"));
  expect_terminal_normal();
}

TEST_F(KitTmux, FatalErrorLeavesTheTerminalNormal) {
  start("fatal");
  run(tmux("send-keys f"));
  expect_terminal_normal();
  EXPECT_EQ(slurp(dir / "rc"), "1\n");
  EXPECT_NE(capture().find("TERMINAL ERROR: Invalid Video I/O Mode (KIT_VIO)"), std::string::npos)
      << capture();
}

TEST_F(KitTmux, EndedBySignalLeavesTheTerminalNormal) {
  start();
  int pid = std::atoi(slurp(dir / "pid").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  expect_terminal_normal();
  EXPECT_EQ(slurp(dir / "rc"), std::to_string(128 + SIGTERM) + "\n");
}

TEST_F(KitTmux, StoppedAndContinuedGivesTheTerminalBackAndRedraws) {
  start("", true);
  const std::vector<std::string> want = lines(slurp(dir / "screen"));
  ASSERT_TRUE(eventually([&] { return lines(capture()) == want; }));
  int pid = std::atoi(slurp(dir / "pid").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  // While it is stopped the shell has a normal terminal; then fg continues it.
  ASSERT_TRUE(eventually([&] { return fs::exists(dir / "stopped"); })) << capture();
  EXPECT_EQ(slurp(dir / "stty_stopped"), slurp(dir / "stty0"));
  EXPECT_TRUE(eventually([&] { return lines(capture()) == want; })) << capture();
  run(tmux("send-keys F5"));
  EXPECT_TRUE(eventually([&] { return key_log() == std::vector<std::string>{"319"}; }));
  run(tmux("send-keys q"));
  expect_terminal_normal();
  EXPECT_EQ(slurp(dir / "rc"), "0\n");
}

TEST_F(KitTmux, SuspendHandsTheTerminalBackAndResumeRedraws) {
  start();
  const std::vector<std::string> want = lines(slurp(dir / "screen"));
  ASSERT_TRUE(eventually([&] { return lines(capture()) == want; }));
  run(tmux("send-keys s"));
  ASSERT_TRUE(eventually([&] { return key_log().size() == 1; }));
  ASSERT_TRUE(eventually([&] { return fs::exists(dir / "stty_suspended"); }));
  EXPECT_EQ(slurp(dir / "stty_suspended"), slurp(dir / "stty0"));
  // Back: the same screen (the message line now shows the key) and keys work.
  std::vector<std::string> after = want;
  after[24]                      = " key 115";
  EXPECT_TRUE(eventually([&] { return lines(capture()) == after; })) << capture();
  run(tmux("send-keys C-Home"));
  EXPECT_TRUE(eventually([&] { return key_log().size() == 2 && key_log()[1] == "375"; }));
  run(tmux("send-keys q"));
  expect_terminal_normal();
}

TEST_F(KitTmux, OutputReachesTheScreenDuringAPause) {
  start();
  ASSERT_TRUE(eventually([&] { return capture().find("kit demo") != std::string::npos; }));
  run(tmux("send-keys p"));
  // Seen while the program still sleeps, not only once it reads keys again.
  EXPECT_TRUE(eventually(
      [&] {
        bool shown = capture().find(" pausing") != std::string::npos;
        return shown && !fs::exists(dir / "pause_over");
      },
      4))
      << capture();
  ASSERT_TRUE(eventually([&] { return fs::exists(dir / "pause_over"); }));
  run(tmux("send-keys q"));
  expect_terminal_normal();
}

TEST(KitNoTerminal, IsTheUnknownAdapterFatalError) {
  testsupport::FreshDir tmp;
  ASSERT_TRUE(tmp.make("velmora-kit-"));
  int st          = 0;
  std::string out = run("'" + kDemo + "' '" + tmp.str() + "' </dev/null 2>&1", &st);
  tmp.leave();
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1);
  EXPECT_EQ(out,
            "\nTERMINAL ERROR: Unknown Video Adapter Card.\n"
            "Velmora needs a terminal of at least 80x25.\n");
}

}  // namespace

namespace {

// A terminal that cannot address the cursor cannot show the screen: the same
// fatal error as no terminal at all, and the terminal is left as it was.
TEST_F(KitTmux, DumbTerminalIsTheUnknownAdapterFatalError) {
  auto q = [&](const char* name) { return "'" + (dir / name).string() + "'"; };
  std::ofstream script(dir / "run.sh");
  script << "stty -g > " << q("stty0") << "\n"
         << "TERM=dumb '" << kDemo << "' '" << dir.string() << "' 2> " << q("err") << "\n"
         << "echo $? > " << q("rc.tmp") << "\n"
         << "stty -g > " << q("stty1") << "\n"
         << "mv " << q("rc.tmp") << " " << q("rc") << "\nexec sleep 600\n";
  script.close();
  int st = 0;
  run(tmux("-f /dev/null new-session -d -x 80 -y 25 \"LANG=C.UTF-8 sh '" +
           (dir / "run.sh").string() + "'\""),
      &st);
  ASSERT_EQ(st, 0);
  ASSERT_TRUE(eventually([&] { return fs::exists(dir / "rc"); })) << capture();
  EXPECT_EQ(lines(slurp(dir / "rc")), std::vector<std::string>{"1"});
  EXPECT_EQ(slurp(dir / "err"),
            "\nTERMINAL ERROR: Unknown Video Adapter Card.\n"
            "Velmora needs a terminal of at least 80x25.\n");
  EXPECT_EQ(slurp(dir / "stty0"), slurp(dir / "stty1"));
}

}  // namespace
