/*
 * Keeps the record that leads a later command to a running server, as key=value lines in a file
 * named after the log directory. Server_State_Read and Server_State_Write convert it, and
 * Server_State_Forget deletes it. A readable record shows only that a server was once started, so
 * Server_State_Alive has to be asked before its address is used.
 */
#include "server/server_state.h"

#include <httplib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/private_files.h"

namespace {

std::string Hash_Hex(const std::string& s) {
  uint64_t h = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// The token goes into URLs unescaped, so slashes, spaces and the like must not pass.
bool Token_Ok(const std::string& t) {
  if (t.size() != 32) return false;
  for (char c : t) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string Canonical_Log_Dir(const std::string& log_dir) {
  std::error_code ec;
  auto p = std::filesystem::canonical(log_dir, ec);
  if (ec || !std::filesystem::is_directory(p, ec)) return "";
  return p.string();
}

std::string Server_State_Path(const std::string& canonical_log_dir, std::string* error) {
  std::string dir = Private_Runtime_Dir(error);
  if (dir.empty()) return "";
  return dir + "/corvane-view-" + Hash_Hex(canonical_log_dir) + ".state";
}

int Server_State_Read(const std::string& path, const std::string& canonical_log_dir, Server_State* st) {
  std::string text;
  if (path.empty() || !Private_File_Read(path, &text)) return 0;
  Server_State s;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Split at the first '=' only: log=/a=b keeps the value /a=b.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "port") s.port = std::atoi(value.c_str());
    else if (key == "token") s.token = value;
    else if (key == "pid") s.pid = std::atol(value.c_str());
    else if (key == "log") s.log_dir = value;
  }
  // Comparing the directory also catches two paths whose hashes collide. *st stays untouched
  // unless these checks pass; pid is not checked.
  if (s.port <= 0 || s.port > 65535 || !Token_Ok(s.token) || s.log_dir != canonical_log_dir) return 0;
  *st = s;
  return 1;
}

int Server_State_Write(const std::string& path, const Server_State& s) {
  std::string text = "port=" + std::to_string(s.port) + "\ntoken=" + s.token + "\npid=" + std::to_string(s.pid) +
                     "\nlog=" + s.log_dir + "\n";
  return Private_File_Write(path, text);
}

// The token tells whether the record is still this server's: a later server may have overwritten
// it, and that record must stay.
void Server_State_Forget(const std::string& path, const std::string& canonical_log_dir, const std::string& token) {
  Server_State s;
  if (Server_State_Read(path, canonical_log_dir, &s) && s.token == token) Private_File_Remove(path);
}

// The body is compared too, since another program may hold the port by now. The probe counts as a
// request and restarts the server's idle time.
int Server_State_Alive(const Server_State& s) {
  httplib::Client client("127.0.0.1", s.port);
  client.set_connection_timeout(1, 0);
  client.set_read_timeout(2, 0);
  client.set_keep_alive(false);
  auto res = client.Get(("/" + s.token + "/_corvane/alive").c_str());
  return res && res->status == 200 && res->body == "corvane\n";
}

std::string Server_State_Address(const Server_State& s) {
  return "http://127.0.0.1:" + std::to_string(s.port) + "/" + s.token + "/log_index_top.html";
}
