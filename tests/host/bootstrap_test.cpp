/*
 * Runs copy_bundled_config against real directories in a temporary tree: a first launch, a config
 * already in place, a dangling link, no bundled file, and directories that cannot be used. The
 * outcome has two halves, the returned path and the variables HALVORO_RESOURCE_DIR and
 * HALVORO_CONFIG_DIR, so the tests unset both variables before the call. A success gives the path
 * of the config in the documents directory; the failures return nothing and must leave
 * HALVORO_CONFIG_DIR unset.
 */
#include "host/bootstrap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/temp_dir.h"

using halvoro::host::copy_bundled_config;
using halvoro::host::HostDirs;
using halvoro::testing::ScopedEnv;
using halvoro::testing::TempDir;

namespace {
// getenv gives null for an unset variable, and a std::string must not be built from null. The
// marker also keeps "unset" apart from "set but empty".
std::string env_or_none(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "<unset>";
}
}  // namespace

TEST(CopyBundledConfig, FirstLaunchCopiesOwnerOnlyAndSetsDirectories) {
  TempDir tmp;
  ScopedEnv r("HALVORO_RESOURCE_DIR", nullptr), c("HALVORO_CONFIG_DIR", nullptr);
  tmp.write("res/config.toml", "[ui]\nlanguage = \"english\"\n");
  // Nothing here creates docs/halvoro, so the call has to make both levels itself.
  const HostDirs dirs{tmp / "res", tmp / "docs" / "halvoro"};

  auto path = copy_bundled_config(dirs);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, tmp / "docs" / "halvoro" / "config.toml");
  EXPECT_EQ(halvoro::testing::read_file(*path), "[ui]\nlanguage = \"english\"\n");
  struct stat st{};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions; 0600 is read and write for the
  // owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(env_or_none("HALVORO_RESOURCE_DIR"), (tmp / "res").string());
  EXPECT_EQ(env_or_none("HALVORO_CONFIG_DIR"), (tmp / "docs" / "halvoro").string());
}

TEST(CopyBundledConfig, ExistingDocumentIsKept) {
  TempDir tmp;
  ScopedEnv r("HALVORO_RESOURCE_DIR", nullptr), c("HALVORO_CONFIG_DIR", nullptr);
  tmp.write("res/config.toml", "bundled");
  // The two texts differ, so the content read back tells which file survived.
  tmp.write("docs/config.toml", "owner's");
  auto path = copy_bundled_config(HostDirs{tmp / "res", tmp / "docs"});
  ASSERT_TRUE(path);
  EXPECT_EQ(halvoro::testing::read_file(*path), "owner's");
}

// A config.toml that is a link to a missing file (a moved or unmounted folder) is the owner's, not
// a first launch: neither written through nor replaced by the default; the core falls back to its
// last good copy.
TEST(CopyBundledConfig, ALinkToAMissingFileIsKeptAsItIs) {
  TempDir tmp;
  ScopedEnv r("HALVORO_RESOURCE_DIR", nullptr), c("HALVORO_CONFIG_DIR", nullptr);
  tmp.write("res/config.toml", "bundled");
  std::filesystem::create_directories(tmp / "docs");
  // Neither the target nor its folder is created, so a write through the link would have to make
  // usb first, which the last checks would notice.
  const auto gone = tmp / "usb" / "config.toml";
  std::filesystem::create_symlink(gone, tmp / "docs" / "config.toml");

  auto path = copy_bundled_config(HostDirs{tmp / "res", tmp / "docs"});
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, tmp / "docs" / "config.toml");
  // is_symlink looks at the link itself; exists would follow it and report false here.
  EXPECT_TRUE(std::filesystem::is_symlink(*path));
  EXPECT_EQ(std::filesystem::read_symlink(*path), gone);
  EXPECT_FALSE(std::filesystem::exists(tmp / "usb"));
  EXPECT_EQ(env_or_none("HALVORO_CONFIG_DIR"), (tmp / "docs").string());
}

TEST(CopyBundledConfig, NothingWithoutBundledFileEvenWhenDocumentExists) {
  TempDir tmp;
  ScopedEnv r("HALVORO_RESOURCE_DIR", nullptr), c("HALVORO_CONFIG_DIR", nullptr);
  std::filesystem::create_directories(tmp / "res");
  tmp.write("docs/config.toml", "owner's");
  EXPECT_FALSE(copy_bundled_config(HostDirs{tmp / "res", tmp / "docs"}));
  EXPECT_EQ(env_or_none("HALVORO_RESOURCE_DIR"), "<unset>");
  EXPECT_EQ(env_or_none("HALVORO_CONFIG_DIR"), "<unset>");
}

TEST(CopyBundledConfig, UnknownDirectoriesOrFailedCopyGiveNothing) {
  TempDir tmp;
  ScopedEnv r("HALVORO_RESOURCE_DIR", nullptr), c("HALVORO_CONFIG_DIR", nullptr);
  tmp.write("res/config.toml", "bundled");
  // Receives the reason a documents directory could not be used; it stays empty when a directory
  // is simply not known.
  std::string unusable;
  EXPECT_FALSE(copy_bundled_config(HostDirs{std::nullopt, tmp / "docs"}, &unusable));
  EXPECT_FALSE(copy_bundled_config(HostDirs{tmp / "res", std::nullopt}, &unusable));
  EXPECT_EQ(unusable, "") << "no documents directory known: nothing is wrong with one";
  // A documents "directory" that cannot be used, even as root: its parent, or itself, a regular file.
  tmp.write("blocker", "x");
  for (const auto& docs : {tmp / "blocker" / "docs", tmp / "blocker"}) {
    // Cleared for each round, so the reason from the first path cannot satisfy the check for the
    // second.
    unusable.clear();
    EXPECT_FALSE(copy_bundled_config(HostDirs{tmp / "res", docs}, &unusable)) << docs;
    EXPECT_NE(unusable, "") << docs << ": why it could not be used";
  }
  EXPECT_EQ(env_or_none("HALVORO_CONFIG_DIR"), "<unset>");
  // The regular file in the way must not be replaced by a directory or overwritten.
  EXPECT_EQ(halvoro::testing::read_file(tmp / "blocker"), "x");
}
