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

TEST(FileIo, OnlyARegularFileWithinTheCapIsRead) {
  TempDir tmp;
  // A FIFO with no writer would block an ordinary open for good; a device never ends.
  const auto fifo = tmp / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", tmp / "zero");
  const struct {
    std::filesystem::path path;
    file_io::ReadError::Kind kind;
  } refused[] = {
      {fifo, file_io::ReadError::Kind::not_regular},
      {tmp / "zero", file_io::ReadError::Kind::not_regular},
      {tmp.path(), file_io::ReadError::Kind::not_regular},
      {tmp / "missing", file_io::ReadError::Kind::missing},
      {tmp.write("big", std::string(11, 'x')), file_io::ReadError::Kind::too_large},
  };
  for (const auto& r : refused) {
    auto read = file_io::read_regular(r.path, 10);
    ASSERT_FALSE(read.has_value()) << r.path;
    EXPECT_EQ(read.error().kind, r.kind) << r.path;
  }
  EXPECT_EQ(file_io::read_all(fifo).error(), EINVAL);
  EXPECT_EQ(file_io::read_all(tmp / "big", 10).error(), EFBIG);
  EXPECT_EQ(*file_io::read_regular(tmp.write("fits", std::string(10, 'y')), 10), std::string(10, 'y'));
}
