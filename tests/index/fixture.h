// fixture.h - a fresh working directory and a started index system per test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "index/index.h"

class IndexDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/velmora-idx-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::filesystem::current_path(dir_);
    dos_fault_reset();
  }
  void TearDown() override {
    dos_fault_reset();
    if (btpagesize()) btexit();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::string get(const std::string& rel) {
    std::ifstream in(dir_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void put(const std::string& rel, const std::string& bytes) {
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
  }
  // Problems btcheck finds, joined for a failure message.
  static std::string problems(BtHandle* h, BtStats* st = nullptr) {
    std::vector<std::string> v;
    int32_t n = btcheck(h, &v, st);
    if (n < 0) return "btcheck failed, bterrno " + std::to_string(bterrno);
    std::string s;
    for (auto& l : v) s += l + "\n";
    return s;
  }
  std::filesystem::path dir_, old_;
};
