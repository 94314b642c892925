// The loopback server through which the browser shows the archive. Over
// file:// every local page is an origin of its own, so the viewer's frames
// could not script each other; over http://127.0.0.1 they can.
//
// It serves private browsing history and is built for that: it listens on
// 127.0.0.1 only; answers GET and HEAD only; every address starts with a
// random token of the server's own (128 bits, hex), anything else is 404;
// the Host header must name 127.0.0.1 or localhost with its port (a page
// of another site that got its name pointed at 127.0.0.1 is refused); only
// regular files below the log directory are served, never through a link,
// never a folder listing, never a writer's temporary file.
#pragma once

#include <string>
#include <vector>

struct Viewer_Server_Options {
  std::string log_dir;      // native path of the folder to serve
  int port = 0;             // 0: a free port
  std::string manual_path;  // "": the installed manual, found by Manual_Places
};

struct Viewer_Server;

// Binds, starts serving on threads of its own and returns; nullptr and the
// reason in *error when the folder cannot be opened or the port is taken.
Viewer_Server* Viewer_Server_Start(const Viewer_Server_Options& options, std::string* error);

int Viewer_Server_Port(const Viewer_Server* server);
const std::string& Viewer_Server_Token(const Viewer_Server* server);

// "http://127.0.0.1:PORT/TOKEN/" and the top page below it.
std::string Viewer_Server_Base(const Viewer_Server* server);
std::string Viewer_Server_Address(const Viewer_Server* server);

// Seconds since the last request (since the start before the first one).
double Viewer_Server_Idle_Seconds(const Viewer_Server* server);

// Stops serving, waits for the threads and frees the server.
void Viewer_Server_Stop(Viewer_Server* server);

// Where the user manual CVN_取扱説明書.html is looked for, in this order:
// next to the executable, then the installed data folder
// (PREFIX/share/doc/corvane beside PREFIX/bin, and the configured one).
std::vector<std::string> Manual_Places();
