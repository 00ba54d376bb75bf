#include "src/base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <thread>
#include <tuple>

extern char** environ;

namespace halvoro::process {

using namespace std::chrono;

std::string errno_text(int error) {
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not be the buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

// [SECTION] Fd

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = o.release();
  }
  return *this;
}

int Fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::expected<std::size_t, int> Fd::read_some(std::span<std::byte> buffer) const {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

// [SECTION] ExitStatus

ExitStatus ExitStatus::from_wait_status(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) s.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) s.signal = WTERMSIG(status);
  return s;
}

std::string ExitStatus::describe() const {
  if (code) return std::to_string(*code);
  if (signal) {
    const char* name = strsignal(*signal);
    return "signal " + std::to_string(*signal) + (name ? std::string(" (") + name + ")" : std::string());
  }
  return "unknown";
}

// [SECTION] Child

Child::Child(Child&& o) noexcept
    : pid_(o.pid_), status_(o.status_), stdin_(std::move(o.stdin_)), stdout_(std::move(o.stdout_)),
      stderr_(std::move(o.stderr_)) {
  o.pid_ = -1;
}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    if (running()) {
      ::kill(pid_, SIGKILL);
      (void)wait();
    }
    pid_ = o.pid_;
    status_ = o.status_;
    stdin_ = std::move(o.stdin_);
    stdout_ = std::move(o.stdout_);
    stderr_ = std::move(o.stderr_);
    o.pid_ = -1;
  }
  return *this;
}

Child::~Child() {
  if (!running()) return;
  ::kill(pid_, SIGKILL);
  (void)wait();
}

Result<std::optional<ExitStatus>> Child::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0) return fail("no child process");
  int status = 0;
  pid_t got;
  do got = ::waitpid(pid_, &status, WNOHANG);
  while (got < 0 && errno == EINTR);
  if (got < 0) return fail(errno_text(errno));
  if (got == 0) return std::optional<ExitStatus>{};
  status_ = ExitStatus::from_wait_status(status);
  return status_;
}

Result<ExitStatus> Child::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return fail("no child process");
  int status = 0;
  pid_t got;
  do got = ::waitpid(pid_, &status, 0);
  while (got < 0 && errno == EINTR);
  if (got < 0) return fail(errno_text(errno));
  status_ = ExitStatus::from_wait_status(status);
  return *status_;
}

Result<void> Child::kill() {
  if (!running()) return fail("no running child process");
  if (::kill(pid_, SIGKILL) != 0) return fail(errno_text(errno));
  return {};
}

void Child::detach() {
  if (!running()) return;
  const pid_t pid = pid_;
  pid_ = -1;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// [SECTION] Spawning

namespace {

// posix_spawn file actions, destroyed on every path.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Sets up child descriptor `target` as asked; for a pipe, `parent` gets our end.
int plan_stream(FileActions& fa, int target, Stdio how, Fd& parent, Fd& child_end) {
  switch (how) {
    case Stdio::inherit: return 0;
    case Stdio::null:
      return posix_spawn_file_actions_addopen(&fa.actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    case Stdio::pipe: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
      Fd read_end(fds[0]), write_end(fds[1]);
      if (target == 0) {
        parent = std::move(write_end);
        child_end = std::move(read_end);
      } else {
        parent = std::move(read_end);
        child_end = std::move(write_end);
      }
      // dup2 onto 0-2 clears close-on-exec for the child's copy only.
      return posix_spawn_file_actions_adddup2(&fa.actions, child_end.get(), target);
    }
  }
  return EINVAL;
}

}  // namespace

Result<Child> spawn(std::string_view program, std::span<const std::string> args, const SpawnOptions& options) {
  const std::string name(program);
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  FileActions fa;
  Child child;
  Fd child_in, child_out, child_err;
  for (const auto& [target, how, parent, end] :
       {std::tuple<int, Stdio, Fd*, Fd*>{0, options.in, &child.stdin_, &child_in},
        {1, options.out, &child.stdout_, &child_out},
        {2, options.err, &child.stderr_, &child_err}}) {
    if (const int e = plan_stream(fa, target, how, *parent, *end); e != 0) return fail(errno_text(e));
  }
  pid_t pid = -1;
  const int e = posix_spawnp(&pid, name.c_str(), &fa.actions, nullptr, argv.data(), environ);
  if (e != 0) return fail(errno_text(e));
  child.pid_ = pid;
  return child;
}

Result<Child> spawn(std::string_view program, std::initializer_list<std::string> args, const SpawnOptions& options) {
  return spawn(program, std::span<const std::string>(args.begin(), args.size()), options);
}

// [SECTION] Bounded runs

namespace {

std::string timed_out_text(milliseconds limit) {
  const auto ms = limit.count();
  return "timed out after " + (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
}

// Waits for the exit until `deadline`, then kills and reaps.
Result<ExitStatus> wait_until(Child& child, steady_clock::time_point deadline, milliseconds limit) {
  auto pause = milliseconds(1);
  for (;;) {
    auto status = child.try_wait();
    if (!status) return std::unexpected(status.error());
    if (*status) return **status;
    if (steady_clock::now() >= deadline) {
      (void)child.kill();
      (void)child.wait();
      return fail(timed_out_text(limit));
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, milliseconds(20));
  }
}

}  // namespace

Result<ExitStatus> run_status(std::string_view program, std::span<const std::string> args, milliseconds timeout) {
  const auto deadline = steady_clock::now() + timeout;
  auto child = spawn(program, args);
  if (!child) return std::unexpected(child.error());
  return wait_until(*child, deadline, timeout);
}

Result<Output> run_collect(std::string_view program, std::span<const std::string> args, RunLimits limits) {
  const auto deadline = steady_clock::now() + limits.timeout;
  auto child = spawn(program, args, {Stdio::null, Stdio::pipe, Stdio::pipe});
  if (!child) return std::unexpected(child.error());
  Fd fds[2] = {child->take_stdout(), child->take_stderr()};
  Output output;
  std::string* sinks[2] = {&output.out, &output.err};
  std::byte chunk[16384];
  while (fds[0] || fds[1]) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) {
      (void)child->kill();
      auto status = child->wait();
      if (!status) return std::unexpected(status.error());
      output.status = *status;
      output.timed_out = true;
      return output;
    }
    pollfd polls[2];
    nfds_t n = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
      if (!fds[i]) continue;
      polls[n] = {fds[i].get(), POLLIN, 0};
      which[n++] = i;
    }
    const int ready = ::poll(polls, n, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno != EINTR) return fail(errno_text(errno));
    for (nfds_t k = 0; ready > 0 && k < n; ++k) {
      if (polls[k].revents == 0) continue;
      Fd& fd = fds[which[k]];
      auto got = fd.read_some(chunk);
      if (!got || *got == 0) {
        fd.reset();
        continue;
      }
      std::string& sink = *sinks[which[k]];
      const std::size_t room = limits.max_bytes > sink.size() ? limits.max_bytes - sink.size() : 0;
      sink.append(reinterpret_cast<const char*>(chunk), std::min(room, *got));
    }
  }
  // Both pipes closed: the child has exited or is about to (or closed them and runs on).
  for (auto pause = milliseconds(1);; pause = std::min(pause * 2, milliseconds(20))) {
    auto status = child->try_wait();
    if (!status) return std::unexpected(status.error());
    if (*status) {
      output.status = **status;
      return output;
    }
    if (steady_clock::now() >= deadline) {
      (void)child->kill();
      auto killed = child->wait();
      if (!killed) return std::unexpected(killed.error());
      output.status = *killed;
      output.timed_out = true;
      return output;
    }
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace halvoro::process
