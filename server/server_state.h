// The state file of a running server: a second command for the same log
// directory finds the server there and reuses it. One file per log
// directory (named by a hash of its canonical path) in the user's private
// runtime folder, mode 0600.
#pragma once

#include <string>

struct Server_State {
  int port = 0;
  std::string token;
  long pid = 0;
  std::string log_dir;  // canonical
};

// The canonical form of a log directory ("" when it does not exist).
std::string Canonical_Log_Dir(const std::string& log_dir);

// The state file's path for a canonical log directory; "" and *error when
// there is no private folder to keep it in.
std::string Server_State_Path(const std::string& canonical_log_dir, std::string* error);

// 1 and *state when the file holds a state for this log directory.
int Server_State_Read(const std::string& path, const std::string& canonical_log_dir, Server_State* state);
int Server_State_Write(const std::string& path, const Server_State& state);

// Removes the file when it still describes this token's server.
void Server_State_Forget(const std::string& path, const std::string& canonical_log_dir, const std::string& token);

// Asks the server whether it is alive (its token's probe address answers).
int Server_State_Alive(const Server_State& state);

// "http://127.0.0.1:PORT/TOKEN/log_index_top.html"
std::string Server_State_Address(const Server_State& state);
