// Reads and writes served by a mapping of the file: the same bytes pread
// gives and pwrite leaves, a file grown or cut short by somebody else read
// as pread would (never a crash), and a SIGBUS that is no mapped copy still
// reaching whoever handled it before.
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "tempdir.h"

namespace {

using Mapped = DosDir;

std::string patterned(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = char(i * 31 + i / 509);
  return s;
}

struct MappedFile {
  int16_t fd;
  std::string at(int32_t off, uint16_t n) {
    char b[4096];
    if (dos_seek(fd, off, DOS_SEEK_SET) != off) return "<seek failed>";
    int32_t got = dos_read(fd, b, n);
    return got < 0 ? std::string("<failed>") : std::string(b, size_t(got));
  }
};

TEST_F(Mapped, ReadsGiveTheFileAsItIsWithNoSystemCall) {
  const std::string data = patterned(20000);
  put("A.IDX", data);
  MappedFile f{dos_open("A.IDX", DOS_RDWR)};
  ASSERT_GE(f.fd, 5);
  ASSERT_EQ(dos_map_file(f.fd, true), 0);
  const long m0 = dos_map_stats().reads, r0 = dos_op_count(DOS_OP_READ);
  for (int32_t off : {0, 512, 19000, 7})
    EXPECT_EQ(f.at(off, 512), data.substr(size_t(off), 512)) << off;
  EXPECT_EQ(dos_map_stats().reads - m0, 4);
  EXPECT_EQ(dos_op_count(DOS_OP_READ) - r0, 4) << "each still one read to the fault switch";
  EXPECT_EQ(f.at(19800, 512), data.substr(19800)) << "past the end: short, as with pread";
  EXPECT_EQ(f.at(20000, 10), "");
  // Its own writes: in place through the mapping, past the old end with a
  // call (the file grows), each seen at once and in the file after.
  const long w0 = dos_map_stats().writes;
  ASSERT_EQ(dos_seek(f.fd, 100, DOS_SEEK_SET), 100);
  ASSERT_EQ(dos_write(f.fd, "written", 7), 7);
  EXPECT_EQ(dos_map_stats().writes - w0, 1);
  EXPECT_EQ(f.at(98, 11), data.substr(98, 2) + "written" + data.substr(107, 2));
  ASSERT_EQ(dos_seek(f.fd, 19998, DOS_SEEK_SET), 19998);
  ASSERT_EQ(dos_write(f.fd, "--tail", 6), 6);
  EXPECT_EQ(dos_map_stats().writes - w0, 1);
  const long m1 = dos_map_stats().reads;
  EXPECT_EQ(f.at(19990, 14), data.substr(19990, 8) + "--tail");
  EXPECT_EQ(dos_map_stats().reads - m1, 1) << "the length the write showed is known";
  // The fault switch still fails, cuts short and crashes what the mapping
  // would have served.
  dos_fault_fail(DOS_OP_READ, 1);
  EXPECT_EQ(f.at(0, 10), "<failed>");
  dos_fault_fail(DOS_OP_WRITE, 1);
  ASSERT_EQ(dos_seek(f.fd, 200, DOS_SEEK_SET), 200);
  EXPECT_EQ(dos_write(f.fd, "failed", 6), -1);
  dos_fault_short(1, 2);
  EXPECT_EQ(dos_write(f.fd, "short", 5), 2);
  dos_fault_crash(1, 3);
  ASSERT_EQ(dos_seek(f.fd, 300, DOS_SEEK_SET), 300);
  EXPECT_EQ(dos_write(f.fd, "crash", 5), 5);
  ASSERT_EQ(dos_seek(f.fd, 400, DOS_SEEK_SET), 400);
  EXPECT_EQ(dos_write(f.fd, "after", 5), 5) << "the dead process changes nothing";
  EXPECT_EQ(dos_close(f.fd), 0);
  std::string want = data + "tail";
  want.replace(100, 7, "written");
  want.replace(19998, 2, "--");
  want.replace(200, 2, "sh");
  want.replace(300, 3, "cra");
  EXPECT_EQ(get("A.IDX"), want);
}

TEST_F(Mapped, AFileChangedByAnotherHandleReadsAsPreadWould) {
  const std::string data = patterned(16384);
  put("B.IDX", data);
  MappedFile f{dos_open("B.IDX", DOS_RDONLY)};
  ASSERT_GE(f.fd, 5);
  ASSERT_EQ(dos_map_file(f.fd, true), 0);
  EXPECT_EQ(f.at(8192, 512), data.substr(8192, 512));
  // Grown elsewhere: what lies past the length it knew comes by pread.
  int16_t w = dos_open("B.IDX", DOS_RDWR);
  ASSERT_GE(w, 5);
  ASSERT_EQ(dos_seek(w, 16384, DOS_SEEK_SET), 16384);
  ASSERT_EQ(dos_write(w, "more", 4), 4);
  EXPECT_EQ(f.at(16382, 6), data.substr(16382) + "more");
  // Cut short elsewhere, below pages the mapping has already handed out:
  // the next read there is short (the host's SIGBUS is taken), not a crash.
  ASSERT_EQ(dos_truncate(w, 4096), 0);
  EXPECT_EQ(f.at(8192, 512), "");
  EXPECT_EQ(f.at(4000, 512), data.substr(4000, 96));
  EXPECT_EQ(f.at(0, 16), data.substr(0, 16)) << "what is left still reads";
  dos_close(w);
  std::filesystem::resize_file(dir_ / "B.IDX", 0);
  EXPECT_EQ(f.at(0, 16), "");
  EXPECT_EQ(dos_close(f.fd), 0);
}

TEST_F(Mapped, RefusedWhereItCannotApply) {
  put("C.TXT", "text\r\n");
  int16_t t = dos_open("C.TXT", DOS_RDONLY | DOS_TEXT);
  EXPECT_EQ(dos_map_file(t, true), -1) << "text handle";
  dos_close(t);
  int16_t w = dos_open("C.TXT", 1);  // write only
  EXPECT_EQ(dos_map_file(w, true), -1);
  dos_close(w);
  EXPECT_EQ(dos_map_file(w, true), -1) << "closed handle";
  // An empty file maps, and reads what is written to it later.
  int16_t e = dos_create("D.IDX");
  ASSERT_GE(e, 5);
  ASSERT_EQ(dos_map_file(e, true), 0);
  char b[8];
  EXPECT_EQ(dos_read(e, b, 8), 0);
  ASSERT_EQ(dos_write(e, "abcdef", 6), 6);
  ASSERT_EQ(dos_seek(e, 2, DOS_SEEK_SET), 2);
  ASSERT_EQ(dos_read(e, b, 8), 4);
  EXPECT_EQ(std::string(b, 4), "cdef");
  EXPECT_EQ(dos_map_file(e, false), 0);
  dos_close(e);
}

void earlier_handler(int) { _exit(42); }

using MappedDeathTest = DosDir;

TEST_F(MappedDeathTest, ASigbusThatIsNoMappedReadReachesTheHandlerBefore) {
  EXPECT_EXIT(
      {
        signal(SIGBUS, earlier_handler);
        int16_t fd = dos_create("E.IDX");
        if (fd < 0 || dos_map_file(fd, true) != 0) _exit(1);
        // The mapping has put its own handler in front of the earlier one.
        struct sigaction now {};
        if (sigaction(SIGBUS, nullptr, &now) != 0 || now.sa_handler == earlier_handler) _exit(3);
        raise(SIGBUS);
        _exit(2);
      },
      ::testing::ExitedWithCode(42), "");
}

}  // namespace
