// tempdir.h - a fresh working directory per test, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dos/dos.h"

// Each test runs in its own empty directory (the process's working
// directory, so relative DOS names land there) with the fault switch clear.
class DosDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/velmora-dos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::filesystem::current_path(dir_);
    dos_fault_reset();
  }
  void TearDown() override {
    dos_fault_reset();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Host-side helpers, independent of the layer under test.
  void put(const std::string& rel, const std::string& bytes) {
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
  }
  std::string get(const std::string& rel) {
    std::ifstream in(dir_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool there(const std::string& rel) { return std::filesystem::exists(dir_ / rel); }
  // The DOS name of a file here, as an absolute name on drive C:.
  std::string dosname(const std::string& rel) {
    std::string s = "C:" + dir_.string() + "/" + rel;
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  std::filesystem::path dir_, old_;
};
