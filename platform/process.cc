/*
 * Starts programs through a double fork, replaces the current process, reads kernel random bytes,
 * and handles stop signals and standard streams. Proc_Spawn prepares the arguments, a short-lived
 * middle process forks again, and Exec_Child in the grandchild either becomes the program or sends
 * its errno back through a pipe. Proc_Block_Stop_Signals must run before Proc_Wait_Stop_Signal,
 * because an unblocked SIGINT, SIGTERM or SIGHUP would take its normal action instead of staying
 * pending for the wait.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

int Proc_Random_Bytes(void* buf, size_t n) {
  unsigned char* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    // getrandom may return fewer bytes than asked, so p and n move on by what arrived. A failure
    // partway leaves the buffer partly filled.
    ssize_t r = getrandom(p, n, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  return 1;
}

std::string Proc_Random_Hex(size_t n) {
  std::string bytes(n, '\0');
  if (!Proc_Random_Bytes(bytes.data(), n)) return "";
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type keeps c >> 4 within 0 to 15: 0xAF gives 10 and 15, so "af". A signed char
  // could index before the table.
  for (unsigned char c : bytes) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return hex;
}

namespace {

// Between fork and exec only async-signal-safe calls are made.
[[noreturn]] void Exec_Child(char* const* argv, const Proc_Spawn_Options& o, int report_fd) {
  // The signal mask and ignored signals survive exec, so a caller that blocked or ignored them
  // would otherwise pass that on to the new program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  if (o.new_session) {
    setsid();
    // A long-lived process keeps no folder of its starter busy.
    if (chdir("/") != 0) {
    }
  }
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
  if (o.stdout_fd >= 0) dup2(o.stdout_fd, STDOUT_FILENO);
  if (o.stderr_fd >= 0) dup2(o.stderr_fd, STDERR_FILENO);
  execvp(argv[0], argv);
  int e = errno;
  ssize_t w = write(report_fd, &e, sizeof e);
  (void)w;
  _exit(127);
}

}  // namespace

int Proc_Exec(const std::vector<std::string>& args, std::string* error) {
  if (args.empty() || args[0].empty()) {
    if (error) *error = "no program given";
    return 0;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  if (error) *error = std::strerror(errno);
  return 0;
}

int Proc_Spawn(const std::vector<std::string>& args, const Proc_Spawn_Options& options,
               std::string* error) {
  if (args.empty() || args[0].empty()) {
    if (error) *error = "no program given";
    return 0;
  }
  // Built before the fork, since allocating memory in the child is not async-signal-safe. The
  // pointers borrow from args.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; it closes on a
  // successful exec (close-on-exec), so EOF means "started".
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    if (error) *error = std::string("pipe: ") + std::strerror(errno);
    return 0;
  }
  pid_t child = fork();
  if (child < 0) {
    if (error) *error = std::string("fork: ") + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return 0;
  }
  if (child == 0) {
    // A middle process that ends at once: the program becomes an orphan
    // that init reaps, so no caller has to wait for it.
    close(report[0]);
    pid_t grand = fork();
    // 126 reports the failed second fork, since the pipe alone would show EOF, as on success.
    if (grand < 0) _exit(126);
    if (grand > 0) _exit(0);
    Exec_Child(argv.data(), options, report[1]);
  }
  // Until the parent drops its own write end, read would never see EOF and would hang after a
  // successful exec.
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int exec_errno = 0;
  ssize_t r;
  do {
    r = read(report[0], &exec_errno, sizeof exec_errno);
  } while (r < 0 && errno == EINTR);
  close(report[0]);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 126) {
    if (error) *error = "fork failed";
    return 0;
  }
  if (r == static_cast<ssize_t>(sizeof exec_errno)) {
    if (error) *error = args[0] + ": " + std::strerror(exec_errno);
    return 0;
  }
  return 1;
}

void Proc_Block_Stop_Signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int Proc_Wait_Stop_Signal(int timeout_ms) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  timespec ts;
  ts.tv_sec = timeout_ms / 1000;
  // 1500 ms becomes 1 s and 500000000 ns, which keeps tv_nsec below one second.
  ts.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
  for (;;) {
    int sig = sigtimedwait(&set, nullptr, &ts);
    if (sig > 0) return sig;
    if (errno == EINTR) continue;  // another signal; the wait starts over
    return 0;
  }
}

void Proc_Ignore_Broken_Pipes() { signal(SIGPIPE, SIG_IGN); }

void Proc_Close_Output() {
  // Opened first, so a failure leaves both streams as they were.
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  dup2(null_fd, STDOUT_FILENO);
  dup2(null_fd, STDERR_FILENO);
  close(null_fd);
}
