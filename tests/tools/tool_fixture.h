// tool_fixture.h - a fresh working directory per test, velmora-tool run
// in-process with its output and errors caught.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "tests/support/fresh_dir.h"
#include "tool.h"

namespace fs = std::filesystem;

// Runs velmora-tool in-process from a working directory that belongs to one test. SetUp must enter
// the directory before its path can be kept, put and get write and read files there in binary
// mode, and run clears both streams first so that they hold just the latest call's text.
class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fresh_.enter("velmora-tool-"));
    dir_ = fresh_.path();
    dos_fault_reset();
  }
  void TearDown() override {
    dos_fault_reset();
    EXPECT_TRUE(fresh_.leave());
  }
  int run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return vtool::run(args, out_, err_);
  }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // n videos titled "Film 000" ... with a few fields set.
  std::string films(int n) {
    std::string s = "title,year,category\n";
    for (int i = 0; i < n; ++i) {
      char b[64];
      // The factor 37 scatters the titles: with n = 10 the numbers run 0, 7, 4, 1. They stay
      // distinct unless n is a multiple of 37.
      snprintf(b, sizeof b, "Film %03d,%d,Drama\n", (i * 37) % n, 1900 + i % 100);
      s += b;
    }
    return s;
  }
  fs::path dir_;
  testsupport::FreshDir fresh_;
  std::ostringstream out_, err_;
};
