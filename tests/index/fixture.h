// fixture.h - a fresh working directory and a started index system per test.
#pragma once

#include <string>
#include <vector>

#include "../dos/tempdir.h"
#include "index/index.h"

// The DOS layer's fresh directory, with the index system stopped after each
// test.
class IndexDir : public DosDir {
 protected:
  void TearDown() override {
    if (btpagesize()) btexit();
    DosDir::TearDown();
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
};
