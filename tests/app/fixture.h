// fixture.h - running the whole application under the kit's headless driver.
//
// Each test gets a fresh working directory and a fresh kit. Keys are queued
// first; the program then runs until it quits or until the queued keys are
// used up, in which case it is stopped right where it waited for the next
// key and the screen can be read as the user would see it there.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "app/state.h"
#include "dos/dos.h"
#include "help/help.h"
#include "kit/kit.h"
#include "tests/support/fresh_dir.h"

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fresh_.enter("vm-app-"));
    dir_ = fresh_.str();
    dos_fault_reset();
    kit_headless_begin();
    // The program's folder, as the application sees it, holds a copy of the
    // build's help pair and nothing else of the build folder (its manual.doc,
    // build/talkova), so that what a test finds is what it put there.
    ASSERT_TRUE(bin_dir_.make("vm-app-bin-"));
    bin_ = bin_dir_.str();
    dos_set_program_dir(nullptr);
    const std::string build = dos_program_host_dir();
    for (const char* f : {"VELMORA.MSG", "VELMORA.NDX"}) {
      std::ifstream in(build + "/" + f, std::ios::binary);
      std::ofstream(bin_ + "/" + f, std::ios::binary) << in.rdbuf();
    }
    dos_set_program_dir(bin_.c_str());
  }

  void TearDown() override {
    // A run stopped half-way may have left its datafile and help open.
    if (app.cur_db) iclose_db(app.cur_db);
    app.cur_db = nullptr;
    help_close();
    dos_fault_reset();
    EXPECT_TRUE(fresh_.leave());
    dos_set_program_dir(nullptr);
    EXPECT_TRUE(bin_dir_.leave());
  }

  // Ready for another run in the same test: what a run stopped half-way left
  // open is closed, and the kit starts afresh.
  static void again() {
    if (app.cur_db) iclose_db(app.cur_db);
    app.cur_db = nullptr;
    help_close();
    kit_headless_begin();
  }

  // Queues key codes and typed text.
  static void keys(std::initializer_list<int> k) { kit_headless_keys(k); }
  static void type(const char* text) { kit_headless_type(text); }
  // Esc on the bar and y: the quit question answered.
  static void quit_keys() { keys({KC_ESC, 'y'}); }

  // Runs the program; true when it quit, false when it ran out of keys.
  bool run(std::vector<std::string> args = {}) {
    std::vector<std::string> store = {"velmora"};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    try {
      velmora_main(int(store.size()), argv.data());
      return true;
    } catch (const KitKeysExhausted&) {
      return false;
    }
  }

  static std::string row(int r) { return kit_screen_row(r); }
  static std::string text(int r, int c, int n) { return kit_screen_text(r, c, n); }
  static bool on_screen(const std::string& s) {
    for (int r = 0; r < KIT_ROWS; r++)
      if (row(r).find(s) != std::string::npos) return true;
    return false;
  }
  static std::string screen() {
    std::string all;
    for (int r = 0; r < KIT_ROWS; r++) all += row(r) + "\n";
    return all;
  }
  // True when msgbox showed a text containing s during the last run.
  static bool said(const std::string& s) {
    for (const auto& m : app.messages)
      if (m.find(s) != std::string::npos) return true;
    return false;
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  bool exists(const std::string& name) const {
    struct stat st;
    return stat(path(name).c_str(), &st) == 0;
  }
  void write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read_file(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  std::string listing() const {
    std::string out;
    FILE* p = popen(("ls -A '" + dir_ + "'").c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return out;
  }

  // Makes a datafile of the program's kind with the given titles.
  static void make_datafile(const char* name, std::vector<std::string> titles = {}) {
    Database* db = icreate_db(name, 0, video_field_names);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(add_title_index(db), 1);
    IndexHandle* ih = ihandle(db, "title");
    for (auto& t : titles) {
      std::vector<std::string> f = {t, "", "", "", "", "", "", "", ""};
      const char* list[10];
      for (int i = 0; i < 9; i++) list[i] = f[size_t(i)].c_str();
      list[9] = nullptr;
      ASSERT_EQ(iaddrec(db, ih, list), 1);
    }
    ASSERT_EQ(iclose_db(db), 1);
  }

  // The videos of a datafile in title order, nine texts each.
  static std::vector<std::vector<std::string>> videos(const char* name) {
    std::vector<std::vector<std::string>> out;
    Database* db = iopen_db_ro(name);  // only read: read-only datafiles too
    EXPECT_NE(db, nullptr) << name;
    if (!db) return out;
    IndexHandle* ih = ihandle(db, "title");
    EXPECT_NE(ih, nullptr);
    for (int16_t r = ih ? ifirst(db, ih) : -1; r == 1; r = inext(db, ih)) {
      int16_t len = 0;
      EXPECT_EQ(igetreclen(db, ih, &len), 1);
      std::vector<char> buf(size_t(len) + 1);
      char* fields[10] = {};
      EXPECT_EQ(igetrec(db, ih, fields, buf.data(), uint16_t(buf.size())), 1);
      std::vector<std::string> v;
      for (int i = 0; i < 9; i++) v.push_back(fields[i] ? fields[i] : "<null>");
      out.push_back(v);
    }
    iclose_db(db);
    return out;
  }

  static std::string pad(const std::string& s, size_t w) {
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
  }

  std::string dir_, bin_;
  testsupport::FreshDir fresh_, bin_dir_;
};
