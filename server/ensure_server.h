// For the desktop window's View button: a live server for a log directory.
#pragma once

#include <string>

// 1 and *address (the top page, http://127.0.0.1:PORT/TOKEN/log_index_top.html)
// of a live server for log_dir: the running one, found through its state
// file, or a new detached one ("corvane-cli view --detach", from the
// running program's folder or ../cli/ beside it, else from PATH) that ends after idle_minutes
// without a request. 0 and a message in *error otherwise. Waits at most a
// few seconds; starts no thread.
int Viewer_Ensure_Server(const std::string& log_dir, int idle_minutes, std::string* address, std::string* error);

// The program Viewer_Ensure_Server starts; by default corvane-cli beside
// the running program, else the one on PATH. For tests and for front ends
// installed apart from it.
void Viewer_Set_Server_Program(const std::string& path);
