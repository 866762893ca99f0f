// DOS file handles: modes, positions, names.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <iterator>
#include <vector>

#include <functional>

#include "tempdir.h"

namespace {

std::string read_all(int16_t fd, uint16_t chunk) {
  std::string out;
  char buf[4096];
  for (;;) {
    int32_t n = dos_read(fd, buf, chunk);
    EXPECT_GE(n, 0);
    if (n <= 0) return out;
    out.append(buf, size_t(n));
  }
}

using Files = DosDir;

TEST_F(Files, CreateEmptiesAndBinaryKeepsEveryByte) {
  put("A.BIN", "old contents that must go");
  int16_t fd = dos_create("A.BIN");
  ASSERT_GE(fd, 5);
  std::string bytes("\r\n\x1a\0x\n", 6);
  EXPECT_EQ(dos_write(fd, bytes.data(), uint16_t(bytes.size())), 6);
  EXPECT_EQ(dos_close(fd), 0);
  EXPECT_EQ(get("A.BIN"), bytes);

  fd = dos_open("A.BIN", DOS_RDONLY | DOS_BINARY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_all(fd, 1), bytes);
  EXPECT_EQ(dos_write(fd, "x", 1), -1) << "read-only handle";
  dos_close(fd);
}

// A DOS file has no access time: reading one leaves the host's as it was
// (and spares the host the update at every read).
TEST_F(Files, ReadsLeaveTheAccessTimeAlone) {
  put("A.BIN", std::string(600, 'x'));
  // an access time older than the last change: a host that updates access
  // times at all (relatime too) updates this one at the next read
  struct stat st;
  ASSERT_EQ(stat((dir_ / "A.BIN").c_str(), &st), 0);
  struct timespec t[2] = {st.st_mtim, st.st_mtim};
  t[0].tv_sec -= 86400;
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "A.BIN").c_str(), t, 0), 0);
  int16_t fd = dos_open("A.BIN", DOS_RDWR | DOS_BINARY);
  ASSERT_GE(fd, 0);
  char buf[512];
  EXPECT_EQ(dos_read(fd, buf, sizeof buf), 512);
  dos_close(fd);
  ASSERT_EQ(stat((dir_ / "A.BIN").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, t[0].tv_sec);
}

// Long runs (more than a 16-bit count) in one call each, through a file
// made for copies past the host's cache: aligned runs, a short tail and a
// misaligned buffer all land as written, and a text handle is refused.
TEST_F(Files, LongRunsReadAndWriteEveryByte) {
  const size_t A = DOS_DIRECT_ALIGN;
  std::vector<uint8_t> mem(3 * 65536 + 2 * A);
  uint8_t* run = mem.data() + (A - uintptr_t(mem.data()) % A);  // aligned
  for (size_t i = 0; i < 3 * 65536; ++i) run[i] = uint8_t(i * 7 + i / 251);
  int16_t fd = dos_create_direct("RUNS.BIN");
  ASSERT_GE(fd, 5);
  EXPECT_EQ(dos_write_run(fd, run, 2 * 65536), 2 * 65536);  // aligned: past the cache where it can
  EXPECT_EQ(dos_write_run(fd, run + 2 * 65536, 1000), 1000);         // a short tail
  EXPECT_EQ(dos_write_run(fd, run + 2 * 65536 + 1000, 5000), 5000);  // misaligned from here on
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_CUR), 2 * 65536 + 6000);
  EXPECT_EQ(dos_close(fd), 0);
  std::string want(reinterpret_cast<const char*>(run), 2 * 65536 + 6000);
  EXPECT_EQ(get("RUNS.BIN"), want);

  fd = dos_open("RUNS.BIN", DOS_RDONLY | DOS_BINARY);
  ASSERT_GE(fd, 5);
  std::vector<uint8_t> back(want.size() + 10);
  EXPECT_EQ(dos_read_run(fd, back.data(), 100000), 100000);
  EXPECT_EQ(dos_read_run(fd, back.data() + 100000, back.size() - 100000),
            int64_t(want.size()) - 100000);
  EXPECT_EQ(dos_read_run(fd, back.data(), 10), 0) << "at the end";
  EXPECT_EQ(std::string(back.begin(), back.begin() + long(want.size())), want);
  EXPECT_EQ(dos_write_run(fd, run, 10), -1) << "read-only handle";
  dos_close(fd);

  fd = dos_open("RUNS.BIN", DOS_RDWR | DOS_TEXT);
  ASSERT_GE(fd, 5);
  EXPECT_EQ(dos_read_run(fd, back.data(), 10), -1);
  EXPECT_EQ(dos_write_run(fd, run, 10), -1);
  dos_close(fd);
}

// An open file switched to writing behind: its runs land in order wherever
// they start and end (the first one after a header that is not aligned, a
// second one ending mid-block, aligned ones past the cache), a read on the
// handle sees what was handed over, and switching back writes the rest.
TEST_F(Files, WritesBehindAnOpenFileLandAsWritten) {
  const size_t A = DOS_DIRECT_ALIGN;
  std::vector<uint8_t> data(5 * A + 321);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + i / 509);
  int16_t fd = dos_create("BEHIND.BIN");
  ASSERT_GE(fd, 5);
  EXPECT_EQ(dos_write(fd, data.data(), 100), 100);
  ASSERT_EQ(dos_write_behind(fd, true), 0);
  EXPECT_EQ(dos_write_behind(fd, true), 0) << "already behind";
  const size_t cuts[] = {100, A, 2 * A + 7, 4 * A, data.size()};
  for (size_t k = 1; k < std::size(cuts); ++k) {
    size_t n = cuts[k] - cuts[k - 1];
    EXPECT_EQ(dos_write_run(fd, data.data() + cuts[k - 1], n), int64_t(n)) << k;
  }
  uint8_t back[64];
  ASSERT_EQ(dos_seek(fd, int32_t(2 * A), DOS_SEEK_SET), int32_t(2 * A));
  ASSERT_EQ(dos_read(fd, back, sizeof back), int32_t(sizeof back));
  EXPECT_EQ(std::memcmp(back, data.data() + 2 * A, sizeof back), 0) << "reads wait for the writer";
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_END), int32_t(data.size()));
  EXPECT_EQ(dos_write_behind(fd, false), 0);
  EXPECT_EQ(dos_write(fd, "!", 1), 1) << "written at once again";
  EXPECT_EQ(dos_close(fd), 0);
  std::string want(data.begin(), data.end());
  EXPECT_EQ(get("BEHIND.BIN"), want + "!");

  fd = dos_open("BEHIND.BIN", DOS_RDONLY);
  EXPECT_EQ(dos_write_behind(fd, true), -1) << "read-only handle";
  dos_close(fd);
  fd = dos_open("BEHIND.BIN", DOS_RDWR | DOS_TEXT);
  EXPECT_EQ(dos_write_behind(fd, true), -1) << "text handle";
  dos_close(fd);
  EXPECT_EQ(dos_write_behind(fd, true), -1) << "closed handle";
}

// Many pieces read at once, on several threads: each lands in its own
// buffer as the file holds it, one running past the end comes short, one
// past the end reads nothing, and the handle's position stays.
TEST_F(Files, PiecesReadAtOnceLandEachInItsBuffer) {
  std::string data(300000, 0);
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 31 + i / 4093);
  put("P.BIN", data);
  int16_t fd = dos_open("P.BIN", DOS_RDONLY);
  ASSERT_GE(fd, 5);
  ASSERT_EQ(dos_seek(fd, 77, DOS_SEEK_SET), 77);
  const size_t count = 1000;
  std::vector<std::vector<char>> bufs(count + 2);
  std::vector<DosPiece> p(count + 2);
  for (size_t i = 0; i < count; ++i) {
    bufs[i].resize(1 + i % 700);
    p[i].off = int32_t((i * 7919) % (data.size() - 700));
    p[i].n   = uint32_t(bufs[i].size());
    p[i].buf = bufs[i].data();
  }
  bufs[count].resize(100);
  p[count] = {int32_t(data.size() - 40), 100, bufs[count].data(), 0};
  bufs[count + 1].resize(10);
  p[count + 1] = {int32_t(data.size() + 5), 10, bufs[count + 1].data(), 0};
  ASSERT_EQ(dos_read_pieces_begin(fd, p.data(), p.size()), 0);
  ASSERT_EQ(dos_read_pieces_end(fd), 0);
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(p[i].got, int32_t(p[i].n)) << i;
    ASSERT_EQ(std::string(bufs[i].begin(), bufs[i].end()), data.substr(size_t(p[i].off), p[i].n))
        << i;
  }
  EXPECT_EQ(p[count].got, 40);
  EXPECT_EQ(std::string(bufs[count].begin(), bufs[count].begin() + 40),
            data.substr(data.size() - 40));
  EXPECT_EQ(p[count + 1].got, 0);
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_CUR), 77);
  dos_close(fd);

  fd = dos_open("P.BIN", DOS_RDONLY | DOS_TEXT);
  EXPECT_EQ(dos_read_pieces(fd, p.data(), 1), -1) << "text handle";
  dos_close(fd);
  EXPECT_EQ(dos_read_pieces(fd, p.data(), 1), -1) << "closed handle";
}

// Reading ahead: reads in order, in pieces that cross the 64 KiB runs, a
// jump back and one far ahead, a read past the end, and a write through the
// handle all give the file's bytes as they are; each read is still one read
// to the fault switch.
TEST_F(Files, ReadAheadGivesTheFileAsItIs) {
  std::string data(200000, 0);
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 17 + i / 1021);
  put("A.IDX", data);
  int16_t fd = dos_open("A.IDX", DOS_RDWR);
  ASSERT_GE(fd, 5);
  ASSERT_EQ(dos_read_ahead(fd, true), 0);
  char b[700];
  auto read_at = [&](int32_t at, uint16_t n) {
    EXPECT_EQ(dos_seek(fd, at, DOS_SEEK_SET), at);
    int32_t got = dos_read(fd, b, n);
    return got < 0 ? std::string("<failed>") : std::string(b, size_t(got));
  };
  long r0 = dos_op_count(DOS_OP_READ);
  for (int32_t at = 0; at < 140000; at += 512) ASSERT_EQ(read_at(at, 512), data.substr(size_t(at), 512)) << at;
  EXPECT_EQ(dos_op_count(DOS_OP_READ) - r0, 274);
  const int32_t on = dos_seek(fd, 0, DOS_SEEK_CUR);
  ASSERT_EQ(on, 140288);
  for (int32_t at = on; at < 200000; at += 700) {  // on from where the last ended
    ASSERT_EQ(dos_read(fd, b, 700), int32_t(std::min<size_t>(700, data.size() - size_t(at)))) << at;
    ASSERT_EQ(std::string(b, std::min<size_t>(700, data.size() - size_t(at))), data.substr(size_t(at), 700));
  }
  EXPECT_EQ(dos_read(fd, b, 10), 0) << "at the end";
  EXPECT_EQ(read_at(1000, 600), data.substr(1000, 600)) << "back";
  EXPECT_EQ(read_at(150000, 600), data.substr(150000, 600)) << "far ahead";
  EXPECT_EQ(read_at(1600, 600), data.substr(1600, 600));
  ASSERT_EQ(dos_seek(fd, 1700, DOS_SEEK_SET), 1700);
  ASSERT_EQ(dos_write(fd, "written", 7), 7);
  EXPECT_EQ(read_at(1650, 100), data.substr(1650, 50) + "written" + data.substr(1707, 43));
  EXPECT_EQ(dos_read_ahead(fd, false), 0);
  EXPECT_EQ(read_at(1700, 7), "written");
  dos_close(fd);
  fd = dos_open("A.IDX", DOS_RDONLY | DOS_TEXT);
  EXPECT_EQ(dos_read_ahead(fd, true), -1) << "text handle";
  dos_close(fd);
}

TEST_F(Files, TextModeReadDropsCrStopsAtCtrlZKeepsRawOffsets) {
  put("T.TXT", std::string("ab\r\ncd\r\r\nef\x1agh\r\n"));
  int16_t fd = dos_open("T.TXT", DOS_RDONLY | DOS_TEXT);
  ASSERT_GE(fd, 0);
  char buf[64];
  // A read asking for 4 bytes gets 4 text bytes although a CR lay between.
  ASSERT_EQ(dos_read(fd, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "ab\nc");
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_CUR), 5) << "raw offset, CR counted";
  EXPECT_EQ(read_all(fd, 3), "d\nef");
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_CUR), 11) << "position rests on the Ctrl+Z";
  EXPECT_EQ(dos_read(fd, buf, 10), 0);
  EXPECT_EQ(dos_read(fd, buf, 10), 0) << "the text stays ended";
  // Seeking back before the Ctrl+Z reads the text again, from a raw offset.
  EXPECT_EQ(dos_seek(fd, 4, DOS_SEEK_SET), 4);
  EXPECT_EQ(read_all(fd, 64), "cd\nef");
  // One byte at a time, as the manual is copied.
  dos_seek(fd, 0, DOS_SEEK_SET);
  EXPECT_EQ(read_all(fd, 1), "ab\ncd\nef");
  dos_close(fd);
}

TEST_F(Files, TextModeWriteTurnsLfIntoCrLf) {
  int16_t fd = dos_create("N.TMP");
  dos_close(fd);
  fd = dos_open("N.TMP", DOS_RDWR | DOS_TEXT);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dos_write(fd, "one\ntwo\n\n", 9), 9) << "counts the caller's bytes";
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_CUR), 12);
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_SET), 0);
  EXPECT_EQ(read_all(fd, 100), "one\ntwo\n\n") << "reads back as written";
  dos_close(fd);
  EXPECT_EQ(get("N.TMP"), "one\r\ntwo\r\n\r\n");
}

TEST_F(Files, SeeksFromEachOriginAndPastTheEnd) {
  int16_t fd = dos_create("S.DAT");
  ASSERT_EQ(dos_write(fd, "0123456789", 10), 10);
  EXPECT_EQ(dos_seek(fd, -3, DOS_SEEK_END), 7);
  EXPECT_EQ(dos_seek(fd, 1, DOS_SEEK_CUR), 8);
  EXPECT_EQ(dos_seek(fd, -11, DOS_SEEK_END), -1) << "before the start";
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_CUR), 8) << "a failed seek does not move";
  EXPECT_EQ(dos_seek(fd, 0, 7), -1) << "no such origin";
  // Past the end: reading there gives 0, writing fills the gap with zeros.
  EXPECT_EQ(dos_seek(fd, 20, DOS_SEEK_SET), 20);
  char c;
  EXPECT_EQ(dos_read(fd, &c, 1), 0);
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_END), 10) << "seeking alone does not grow the file";
  EXPECT_EQ(dos_seek(fd, 14, DOS_SEEK_SET), 14);
  EXPECT_EQ(dos_write(fd, "X", 1), 1);
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_END), 15);
  dos_close(fd);
  EXPECT_EQ(get("S.DAT"), std::string("0123456789\0\0\0\0X", 15));
  EXPECT_EQ(dos_seek(fd, 0, DOS_SEEK_SET), -1) << "closed handle";
}

TEST_F(Files, HandlesAreLowestFreeFromFiveAndReused) {
  put("X", "x");
  int16_t a = dos_open("X", DOS_RDONLY), b = dos_open("X", DOS_RDONLY),
          c = dos_open("X", DOS_RDONLY);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(dos_close(b), 0);
  EXPECT_EQ(dos_close(b), -1) << "already closed";
  EXPECT_EQ(dos_create("Y"), 6) << "the closed number comes back";
  EXPECT_EQ(dos_open("X", DOS_RDONLY), 8);
  for (int16_t h : {5, 6, 7, 8}) EXPECT_EQ(dos_close(h), 0);
  for (int16_t h : {-1, 0, 3, 300}) {
    char buf[1];
    EXPECT_EQ(dos_read(h, buf, 1), -1);
    EXPECT_EQ(dos_close(h), -1);
  }
  // Running out of handles is a failed open, and closing one frees it.
  std::vector<int16_t> open;
  for (int16_t h; (h = dos_open("X", DOS_RDONLY)) >= 0;) open.push_back(h);
  EXPECT_GE(open.size(), 20u);
  EXPECT_EQ(dos_close(open[3]), 0);
  EXPECT_EQ(dos_open("X", DOS_RDONLY), open[3]);
  for (int16_t h : open) dos_close(h);
}

TEST_F(Files, DeleteExistsRename) {
  put("A.DB", "a");
  std::filesystem::create_directory(dir_ / "SUB");
  EXPECT_TRUE(dos_exists("a.db"));
  EXPECT_FALSE(dos_exists("SUB")) << "a directory is not a file";
  EXPECT_EQ(dos_open("SUB", DOS_RDONLY), -1);
  EXPECT_EQ(dos_delete("SUB"), -1);
  EXPECT_EQ(dos_rename("A.DB", "B.DB"), 0);
  EXPECT_FALSE(dos_exists("A.DB"));
  put("C.DB", "c");
  EXPECT_EQ(dos_rename("B.DB", "C.DB"), -1) << "never over an existing file";
  EXPECT_EQ(get("C.DB"), "c");
  EXPECT_EQ(dos_delete("b.DB"), 0);
  EXPECT_FALSE(there("B.DB"));
  EXPECT_EQ(dos_delete("B.DB"), -1);
}

// A link is a second name of one file: a write through one name shows
// under the other, and deleting one name leaves the file under the other.
TEST_F(Files, LinkGivesASecondName) {
  put("A.IDX", "old");
  ASSERT_EQ(dos_link("A.IDX", "A.IDK"), 0);
  int16_t fd = dos_open("A.IDK", DOS_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dos_write(fd, "new", 3), 3);
  dos_close(fd);
  EXPECT_EQ(get("A.IDX"), "new");
  EXPECT_EQ(dos_delete("A.IDX"), 0);
  EXPECT_EQ(get("A.IDK"), "new");
  put("B.IDX", "b");
  EXPECT_EQ(dos_link("B.IDX", "A.IDK"), -1) << "never over an existing file";
  EXPECT_EQ(dos_link("NONE.IDX", "C.IDK"), -1);
  std::filesystem::create_directory(dir_ / "SUB");
  EXPECT_EQ(dos_link("SUB", "D.IDK"), -1) << "only a regular file";
  // As on a file system without hard links, with nothing made.
  dos_fault_no_links(true);
  EXPECT_EQ(dos_link("B.IDX", "E.IDK"), -1);
  EXPECT_FALSE(there("E.IDK"));
  dos_fault_reset();
  dos_fault_fail(DOS_OP_NAME, 1);
  EXPECT_EQ(dos_link("B.IDX", "E.IDK"), -1);
  EXPECT_FALSE(there("E.IDK"));
  // A crash before a change of names leaves it and every later one undone.
  dos_fault_crash_at(DOS_OP_NAME, 2);
  EXPECT_EQ(dos_rename("B.IDX", "F.IDX"), 0);
  EXPECT_EQ(dos_link("F.IDX", "G.IDK"), 0);
  EXPECT_EQ(dos_delete("F.IDX"), 0);
  dos_fault_reset();
  EXPECT_TRUE(there("F.IDX"));
  EXPECT_FALSE(there("G.IDK"));
}

TEST_F(Files, NamesResolveCaseInsensitivelyAndNewOnesKeepTheirSpelling) {
  std::filesystem::create_directories(dir_ / "Videos" / "old");
  put("Videos/old/Films.db", "f");
  put("Videos/old/films.DB", "g");  // an exact spelling wins over the first match
  std::string hp;
  ASSERT_TRUE(dos_hostpath(dosname("VIDEOS\\OLD\\FILMS.DB").c_str(), hp));
  EXPECT_EQ(hp, (dir_ / "Videos/old/Films.db").string()) << "first in byte order";
  ASSERT_TRUE(dos_hostpath(dosname("VIDEOS\\OLD\\films.DB").c_str(), hp));
  EXPECT_EQ(hp, (dir_ / "Videos/old/films.DB").string());

  int16_t fd = dos_create("videos\\\\OLD\\.\\NEW.DB");  // doubled backslash, "."
  ASSERT_GE(fd, 0);
  dos_close(fd);
  EXPECT_TRUE(there("Videos/old/NEW.DB"));
  fd = dos_create("VIDEOS\\OLD\\..\\Mixed.Db");
  dos_close(fd);
  EXPECT_TRUE(there("Videos/Mixed.Db"));
  EXPECT_TRUE(dos_exists("videos\\MIXED.DB"));
}

TEST_F(Files, DrivesAndCurrentDirectories) {
  EXPECT_EQ(dos_getdrive(), 2);
  char buf[64];
  ASSERT_EQ(dos_getcurdir(0, buf), 0);
  std::string want = dir_.string().substr(1);
  for (char& c : want) c = c == '/' ? '\\' : char(toupper(c));
  EXPECT_EQ(std::string(buf), want);
  ASSERT_EQ(dos_getcurdir(3, buf), 0);
  EXPECT_EQ(std::string(buf), want);

  // A drive exists only while its variable names a directory.
  unsetenv("VELMORA_DRIVE_B");
  EXPECT_EQ(dos_getcurdir(2, buf), -1);
  EXPECT_EQ(dos_create("B:NEW.DB"), -1);
  EXPECT_FALSE(dos_exists("b:\\X"));
  std::filesystem::create_directory(dir_ / "floppy");
  put("floppy/x", "x");
  setenv("VELMORA_DRIVE_B", (dir_ / "floppy").c_str(), 1);
  ASSERT_EQ(dos_getcurdir(2, buf), 0);
  EXPECT_STREQ(buf, "") << "a mapped drive's current directory is its root";
  EXPECT_TRUE(dos_exists("b:X"));
  EXPECT_TRUE(dos_exists("B:\\X"));
  EXPECT_FALSE(dos_exists("B:\\..\\floppy\\X")) << "nothing above the drive's root";
  std::string hp;
  EXPECT_FALSE(dos_hostpath("B:..\\x", hp));
  setenv("VELMORA_DRIVE_B", (dir_ / "x").c_str(), 1);  // a file, not a directory
  EXPECT_FALSE(dos_exists("B:X"));
  unsetenv("VELMORA_DRIVE_B");
}

// A file name taken apart and made absolute: the pieces, upper case, with
// no length limited (that is the caller's rule), against the current
// directory of the drive named or of the current one.
TEST_F(Files, FullNamesTakenApart) {
  char cur[64];
  ASSERT_EQ(dos_getcurdir(0, cur), 0);
  const std::string here = "\\" + std::string(cur) + "\\";
  const std::string up   = here.substr(0, here.rfind('\\', here.size() - 2) + 1);
  std::filesystem::create_directory(dir_ / "floppy");
  setenv("VELMORA_DRIVE_B", (dir_ / "floppy").c_str(), 1);
  struct Case {
    std::string name;
    const char* want;  // "D:|DIR|FILE|EXT", or nullptr when it fails
    std::string dir = "";
  } cases[] = {
      {"videos", "C:||VIDEOS|", here},
      {"c:.\\.\\Videos.db", "C:||VIDEOS|.DB", here},
      {"..\\videos", "C:||VIDEOS|", up},
      {"sub\\..\\v.x", "C:||V|.X", here + "SUB\\..\\"},  // only leading dots resolve
      {"\\a.b\\verylongname.text", "C:|\\A.B\\|VERYLONGNAME|.TEXT"},
      {"b:videos.", "B:|\\|VIDEOS|"},
      {"b:..\\videos", nullptr},  // above the drive's root
      {"a/b", "C:||A/B|", here},
      {"ab:videos", nullptr},
      {"1:videos", nullptr},
      {"x\\", nullptr},  // no file part
      {"x\\..", nullptr},
      {"my vids", nullptr},
      {"v.a b", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosFullName n;
    bool ok = dos_fullname(c.name.c_str(), &n);
    ASSERT_EQ(ok, c.want != nullptr);
    if (!ok) continue;
    std::string got =
        std::string{n.drive, ':'} + "|" + (c.dir.empty() ? n.dir : "") + "|" + n.file + "|" + n.ext;
    EXPECT_EQ(got, c.want);
    if (!c.dir.empty()) {
      EXPECT_EQ(n.dir, c.dir);
    }
  }
  unsetenv("VELMORA_DRIVE_B");
}

// Names that must fail cleanly and create nothing, or name exactly the file
// they spell.
TEST_F(Files, BadAndOddNames) {
  struct Case {
    std::string name;
    bool ok;
    const char* host;
  };
  const Case cases[] = {
      {"A/B.DB", false, nullptr},  // '/' in a component
      {"SUB\\A/B", false, nullptr},
      {"/etc/passwd", false, nullptr},
      {std::string(80, 'A'), false, nullptr},  // longer than a DOS path
      {"SUB\\" + std::string(300, 'B'), false, nullptr},
      {"AB:X.DB", false, nullptr},  // not a drive
      {"X:Y:Z", false, nullptr},
      {"1:X", false, nullptr},
      {"", false, nullptr},
      {"\\..\\X", false, nullptr},
      // Characters DOS never allowed in a file name are never made.
      {"SPACE NAME.DB", false, nullptr},
      {"W*LD?.DB", false, nullptr},
      {"semi;colon,+=[].x", false, nullptr},
      {"BAD\001.DB", false, nullptr},
      {"NL\nX.DB", false, nullptr},
      {"Q\"<>|.DB", false, nullptr},
      {"C:\\", false, nullptr},  // no file part
      {"SUB\\..", false, nullptr},
      {"\x82T\x90.DB", true, "\xC3\xA9T\xC3\x89.DB"},  // CP437 é, É as UTF-8
      {std::string(79, 'C'), true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = std::distance(std::filesystem::directory_iterator(dir_), {});
    int16_t fd  = dos_create(c.name.c_str());
    EXPECT_EQ(fd >= 0, c.ok);
    if (fd < 0) {
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), before);
      continue;
    }
    EXPECT_EQ(dos_write(fd, "z", 1), 1);
    dos_close(fd);
    std::string host = c.host ? c.host : c.name;
    EXPECT_EQ(get(host), "z");
    EXPECT_TRUE(dos_exists(c.name.c_str()));
    EXPECT_EQ(dos_delete(c.name.c_str()), 0);
    EXPECT_FALSE(there(host));
  }
  // A NUL ends a C name: "A\0B" is the file A, never A\0B or B.
  const char nul[] = "NUL\0PART";
  int16_t fd       = dos_create(nul);
  ASSERT_GE(fd, 0);
  dos_close(fd);
  EXPECT_TRUE(there("NUL"));
  EXPECT_FALSE(there("PART"));
}

TEST_F(Files, OpenNeverBlocksOnAFifoOrOpensADevice) {
  ASSERT_EQ(mkfifo((dir_ / "PIPE").c_str(), 0600), 0);
  EXPECT_EQ(dos_open("PIPE", DOS_RDONLY), -1);
  EXPECT_EQ(dos_create("PIPE"), -1);
  EXPECT_EQ(dos_open("C:\\DEV\\NULL", DOS_RDWR), -1);
}

}  // namespace

namespace {

// The program's own small files in a shared folder: only a plain file of this
// user's with one name is ever written; a fresh one is made anew.
TEST_F(Files, OwnFilesAreNeverWrittenThroughLinksOrIntoOthersFiles) {
  put("victim", "keep");
  namespace fs       = std::filesystem;
  const fs::path own = dir_ / "OWN.TMP";
  struct Case {
    const char* what;
    std::function<bool()> plant;  // false: cannot be planted here
  };
  const Case refused[] = {
      {"symbolic link",
       [&] {
         fs::create_symlink("victim", own);
         return true;
       }},
      {"dangling link",
       [&] {
         fs::create_symlink("nowhere", own);
         return true;
       }},
      {"hard link",
       [&] {
         fs::create_hard_link(dir_ / "victim", own);
         return true;
       }},
      {"FIFO", [&] { return mkfifo(own.c_str(), 0600) == 0; }},
      {"directory", [&] { return fs::create_directory(own); }},
      // Giving a file away needs root.
      {"another user's file",
       [&] {
         put("OWN.TMP", "theirs");
         return geteuid() == 0 && chown(own.c_str(), 65534, 65534) == 0;
       }},
  };
  for (const Case& c : refused) {
    for (int mode : {0, DOS_FRESH}) {
      SCOPED_TRACE(std::string(c.what) + (mode ? " (fresh)" : ""));
      if (c.plant()) {
        EXPECT_EQ(dos_create_own("OWN.TMP", mode), -1);
        EXPECT_EQ(get("victim"), "keep");
      }
      fs::remove_all(own);
    }
  }
  EXPECT_EQ(dos_open("LINK", DOS_RDONLY | DOS_NOFOLLOW), -1);
  fs::create_symlink("victim", dir_ / "LINK");
  EXPECT_TRUE(dos_is_link("link"));
  EXPECT_EQ(dos_open("LINK", DOS_RDONLY | DOS_NOFOLLOW), -1);
  EXPECT_GE(dos_open("VICTIM", DOS_RDONLY | DOS_NOFOLLOW), 0);

  // A stale file of this user's: emptied, or with DOS_FRESH replaced by a new
  // private file; text mode as asked.
  put("OWN.TMP", "stale stale");
  int16_t fd = dos_create_own("OWN.TMP", 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dos_write(fd, "a", 1), 1);
  dos_close(fd);
  EXPECT_EQ(get("OWN.TMP"), "a");
  struct stat before;
  ASSERT_EQ(stat((dir_ / "OWN.TMP").c_str(), &before), 0);
  fd = dos_create_own("own.tmp", DOS_FRESH | DOS_TEXT);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dos_write(fd, "x\ny", 3), 3);
  dos_close(fd);
  EXPECT_EQ(get("OWN.TMP"), "x\r\ny");
  struct stat after;
  ASSERT_EQ(stat((dir_ / "OWN.TMP").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_EQ(dos_create_own("BAD NAME", 0), -1) << "DOS's file-name rule holds here too";
}

}  // namespace
