/*
 * Finds or starts the viewer server of a log directory and returns its address.
 * Viewer_Ensure_Server first tries the server named in the state file; if that one is not alive it
 * spawns the command-line program with its output on a pipe, and Read_Until_Closed and
 * Find_Address take the address from what it prints. The one state kept between calls is
 * g_program, so Viewer_Set_Server_Program must run before the call it is meant to affect.
 */
#include "server/ensure_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/file_helpers.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "server/server_state.h"
#include "server/view_command.h"

namespace {

// One limit for the whole wait, not for each read.
constexpr int kStartTimeoutMs = 15000;

std::string g_program;

std::string Cli_Program() {
  if (!g_program.empty()) return g_program;
  std::string dir = Fs_Exe_Path();
  Exe_Dir(&dir);
  // Installed, both programs share bin/; in the build tree the front ends
  // stand in sibling folders (app/, cli/).
  for (const char* rel : {"corvane-cli", "../cli/corvane-cli"}) {
    // An empty dir would turn these into paths relative to the current directory, so it skips both
    // and leaves the bare name.
    std::string p = dir + rel;
    if (!dir.empty() && access(p.c_str(), X_OK) == 0) return p;
  }
  return "corvane-cli";
}

// Everything the starting server writes, until it closes its output (it
// does once it serves) or ends, or the time runs out.
std::string Read_Until_Closed(int fd) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  for (;;) {
    // The time left is worked out anew on each pass, so neither signals nor a slow trickle of
    // output can stretch the deadline.
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the output: every write end of the pipe is closed.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    // Bounds the memory a program that never stops printing could take.
    if (out.size() > 65536) break;
  }
  return out;
}

// The address line the server prints: http://127.0.0.1:PORT/TOKEN/PAGE.
bool Find_Address(const std::string& said, std::string* address) {
  const std::string start = "http://127.0.0.1:";
  // A candidate counts only with a port of digits, a token of exactly 32 lower-case hex digits and
  // a slash behind each. After a mismatch the search goes on one character further, so a partial
  // address in an earlier message does not hide the real one. When none fits, *address stays
  // untouched.
  for (size_t at = said.find(start); at != std::string::npos; at = said.find(start, at + 1)) {
    size_t end = said.find_first_of(" \t\r\n", at);
    std::string a = said.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t i = start.size(), digits = 0;
    for (; i < a.size() && a[i] >= '0' && a[i] <= '9'; ++i) ++digits;
    if (digits == 0 || i >= a.size() || a[i] != '/') continue;
    size_t token = ++i;
    while (i < a.size() && ((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'a' && a[i] <= 'f'))) ++i;
    if (i - token != 32 || i >= a.size() || a[i] != '/') continue;
    *address = a;
    return true;
  }
  return false;
}

}  // namespace

void Viewer_Set_Server_Program(const std::string& path) { g_program = path; }

int Viewer_Ensure_Server(const std::string& log_dir, int idle_minutes, std::string* address, std::string* error) {
  std::string canonical = Canonical_Log_Dir(log_dir);
  if (canonical.empty()) {
    if (error) *error = "the log directory \"" + log_dir + "\" is not an existing folder";
    return 0;
  }
  std::string why;
  Server_State live;
  // The order matters: live is filled by the read and is probed only if that succeeded.
  if (Server_State_Read(Server_State_Path(canonical, &why), canonical, &live) && Server_State_Alive(live)) {
    *address = Server_State_Address(live);
    return 1;
  }
  if (idle_minutes <= 0) idle_minutes = kDefaultIdleMinutes;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    if (error) *error = "cannot make a pipe for the viewer server";
    return 0;
  }
  Proc_Spawn_Options o;
  o.new_session = true;
  // Both streams share the pipe, so the text of a failed start reaches *error.
  o.stdout_fd = out[1];
  o.stderr_fd = out[1];
  std::vector<std::string> argv = {Cli_Program(), "view", "--detach", "--no-open", "--log", canonical,
                                   "--idle", std::to_string(idle_minutes)};
  int started = Proc_Spawn(argv, o, &why);
  // The parent's copy of the write end must go before reading, or the pipe would never report its
  // end and each start would last until the deadline.
  close(out[1]);
  if (!started) {
    close(out[0]);
    if (error) *error = "cannot start the viewer server: " + why;
    return 0;
  }
  std::string said = Read_Until_Closed(out[0]);
  close(out[0]);
  // Success is judged by the printed address alone; the child's exit status is not looked at.
  if (Find_Address(said, address)) return 1;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  if (error) *error = "the viewer server did not start" + (said.empty() ? std::string() : ": " + said);
  return 0;
}
