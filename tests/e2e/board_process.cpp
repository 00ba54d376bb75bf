/*
 * Runs the board as a child process and handles its config file for the tests. The constructor
 * spawns the child with an edited environment and its output in a log file. running() is where an
 * exit is noticed: it reaps the child and keeps the status, which stop() and the destructor then
 * rely on. The free functions build on this to judge how a board ended and to swap or load its
 * configuration.
 */
#include "tests/e2e/board_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "src/config/toml_writer.h"
#include "support/temp_dir.h"

extern char** environ;

namespace halvoro::e2e {

BoardProcess::BoardProcess(const std::filesystem::path& program,
                           const std::map<std::string, std::optional<std::string>>& env,
                           const std::filesystem::path& log_path)
    : log_path_(log_path) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // Names listed in `env` are left out here whether they are to be replaced or removed; the loop
    // below adds back those with a value, so no name appears twice.
    if (!env.contains(name)) entries.push_back(entry);
  }
  for (const auto& [name, value] : env) {
    if (value) entries.push_back(name + "=" + *value);
  }
  // These pointers refer into `entries`, which must not change or go away before posix_spawn has
  // returned.
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string program_text = program.string();
  char* argv[] = {program_text.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the opening of the log: the actions run in order, and stdout is made a copy of
  // stderr as it is then. Sharing one open file also shares the write position, so the streams do
  // not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const int rc = posix_spawn(&pid_, program_text.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself instead of setting errno. The pid goes back to -1
  // so that the other methods see that there is no child.
  if (rc != 0) {
    pid_ = -1;
    spawn_error_ = "posix_spawn of " + program_text + " failed: " + std::strerror(rc);
  }
}

BoardProcess::~BoardProcess() {
  // A child already reaped is skipped, because its pid may by now belong to another process.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool BoardProcess::running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child lives. Its pid comes back once, at the exit,
  // so the status has to be stored then.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    return false;
  }
  return true;
}

std::optional<int> BoardProcess::stop(int signal, std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  if (running()) ::kill(pid_, signal);
  // Each poll calls running(), which fills in status_ when the child ends; after a timeout status_
  // is still empty.
  wait_until([this] { return !running(); }, timeout);
  return status_;
}

std::string BoardProcess::log() const {
  std::error_code ec;
  if (!std::filesystem::exists(log_path_, ec)) return {};
  return testing::read_file(log_path_);
}

// On Linux, for example, a raw status of 256 reads "exit 1" and 9 reads "signal 9".
std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

void expect_clean_exit(BoardProcess& board) {
  const auto status = board.stop(SIGTERM, EXIT_LIMIT);
  ASSERT_TRUE(status) << "still running " << EXIT_LIMIT.count() << " s after SIGTERM\n" << board.log();
  // Read after the exit, so that the leak checker's last lines are included.
  const std::string log = board.log();
  // The checker's known crash (its guess at where a block of thread-local variables starts) is
  // turned off in the sanitizer build; one of another cause is still told from a leak, which is
  // reported differently and still fails.
  if (describe_status(*status) == "exit 1" && log.find("Tracer caught signal") != std::string::npos &&
      log.find("LeakSanitizer has encountered a fatal error") != std::string::npos &&
      log.find("detected memory leaks") == std::string::npos) {
    std::cerr << "note: the leak check at exit did not run (its tracer crashed)\n";
    return;
  }
  EXPECT_EQ(describe_status(*status), "exit 0") << log;
}

void replace_config(const std::filesystem::path& path, const config::AppConfig& cfg) {
  namespace fs = std::filesystem;
  auto text = config::write_app_config_toml(cfg, config::TomlLayout::pretty);
  ASSERT_TRUE(text) << text.error().message();
  const fs::path next = path.string() + ".next";
  // O_EXCL makes this fail if a .next file is already there, instead of writing into it.
  const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << next;
  ASSERT_EQ(::write(fd, text->data(), text->size()), static_cast<ssize_t>(text->size()));
  ASSERT_EQ(::close(fd), 0);
  std::error_code ec;
  const auto old_time = fs::last_write_time(path, ec);
  // Dated before the rename, so a watcher never sees the new content with another time. On the
  // first write there is no old file, and the time is left alone.
  if (!ec) fs::last_write_time(next, old_time + std::chrono::seconds(2));
  // Both names are in one directory, so the rename swaps the file in one step and a reader finds
  // either the old or the new text whole.
  fs::rename(next, path);
}

config::AppConfig read_config(const std::filesystem::path& path) {
  auto loaded = config::AppConfig::load_or_default(path);
  EXPECT_TRUE(loaded) << loaded.error().message();
  return loaded ? *loaded : config::AppConfig::defaults();
}

}  // namespace halvoro::e2e
