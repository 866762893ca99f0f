// dos_internal.h - what the parts of the DOS layer share among themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dosi {

// ---- names (path.cpp) ----
// DOS's case folding (dos_upper): plain letters only.
inline char upper(char c) { return dos_upper(c); }
bool iequal(const std::string& a, const std::string& b);
// One DOS name component (CP437) as the host spells it (UTF-8), or false when
// it can name no host file ('/', too long, or nothing in it).
bool host_component(const std::string& dos, std::string& host);
// A host directory entry's name as a DOS name (CP437, upper case), or false
// when a character has no CP437 byte.
bool dos_component(const std::string& host, std::string& dos);
// The entry of host directory `dir` spelt `name` up to case: an exact match
// first, else the first case-insensitive match in byte order. Empty when none.
std::string find_entry(const std::string& dir, const std::string& name);
// The drive a DOS name names (0 = A) and where the rest of it begins: the
// letter before the first colon when that colon is the name's second
// character, else (no colon at all) the current drive. False for a colon
// anywhere else or a drive that is not a letter (name.cpp).
bool split_drive(const char* name, int* drive, const char** rest);
// True when the last component of DOS name `name` (after its drive and last
// backslash) is a file name DOS allows: not empty, not "." or "..", and every
// byte but the dots passing dos_name_char.
bool creatable(const char* name);

// ---- handles (file.cpp) ----
// The host descriptor behind an open DOS handle (-1 for a file "made" after
// a simulated crash); false when the handle is not open.
bool host_fd(int16_t handle, int* fd);

// ---- reads and writes through a mapping (mapped.cpp) ----
// A shared mapping of a whole file, for dos_map_file (writable when the
// file is open for writing). It serves bytes below the length known to
// exist only; the handle tells it what its reads and writes saw of the
// file's length (seen) and what a truncation left (cut).
class Mapped {
 public:
  // A mapping of the file behind descriptor fd, or null when the host
  // cannot map it (the handle then reads with pread).
  static std::shared_ptr<Mapped> make(int fd, bool writable);
  Mapped(const Mapped&)            = delete;
  Mapped& operator=(const Mapped&) = delete;
  ~Mapped();
  // Copies n bytes at off into out; false (nothing promised of out) when
  // they are not all known to be in the file, or the file turned out
  // shorter: the caller reads them with pread.
  bool read(void* out, int64_t off, size_t n);
  // Copies n bytes into the file at off; false when the bytes are not all
  // known to be in the file, the mapping is read-only, or the host would
  // not take them (the caller writes them with a write call).
  bool write(int64_t off, const void* in, size_t n);
  void seen(int64_t end);
  void cut(int64_t size);

 private:
  Mapped(int fd, uint8_t* base, bool writable) : fd_(fd), base_(base), writable_(writable) {}
  // Whether the n bytes at off are all known to be in the file.
  bool holds(int64_t off, size_t n) const;
  // A copy raised SIGBUS (the file is shorter than known_, or a disk with
  // no room): known_ becomes what can still be promised.
  void lost();
  int fd_;
  uint8_t* base_;
  bool writable_;
  int64_t known_ = 0;
};

// ---- fault switch (fault.cpp) ----
// Counts one call of op; true when it is the one armed to fail.
bool fault_should_fail(DosOp op);
// For a write of n bytes that has already been counted: how many of them
// actually go to disk. Sets *crash when this write is the simulated crash.
unsigned fault_write_keep(unsigned n, bool* crash);
// True while the simulated crash is in force (writes change nothing).
bool fault_in_crash();
// True while tests make dos_link fail as without hard links.
bool fault_no_links();
// True while tests make dos_map_file map nothing.
bool fault_no_maps();
void fault_set_crashed();

// ---- printer (printer.cpp) ----
void prn_end_at_exit();

}  // namespace dosi
