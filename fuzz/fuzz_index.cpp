// fuzz_index.cpp - opens arbitrary bytes as an index file and works on it
// (index_ops.h). Every call must end with a result or an error code: never a
// crash, an overrun or a hang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/index_ops.h"
#include "index/index.h"

namespace {

std::string dir_name;

const char* file_name() {
  static std::string name;
  if (name.empty()) {
    char tmpl[] = "/tmp/velmora-fuzz-index-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir_name = tmpl;
    std::atexit([] {
      std::remove((dir_name + "/F.IDX").c_str());
      rmdir(dir_name.c_str());
    });
    std::string dos = "C:" + dir_name + "/F.IDX";
    for (char& c : dos)
      if (c == '/') c = '\\';
    name = dos;
  }
  return name.c_str();
}

void write_file(const uint8_t* data, size_t size) {
  file_name();
  std::FILE* f = std::fopen((dir_name + "/F.IDX").c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!btpagesize() && btinit(5, 512) != 1) std::abort();
  write_file(data, size);
  index_ops_run(file_name(), data, size);
  return 0;
}
