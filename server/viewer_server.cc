#include "server/viewer_server.h"

#include <sys/socket.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "base/archive_names.h"
#include "base/file_helpers.h"
#include "platform/ascii.h"
#include "platform/beneath.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "server/content_type.h"
#include "server/missing_page.h"
#include "server/request_path.h"

#ifndef CVN_INSTALL_FULL_DOCDIR
#define CVN_INSTALL_FULL_DOCDIR "/usr/local/share/doc/corvane"
#endif
#ifndef CVN_INSTALL_DOCDIR
#define CVN_INSTALL_DOCDIR "share/doc/corvane"
#endif

struct Viewer_Server {
  httplib::Server http;
  std::thread thread;
  int root_fd = -1;
  int port = 0;
  std::string token;
  std::string manual_path;
  std::atomic<int64_t> last_request_ms{0};
};

namespace {

constexpr char kManualName[] = "CVN_取扱説明書.html";
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kHeadBytes = 512;

int64_t Now_Ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The browser names the server as the user reached it: 127.0.0.1 or
// localhost with our port. A name of another site means a page of that
// site had its name resolved to this machine (DNS rebinding).
bool Host_Ok(const std::string& host, int port) {
  std::string p = std::to_string(port);
  if (Str_Equal_Ci(host, "127.0.0.1:" + p) || Str_Equal_Ci(host, "localhost:" + p)) return true;
  return port == 80 && (host == "127.0.0.1" || Str_Equal_Ci(host, "localhost"));
}

void Plain(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, "text/plain");
}

// One byte range of a file: [first, first + length).
struct Byte_Range {
  uint64_t first = 0;
  uint64_t length = 0;
};

// The Range header, for one range: 1 and *range for a satisfiable one, 0
// when the whole file is sent (no header, several ranges or a form we do
// not take: the header may be ignored), -1 when it cannot be satisfied.
int Parse_Range(const std::string& header, uint64_t size, Byte_Range* range) {
  if (header.compare(0, 6, "bytes=") != 0) return 0;
  std::string set = header.substr(6);
  if (set.find(',') != std::string::npos) return 0;
  size_t dash = set.find('-');
  if (dash == std::string::npos) return 0;
  std::string a = set.substr(0, dash), b = set.substr(dash + 1);
  auto number = [](const std::string& t, uint64_t* v) {
    if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    *v = std::stoull(t);
    return true;
  };
  uint64_t first = 0, last = 0;
  if (a.empty()) {  // the last N bytes
    if (!number(b, &last)) return 0;
    if (last == 0 || size == 0) return -1;
    range->length = std::min(last, size);
    range->first = size - range->length;
    return 1;
  }
  if (!number(a, &first)) return 0;
  if (b.empty()) last = size ? size - 1 : 0;
  else if (!number(b, &last) || last < first) return 0;
  if (first >= size) return -1;
  last = std::min(last, size - 1);
  range->first = first;
  range->length = last - first + 1;
  return 1;
}

// Sends the open file, whole or the range asked for, and closes it when
// the answer is done. The ranges are answered here: the library's own
// answer to a range request lacks the 206 status and goes wrong for a
// range past the end.
void Send_File(const httplib::Request& req, httplib::Response& res, const Beneath_File& f, const std::string& type) {
  // The library parsed the header too; an empty list keeps it from
  // cutting our answer again. The request object is the library's own
  // non-const one, handed to us as const.
  const_cast<httplib::Request&>(req).ranges.clear();
  res.set_header("Accept-Ranges", "bytes");
  Byte_Range r{0, f.size};
  int ranged = Parse_Range(req.get_header_value("Range"), f.size, &r);
  if (ranged < 0) {
    Beneath_Close(f.fd);
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(f.size));
    res.set_content("", "text/plain");
    return;
  }
  res.status = 200;
  if (ranged > 0) {
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(r.first) + "-" +
                                        std::to_string(r.first + r.length - 1) + "/" + std::to_string(f.size));
  }
  int fd = f.fd;
  if (r.length == 0) {
    Beneath_Close(fd);
    res.set_content("", type);
    return;
  }
  uint64_t base = r.first;
  res.set_content_provider(
      static_cast<size_t>(r.length), type,
      [fd, base](size_t offset, size_t length, httplib::DataSink& sink) {
        char buf[kChunk];
        long n = Beneath_Read_At(fd, buf, std::min(length, kChunk), base + offset);
        if (n <= 0) return false;
        return sink.write(buf, static_cast<size_t>(n));
      },
      [fd](bool) { Beneath_Close(fd); });
}

void Serve_Archive(Viewer_Server* s, std::vector<std::string>& parts, const httplib::Request& req,
                   httplib::Response& res) {
  Beneath_File f;
  Beneath_Result r = Beneath_Open(s->root_fd, parts, &f);
  std::vector<std::string> cp932;
  if (r == kBeneathMissing && Utf8_Parts_To_Cp932(parts, &cp932)) {
    r = Beneath_Open(s->root_fd, cp932, &f);
    if (r != kBeneathFound) r = kBeneathMissing;
    // The page names the path as the archive would hold it.
    parts.swap(cp932);
  }
  if (r == kBeneathRefused) return Plain(res, 404, "Not Found\n");
  if (r == kBeneathMissing) {
    res.status = 404;
    res.set_content(Missing_Page(parts, s->token), "text/html; charset=Shift_JIS");
    return;
  }
  const std::string& name = parts.back();
  unsigned char head[kHeadBytes];
  long head_len = 0;
  if (Content_Type_Needs_Head(name)) head_len = std::max(0L, Beneath_Read_At(f.fd, head, sizeof head, 0));
  bool generated = parts.size() == 1 && name.compare(0, 10, "log_index_") == 0;
  Send_File(req, res, f, Content_Type_For(name, generated, head, static_cast<size_t>(head_len)));
}

void Serve_Manual(Viewer_Server* s, httplib::Response& res) {
  std::vector<std::string> places;
  if (s->manual_path.empty()) places = Manual_Places(); else places.push_back(s->manual_path);
  for (const auto& p : places) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) continue;
    FILE* probe = std::fopen(p.c_str(), "rb");
    if (!probe) continue;
    std::string body;
    char buf[kChunk];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, probe)) > 0) body.append(buf, n);
    std::fclose(probe);
    res.status = 200;
    res.set_content(body, "text/html");
    return;
  }
  res.status = 404;
  res.set_content(No_Manual_Page(places, s->token), "text/html; charset=Shift_JIS");
}

httplib::Server::HandlerResponse Handle(Viewer_Server* s, const httplib::Request& req, httplib::Response& res) {
  s->last_request_ms.store(Now_Ms());
  if (req.method != "GET" && req.method != "HEAD") {
    res.set_header("Allow", "GET, HEAD");
    Plain(res, 405, "Method Not Allowed\n");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (!Host_Ok(req.get_header_value("Host"), s->port)) {
    Plain(res, 403, "Forbidden\n");
    return httplib::Server::HandlerResponse::Handled;
  }
  std::vector<std::string> parts;
  switch (Parse_Target(req.target, s->token, &parts)) {
    case kTargetArchive: Serve_Archive(s, parts, req, res); break;
    case kTargetManual: Serve_Manual(s, res); break;
    case kTargetAlive: Plain(res, 200, "corvane\n"); break;
    case kTargetRefused: Plain(res, 404, "Not Found\n"); break;
  }
  return httplib::Server::HandlerResponse::Handled;
}

}  // namespace

std::vector<std::string> Manual_Places() {
  std::vector<std::string> places;
  std::string exe = Fs_Exe_Path();
  Exe_Dir(&exe);
  std::string docdir = CVN_INSTALL_DOCDIR;
  if (!exe.empty()) {
    places.push_back(exe + kManualName);
    if (!docdir.empty() && docdir[0] != '/') places.push_back(exe + "../" + docdir + "/" + kManualName);
  }
  places.push_back(std::string(CVN_INSTALL_FULL_DOCDIR) + "/" + kManualName);
  return places;
}

Viewer_Server* Viewer_Server_Start(const Viewer_Server_Options& o, std::string* error) {
  auto s = std::make_unique<Viewer_Server>();
  s->token = Proc_Random_Hex(16);  // 128 bits
  if (s->token.empty()) {
    if (error) *error = "no random numbers from the system";
    return nullptr;
  }
  s->root_fd = Beneath_Open_Root(o.log_dir);
  if (s->root_fd < 0) {
    if (error) *error = "cannot open the log directory " + o.log_dir;
    return nullptr;
  }
  s->manual_path = o.manual_path;
  Viewer_Server* raw = s.get();
  s->http.set_pre_routing_handler(
      [raw](const httplib::Request& req, httplib::Response& res) { return Handle(raw, req, res); });
  s->http.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  // Only this process may hold the port (no SO_REUSEPORT sharing).
  s->http.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Headers and body go out in separate writes: without this each answer
  // waits for the peer's delayed acknowledgement (40 ms).
  s->http.set_tcp_nodelay(true);
  s->http.set_keep_alive_max_count(1000);
  s->http.set_payload_max_length(64 * 1024);
  if (o.port > 0) {
    if (!s->http.bind_to_port("127.0.0.1", o.port)) {
      if (error) *error = "cannot listen on 127.0.0.1:" + std::to_string(o.port);
      Beneath_Close(s->root_fd);
      return nullptr;
    }
    s->port = o.port;
  } else {
    s->port = s->http.bind_to_any_port("127.0.0.1");
    if (s->port <= 0) {
      if (error) *error = "cannot listen on 127.0.0.1";
      Beneath_Close(s->root_fd);
      return nullptr;
    }
  }
  s->last_request_ms.store(Now_Ms());
  s->thread = std::thread([raw] { raw->http.listen_after_bind(); });
  // stop() only reaches a server that is running.
  for (int i = 0; i < 2000 && !s->http.is_running(); ++i) Fs_Sleep_Ms(1);
  return s.release();
}

int Viewer_Server_Port(const Viewer_Server* s) { return s->port; }
const std::string& Viewer_Server_Token(const Viewer_Server* s) { return s->token; }

std::string Viewer_Server_Base(const Viewer_Server* s) {
  return "http://127.0.0.1:" + std::to_string(s->port) + "/" + s->token + "/";
}

std::string Viewer_Server_Address(const Viewer_Server* s) { return Viewer_Server_Base(s) + kTopPage; }

double Viewer_Server_Idle_Seconds(const Viewer_Server* s) {
  return static_cast<double>(Now_Ms() - s->last_request_ms.load()) / 1000.0;
}

void Viewer_Server_Stop(Viewer_Server* s) {
  if (!s) return;
  s->http.stop();
  if (s->thread.joinable()) s->thread.join();
  Beneath_Close(s->root_fd);
  delete s;
}
