#pragma once
// Child processes: started from an argument vector (never a shell string), with each standard
// stream discarded, inherited or piped; waited for without blocking, killed and reaped. A `Child`
// that goes away unreaped is killed and reaped, so no zombie is left behind; `detach` hands a child
// that should run on to a thread that reaps it when it exits.
//
// No child outlives the board, nor anything the child starts. Each program runs under a keeper of
// ours: a process forked by one thread that lives as long as the board, leading a process group of
// its own and asking the kernel for a signal when the board dies. The keeper forks the program,
// and when the program exits, when the board kills it or when the board dies (SIGKILL and crashes
// included) it kills the program's process group and every other process below it (a child
// subreaper, it inherits those that moved to a group or session of their own), then ends with the
// program's own status. The `Child` below stands for the keeper: its pid, group and status are
// the keeper's, its status the program's. The keeper goes by a name of its own (KEEPER_NAME, as
// /proc/<pid>/comm shows it), so that killing the board by its name spares it.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/error.h"

namespace halvoro::process {

// Without the board's name in it, so that a kill by pattern (pkill halvoro) spares it too; shorter
// than 15 bytes, the kernel's limit, at which killall would compare the command line instead.
inline constexpr std::string_view KEEPER_NAME = "hv-keeper";

// An owned file descriptor, closed with the last owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset();

  // One read(2), retried on EINTR: the bytes read (0 at the end), or the errno.
  std::expected<std::size_t, int> read_some(std::span<std::byte> buffer) const;

 private:
  int fd_ = -1;
};

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;

  bool success() const { return code == 0; }
  // "1", or "signal 9 (Killed)".
  std::string describe() const;
  static ExitStatus from_wait_status(int status);
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

enum class Stdio { null, inherit, pipe };

struct SpawnOptions {
  Stdio in = Stdio::null;
  Stdio out = Stdio::null;
  Stdio err = Stdio::null;
};

class Child {
 public:
  Child() = default;
  Child(Child&& o) noexcept;
  Child& operator=(Child&& o) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Kills and reaps a child that was neither reaped nor detached.
  ~Child();

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !status_; }

  // The pipes asked for, taken once.
  Fd take_stdin() { return std::move(stdin_); }
  Fd take_stdout() { return std::move(stdout_); }
  Fd take_stderr() { return std::move(stderr_); }

  // Without waiting: the status once the child has exited (then it is reaped), else nothing.
  Result<std::optional<ExitStatus>> try_wait();
  // Waits for the exit and reaps the child.
  Result<ExitStatus> wait();
  // Has the keeper send SIGKILL to the program and everything below it; the child then ends with
  // signal 9 (unless it had exited already). An error for a child already reaped or detached.
  Result<void> kill();
  // Lets the child run on by itself; a detached thread reaps it when it exits. It still ends with
  // the board.
  void detach();

 private:
  friend Result<Child> spawn(std::string_view, std::span<const std::string>, const SpawnOptions&);
  // Once the child has exited (its keeper has killed what was left below it): reaps it.
  ExitStatus reap_exited();
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  Fd stdin_, stdout_, stderr_;
};

// Starts `program` (looked up on PATH) with `args` (not including the program's own name). The
// error carries the system's text ("No such file or directory").
Result<Child> spawn(std::string_view program, std::span<const std::string> args, const SpawnOptions& options = {});
Result<Child> spawn(std::string_view program, std::initializer_list<std::string> args,
                    const SpawnOptions& options = {});

// A finished run of `run_collect`.
struct Output {
  ExitStatus status;
  std::string out;  // at most `max_bytes`; more is read and dropped
  std::string err;
  bool timed_out = false;  // killed at the time limit; `status` is then the kill
};
struct RunLimits {
  std::chrono::milliseconds timeout{30'000};
  std::size_t max_bytes = 1 << 20;  // per stream
};
// Runs a child with standard input discarded and reads its standard output and error together
// (so neither pipe can fill and stall it) until it exits. Past the time limit the child is killed
// and reaped, and the output says it timed out. Errors: the child could not be started or waited for.
Result<Output> run_collect(std::string_view program, std::span<const std::string> args, RunLimits limits = {});
// A finished run of `run_status`.
struct Ran {
  ExitStatus status;
  bool timed_out = false;  // killed at the time limit; `status` is then the kill
};
// Runs a child with every standard stream discarded and waits for its exit status; past the time
// limit the child is killed and reaped, and the result says it timed out. Errors: the child could
// not be started or waited for.
Result<Ran> run_status(std::string_view program, std::span<const std::string> args,
                       std::chrono::milliseconds timeout);

// The file `spawn` would run for `program`: itself when it holds a slash, else the first
// executable regular file of that name in a PATH directory; else the errno (ENOENT, EACCES).
std::expected<std::string, int> find_program(std::string_view program);

// Why `program` cannot be run although it is there: the first file of that name `find_program`
// passed over, and what is wrong with it ("/usr/bin/ffmpeg is not executable (mode 0644)",
// "… is a directory", "… is not a regular file", "… cannot be executed: {error}"). None when no
// such file is there (or when one can be run).
std::optional<std::string> unrunnable_program(std::string_view program);

// The system's text for an errno.
std::string errno_text(int error);

}  // namespace halvoro::process
