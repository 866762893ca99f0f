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
#include "tool.h"

namespace fs = std::filesystem;

class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char tmpl[] = "/tmp/velmora-tool-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
    dos_fault_reset();
  }
  void TearDown() override {
    dos_fault_reset();
    fs::current_path(old_);
    fs::remove_all(dir_);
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
      snprintf(b, sizeof b, "Film %03d,%d,Drama\n", (i * 37) % n, 1900 + i % 100);
      s += b;
    }
    return s;
  }
  fs::path dir_, old_;
  std::ostringstream out_, err_;
};
