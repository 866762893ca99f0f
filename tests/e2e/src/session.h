// session.h - one run of build/velmora inside a private tmux server.
//
// Each Session gets its own socket name, its own fresh working directory and
// an 80x25 window. The program runs under a small shell wrapper that prints
// "[exit N]" when it ends and then waits, so the last screen and the exit
// status can still be read. Everything waits by polling capture-pane against
// a generous deadline: a slow machine makes a test slower, never flaky.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/fresh_dir.h"

namespace e2e {

// Runs a shell command, returns its standard output (and sets *status).
std::string run(const std::string& cmd, int* status = nullptr);
// Quotes a text for the shell.
std::string quote(const std::string& s);
// A text padded with spaces to width, as the entry form stores it.
std::string pad(const std::string& s, size_t width);

// Runs fn with dir as the current directory; false when it cannot get there
// or back.
template <typename Fn>
bool in_dir(const std::string& dir, Fn fn) {
  char here[4096];
  if (!getcwd(here, sizeof here) || chdir(dir.c_str()) != 0) return false;
  fn();
  return chdir(here) == 0;
}

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&)            = delete;
  Session& operator=(const Session&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Starts build/velmora with the given arguments in dir().
  void start(const std::vector<std::string>& args = {});
  // Starts another program the same way (a copy of velmora, build/talkova).
  void start_program(const std::string& program, const std::vector<std::string>& args = {});
  // Sends tmux key names ("Enter", "Escape", "F10", "C-j", "Down").
  void keys(const std::string& names);
  // Types text literally.
  void type(const std::string& text);

  // The screen as 25 lines of text.
  std::string screen();
  // The same with the terminal's SGR sequences (colours, bold, reverse) kept.
  std::string screen_with_attributes();
  // Resizes the window to cols x rows.
  void resize(int cols, int rows);
  // Waits until the screen holds text; false (after the deadline) if never.
  bool wait_for(const std::string& text, double seconds = 60);
  // Waits until the screen no longer holds text.
  bool wait_gone(const std::string& text, double seconds = 60);
  // Waits for the program to end; its exit status, or -1 after the deadline.
  int wait_exit(double seconds = 60);
  // One row of the screen (0-based).
  std::string row(int r);

  // Writes a file into dir().
  void write_file(const std::string& name, const std::string& bytes, int mode = 0644);
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string tmux(const std::string& args, int* status = nullptr);
  std::string socket_;
  testsupport::FreshDir fresh_;  // base_: the script, and the working folder below it
  std::string base_;
  std::string dir_;
  bool started_ = false;
};

// The videos of a datafile in title order, each as its nine texts, read with
// the record engine from inside dir (which becomes the current directory for
// the call). Empty with *ok false when the datafile or its index does not open.
std::vector<std::vector<std::string>> read_videos(const std::string& dir, const std::string& name,
                                                  bool* ok);

// Makes a datafile of the program's kind (nine fields, index "title") inside
// dir holding videos, each its nine texts as the form stores them (padded);
// false when it cannot.
bool make_datafile(const std::string& dir, const std::string& name,
                   const std::vector<std::vector<std::string>>& videos = {});

// The engine's checker and `velmora-tool check` on datafile name of dir: ""
// when both pass, else what they report.
std::string check_datafile(const std::string& dir, const std::string& name);

}  // namespace e2e
