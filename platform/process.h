// Processes and signals: starting other programs without a shell, the
// stop signals of a long-running command, and kernel randomness.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Fills buf with n bytes from the kernel's random source (getrandom).
// 1 success, 0 failure.
int Proc_Random_Bytes(void* buf, size_t n);

// n random bytes as 2n lower-case hex digits; "" on failure.
std::string Proc_Random_Hex(size_t n);

struct Proc_Spawn_Options {
  bool new_session = false;  // detach: own session, no controlling terminal
  int stdout_fd = -1;        // -1: inherit; else this descriptor
  int stderr_fd = -1;        // -1: inherit; else this descriptor
};

// Starts argv[0] (looked up on PATH when it holds no slash) with argv as
// its arguments -- never through a shell, so no argument is ever parsed as
// a command -- and stdin from /dev/null. It runs on as an orphan (no zombie
// is left; nobody waits for it). 1 when the program was started (exec
// succeeded), 0 otherwise with the reason in *error.
int Proc_Spawn(const std::vector<std::string>& argv, const Proc_Spawn_Options& options,
               std::string* error);

// Runs argv[0] (a path) with argv as its arguments in place of this
// process: the same process, its terminal, descriptors and signals. Returns
// only when that failed: 0, with the reason in *error.
int Proc_Exec(const std::vector<std::string>& argv, std::string* error);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread; threads started
// afterwards inherit the mask, so only Proc_Wait_Stop_Signal sees them.
void Proc_Block_Stop_Signals();

// Waits up to timeout_ms for a blocked stop signal: its number, or 0 when
// the time ran out.
int Proc_Wait_Stop_Signal(int timeout_ms);

// A write to a closed pipe or socket fails with EPIPE instead of ending
// the process (a server whose starter went away, a browser that left).
void Proc_Ignore_Broken_Pipes();

// Points stdout and stderr at /dev/null (a detached server, once it has
// told its starter the address).
void Proc_Close_Output();
