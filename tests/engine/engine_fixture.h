// Shared by the engine tests: a fresh working directory per test, the
// engine stopped afterwards, and small helpers for records and raw bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/bytes.h"
#include "dos/dos.h"
#include "engine/engine.h"
#include "index/index.h"  // the tests look at the key index under the engine
#include "tests/support/fresh_dir.h"

class EngineTest : public ::testing::Test {
 protected:
  std::string dir_;
  testsupport::FreshDir fresh_;

  void SetUp() override {
    ASSERT_TRUE(fresh_.enter("velmora_engine_"));
    dir_ = fresh_.str();
    dos_fault_reset();
  }
  void TearDown() override {
    dos_fault_reset();
    icloseall();
    EXPECT_TRUE(fresh_.leave());
  }

  static std::vector<uint8_t> bytes(const std::string& host) {
    std::ifstream f(host, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  static void put_bytes(const std::string& host, const std::vector<uint8_t>& b) {
    std::ofstream f(host, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  static int16_t word_at(const std::vector<uint8_t>& b, size_t off) {
    return int16_t(get_le16(b.data() + off));
  }
};

// A record as owned strings, handed to the engine as a FieldList.
struct Rec {
  std::vector<std::string> f;
  std::vector<const char*> p;
  explicit Rec(std::vector<std::string> v) : f(std::move(v)) {
    for (auto& s : f) p.push_back(s.c_str());
    p.push_back(nullptr);
  }
  const char* const* list() const { return p.data(); }
};

// Reads the record under the cursor: its fields, or {} when igetrec fails.
inline std::vector<std::string> read_rec(Database* db, IndexHandle* ih) {
  int16_t len = 0;
  if (igetreclen(db, ih, &len) != 1) return {};
  std::vector<char> buf(size_t(len) + 1);
  std::vector<char*> fields(size_t(inumfields(db)) + 1);
  if (igetrec(db, ih, fields.data(), buf.data(), uint16_t(len + 1)) != 1) return {};
  std::vector<std::string> out;
  for (int i = 0; i < inumfields(db); ++i) out.push_back(fields[i] ? fields[i] : "<null>");
  return out;
}

// Every record in the order of ih, its first field only.
inline std::vector<std::string> titles(Database* db, IndexHandle* ih) {
  std::vector<std::string> out;
  for (int16_t r = ifirst(db, ih); r == 1; r = inext(db, ih)) {
    auto rec = read_rec(db, ih);
    out.push_back(rec.empty() ? "<unreadable>" : rec[0]);
  }
  return out;
}

// icheck_db, each problem it finds reported as a test failure.
inline int32_t checked(Database* db) {
  std::vector<std::string> lines;
  int32_t n = icheck_db(
      db, [](void* c, const char* p) { static_cast<std::vector<std::string>*>(c)->push_back(p); },
      &lines);
  for (auto& l : lines) ADD_FAILURE() << l;
  return n;
}

inline const char* const kTwo[] = {"title", "star", nullptr};
