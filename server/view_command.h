// `corvane-cli view`: serves a log directory to the browser until Ctrl-C,
// or, detached, until it has had no request for the idle time.
#pragma once

#include <string>

struct View_Options {
  std::string log_dir;      // native path
  int port = 0;             // 0: a free one
  double idle_seconds = 0;  // 0: no idle end
  bool open_browser = true;
  bool detach = false;      // started by Viewer_Ensure_Server: no terminal
};

// Reuses a live server of the same log directory (prints its address,
// opens it) or starts one and serves until it is stopped. The exit status:
// 0 after a normal end, 1 when it could not serve.
int View_Run(const View_Options& options);

// Idle time of a detached server unless one is given.
inline constexpr int kDefaultIdleMinutes = 30;
