// fuzz_index.cpp - opens arbitrary bytes as an index file and runs finds,
// cursor walks both ways, insertions, deletions, a re-key and the checker on
// it. Every call must end with a result or an error code: never a crash, an
// overrun or a hang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
  BtHandle* h = btopen(file_name(), nullptr);
  if (!h) return 0;
  BtHandle* g = btopen(file_name(), nullptr);
  // keys taken from the input's last bytes, so the fuzzer can steer them
  std::vector<std::string> keys = {"", "A", "K030", std::string(40, 'z')};
  if (size > 8) keys.emplace_back(reinterpret_cast<const char*>(data + size - 8), 8);
  RecAddr a = 0;
  for (int s = 0; s < 5000 && btnext(h, &a) == 1; s++) {
  }
  if (g) btmark(g);
  for (int s = 0; s < 5000 && btprev(h, &a) == 1; s++) {
  }
  char buf[600];
  uint16_t len;
  for (size_t i = 0; i < keys.size(); i++) {
    const std::string& k = keys[i];
    btfind(h, k.data(), uint16_t(k.size()), &a);
    btkey(h, buf, sizeof buf);
    btkeylen(h, &len);
    a = RecAddr(i);
    btfindrec(h, k.data(), uint16_t(k.size()), &a);
    btinsert(h, k.data(), uint16_t(k.size()), RecAddr(i), int16_t(i & 1));
    if (g) btprev(g, &a);
  }
  for (size_t i = 0; i < keys.size(); i += 2)
    btdelete(h, keys[i].data(), uint16_t(keys[i].size()), RecAddr(i));
  // enough changes to split, shift and merge the nodes the file holds
  for (int i = 0; i < 40; i++) {
    std::string k = keys[size_t(i) % keys.size()] + char('a' + i % 26);
    btinsert(h, k.data(), uint16_t(k.size()), RecAddr(i), 1);
  }
  for (int i = 0; i < 40; i += 1 + (i & 1)) {
    std::string k = keys[size_t(i) % keys.size()] + char('a' + i % 26);
    btdelete(h, k.data(), uint16_t(k.size()), RecAddr(i));
  }
  btrekey(h, keys[1].data(), uint16_t(keys[1].size()), 1, "B", 1, 7, 1);
  if (g) {
    btgomark(g, &a);
    btnext(g, &a);
  }
  btlast(h, &a);
  std::vector<std::string> problems;
  btcheck(h, &problems, nullptr);
  if (g) btclose(g);
  btclose(h);
  return 0;
}
