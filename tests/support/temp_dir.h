#pragma once
// A fresh directory under the system temporary directory, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halvoro::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // Writes a file (creating parent folders) and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);

// Sets an environment variable for the life of the object, restoring the old value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // value nullptr: unset
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// The folder a death test's body shares with the process that runs it again: the first run makes
// it and names it in the environment, the re-run finds it there.
class DeathTestDir {
 public:
  DeathTestDir() {
    if (std::getenv(VARIABLE)) return;
    dir_.emplace();
    env_.emplace(VARIABLE, dir_->path().c_str());
  }
  std::string path() const { return std::getenv(VARIABLE); }

 private:
  static constexpr const char* VARIABLE = "HALVORO_BOARD_TEST_DIR";
  std::optional<TempDir> dir_;
  std::optional<ScopedEnv> env_;
};

}  // namespace halvoro::testing
