// fresh_dir.h - the one way a test makes a fresh folder of its own.
//
// FreshDir makes an empty folder /tmp/PREFIXxxxxxx and removes it with all
// it holds when the test is done, write permission given back first, so a
// test that made parts of it read-only still leaves nothing behind. enter()
// also makes it the working directory (relative DOS names then land in it)
// until leave(), which goes back to where the test started and removes it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class FreshDir {
 public:
  FreshDir()                           = default;
  FreshDir(const FreshDir&)            = delete;
  FreshDir& operator=(const FreshDir&) = delete;
  ~FreshDir() { leave(); }

  // Makes the folder; false (and nothing made) when it cannot be.
  bool make(const std::string& prefix) {
    leave();
    std::string tmpl = "/tmp/" + prefix + "XXXXXX";
    if (!mkdtemp(tmpl.data())) return false;
    path_ = tmpl;
    return true;
  }
  // Makes the folder and works in it. Entering again (a test that sets its
  // fixture up afresh) puts a new empty folder in place of the last one and
  // still goes back, at the end, to where the test started.
  bool enter(const std::string& prefix) {
    std::error_code ec;
    std::filesystem::path start = back_.empty() ? std::filesystem::current_path(ec) : back_;
    if (ec || !make(prefix)) return false;
    std::filesystem::current_path(path_, ec);
    if (ec) return false;
    back_ = start;
    return true;
  }
  // Back to the folder the test started in (after enter), and the fresh
  // folder removed. True when both went well or there was nothing to do.
  bool leave() {
    bool ok = true;
    std::error_code ec;
    if (!back_.empty()) {
      std::filesystem::current_path(back_, ec);
      ok = !ec;
      back_.clear();
    }
    if (!path_.empty()) {
      open_up(path_);
      std::filesystem::remove_all(path_, ec);
      ok = ok && !ec;
      path_.clear();
    }
    return ok;
  }

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  // Owner read, write and search on every folder below p, so that the
  // removal can reach and unlink everything.
  static void open_up(const std::filesystem::path& p) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind;
      if (!it->is_symlink(kind) && it->is_directory(kind)) open_up(it->path());
    }
  }

  std::filesystem::path path_, back_;
};

}  // namespace testsupport
