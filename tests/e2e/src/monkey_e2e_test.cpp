// The monkey in a real terminal: random keys, weighted toward the function
// keys, sent through tmux to build/velmora (the sanitizer build's program in
// that build) on a datafile of 200 videos. The program must never end with
// anything but a normal quit (which starts it again with the keys left), and
// must come back to its quit question when Esc is pressed at the end; every
// datafile left behind passes the engine's checker and velmora-tool check.
// VELMORA_E2E_MONKEY_KEYS sets the number of keys (20000), VELMORA_MONKEY_SEED
// the seed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>
#include <thread>

#include "engine/engine.h"
#include "session.h"

using e2e::pad;
using e2e::Session;

namespace {

long env_number(const char* name, long fallback) {
  const char* v = getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Part of a captured line, by screen columns (the capture is UTF-8).
std::string columns(const std::string& line, size_t from, size_t count) {
  std::string out;
  size_t col = 0;
  for (size_t i = 0; i < line.size();) {
    size_t len      = 1;
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    if (col >= from && col < from + count) out += line.substr(i, len);
    i += len;
    ++col;
  }
  return out;
}

// True when the help window (rows 8 to 18, columns 28 to 75) is on top: its
// title and its whole bottom border show. A help window under another one
// (help, then F7 from inside it) is not.
bool help_on_top(const std::string& screen) {
  std::vector<std::string> rows;
  size_t at = 0;
  for (size_t nl; (nl = screen.find('\n', at)) != std::string::npos; at = nl + 1)
    rows.push_back(screen.substr(at, nl - at));
  if (rows.size() < 19) return false;
  std::string bottom = "\u2558";
  for (int i = 0; i < 46; i++) bottom += "\u2550";
  bottom += "\u255B";
  return columns(rows[8], 28, 48).find("To Exit Help") != std::string::npos &&
         columns(rows[18], 28, 48) == bottom;
}

// The screen; a capture that comes back empty (tmux busy) is taken again.
std::string screen_of(Session& s) {
  std::string text = s.screen();
  for (int i = 0; i < 20 && text.empty(); i++) {
    pause_ms(250);
    text = s.screen();
  }
  return text;
}

void make_videos(const std::string& dir, std::mt19937& rng) {
  std::vector<std::vector<std::string>> videos;
  for (int i = 0; i < 200; i++) {
    std::string n = std::to_string(rng() % 1000);
    videos.push_back({pad("Video " + n, 60), pad("Star " + std::to_string(i), 60), pad("PG", 5),
                      pad("drama", 20), std::to_string(1900 + i % 120), pad("shelf " + n, 60),
                      pad("***", 6), pad("", 60),
                      i % 3 ? std::string(649, ' ') : "notes of video " + n});
  }
  ASSERT_TRUE(e2e::make_datafile(dir, "movies", videos));
}

// tmux key names, in weighted groups. No ':', '\', '/' or '.' among the
// characters, so every name typed stays a plain name in the session folder,
// and no ';' (tmux's command separator). No Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S or
// Ctrl+Q either: keys typed ahead reach the terminal while the program has
// handed it back for the TALKOVA.EXE attempt, and there the terminal's own
// line discipline would turn them into signals or flow control (the
// in-process monkey types them all).
std::vector<std::string> function_keys() {
  std::vector<std::string> k;
  for (int n = 1; n <= 10; n++) k.push_back("F" + std::to_string(n));
  for (const char* s : {"S-F5", "S-F6", "C-F5", "C-F6"}) k.push_back(s);
  return k;
}
std::vector<std::string> moving_keys() {
  return {"Up", "Down",   "Left",    "Right",  "Home",  "End",     "PPage",   "NPage", "IC",
          "DC", "C-Left", "C-Right", "C-Home", "C-End", "C-PPage", "C-NPage", "Tab",   "BSpace"};
}
std::vector<std::string> text_keys() {
  std::vector<std::string> k;
  for (char c = 'a'; c <= 'z'; c++) {
    k.push_back(std::string(1, c));
    k.push_back(std::string(1, char(c - 'a' + 'A')));
    k.push_back(std::string("M-") + c);
    if (!std::strchr("jmihczsq", c)) k.push_back(std::string("C-") + c);
  }
  for (char c = '0'; c <= '9'; c++) k.push_back(std::string(1, c));
  for (const char* s : {"Space", "Space", "y", "y", "n", "Y", "*", "-", "!", "?", ","})
    k.push_back(s);
  return k;
}

}  // namespace

TEST(EndToEnd, MonkeyInTheTerminal) {
  const long count    = env_number("VELMORA_E2E_MONKEY_KEYS", 20000);
  const unsigned seed = unsigned(env_number("VELMORA_MONKEY_SEED", 20261222));
  SCOPED_TRACE("VELMORA_MONKEY_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  Session s;
  make_videos(s.dir(), rng);
  setenv("VELMORA_PRINTER", s.path("printer.out").c_str(), 1);

  const std::vector<std::string> groups[] = {
      function_keys(), moving_keys(), text_keys(), {"Enter", "Enter", "Escape", "C-j"}};
  std::discrete_distribution<int> group({45, 15, 30, 10});

  // A start shows the menu bar; tmux may still be taking the last server
  // down when the next is asked for, so a start that shows nothing is tried
  // again.
  auto start = [&] {
    for (int tries = 0; tries < 5; tries++) {
      try {
        s.start({"movies"});
      } catch (const std::exception&) {
        pause_ms(500);
        continue;
      }
      if (s.wait_for("INFORMATION", 30)) return true;
      pause_ms(500);
    }
    return false;
  };
  ASSERT_TRUE(start()) << s.screen();
  int starts = 1;
  std::string last;  // the screen after the last batch
  const long batch = 25;
  for (long sent = 0; sent < count;) {
    std::string names;
    for (long i = 0; i < batch && sent < count; i++, sent++) {
      const auto& g = groups[group(rng)];
      names += " " + e2e::quote(g[rng() % g.size()]);
    }
    s.keys(names);
    pause_ms(10);
    std::string screen = screen_of(s);
    ASSERT_FALSE(screen.empty()) << "the terminal went away after\n"
                                 << last << "\nand the keys" << names << "\n"
                                 << e2e::run("ps -ef | grep [t]mux");
    size_t at = screen.find("[exit ");
    if (at != std::string::npos) {
      // Only a quit the user asked for is a way out.
      ASSERT_EQ(std::atoi(screen.c_str() + at + 6), 0) << screen;
      ASSERT_TRUE(start()) << s.screen();
      ++starts;
      screen = s.screen();
    }
    last = screen;
  }

  // Esc (F1 in a help window, which only F1 closes; now and then n, for a
  // question that takes only y or n), one at a time, until the quit
  // question; then y.
  //
  // The program may still be working through keys typed ahead (slowly under
  // the sanitizers): the way out starts once the screen has stood still for
  // a while, or every Esc would land on a screen that is about to change.
  auto settle = [&](double still_s, double max_s) {
    auto end           = std::chrono::steady_clock::now() + std::chrono::duration<double>(max_s);
    std::string before = s.screen();
    auto since         = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      pause_ms(100);
      std::string now = s.screen();
      if (now != before) {
        before = now;
        since  = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since >=
                 std::chrono::duration<double>(still_s)) {
        return;
      }
    }
  };
  settle(2.0, 120);
  bool quit = false;
  for (int i = 0; i < 150 && !quit; i++) {
    std::string screen = screen_of(s);
    ASSERT_FALSE(screen.empty()) << "the terminal went away after\n" << last;
    if (screen.find("[exit ") != std::string::npos) {
      ASSERT_EQ(s.wait_exit(), 0) << screen;
      quit = true;
      break;
    }
    if (screen.find("Do you really want to quit using Velmora?") != std::string::npos) {
      s.type("y");
      if (s.wait_exit(10) == 0) quit = true;
      continue;
    }
    // Each key goes alone, once the screen has answered the one before.
    if (help_on_top(screen))
      s.keys("F1");
    else if (i % 5 == 4)
      s.type("n");
    else
      s.keys("Escape");
    for (int t = 0; t < 30 && s.screen() == screen; t++) pause_ms(100);
    settle(0.3, 10);
  }
  unsetenv("VELMORA_PRINTER");
  ASSERT_TRUE(quit) << "the program did not come back to its quit question\n" << s.screen();
  std::cerr << "terminal monkey: " << count << " keys, " << starts << " starts\n";

  // Every datafile left with both its files is sound.
  int checked = 0;
  DIR* d      = opendir(s.dir().c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 3 && n.substr(n.size() - 3) == ".DB" &&
        s.exists(n.substr(0, n.size() - 3) + ".IDX"))
      names.push_back(n.substr(0, n.size() - 3));
  }
  closedir(d);
  for (const auto& n : names) {
    EXPECT_EQ(e2e::check_datafile(s.dir(), n), "") << n;
    ++checked;
  }
  EXPECT_GE(checked, 1);
  EXPECT_TRUE(s.exists("MOVIES.DB"));
}
