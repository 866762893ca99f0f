// The tests' own fresh folder (tests/support/fresh_dir.h): made empty, worked
// in, and removed with everything in it, read-only parts included, while the
// test goes back to where it started.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/fresh_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FreshDir, LeavingGoesBackAndRemovesEvenReadOnlyParts) {
  const fs::path start = fs::current_path();
  testsupport::FreshDir d;
  ASSERT_TRUE(d.enter("velmora-fresh-"));
  const fs::path made = d.path();
  EXPECT_EQ(fs::current_path(), made);
  EXPECT_TRUE(fs::is_empty(made));
  fs::create_directories("a/b");
  std::ofstream("a/b/f") << "x";
  fs::permissions("a/b", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions("a", fs::perms::none);
  ASSERT_TRUE(d.enter("velmora-fresh-"));  // set up afresh: a new folder
  EXPECT_FALSE(fs::exists(made));
  const fs::path again = d.path();
  EXPECT_EQ(fs::current_path(), again);
  EXPECT_TRUE(d.leave());
  EXPECT_EQ(fs::current_path(), start);
  EXPECT_FALSE(fs::exists(again));
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(d.leave());  // nothing left to do
}

}  // namespace
