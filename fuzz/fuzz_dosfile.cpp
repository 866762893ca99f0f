// Fuzzes the DOS layer's two readers of outside input: DOS names (mapped to
// host paths and searched with find-first, on a mapped drive so nothing
// outside a scratch directory is ever touched) and text-mode reading.
//
// First byte even: the rest is a name on drive B:. Its host path must stay
// inside B:'s root, and a search must return proper 8.3 names.
// First byte odd: the rest is split at its first byte n (chunk size seed);
// the remainder is a file read back in text mode in varying chunks and
// compared with a plain model (CRs dropped, the text ends at Ctrl+Z), with
// the raw position checked at the end.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/dos.h"

namespace {

std::string g_root;

void setup() {
  if (!g_root.empty()) return;
  char tmpl[] = "/tmp/velmora-fuzz-XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  g_root        = tmpl;
  std::string b = g_root + "/b";
  mkdir(b.c_str(), 0700);
  mkdir((b + "/Sub").c_str(), 0700);
  for (const char* f : {"/A.DB", "/b.db", "/Sub/x.txt", "/Sub/Long name.db"}) {
    FILE* fp = fopen((b + f).c_str(), "w");
    if (fp) fclose(fp);
  }
  setenv("VELMORA_DRIVE_B", b.c_str(), 1);
  if (chdir(g_root.c_str()) != 0) abort();
}

void fuzz_name(const uint8_t* d, size_t n) {
  std::string name = "B:" + std::string(reinterpret_cast<const char*>(d), n);
  name             = name.c_str();  // a C name ends at its first NUL
  std::string host;
  std::string broot = g_root + "/b";
  if (dos_hostpath(name.c_str(), host)) {
    if (host.compare(0, broot.size(), broot) != 0) abort();  // escaped the drive
    if (host.size() > broot.size() && host[broot.size()] != '/') abort();
  }
  DosFind f;
  int count = 0;
  for (int16_t r = dos_findfirst(name.c_str(), &f); r == 0 && count < 100; r = dos_findnext(&f)) {
    size_t len = strnlen(f.name, sizeof f.name);
    if (len == 0 || len > 12) abort();
    ++count;
  }
}

void fuzz_text(const uint8_t* d, size_t n) {
  if (n == 0) return;
  unsigned seed = d[0];
  std::string bytes(reinterpret_cast<const char*>(d + 1), n - 1);
  std::string path = g_root + "/T.TXT";
  FILE* fp         = fopen(path.c_str(), "wb");
  if (!fp) abort();
  fwrite(bytes.data(), 1, bytes.size(), fp);
  fclose(fp);
  std::string want;
  size_t end = bytes.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 0x1A) {
      end = i;
      break;
    }
    if (bytes[i] != '\r') want += bytes[i];
  }
  int16_t fd = dos_open("T.TXT", DOS_RDONLY | DOS_TEXT);
  if (fd < 0) abort();
  std::string got;
  char buf[300];
  for (int guard = 0; guard < 100000; ++guard) {
    uint16_t chunk = uint16_t(1 + (seed + guard * 7) % 257);
    int32_t r      = dos_read(fd, buf, chunk);
    if (r < 0 || r > chunk) abort();
    if (r == 0) break;
    got.append(buf, size_t(r));
  }
  if (got != want) abort();
  if (dos_seek(fd, 0, DOS_SEEK_CUR) != int32_t(end)) abort();
  dos_close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  if (size == 0) return 0;
  if (size > 4096) size = 4096;
  if (data[0] % 2 == 0)
    fuzz_name(data + 1, size - 1);
  else
    fuzz_text(data + 1, size - 1);
  return 0;
}
