// The fault switch: each kind fires once, at the call it was armed for, and
// a failed call changes nothing.
#include <cstring>
#include <vector>

#include "tempdir.h"

namespace {

using Fault = DosDir;

TEST_F(Fault, EachOpFailsAtTheNthCallAndOnlyThere) {
  for (DosOp op : {DOS_OP_OPEN, DOS_OP_READ, DOS_OP_WRITE, DOS_OP_SEEK}) {
    SCOPED_TRACE(op);
    put("F", "0123456789");
    dos_fault_reset();
    int16_t fd = dos_open("F", DOS_RDWR);
    ASSERT_GE(fd, 0);
    dos_fault_fail(op, 2);
    auto call = [&]() -> int32_t {
      char buf[2];
      switch (op) {
        case DOS_OP_OPEN: {
          int16_t h = dos_open("F", DOS_RDONLY);
          if (h >= 0) dos_close(h);
          return h;
        }
        case DOS_OP_READ: return dos_read(fd, buf, 2);
        case DOS_OP_WRITE: return dos_write(fd, "ab", 2);
        default: return dos_seek(fd, 2, DOS_SEEK_CUR);
      }
    };
    EXPECT_GE(call(), 0) << "first call after arming";
    long count = dos_op_count(op);
    EXPECT_EQ(call(), -1) << "the armed call";
    EXPECT_EQ(dos_op_count(op), count + 1);
    EXPECT_GE(call(), 0) << "fires once";
    // Two calls moved the position by 2 each (opens by nothing); the failed
    // one moved nothing and wrote nothing.
    int32_t pos = dos_seek(fd, 0, DOS_SEEK_CUR);
    EXPECT_EQ(pos, op == DOS_OP_OPEN ? 0 : 4);
    dos_close(fd);
    EXPECT_EQ(get("F"), op == DOS_OP_WRITE ? "abab456789" : "0123456789");
  }
}

TEST_F(Fault, FailedCreateLeavesTheOldFile) {
  put("KEEP.DB", "precious");
  dos_fault_fail(DOS_OP_OPEN, 1);
  EXPECT_EQ(dos_create("KEEP.DB"), -1);
  EXPECT_EQ(get("KEEP.DB"), "precious");
}

TEST_F(Fault, ShortWriteKeepsItsFirstBytes) {
  int16_t fd = dos_create("S");
  dos_fault_short(2, 3);
  EXPECT_EQ(dos_write(fd, "abcdef", 6), 6);
  EXPECT_EQ(dos_write(fd, "ghijkl", 6), 3);
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_CUR), 9);
  EXPECT_EQ(dos_write(fd, "mn", 2), 2);
  dos_close(fd);
  EXPECT_EQ(get("S"), "abcdefghimn");
  // In text mode the count is the caller's bytes, whatever the CRs added.
  fd = dos_open("S", DOS_RDWR | DOS_TEXT);
  dos_fault_short(1, 2);
  EXPECT_EQ(dos_write(fd, "\n\nxyz", 5), 2);
  dos_close(fd);
  EXPECT_EQ(get("S"), "\r\n\r\nefghimn");
}

// A long run is one write to the fault switch: it fails, comes short or
// crashes as a whole, also when it would go past the host's cache.
TEST_F(Fault, LongRunsFailComeShortAndCrashAsOneWrite) {
  const size_t A = DOS_DIRECT_ALIGN;
  std::vector<uint8_t> mem(4 * A);
  uint8_t* run = mem.data() + (A - uintptr_t(mem.data()) % A);
  std::memset(run, 'r', 2 * A);
  int16_t fd = dos_create_direct("L");
  dos_fault_fail(DOS_OP_WRITE, 1);
  EXPECT_EQ(dos_write_run(fd, run, 2 * A), -1);
  dos_fault_short(1, 5);
  EXPECT_EQ(dos_write_run(fd, run, 2 * A), 5);
  dos_fault_crash(1, 3);
  EXPECT_EQ(dos_write_run(fd, run, 2 * A), int64_t(2 * A)) << "the dead process thinks it wrote";
  EXPECT_EQ(dos_write_run(fd, run, 2 * A), int64_t(2 * A));
  dos_close(fd);
  EXPECT_EQ(get("L"), "rrrrrrrr");
  dos_fault_reset();
  fd = dos_open("L", DOS_RDONLY);
  dos_fault_fail(DOS_OP_READ, 1);
  EXPECT_EQ(dos_read_run(fd, run, 10), -1);
  dos_close(fd);
}

// Writing behind, each run is still one write to the fault switch, counted
// and failed or shortened as it is handed over, in order.
TEST_F(Fault, RunsWrittenBehindMeetTheSwitchInOrder) {
  const size_t A = DOS_DIRECT_ALIGN;
  std::vector<uint8_t> run(2 * A, 'r');
  int16_t fd = dos_create("W");
  ASSERT_EQ(dos_write_behind(fd, true), 0);
  long w0 = dos_op_count(DOS_OP_WRITE);
  dos_fault_fail(DOS_OP_WRITE, 2);
  dos_fault_short(3, 5);
  EXPECT_EQ(dos_write_run(fd, run.data(), 2 * A), int64_t(2 * A));
  EXPECT_EQ(dos_write_run(fd, run.data(), 2 * A), -1);
  EXPECT_EQ(dos_write_run(fd, run.data(), 2 * A), 5);
  EXPECT_EQ(dos_op_count(DOS_OP_WRITE) - w0, 3);
  EXPECT_EQ(dos_write_behind(fd, false), 0);
  dos_close(fd);
  EXPECT_EQ(get("W"), std::string(2 * A + 5, 'r'));
}

// Pieces read at once are one read each to the fault switch, in order: the
// one it fails is -1, the others are read.
TEST_F(Fault, EachPieceIsOneRead) {
  put("R", "0123456789");
  int16_t fd = dos_open("R", DOS_RDONLY);
  char b[3][2];
  DosPiece p[3] = {{0, 2, b[0], 0}, {4, 2, b[1], 0}, {8, 2, b[2], 0}};
  long r0 = dos_op_count(DOS_OP_READ);
  dos_fault_fail(DOS_OP_READ, 2);
  ASSERT_EQ(dos_read_pieces(fd, p, 3), 0);
  EXPECT_EQ(dos_op_count(DOS_OP_READ) - r0, 3);
  EXPECT_EQ(p[0].got, 2);
  EXPECT_EQ(p[1].got, -1);
  EXPECT_EQ(p[2].got, 2);
  EXPECT_EQ(std::string(b[2], 2), "89");
  dos_close(fd);
}

TEST_F(Fault, CrashTearsTheWriteAndFreezesTheDisk) {
  put("OLD.DB", "old");
  int16_t fd = dos_create("D.DB");
  dos_fault_crash(2, 2);
  EXPECT_EQ(dos_write(fd, "1111", 4), 4);
  EXPECT_FALSE(dos_fault_crashed());
  EXPECT_EQ(dos_write(fd, "2222", 4), 4) << "the torn write reports success";
  EXPECT_TRUE(dos_fault_crashed());
  EXPECT_EQ(dos_write(fd, "3333", 4), 4);
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_END), 6);
  // Everything that would change the disk now succeeds and does nothing.
  int16_t old = dos_create("OLD.DB");
  ASSERT_GE(old, 0);
  EXPECT_EQ(dos_write(old, "new", 3), 3);
  char buf[8];
  EXPECT_EQ(dos_seek(old, 0, DOS_SEEK_SET), 0);
  EXPECT_EQ(dos_read(old, buf, 8), 3) << "reads see the disk as left";
  int16_t fresh = dos_create("NEW.DB");
  EXPECT_GE(fresh, 0);
  EXPECT_EQ(dos_write(fresh, "x", 1), 1);
  EXPECT_EQ(dos_delete("OLD.DB"), 0);
  EXPECT_EQ(dos_rename("D.DB", "E.DB"), 0);
  for (int16_t h : {fd, old, fresh}) EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(get("D.DB"), "111122");
  EXPECT_EQ(get("OLD.DB"), "old");
  EXPECT_FALSE(there("NEW.DB"));
  EXPECT_FALSE(there("E.DB"));
  dos_fault_reset();
  EXPECT_FALSE(dos_fault_crashed());
  EXPECT_EQ(dos_delete("OLD.DB"), 0);
  EXPECT_FALSE(there("OLD.DB"));
}

TEST_F(Fault, CountsAndReset) {
  put("F", "x");
  int16_t fd = dos_open("F", DOS_RDONLY);
  char c;
  dos_read(fd, &c, 1);
  dos_read(fd, &c, 1);
  EXPECT_EQ(dos_op_count(DOS_OP_OPEN), 1);
  EXPECT_EQ(dos_op_count(DOS_OP_READ), 2);
  dos_fault_fail(DOS_OP_READ, 1);
  dos_fault_reset();
  EXPECT_EQ(dos_op_count(DOS_OP_READ), 0);
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_SET), 0);
  EXPECT_EQ(dos_read(fd, &c, 1), 1) << "reset disarmed the fault";
  dos_close(fd);
}

}  // namespace
