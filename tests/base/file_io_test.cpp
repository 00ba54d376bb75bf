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

// Whatever step of an atomic replacement fails, the target keeps its old bytes and no temporary
// file is left behind: a full disk must not leave a half-written (or empty) companion file.
TEST(FileIo, AFailedReplacementLeavesTheTargetAndNoTemporaryFile) {
  struct Case {
    file_io::WriteStep step;
    int error;
    bool hook_runs;  // the step before the rename was reached
  };
  const Case cases[] = {
      {file_io::WriteStep::open, EROFS, false},   {file_io::WriteStep::write, ENOSPC, false},
      {file_io::WriteStep::flush, EIO, false},    {file_io::WriteStep::close, EDQUOT, false},
      {file_io::WriteStep::rename, EXDEV, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    TempDir tmp;
    const auto target = tmp.write("target", "old bytes");
    // A temporary file left by an earlier crash is removed as well.
    tmp.write(".target.tmp", "stale");
    bool hook_ran = false;
    {
      file_io::ScopedWriteFailure failure(c.step, c.error);
      EXPECT_EQ(file_io::replace_file(target, tmp / ".target.tmp", "new bytes", 0600, [&] { hook_ran = true; }),
                c.error);
    }
    EXPECT_EQ(hook_ran, c.hook_runs);
    EXPECT_EQ(*file_io::read_all(target), "old bytes");
    EXPECT_FALSE(file_io::name_exists(tmp / ".target.tmp"));
  }

  // Without a failure the target is replaced and nothing else stays.
  TempDir tmp;
  const auto target = tmp.write("target", "old bytes");
  ASSERT_EQ(file_io::replace_file(target, tmp / ".target.tmp", "new bytes", 0600), 0);
  EXPECT_EQ(*file_io::read_all(target), "new bytes");
  EXPECT_FALSE(file_io::name_exists(tmp / ".target.tmp"));
}

TEST(FileIo, AReplacementThatCannotOpenItsTemporaryNameLeavesWhatStandsThere) {
  TempDir tmp;
  // A folder whose parent is a regular file: the open fails even as root.
  tmp.write("blocker", "x");
  EXPECT_EQ(file_io::replace_file(tmp / "blocker" / "target", tmp / "blocker" / ".target.tmp", "x", 0600), ENOTDIR);
  EXPECT_EQ(*file_io::read_all(tmp / "blocker"), "x");

  // A directory or a link at the temporary name is not ours to remove.
  const auto target = tmp.write("target", "old");
  std::filesystem::create_directory(tmp / ".target.tmp");
  EXPECT_EQ(file_io::replace_file(target, tmp / ".target.tmp", "new", 0600), EISDIR);
  EXPECT_TRUE(std::filesystem::is_directory(tmp / ".target.tmp"));
  const auto elsewhere = tmp.write("elsewhere", "kept");
  std::filesystem::create_symlink(elsewhere, tmp / ".link.tmp");
  EXPECT_EQ(file_io::replace_file(target, tmp / ".link.tmp", "new", 0600), ELOOP);
  EXPECT_TRUE(std::filesystem::is_symlink(tmp / ".link.tmp"));
  EXPECT_EQ(*file_io::read_all(elsewhere), "kept");
  EXPECT_EQ(*file_io::read_all(target), "old");
}

TEST(FileIo, ANameExistsEvenAsALinkToNothing) {
  TempDir tmp;
  std::filesystem::create_symlink(tmp / "gone", tmp / "dangling");
  EXPECT_TRUE(file_io::name_exists(tmp / "dangling"));
  EXPECT_TRUE(file_io::name_exists(tmp.write("file", "")));
  EXPECT_FALSE(file_io::name_exists(tmp / "gone"));
  EXPECT_FALSE(file_io::name_exists(tmp / "file" / "below"));
}
