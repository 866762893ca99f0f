// help_fixture.h - a fresh working directory per test, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/dos.h"
#include "help/help.h"
#include "tests/support/fresh_dir.h"

class HelpDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fresh_.enter("velmora_help_"));
    dir_ = fresh_.path();
  }
  void TearDown() override {
    help_close();
    dos_fault_reset();
    EXPECT_TRUE(fresh_.leave());
  }

 public:
  static void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // The texts used by most tests: line k is "Lk" and starts at byte 4*k.
  static std::string numbered_lines(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += "L" + std::to_string(k) + "\r\n";
    return s;
  }
  // Looks key up (through a writable copy) and returns the line found
  // there, or "-" when the key is not found.
  static std::string lookup(const std::string& key) {
    std::string k = key;
    if (help_find(k.data()) != 1) return "-";
    char line[HELP_LINE_SIZE];
    help_read_line(line);
    return line;
  }

 protected:
  std::filesystem::path dir_;
  testsupport::FreshDir fresh_;
};
