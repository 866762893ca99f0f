// Opens arbitrary bytes as a datafile and works on it: walks in file order
// and by every index, reads, adds, changes, deletes, checks, defines an
// index, copies and repairs its index (after which it must check clean). Every call must end with a
// result or an ierrno; a crash, an overrun or a hang is a finding.
//
// Input: byte 0 flags (bit 0: there is a NAME.IDX), bytes 1-2 the length n
// of NAME.DB (little-endian), then n bytes of NAME.DB, then NAME.IDX.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "engine/engine.h"

namespace {

void put(const char* name, const uint8_t* p, size_t n) {
  FILE* f = std::fopen(name, "wb");
  if (!f) return;
  if (n) std::fwrite(p, 1, n, f);
  std::fclose(f);
}

// Reads the record under the cursor the way the application does.
void read_here(Database* db, IndexHandle* ih) {
  int16_t len = 0;
  if (igetreclen(db, ih, &len) != 1 || len <= 0) return;
  std::vector<char> buf(size_t(len) + 1);
  std::vector<char*> fields(size_t(inumfields(db) > 0 ? inumfields(db) : 0) + 1);
  igetrec(db, ih, fields.data(), buf.data(), uint16_t(len));
}

void walk(Database* db, IndexHandle* ih, bool back) {
  int n = 0;
  for (int16_t r = ifirst(db, ih); r == 1 && n < 300; r = inext(db, ih), ++n) read_here(db, ih);
  if (!back) return;
  n = 0;
  for (int16_t r = ilast(db, ih); r == 1 && n < 300; r = iprev(db, ih), ++n) read_here(db, ih);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  size_t n = size_t(data[1] | (data[2] << 8));
  if (n > size - 3) n = size - 3;
  std::remove("FZ.DB");
  std::remove("FZ.IDX");
  std::remove("FZCOPY.DB");
  std::remove("FZCOPY.IDX");
  std::remove("FZ.DBK");
  std::remove("FZ.IDK");
  put("FZ.DB", data + 3, n);
  if (data[0] & 1) put("FZ.IDX", data + 3 + n, size - 3 - n);

  Database* db = iopen_db("fz");
  if (db) {
    int16_t nf   = inumfields(db);
    char** names = iindexnames(db);
    std::vector<std::string> idx;
    for (int i = 0; names && names[i]; ++i) idx.push_back(names[i]);
    for (const std::string& name : idx) {
      IndexHandle* ih = ihandle(db, name.c_str());
      if (ih) walk(db, ih, ih->id != 0);
      if (ih) ikeyfields(db, ih);
    }
    IndexHandle* ih = ihandle(db, "title");
    if (!ih) ih = ihandle(db, "Physical Index");
    if (ih && nf > 0 && nf < 64) {
      std::vector<std::string> f(size_t(nf), "fuzz");
      std::vector<const char*> p;
      for (auto& s : f) p.push_back(s.c_str());
      p.push_back(nullptr);
      iaddrec(db, ih, p.data());
      if (ifirst(db, ih) == 1) {
        f[0] = "a";
        p[0] = f[0].c_str();
        imodrec(db, ih, p.data());
      }
      if (ifirst(db, ih) == 1 && inext(db, ih) == 1) {
        f[size_t(nf) - 1] = std::string(300, 'L');
        p[size_t(nf) - 1] = f[size_t(nf) - 1].c_str();
        imodrec(db, ih, p.data());
      }
      if (ifirst(db, ih) == 1) idelrec(db, ih);
      if (ilast(db, ih) == 1) idelrec(db, ih);
      iflush_db(db);
      icheck_db(db, nullptr, nullptr);
      char** fn = ifieldnames(db);
      if (fn && fn[0]) {
        const char* keys[] = {fn[0], nullptr};
        iaddindex(db, "fuzz index", keys);
      }
    }
    // Index repair leaves any datafile that opens consistent.
    if (irecreate_idx(db, 512, 1) == 1 && icheck_db(db, nullptr, nullptr) != 0) std::abort();
    iclose_db(db);
    iclose_db(db);  // closed: refused
  }
  icopy_db("fz", "fzcopy", "title", 0);
  icloseall();
  return 0;
}
