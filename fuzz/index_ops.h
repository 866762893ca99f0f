// index_ops.h - the work the index fuzz target does on one input: opens the
// bytes (already written to the file `name`) as an index file and runs
// finds, cursor walks both ways, insertions, deletions, a re-key and the
// checker on it. Shared with the tests, which replay saved inputs through
// exactly this path. Every call must end with a result or an error code:
// never a crash, an overrun or a hang.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "index/index.h"

inline void index_ops_run(const char* name, const uint8_t* data, size_t size) {
  BtHandle* h = btopen(name, nullptr);
  if (!h) return;
  BtHandle* g = btopen(name, nullptr);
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
}
