#include "src/base/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/temp_dir.h"

using namespace halvoro;
using halvoro::testing::TempDir;

TEST(FileIo, WriteSetsTheModeOfAnOldFileAndNeverFollowsALink) {
  TempDir tmp;
  const auto path = tmp.write("old", "previous bytes that are longer");
  ::chmod(path.c_str(), 0666);
  ASSERT_EQ(file_io::write_flushed(path, "new", 0600), 0);
  EXPECT_EQ(*file_io::read_all(path), "new");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const auto target = tmp.write("target", "kept");
  std::filesystem::create_symlink(target, tmp / "link");
  EXPECT_EQ(file_io::write_flushed(tmp / "link", "x", 0600), ELOOP);
  EXPECT_EQ(*file_io::read_all(target), "kept");
}

TEST(FileIo, ReadGivesTheErrnoOfAFailure) {
  TempDir tmp;
  EXPECT_EQ(file_io::read_all(tmp / "missing").error(), ENOENT);
  EXPECT_EQ(file_io::read_all(tmp.path()).error(), EISDIR);
  EXPECT_EQ(file_io::write_flushed(tmp.write("file", "") / "below", "x", 0600), ENOTDIR);
}
