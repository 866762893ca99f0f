// tempdir.h - a fresh working directory per test, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dos/dos.h"
#include "tests/support/fresh_dir.h"

// Each test runs in its own empty directory (the process's working
// directory, so relative DOS names land there) with the fault switch clear.
class DosDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fresh_.enter("velmora-dos-"));
    dir_ = fresh_.path();
    dos_fault_reset();
  }
  void TearDown() override {
    dos_fault_reset();
    EXPECT_TRUE(fresh_.leave());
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
  std::filesystem::path dir_;
  testsupport::FreshDir fresh_;
};
