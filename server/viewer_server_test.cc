// The server over real sockets, probed as an outsider would: raw requests
// with chosen targets, methods and Host headers.
#include "server/viewer_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/fs.h"
#include "server/missing_page.h"
#include "tests/support/test_util.h"

namespace {

// Builds a small archive in a temporary folder, starts the server on it and checks status, headers
// and body of what comes back over loopback. SetUp lays out the files and links and reads back the
// port and token that later addresses are made of. A test forms a target with T, Get wraps it in a
// request with a matching Host header, and Raw opens a new connection, sends the bytes and splits
// the answer into a Reply. Tests that need a wrong or absent Host call Raw directly. The address
// guess and its escaping are tested as plain functions, without a server.
struct Reply {
  // Stays 0 when the connection fails or the answer is no complete HTTP/1.1 head, so a comparison
  // with a real status code fails.
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

// Sends the request text as it stands and reads the answer until the
// server closes the connection.
Reply Raw(int port, const std::string& request) {
  Reply r;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return r;
  }
  size_t sent = 0;
  while (sent < request.size()) {
    // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the server into an error return, where SIGPIPE would end the test program.
    ssize_t w = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (w <= 0) break;
    sent += static_cast<size_t>(w);
  }
  std::string in;
  char buf[8192];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) in.append(buf, static_cast<size_t>(n));
  close(fd);
  size_t head_end = in.find("\r\n\r\n");
  // Nine is the length of "HTTP/1.1 ", so the status code starts at offset 9 once this check has
  // passed.
  if (in.compare(0, 9, "HTTP/1.1 ") != 0 || head_end == std::string::npos) return r;
  r.status = std::atoi(in.c_str() + 9);
  // Headers begin after the status line. The last one ends at head_end itself, so pos then becomes
  // head_end + 2 and the loop stops; an answer without headers never enters it.
  size_t pos = in.find("\r\n") + 2;
  while (pos < head_end) {
    size_t eol = in.find("\r\n", pos);
    std::string line = in.substr(pos, eol - pos);
    size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Skips the colon and one space, so the server has to write "Name: value". A repeated header
    // keeps its last value.
    r.headers[name] = line.substr(colon + 2);
    pos = eol + 2;
  }
  r.body = in.substr(head_end + 4);
  return r;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = tmp_.Sub("log");
    Make_Dirs(log_ + "/www.a.test/d");
    // Lies beside the log directory, one ".." away, and its text is what must never turn up in an
    // answer.
    Write_File(tmp_.Sub("secret.txt"), "SECRET");
    Make_Dirs(tmp_.Sub("outside"));
    Write_File(tmp_.Sub("outside/x.html"), "SECRET");
    Write_File(log_ + "/log_index_top.html", "<HTML>top</HTML>\r\n");
    Write_File(log_ + "/log_index_top.htm_", "half written");
    Write_File(log_ + "/log_index__new001.j_", "half written");
    Write_File(log_ + "/www.a.test/d/p.html", "<html><body>page</body></html>");
    Write_File(log_ + "/www.a.test/find-q-a-b-c", "\r\n<!DOCTYPE html><html>query page</html>");
    Write_File(log_ + "/www.a.test/pic.JPG", std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg");
    // The bytes 95 5C are one CP932 character whose second byte equals a backslash.
    Write_File(log_ + "/www.a.test/\x95\x5C.html", "cp932 name");
    // Each byte is the digit of its own offset, so the body of a range answer shows which bytes
    // were sent.
    Write_File(log_ + "/www.a.test/clip.mp4", "0123456789");
    // Link targets are relative to the folder the link is in. The first two lead out of the log
    // directory; inner.html stays inside and must be refused all the same.
    ASSERT_EQ(symlink("../secret.txt", (log_ + "/link.txt").c_str()), 0);
    ASSERT_EQ(symlink("../outside", (log_ + "/hostlink").c_str()), 0);
    ASSERT_EQ(symlink("d/p.html", (log_ + "/www.a.test/inner.html").c_str()), 0);
    Viewer_Server_Options o;
    o.log_dir = log_;
    // Only the path is set here. The file does not exist until the manual's test writes it.
    o.manual_path = manual_ = tmp_.Sub("CVN_manual.html");
    std::string error;
    server_ = Viewer_Server_Start(o, &error);
    ASSERT_NE(server_, nullptr) << error;
    port_ = Viewer_Server_Port(server_);
    token_ = Viewer_Server_Token(server_);
  }
  void TearDown() override { Viewer_Server_Stop(server_); }

  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  // `extra` holds whole header lines, each with its own "\r\n". The target goes out unchanged,
  // dots and escapes included. "Connection: close" is needed because Raw reads until the server
  // closes.
  Reply Get(const std::string& target, const std::string& extra = "", const std::string& method = "GET") {
    return Raw(port_, method + " " + target + " HTTP/1.1\r\nHost: " + Host() + "\r\n" + extra +
                          "Connection: close\r\n\r\n");
  }
  std::string T(const std::string& rest) const { return "/" + token_ + "/" + rest; }

  Temp_Dir tmp_{"-server"};
  std::string log_, manual_, token_;
  Viewer_Server* server_ = nullptr;
  int port_ = 0;
};

TEST_F(ServerTest, TokenIsRandomHexAndGuardsEveryAddress) {
  EXPECT_EQ(token_.size(), 32u);
  EXPECT_EQ(token_.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(Viewer_Server_Address(server_), "http://" + Host() + "/" + token_ + "/log_index_top.html");

  Reply ok = Get(T("log_index_top.html"));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "<HTML>top</HTML>\r\n");
  std::string other = token_;
  // Swaps the first digit for a different valid one, so length and alphabet stay right and only
  // the value is wrong.
  other[0] = other[0] == 'a' ? 'b' : 'a';
  for (const std::string& target : {"/" + other + "/log_index_top.html", std::string("/log_index_top.html"),
                                    "/" + token_.substr(0, 31) + "/log_index_top.html", std::string("/")}) {
    Reply r = Get(target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body.find("top"), std::string::npos) << target;
  }
}

TEST_F(ServerTest, HostHeaderMustNameThisServer) {
  std::string p = std::to_string(port_);
  // The name may be in any case, but the port must be there and match. "127.0.0.1.evil.test" would
  // pass a check that looked only at the beginning.
  const std::pair<std::string, int> cases[] = {
      {"127.0.0.1:" + p, 200},         {"localhost:" + p, 200},       {"LocalHost:" + p, 200},
      {"evil.test:" + p, 403},         {"127.0.0.1", 403},            {"127.0.0.1:" + std::to_string(port_ + 1), 403},
      {"127.0.0.1.evil.test:" + p, 403}, {"", 403},
  };
  for (const auto& [host, status] : cases) {
    // Uses Raw because Get would add the correct Host header.
    Reply r = Raw(port_, "GET " + T("log_index_top.html") + " HTTP/1.1\r\nHost: " + host +
                             "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(r.status, status) << host;
  }
  // HTTP/1.0 without any Host header
  EXPECT_EQ(Raw(port_, "GET " + T("log_index_top.html") + " HTTP/1.0\r\n\r\n").status, 403);
}

TEST_F(ServerTest, NothingOutsideTheLogDirectoryNorThroughLinks) {
  // Covers plain and escaped dots, escaped slashes and backslashes, absolute paths and links.
  // Where "%2f" stands for the leading slash of the temporary path, substr(1) drops the real one.
  const std::string targets[] = {
      T("../secret.txt"),          T("%2e%2e/secret.txt"),        T("%2E%2E/secret.txt"),
      T("www.a.test/../../secret.txt"), T("www.a.test%2f..%2f..%2fsecret.txt"), T("..%2fsecret.txt"),
      T("..%5csecret.txt"),        T("%2f" + tmp_.path().substr(1) + "%2fsecret.txt"),
      "/" + token_ + "/" + tmp_.path() + "/secret.txt",  // an absolute path after the token: "//"
      T("link.txt"),               T("hostlink/x.html"),          T("www.a.test/inner.html"),
  };
  for (const auto& t : targets) {
    Reply r = Get(t);
    EXPECT_EQ(r.status, 404) << t;
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << t;
  }
  // folders are never listed
  for (const auto& t : {T("www.a.test"), T("www.a.test/"), T("www.a.test/d"), T("")}) {
    Reply r = Get(t);
    EXPECT_EQ(r.status, 404) << t;
    EXPECT_EQ(r.body.find("p.html"), std::string::npos) << t;
  }
}

TEST_F(ServerTest, OnlyGetAndHead) {
  Reply head = Get(T("www.a.test/d/p.html"), "", "HEAD");
  EXPECT_EQ(head.status, 200);
  // The page is 30 bytes long: HEAD announces the length GET would send, yet the body stays empty.
  EXPECT_EQ(head.headers["content-length"], "30");
  EXPECT_EQ(head.body, "");
  for (const char* m : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH", "TRACE"}) {
    // The zero length marks the request as complete, so a server that reads bodies has nothing to
    // wait for.
    Reply r = Get(T("log_index_top.html"), "Content-Length: 0\r\n", m);
    EXPECT_EQ(r.status, 405) << m;
    EXPECT_EQ(r.headers["allow"], "GET, HEAD") << m;
  }
  // PUT and DELETE were aimed at this file, so its bytes must be unchanged.
  EXPECT_EQ(Read_File(log_ + "/log_index_top.html"), "<HTML>top</HTML>\r\n");
}

TEST_F(ServerTest, TemporaryFilesOfTheWritersAreNotServed) {
  for (const char* name : {"log_index_top.htm_", "log_index__new001.j_"}) {
    Reply r = Get(T(name));
    EXPECT_EQ(r.status, 404) << name;
    EXPECT_EQ(r.body.find("half"), std::string::npos) << name;
  }
}

TEST_F(ServerTest, TypesAndCharacterSets) {
  // A charset in the header overrides the one a page declares, so only the index page gets one; on
  // a saved page in another encoding it would garble the text.
  struct {
    std::string target, type;
  } cases[] = {
      {T("log_index_top.html"), "text/html; charset=Shift_JIS"},
      {T("www.a.test/d/p.html"), "text/html"},           // a saved page names its own
      {T("www.a.test/find-q-a-b-c"), "text/html"},       // no extension: its bytes tell
      {T("www.a.test/pic.JPG"), "image/jpeg"},
      {T("www.a.test/clip.mp4"), "video/mp4"},
  };
  for (const auto& c : cases) {
    Reply r = Get(c.target);
    EXPECT_EQ(r.status, 200) << c.target;
    EXPECT_EQ(r.headers["content-type"], c.type) << c.target;
    EXPECT_EQ(r.headers["x-content-type-options"], "nosniff") << c.target;
  }
  // Error answers carry the header too.
  EXPECT_EQ(Get(T("nothing.html")).headers["x-content-type-options"], "nosniff");
}

TEST_F(ServerTest, Cp932NamesByTheirBytesAndInTheBrowsersUtf8Form) {
  // Here the decoded 5C belongs to a character and is no separator, unlike the one in
  // "..%5csecret.txt", which is refused.
  EXPECT_EQ(Get(T("www.a.test/%95%5C.html")).body, "cp932 name");
  // "表" percent-encoded as UTF-8, as a browser sends a link of a Shift_JIS page
  EXPECT_EQ(Get(T("www.a.test/%E8%A1%A8.html")).body, "cp932 name");
}

TEST_F(ServerTest, RangesForMedia) {
  // Both ends are inclusive: 2-4 is three bytes. "-3" means the last three, from 10 - 3 = 7, and
  // 8-100 is cut to the last offset, 9. A start at 10 lies past the end and "-0" asks for nothing,
  // so both give 416.
  struct {
    const char* range;
    int status;
    const char* content_range;
    const char* body;
  } cases[] = {
      {"bytes=2-4", 206, "bytes 2-4/10", "234"},
      {"bytes=7-", 206, "bytes 7-9/10", "789"},
      {"bytes=-3", 206, "bytes 7-9/10", "789"},
      {"bytes=8-100", 206, "bytes 8-9/10", "89"},
      {"bytes=10-", 416, "bytes */10", ""},
      {"bytes=-0", 416, "bytes */10", ""},
      {"bytes=0-1,4-5", 200, "", "0123456789"},  // several ranges: the whole file
  };
  for (const auto& c : cases) {
    Reply r = Get(T("www.a.test/clip.mp4"), std::string("Range: ") + c.range + "\r\n");
    EXPECT_EQ(r.status, c.status) << c.range;
    // A header that was not sent reads as "" through the map, which is what the whole-file case
    // expects.
    EXPECT_EQ(r.headers["content-range"], c.content_range) << c.range;
    EXPECT_EQ(r.body, c.body) << c.range;
  }
  EXPECT_EQ(Get(T("www.a.test/clip.mp4")).headers["accept-ranges"], "bytes");
}

TEST_F(ServerTest, MissingFileGetsTheArchivePage) {
  // The guess turns the host folder's "-8080" back into ":8080" and drops index.html, leaving the
  // folder's address.
  Reply r = Get(T("shop.a.test-8080/cat/index.html"));
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.headers["content-type"], "text/html; charset=Shift_JIS");
  EXPECT_NE(r.body.find("not in the archive"), std::string::npos);
  EXPECT_NE(r.body.find("<B>shop.a.test-8080\\cat\\index.html</B>"), std::string::npos);
  EXPECT_NE(r.body.find("<A HREF=\"http://shop.a.test:8080/cat/\""), std::string::npos);
  EXPECT_NE(r.body.find("best guess"), std::string::npos);
  // The style sheet's address needs the token as well, or the server would answer it with 404.
  EXPECT_NE(r.body.find("/" + token_ + "/log_index_sty.css"), std::string::npos);
  // at the top: no address; the index's own files tell that no index exists
  Reply top = Get(T("log_index_www.html"));
  EXPECT_EQ(top.status, 404);
  EXPECT_NE(top.body.find("has not been built yet"), std::string::npos);
  // A lone file name has no host folder before it and must not be taken for a host.
  EXPECT_EQ(top.body.find("http://log_index"), std::string::npos);
  // what is not in the archive's form at all gets no such page
  EXPECT_EQ(Get(T("a%2fb")).body.find("not in the archive"), std::string::npos);
}

TEST(OriginalAddress, BestGuessFromTheSavedPath) {
  // The OLD mark goes only with exactly twelve digits; the name with ten keeps it. It is cut
  // before the index.html rule applies, so index-OLD030305140709.html ends as the folder. The
  // hyphens of "find-q-a-b-c" stay, since several characters are saved as a hyphen and the
  // original can't be told.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"www.a.test", "d", "p.html"}, "http://www.a.test/d/p.html"},
      {{"www.a.test", "index.html"}, "http://www.a.test/"},
      {{"www.a.test", "d", "index.html"}, "http://www.a.test/d/"},
      {{"host-8080", "a.html"}, "http://host:8080/a.html"},
      {{"www.a.test", "d", "index-OLD030305140709.html"}, "http://www.a.test/d/"},
      {{"www.a.test", "p-OLD030305140709"}, "http://www.a.test/p"},
      {{"www.a.test", "p-OLD0303051407.html"}, "http://www.a.test/p-OLD0303051407.html"},
      {{"my-host.test", "cgi", "find-q-a-b-c"}, "http://my-host.test/cgi/find-q-a-b-c"},
      {{"a&b", "x\"<y>"}, "http://a&b/x\"<y>"},
  };
  // The address comes back unescaped, as the "a&b" case shows; escaping is left to the page.
  for (const auto& [parts, address] : cases) EXPECT_EQ(Original_Address(parts), address);
  // and the page escapes what it shows
  std::string page = Missing_Page({"a&b", "x\"<y>"}, "t");
  // A bare quote would end the HREF attribute early.
  EXPECT_NE(page.find("HREF=\"http://a&amp;b/x&quot;&lt;y&gt;\""), std::string::npos);
  EXPECT_EQ(page.find("<y>"), std::string::npos);
}

TEST_F(ServerTest, ManualOrWhereItIsExpected) {
  Reply none = Get(T("_corvane/manual.html"));
  EXPECT_EQ(none.status, 404);
  EXPECT_NE(none.body.find(manual_), std::string::npos);
  // Written while the server runs: the next request must find it without a restart.
  Write_File(manual_, "<html>manual</html>");
  Reply r = Get(T("_corvane/manual.html"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<html>manual</html>");
  EXPECT_EQ(r.headers["content-type"], "text/html");
}

TEST_F(ServerTest, ATakenPortIsRefusedNotShared) {
  Viewer_Server_Options o;
  o.log_dir = log_;
  o.port = port_;
  std::string error;
  Viewer_Server* second = Viewer_Server_Start(o, &error);
  EXPECT_EQ(second, nullptr);
  // EXPECT_EQ does not leave the test, so a second server that did start is still stopped here.
  Viewer_Server_Stop(second);
  EXPECT_NE(error.find(std::to_string(port_)), std::string::npos);
  EXPECT_EQ(Get(T("log_index_top.html")).status, 200);
}

TEST_F(ServerTest, IdleTimeCountsFromTheLastRequest) {
  Fs_Sleep_Ms(300);
  // No request has been sent yet, so idle time must already run before the first one. The bound is
  // 50 ms below the sleep.
  EXPECT_GE(Viewer_Server_Idle_Seconds(server_), 0.25);
  Get(T("log_index_top.html"));
  // Without a reset the value would be at least 0.3, so a smaller one proves that the request
  // restarted the count.
  EXPECT_LT(Viewer_Server_Idle_Seconds(server_), 0.25);
}

}  // namespace
