// Locks between handles (as between programs), the writability test, and the
// guard of the standard descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tempdir.h"

namespace {

using Sharing = DosDir;

TEST_F(Sharing, LocksExcludeAsReadersAndWritersShould) {
  put("F.DB", "data");
  struct Case {
    bool first_shared, second_shared, second_gets;
  } cases[] = {
      {true, true, true},     // readers share
      {true, false, false},   // a writer waits for no reader
      {false, true, false},   // a reader never sees a writer's half change
      {false, false, false},  // one writer
  };
  for (const Case& c : cases) {
    int16_t a = dos_open("F.DB", DOS_RDWR);
    int16_t b = dos_open("F.DB", DOS_RDONLY);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(dos_lock(a, c.first_shared), 0);
    EXPECT_EQ(dos_lock(b, c.second_shared), c.second_gets ? 0 : -1);
    // Closing some other handle of the file keeps the lock.
    int16_t other = dos_open("F.DB", DOS_RDONLY);
    dos_close(other);
    if (!c.second_gets) {
      EXPECT_EQ(dos_lock(b, c.second_shared), -1);
    }
    EXPECT_EQ(dos_close(a), 0);  // closing gives the lock up
    EXPECT_EQ(dos_lock(b, c.second_shared), 0);
    EXPECT_EQ(dos_close(b), 0);
  }
  EXPECT_EQ(dos_lock(77, true), -1);
}

TEST_F(Sharing, WritableFollowsTheModeBitsEvenForTheSuperuser) {
  put("F.DB", "data");
  EXPECT_TRUE(dos_writable("F.DB"));
  ASSERT_EQ(chmod((dir_ / "F.DB").c_str(), 0444), 0);
  EXPECT_FALSE(dos_writable("F.DB"));
  EXPECT_FALSE(dos_writable("NONE.DB"));
  EXPECT_FALSE(dos_writable(nullptr));
}

// In a child process, so that the test program's own descriptors stay as
// they are.
TEST_F(Sharing, ClosedStandardDescriptorsAreFilledWithTheNullDevice) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(1);
    close(2);
    if (dos_guard_std_handles() != 6) _exit(10);
    if (dos_guard_std_handles() != 0) _exit(16);
    struct stat null_st, st;
    if (stat("/dev/null", &null_st) != 0) _exit(11);
    for (int fd : {1, 2}) {
      if (fstat(fd, &st) != 0 || st.st_rdev != null_st.st_rdev) _exit(12);
    }
    // A file opened now is never one of them.
    int16_t h = dos_create("OUT.DB");
    if (h < 0) _exit(13);
    if (write(1, "stray", 5) != 5) _exit(14);
    dos_close(h);
    struct stat out;
    if (stat("OUT.DB", &out) != 0 || out.st_size != 0) _exit(15);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
