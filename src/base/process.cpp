#include "src/base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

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

namespace {

// The signals that end a keeper's watch: the parent-death signal it asks the kernel for, and
// `Child::kill`'s request.
constexpr int KEEPER_PARENT_DEATH = SIGTERM;
constexpr int KEEPER_KILL_REQUEST = SIGTERM;

}  // namespace

Child::Child(Child&& o) noexcept
    : pid_(o.pid_), status_(o.status_), stdin_(std::move(o.stdin_)), stdout_(std::move(o.stdout_)),
      stderr_(std::move(o.stderr_)) {
  o.pid_ = -1;
}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    if (running()) {
      (void)kill();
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
  (void)kill();
  (void)wait();
}

ExitStatus Child::reap_exited() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  return ExitStatus::from_wait_status(status);
}

namespace {

// Whether the child has exited, without reaping it: 1 yes, 0 not yet, -1 error (errno set).
int exited_unreaped(pid_t pid, bool block) {
  siginfo_t info{};
  int r;
  do r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
  while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  return info.si_pid == 0 ? 0 : 1;
}

}  // namespace

Result<std::optional<ExitStatus>> Child::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0) return fail("no child process");
  const int exited = exited_unreaped(pid_, false);
  if (exited < 0) return fail(errno_text(errno));
  if (exited == 0) return std::optional<ExitStatus>{};
  status_ = reap_exited();
  return status_;
}

Result<ExitStatus> Child::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return fail("no child process");
  if (exited_unreaped(pid_, true) < 0) return fail(errno_text(errno));
  status_ = reap_exited();
  return *status_;
}

Result<void> Child::kill() {
  if (!running()) return fail("no running child process");
  // The keeper kills the program and everything below it, then ends as the program did.
  if (::kill(pid_, KEEPER_KILL_REQUEST) != 0) return fail(errno_text(errno));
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

// The parent-death signal follows the thread that forked, not the process: a child forked by a
// worker thread would be killed when that worker ends. So every fork happens on one thread that is
// never joined and lives until the process ends.
class Spawner {
 public:
  static Spawner& get() {
    // Never destroyed: the thread may still wait on it while static objects go away at exit.
    static Spawner* spawner = new Spawner;
    return *spawner;
  }

  // Runs `job` on the spawning thread and waits for it; on the calling thread when that thread
  // could not be started.
  void run(const std::function<void()>& job) {
    if (!started_) {
      job();
      return;
    }
    Job j{&job};
    std::unique_lock lock(mutex_);
    queue_.push_back(&j);
    changed_.notify_all();
    changed_.wait(lock, [&] { return j.done; });
  }

 private:
  struct Job {
    const std::function<void()>* run;
    bool done = false;
  };

  Spawner() {
    try {
      std::thread([this] { loop(); }).detach();
      started_ = true;
    } catch (const std::system_error&) {
      started_ = false;
    }
  }

  void loop() {
    // Signals meant for the process go to the other threads.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !queue_.empty(); });
      Job* job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      (*job->run)();
      lock.lock();
      job->done = true;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job*> queue_;
  bool started_ = false;
};

// Each place PATH names for `program`, in order, until `visit` returns true.
template <typename Visit>
void visit_path(std::string_view program, Visit visit) {
  const char* env = std::getenv("PATH");
  const std::string_view dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t at = 0;;) {
    const std::size_t colon = dirs.find(':', at);
    std::string_view dir = dirs.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
    if (dir.empty()) dir = ".";
    // Appended in place: GCC 12 misreads a concatenation here as an overlapping copy.
    std::string candidate;
    candidate.reserve(dir.size() + 1 + program.size());
    candidate.append(dir).append(1, '/').append(program);
    if (visit(candidate) || colon == std::string_view::npos) return;
    at = colon + 1;
  }
}
}  // namespace

// As execvp would find it, and with its errno.
std::expected<std::string, int> find_program(std::string_view program) {
  if (program.empty()) return std::unexpected(ENOENT);
  if (program.find('/') != std::string::npos) return std::string(program);
  int error = ENOENT;
  std::optional<std::string> found;
  visit_path(program, [&](const std::string& candidate) {
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::access(candidate.c_str(), X_OK) == 0) {
      found = candidate;
      return true;
    }
    error = EACCES;
    return false;
  });
  if (found) return *found;
  return std::unexpected(error);
}

std::optional<std::string> unrunnable_program(std::string_view program) {
  if (program.empty() || find_program(program)) return std::nullopt;
  const auto why = [](const std::string& path) -> std::optional<std::string> {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return path + " is a directory";
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
      return fmt::format("{} is not executable (mode {:04o})", path, st.st_mode & 07777);
    if (::access(path.c_str(), X_OK) != 0) return path + " cannot be executed: " + errno_text(errno);
    return std::nullopt;
  };
  if (program.find('/') != std::string_view::npos) return why(std::string(program));
  std::optional<std::string> problem;
  visit_path(program, [&](const std::string& candidate) {
    problem = why(candidate);
    return problem.has_value();
  });
  return problem;
}

namespace {

// Everything the forked keeper and child need, made before the fork: after it, only
// async-signal-safe calls are allowed (the board is multithreaded).
struct Plan {
  std::string path;
  std::vector<char*> argv;
  int fds[3] = {-1, -1, -1};  // what becomes 0, 1 and 2; -1 leaves the board's own
  pid_t parent = 0;
  int report = -1;  // close-on-exec pipe: a failure before the exec writes its errno here
};

[[noreturn]] void report_and_exit(int report, int error) {
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// The program itself, forked by the keeper: its own process group, killed when the keeper dies.
[[noreturn]] void exec_child(const Plan& plan, int report, pid_t keeper) {
  if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(report, errno);
  if (::getppid() != keeper) ::_exit(127);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, nullptr);
  ::execve(plan.path.c_str(), plan.argv.data(), environ);
  report_and_exit(report, errno);
}

// Sends SIGKILL to every direct child of the keeper, as /proc lists them. False when the list
// cannot be read.
bool kill_listed_children(bool& any) {
  any = false;
  const int fd = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[512];
  long pid = 0;
  bool digits = false;
  for (;;) {
    ssize_t n;
    do n = ::read(fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        pid = pid * 10 + (buffer[i] - '0');
        digits = true;
      } else {
        if (digits && pid > 0) {
          ::kill(static_cast<pid_t>(pid), SIGKILL);
          any = true;
        }
        pid = 0;
        digits = false;
      }
    }
  }
  if (digits && pid > 0) {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    any = true;
  }
  ::close(fd);
  return true;
}

// Kills and reaps every process left below the keeper. The keeper is a child subreaper, so each
// orphaned descendant becomes its child, whatever group or session it moved to: killing the
// children and waiting until none is left takes the whole tree, a generation at a time.
void kill_descendants() {
  for (;;) {
    bool any = false;
    const bool listed = kill_listed_children(any);
    if (listed && any) {
      int status = 0;
      if (::waitpid(-1, &status, 0) < 0 && errno == ECHILD) return;
      continue;
    }
    int status = 0;
    const pid_t reaped = ::waitpid(-1, &status, WNOHANG);
    if (reaped < 0 && errno == ECHILD) return;
    if (!listed && reaped == 0) return;  // no /proc: what cannot be listed cannot be killed
    if (reaped == 0) {
      // A child that was not yet listed (it was being handed over): look again shortly.
      const timespec pause{0, 1'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
}

// Ends the keeper the way its child ended, so that the board reads the child's own status.
[[noreturn]] void exit_like(int status) {
  if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    ::prctl(PR_SET_DUMPABLE, 0);  // no core file of the keeper
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
  }
  ::_exit(127);
}

// The keeper: what the board forks for every child. It leads a process group of its own, gets a
// signal when the board dies, forks the program and watches it; when the program exits, when the
// board asks (`Child::kill`) or when the board dies, whatever killed it, the keeper kills the
// program and everything below it, and ends as the program ended.
[[noreturn]] void keeper_after_fork(const Plan& plan) {
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, nullptr);
  // A name of its own: a kill of the board by name (killall, pkill) must leave the keeper alive
  // to see the board gone and take its program's tree with it.
  ::prctl(PR_SET_NAME, KEEPER_NAME.data());
  if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, KEEPER_PARENT_DEATH) != 0) report_and_exit(plan.report, errno);
  // The board may have died between the fork and the prctl: then nobody would send the signal.
  if (::getppid() != plan.parent) ::_exit(127);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) report_and_exit(plan.report, errno);
  // Blocked signals are still queued, which the wait below relies on; an ignored SIGCHLD would not be.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGCHLD, &dfl, nullptr);

  // The program's standard streams, and no other descriptor of the board: the keeper lives as
  // long as the program, and must hold open no pipe or socket of the board's.
  int report = ::fcntl(plan.report, F_DUPFD_CLOEXEC, 3);
  if (report < 0) report_and_exit(plan.report, errno);
  int raised[3] = {-1, -1, -1};
  for (int target = 0; target < 3; ++target) {
    if (plan.fds[target] < 0) continue;
    raised[target] = ::fcntl(plan.fds[target], F_DUPFD_CLOEXEC, 3);
    if (raised[target] < 0) report_and_exit(report, errno);
  }
  for (int target = 0; target < 3; ++target) {
    if (raised[target] >= 0 && ::dup2(raised[target], target) < 0) report_and_exit(report, errno);
  }
  if ((report > 3 && ::close_range(3, static_cast<unsigned>(report) - 1, 0) != 0) ||
      ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0) != 0) {
    for (int fd = 3; fd < 65536; ++fd) {
      if (fd != report) ::close(fd);
    }
  }

  const pid_t keeper = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) report_and_exit(report, errno);
  if (child == 0) exec_child(plan, report, keeper);
  ::setpgid(child, child);  // as the child does: whichever runs first
  ::close(report);
  for (int fd = 0; fd < 3; ++fd) ::close(fd);

  sigset_t ends;
  sigemptyset(&ends);
  for (int sig : {SIGCHLD, KEEPER_PARENT_DEATH, KEEPER_KILL_REQUEST, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&ends, sig);
  for (bool done = false; !done;) {
    // Orphans handed to the keeper that have exited are reaped; the program is only looked at,
    // so that its pid (its group's id) stays taken until the group is killed.
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) break;
      if (info.si_pid == child) {
        done = true;
        break;
      }
      int status = 0;
      ::waitpid(info.si_pid, &status, 0);
    }
    if (done) break;
    const int sig = ::sigwaitinfo(&ends, nullptr);
    if (sig > 0 && sig != SIGCHLD) done = true;
  }
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  kill_descendants();
  exit_like(status);
}

// Forks the keeper, which forks and execs the program; the keeper's pid, or the errno of a fork
// or of the exec.
std::expected<pid_t, int> fork_exec(Plan& plan) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
  Fd read_end(report[0]), write_end(report[1]);
  plan.report = write_end.get();
  plan.parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(errno);
  if (pid == 0) keeper_after_fork(plan);
  write_end.reset();
  int error = 0;
  ssize_t got;
  do got = ::read(read_end.get(), &error, sizeof error);
  while (got < 0 && errno == EINTR);
  if (got <= 0) return pid;  // closed by the exec (and the keeper): the program runs
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(error != 0 ? error : EIO);
}

// Child descriptor `target` as asked: `child_end` is what the child gets, `parent` our end of a pipe.
int plan_stream(int target, Stdio how, Fd& parent, Fd& child_end) {
  switch (how) {
    case Stdio::inherit: return 0;
    case Stdio::null: {
      const int fd = ::open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      if (fd < 0) return errno;
      child_end = Fd(fd);
      return 0;
    }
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
      return 0;
    }
  }
  return EINVAL;
}

}  // namespace

Result<Child> spawn(std::string_view program, std::span<const std::string> args, const SpawnOptions& options) {
  const std::string name(program);
  const auto path = find_program(name);
  if (!path) return fail(errno_text(path.error()));
  Plan plan;
  plan.path = *path;
  plan.argv.reserve(args.size() + 2);
  plan.argv.push_back(const_cast<char*>(name.c_str()));
  for (const auto& a : args) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);

  Child child;
  Fd child_ends[3];
  Fd* parents[3] = {&child.stdin_, &child.stdout_, &child.stderr_};
  const Stdio hows[3] = {options.in, options.out, options.err};
  for (int target = 0; target < 3; ++target) {
    if (const int e = plan_stream(target, hows[target], *parents[target], child_ends[target]); e != 0)
      return fail(errno_text(e));
    plan.fds[target] = child_ends[target].get();
  }
  std::expected<pid_t, int> pid = std::unexpected(EAGAIN);
  Spawner::get().run([&] { pid = fork_exec(plan); });
  if (!pid) return fail(errno_text(pid.error()));
  child.pid_ = *pid;
  return child;
}

Result<Child> spawn(std::string_view program, std::initializer_list<std::string> args, const SpawnOptions& options) {
  return spawn(program, std::span<const std::string>(args.begin(), args.size()), options);
}

// [SECTION] Bounded runs

namespace {

// Waits for the exit until `deadline`, then kills and reaps.
Result<Ran> wait_until(Child& child, steady_clock::time_point deadline) {
  auto pause = milliseconds(1);
  for (;;) {
    auto status = child.try_wait();
    if (!status) return std::unexpected(status.error());
    if (*status) return Ran{**status, false};
    if (steady_clock::now() >= deadline) {
      (void)child.kill();
      auto killed = child.wait();
      if (!killed) return std::unexpected(killed.error());
      return Ran{*killed, true};
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, milliseconds(20));
  }
}

}  // namespace

Result<Ran> run_status(std::string_view program, std::span<const std::string> args, milliseconds timeout) {
  const auto deadline = steady_clock::now() + timeout;
  auto child = spawn(program, args);
  if (!child) return std::unexpected(child.error());
  return wait_until(*child, deadline);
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
