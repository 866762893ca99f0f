#include "session.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/engine.h"

namespace e2e {

std::string run(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed: " + cmd);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

namespace {
int next_serial = 0;

void sleep_a_little() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

using Clock = std::chrono::steady_clock;
Clock::time_point deadline(double seconds) {
  return Clock::now() + std::chrono::milliseconds(long(seconds * 1000));
}
}  // namespace

Session::Session() {
  std::string tag = std::to_string(getpid()) + "-" + std::to_string(++next_serial);
  socket_         = "velmora-e2e-" + tag;
  if (!fresh_.make("vm-e2e-" + tag + "-")) throw std::runtime_error("cannot make a folder in /tmp");
  base_ = fresh_.str();
  dir_  = base_ + "/work";
  if (mkdir(dir_.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + dir_);
  std::ofstream w(base_ + "/run.sh");
  w << "#!/bin/sh\n"
       "cd \"$1\" || exit 99\n"
       "shift\n"
       "LANG=C.UTF-8; export LANG\n"
       "unset TMUX\n"
       "\"$@\"\n"
       "echo \"[exit $?]\"\n"
       "exec sleep 100000\n";
  w.close();
  chmod((base_ + "/run.sh").c_str(), 0755);
}

Session::~Session() {
  if (started_) tmux("kill-server");
  fresh_.leave();
}

std::string Session::tmux(const std::string& args, int* status) {
  return run("env -u TMUX " + quote(VELMORA_TMUX) + " -L " + socket_ + " -f /dev/null " + args +
                 " 2>/dev/null",
             status);
}

void Session::start(const std::vector<std::string>& args) { start_program(VELMORA_PROGRAM, args); }

void Session::start_program(const std::string& program, const std::vector<std::string>& args) {
  std::string cmd = quote(base_ + "/run.sh") + " " + quote(dir_) + " " + quote(program);
  for (const auto& a : args) cmd += " " + quote(a);
  if (started_) tmux("kill-server");
  // A server just told to stop may still hold the socket for a moment (and a
  // loaded machine may be slow to start one): try again for a while.
  int st = 0;
  for (int tries = 0; tries < 25; tries++) {
    tmux("new-session -d -s main -x 80 -y 25 " + quote(cmd), &st);
    if (st == 0) break;
    tmux("kill-server");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (st != 0) throw std::runtime_error("tmux new-session failed");
  started_ = true;
}

void Session::keys(const std::string& names) { tmux("send-keys -t main " + names); }

void Session::type(const std::string& text) { tmux("send-keys -t main -l " + quote(text)); }

std::string Session::screen() { return tmux("capture-pane -p -t main"); }

std::string Session::screen_with_attributes() { return tmux("capture-pane -p -e -t main"); }

void Session::resize(int cols, int rows) {
  tmux("resize-window -t main -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

std::string Session::row(int r) {
  std::istringstream in(screen());
  std::string line;
  for (int i = 0; std::getline(in, line); i++)
    if (i == r) return line;
  return "";
}

bool Session::wait_for(const std::string& text, double seconds) {
  auto end = deadline(seconds);
  while (Clock::now() < end) {
    std::string s = screen();
    if (s.find(text) != std::string::npos) return true;
    if (s.find("[exit ") != std::string::npos) return false;  // it will not come any more
    sleep_a_little();
  }
  return false;
}

bool Session::wait_gone(const std::string& text, double seconds) {
  auto end = deadline(seconds);
  while (Clock::now() < end) {
    if (screen().find(text) == std::string::npos) return true;
    sleep_a_little();
  }
  return false;
}

int Session::wait_exit(double seconds) {
  auto end = deadline(seconds);
  while (Clock::now() < end) {
    std::string s = screen();
    size_t at     = s.find("[exit ");
    if (at != std::string::npos) return std::atoi(s.c_str() + at + 6);
    sleep_a_little();
  }
  return -1;
}

void Session::write_file(const std::string& name, const std::string& bytes, int mode) {
  std::string p = path(name);
  std::ofstream f(p, std::ios::binary);
  f << bytes;
  f.close();
  chmod(p.c_str(), mode);
}

std::string Session::read_file(const std::string& name) const {
  std::ifstream f(path(name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool Session::exists(const std::string& name) const {
  struct stat st;
  return stat(path(name).c_str(), &st) == 0;
}

std::vector<std::vector<std::string>> read_videos(const std::string& dir, const std::string& name,
                                                  bool* ok) {
  std::vector<std::vector<std::string>> out;
  *ok = false;
  char here[4096];
  if (!getcwd(here, sizeof here)) return out;
  if (chdir(dir.c_str()) != 0) return out;
  Database* db    = iopen_db_ro(name.c_str());  // only read
  IndexHandle* ih = db ? ihandle(db, "title") : nullptr;
  if (ih) {
    *ok       = true;
    int16_t n = inumfields(db);
    for (int16_t r = ifirst(db, ih); r == I_DONE; r = inext(db, ih)) {
      int16_t len = 0;
      if (igetreclen(db, ih, &len) != I_DONE) {
        *ok = false;
        break;
      }
      std::vector<char> buf(size_t(len) + 1);
      std::vector<char*> fields(size_t(n) + 1);
      if (igetrec(db, ih, fields.data(), buf.data(), uint16_t(buf.size())) != I_DONE) {
        *ok = false;
        break;
      }
      std::vector<std::string> v;
      for (int16_t i = 0; i < n; i++) v.push_back(fields[i] ? fields[i] : "");
      out.push_back(v);
    }
  }
  if (db) iclose_db(db);
  if (chdir(here) != 0) *ok = false;
  return out;
}

bool make_datafile(const std::string& dir, const std::string& name,
                   const std::vector<std::vector<std::string>>& videos) {
  char here[4096];
  if (!getcwd(here, sizeof here) || chdir(dir.c_str()) != 0) return false;
  Database* db      = icreate_db(name.c_str(), 0, video_field_names);
  const char* key[] = {"title", nullptr};
  bool ok           = db && iaddindex(db, "title", key) == 1;
  IndexHandle* ih   = ok ? ihandle(db, "title") : nullptr;
  for (const auto& v : videos) {
    if (!ih || v.size() != 9) {
      ok = false;
      break;
    }
    const char* list[10];
    for (size_t f = 0; f < 9; f++) list[f] = v[f].c_str();
    list[9] = nullptr;
    if (iaddrec(db, ih, list) != 1) {
      ok = false;
      break;
    }
  }
  if (db && iclose_db(db) != 1) ok = false;
  return chdir(here) == 0 && ok;
}

std::string pad(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string check_datafile(const std::string& dir, const std::string& name) {
  std::string problems;
  bool there = in_dir(dir, [&] {
    Database* db = iopen_db_ro(name.c_str());  // only read
    if (!db) {
      problems = "does not open\n";
      return;
    }
    if (icheck_db(
            db, [](void* ctx, const char* p) { *static_cast<std::string*>(ctx) += p; },
            &problems) != 0 &&
        problems.empty())
      problems = "check could not run\n";
    iclose_db(db);
  });
  if (!there) return "cannot enter " + dir;
  int st = 0;
  std::string out =
      run("cd " + quote(dir) + " && " + quote(std::string(VELMORA_BINARY_DIR) + "/velmora-tool") +
              " check " + quote(name) + " 2>&1",
          &st);
  if (st != 0) problems += "velmora-tool check: " + out;
  return problems;
}

}  // namespace e2e
