// Load client for the viewer server benchmark: requests a list of paths
// from an HTTP server on 127.0.0.1, on one connection after another (the
// median latency) or on several at once (the throughput), keeping a
// connection open while the server does, as a browser would.
//
//   bench_serve --port N --prefix /TOKEN/ --list paths.txt --requests 1000
//               [--connections 1] [--sizes sizes.txt] [--close 1]
//
// paths.txt: one request path per line (already percent-encoded, without
// the prefix); sizes.txt: the expected body size per line, checked for
// every answer. --close 1 asks for a new connection per request
// ("Connection: close"). Prints one line: requests, connections, seconds, median and
// 90th percentile latency in ms, requests per second, MB per second, and
// the count of wrong answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Args {
  int port = 0;
  std::string prefix = "/";
  std::string list, sizes;
  int requests = 1000;
  int connections = 1;
  bool close = false;
};

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Send_All(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t w = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

// One connection's state: the socket and bytes read past the last answer.
struct Conn {
  int fd = -1;
  std::string pending;
};

// Sends one GET and reads its answer; reconnects when the server had
// closed the connection. Sets *status and *body_size; false on failure.
bool Fetch(Conn* c, int port, const std::string& request, int* status, size_t* body_size) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (c->fd < 0) {
      c->fd = Connect(port);
      c->pending.clear();
      if (c->fd < 0) return false;
    }
    if (!Send_All(c->fd, request)) {
      close(c->fd);
      c->fd = -1;
      continue;
    }
    std::string& in = c->pending;
    char buf[65536];
    size_t head_end;
    while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(c->fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
    }
    if (head_end == std::string::npos) {  // closed before answering: retry once
      close(c->fd);
      c->fd = -1;
      continue;
    }
    std::string head = in.substr(0, head_end);
    *status = std::atoi(head.c_str() + 9);
    size_t length = 0;
    bool keep = head.compare(0, 8, "HTTP/1.1") == 0;
    for (size_t pos = head.find("\r\n"); pos != std::string::npos; pos = head.find("\r\n", pos + 2)) {
      const char* line = head.c_str() + pos + 2;
      if (strncasecmp(line, "Content-Length:", 15) == 0) length = std::strtoull(line + 15, nullptr, 10);
      if (strncasecmp(line, "Connection: close", 17) == 0) keep = false;
    }
    size_t need = head_end + 4 + length;
    while (in.size() < need) {
      ssize_t n = recv(c->fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
    }
    if (in.size() < need) {
      close(c->fd);
      c->fd = -1;
      return false;
    }
    *body_size = length;
    in.erase(0, need);
    if (!keep) {
      close(c->fd);
      c->fd = -1;
    }
    return true;
  }
  return false;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> v;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty()) v.push_back(line);
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--port") a.port = std::atoi(v.c_str());
    else if (k == "--prefix") a.prefix = v;
    else if (k == "--list") a.list = v;
    else if (k == "--sizes") a.sizes = v;
    else if (k == "--requests") a.requests = std::atoi(v.c_str());
    else if (k == "--connections") a.connections = std::atoi(v.c_str());
    else if (k == "--close") a.close = v == "1";
    else {
      std::fprintf(stderr, "bench_serve: unknown option %s\n", k.c_str());
      return 2;
    }
  }
  std::vector<std::string> paths = Lines(a.list);
  std::vector<std::string> sizes = a.sizes.empty() ? std::vector<std::string>() : Lines(a.sizes);
  if (a.port <= 0 || paths.empty() || a.connections < 1) {
    std::fprintf(stderr, "bench_serve: needs --port and a non-empty --list\n");
    return 2;
  }
  std::string host = "127.0.0.1:" + std::to_string(a.port);
  std::vector<double> latency_ms(static_cast<size_t>(a.requests));
  std::atomic<int> next{0}, wrong{0};
  std::atomic<uint64_t> bytes{0};
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < a.connections; ++t) {
    threads.emplace_back([&] {
      Conn c;
      for (;;) {
        int i = next.fetch_add(1);
        if (i >= a.requests) break;
        size_t k = static_cast<size_t>(i) % paths.size();
        std::string req = "GET " + a.prefix + paths[k] + " HTTP/1.1\r\nHost: " + host +
                          "\r\nUser-Agent: bench_serve\r\nAccept: */*\r\n" +
                          (a.close ? "Connection: close\r\n\r\n" : "\r\n");
        int status = 0;
        size_t size = 0;
        auto t0 = Clock::now();
        bool ok = Fetch(&c, a.port, req, &status, &size);
        latency_ms[static_cast<size_t>(i)] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!ok || status != 200 || (!sizes.empty() && std::to_string(size) != sizes[k])) wrong.fetch_add(1);
        bytes.fetch_add(size);
      }
      if (c.fd >= 0) close(c.fd);
    });
  }
  for (auto& t : threads) t.join();
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> sorted = latency_ms;
  std::sort(sorted.begin(), sorted.end());
  double median = sorted[sorted.size() / 2];
  double p90 = sorted[sorted.size() * 9 / 10];
  std::printf("%d %d %.4f %.3f %.3f %.1f %.2f %d\n", a.requests, a.connections, secs, median, p90,
              a.requests / secs, static_cast<double>(bytes.load()) / 1e6 / secs, wrong.load());
  return wrong.load() == 0 ? 0 : 1;
}
