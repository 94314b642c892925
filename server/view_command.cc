/*
 * Settles which server shows a log directory: a live one found through its state file, or a new
 * one run here until it idles out or is signalled. Either way the address goes to standard output,
 * where a starter can read it. Trouble with the state file costs only reuse; a missing folder or a
 * failed start ends with 1.
 */
#include "server/view_command.h"

#include <unistd.h>

#include <cstdio>

#include "platform/browser.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "server/server_state.h"
#include "server/viewer_server.h"

namespace {

void Show_Address(const std::string& address, const View_Options& o) {
  std::printf("%s\n", address.c_str());
  // Output to a pipe or file is normally buffered in full, so without the flush a waiting reader
  // would see no address while the server runs.
  std::fflush(stdout);
  if (!o.open_browser) return;
  std::string why;
  if (!Open_In_Browser(address, &why)) {
    std::fprintf(stderr, "corvane-cli: no browser could be started (%s); open the address above\n", why.c_str());
  }
}

}  // namespace

int View_Run(const View_Options& o) {
  std::string canonical = Canonical_Log_Dir(o.log_dir);
  if (canonical.empty()) {
    std::fprintf(stderr, "corvane-cli: the log directory \"%s\" is not an existing folder\n", o.log_dir.c_str());
    return 1;
  }
  std::string why;
  std::string state_path = Server_State_Path(canonical, &why);
  if (state_path.empty()) std::fprintf(stderr, "corvane-cli: no state file, so no reuse: %s\n", why.c_str());

  // Held from the look at the state file until ours is written, so two
  // views started at once end up with one server.
  int lock = state_path.empty() ? -1 : Private_Lock_Take(state_path + ".lock", 10000);
  Server_State live;
  // A stale record fails the probe, and the new server's record then replaces it. An empty path
  // reads as no record.
  if (Server_State_Read(state_path, canonical, &live) && Server_State_Alive(live)) {
    Private_Lock_Release(lock);
    if (!o.detach) std::fprintf(stderr, "corvane-cli: a server for this log directory is running already\n");
    Show_Address(Server_State_Address(live), o);
    return 0;
  }

  // Before any thread starts, so the server's threads inherit the mask and
  // only the wait below takes Ctrl-C.
  Proc_Block_Stop_Signals();
  Proc_Ignore_Broken_Pipes();
  Viewer_Server_Options so;
  so.log_dir = canonical;
  so.port = o.port;
  Viewer_Server* server = Viewer_Server_Start(so, &why);
  if (!server) {
    Private_Lock_Release(lock);
    std::fprintf(stderr, "corvane-cli: %s\n", why.c_str());
    return 1;
  }
  Server_State mine;
  // Read back from the server, since o.port may be 0 for a free port.
  mine.port = Viewer_Server_Port(server);
  mine.token = Viewer_Server_Token(server);
  mine.pid = static_cast<long>(getpid());
  mine.log_dir = canonical;
  if (!state_path.empty() && !Server_State_Write(state_path, mine)) {
    std::fprintf(stderr, "corvane-cli: cannot write %s; a second view will start its own server\n",
                 state_path.c_str());
  }
  Private_Lock_Release(lock);
  // Must come before Proc_Close_Output, or the starter would get no address.
  Show_Address(Viewer_Server_Address(server), o);
  if (o.detach) {
    Proc_Close_Output();  // the starter reads until our output ends
  } else if (o.idle_seconds > 0) {
    std::fprintf(stderr, "Serving %s; ends after %.0f idle minutes or with Ctrl-C\n", canonical.c_str(),
                 o.idle_seconds / 60);
  } else {
    std::fprintf(stderr, "Serving %s; Ctrl-C ends it\n", canonical.c_str());
  }

  for (;;) {
    int wait_ms = 1000;
    if (o.idle_seconds > 0) {
      double left = o.idle_seconds - Viewer_Server_Idle_Seconds(server);
      if (left <= 0) break;
      // With 1.2 seconds left the loop waits 1000 ms, then about 200 + 1. The extra millisecond
      // makes up for the truncation, which would turn 0.4 ms into no wait at all.
      if (left * 1000 < wait_ms) wait_ms = static_cast<int>(left * 1000) + 1;
    }
    if (Proc_Wait_Stop_Signal(wait_ms) != 0) break;
  }
  // Dropped before the stop, so a view started during the shutdown finds no record of this server.
  if (!state_path.empty()) Server_State_Forget(state_path, canonical, mine.token);
  Viewer_Server_Stop(server);
  return 0;
}
